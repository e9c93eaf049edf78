// One fuzz input: arbitrary bytes as a saved game, played through a landing and drawn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::fuzz {

// Decodes the bytes as "korvane.sav", loads them into a fresh game in the graphics mode, drops
// the piece (in the column byte 409 picks, or column 10) until it lands, resolves the cascade
// and redraws the board and the panel. Checks what must hold whatever the bytes were.
void LoadAndPlay(const std::uint8_t* data, std::size_t size);

}  // namespace korvane::fuzz
