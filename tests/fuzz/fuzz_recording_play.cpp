// libFuzzer entry: arbitrary bytes as a recording, played when they are one.
#include <cstddef>
#include <cstdint>

#include "fuzz/recording_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::fuzz::PlayRecordingChecked(data, size);
  return 0;
}
