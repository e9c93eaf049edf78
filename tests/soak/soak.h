// The monkey test: a seeded random stream of game keys, checking the game's invariants after
// every key. Shared by the short ctest run and the long command-line soak.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::soak {

struct SoakReport {
  bool ok = true;
  std::string failure;  // what broke, with the seed and the key number to replay it
  long keys = 0;
  long landings = 0;
  long cascades = 0;  // landings whose cascade cleared something
  long saves = 0;
  long loads = 0;
};

// Plays `keys` random keys (weighted toward moves, Downs and cycles, with saves and loads)
// in the current directory, which must be writable.
SoakReport RunSoak(std::uint32_t seed, long keys);

}  // namespace korvane::soak
