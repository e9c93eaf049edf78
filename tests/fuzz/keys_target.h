// One fuzz input for the key-script parser: arbitrary bytes as a --keys script.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::fuzz {

// Parses the bytes as a key script and checks what must hold whatever they were: the
// expanded script holds at most kMaxKeys keys, every key has a name that reads back as the
// same key, a wait is a finite number of seconds within the limit, and a refused script names
// a whole token of the input before which everything parsed. Aborts when anything fails.
void ParseKeyScriptChecked(const std::uint8_t* data, std::size_t size);

}  // namespace korvane::fuzz
