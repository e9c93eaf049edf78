// libFuzzer entry: arbitrary bytes as a recording's text.
#include <cstddef>
#include <cstdint>

#include "fuzz/recording_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::fuzz::ParseRecordingChecked(data, size);
  return 0;
}
