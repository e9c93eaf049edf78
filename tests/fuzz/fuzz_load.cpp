// libFuzzer entry: arbitrary bytes as a saved game.
#include <cstddef>
#include <cstdint>

#include "fuzz/load_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvane::fuzz::LoadAndPlay(data, size);
  return 0;
}
