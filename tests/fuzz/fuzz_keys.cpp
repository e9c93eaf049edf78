// libFuzzer entry: arbitrary bytes as a key script.
#include <cstddef>
#include <cstdint>

#include "fuzz/keys_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::fuzz::ParseKeyScriptChecked(data, size);
  return 0;
}
