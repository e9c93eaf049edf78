// libFuzzer entry: arbitrary bytes as a settings file.
#include <cstddef>
#include <cstdint>

#include "fuzz/settings_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::fuzz::ReadSettingsChecked(data, size);
  return 0;
}
