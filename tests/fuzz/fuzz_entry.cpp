// The libFuzzer entry of every fuzz target: the build makes one binary a target, naming its
// body in KORVANE_FUZZ_BODY (see korvane_fuzz_target in tests/CMakeLists.txt).
#include <cstddef>
#include <cstdint>

#include "fuzz/targets.h"

#ifndef KORVANE_FUZZ_BODY
#error "KORVANE_FUZZ_BODY names the target's body"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KORVANE_FUZZ_BODY(data, size);
  return 0;
}
