// Every fuzz target's body, for the libFuzzer entry and the corpus test. A body aborts when
// anything that must hold for any input does not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_read_target.h"
#include "fuzz/keys_target.h"
#include "fuzz/load_target.h"
#include "fuzz/recording_target.h"
#include "fuzz/settings_target.h"

namespace korvane::fuzz {

using Body = void (*)(const std::uint8_t* data, std::size_t size);

// A registered target: its name (tools/fuzz NAME), its body and its seed corpus folder.
struct Target {
  const char* name;
  Body body;
  const char* corpus;
};

}  // namespace korvane::fuzz
