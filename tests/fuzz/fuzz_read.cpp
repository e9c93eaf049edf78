// libFuzzer entry: the saved-game reader over a misbehaving file system.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_read_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::fuzz::ReadThroughSeam(data, size);
  return 0;
}
