// Fuzz inputs for recorded games: arbitrary bytes as a recording's text, parsed, and played.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::fuzz {

// Parses the bytes as a recording and checks what must hold whatever they were: a refusal
// names a line of the input; a recording holds at most kMaxKeys keys, each a key string a
// keyboard gives, on retraces that never go backwards, and written out again it reads back
// as the same recording, in the same text. Aborts when anything fails.
void ParseRecordingChecked(const std::uint8_t* data, std::size_t size);

// Parses the bytes as a recording and, when it is one, plays its first keys (at most
// kPlayedKeys) into a fresh game through the play step on a headless host, on a file system
// that holds no saved game and takes no save. After every key the piece and the board must be
// as play leaves them: values 0..9, the border empty, the piece on the board.
void PlayRecordingChecked(const std::uint8_t* data, std::size_t size);

inline constexpr std::size_t kPlayedKeys = 300;

}  // namespace korvane::fuzz
