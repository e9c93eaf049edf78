// One fuzz input for the saved-game reader: a file, a folder and a file system that
// misbehaves in every way POSIX allows (short reads, interruptions, errors, odd file kinds).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::fuzz {

// Input: byte 0 chooses the case (see the .cpp), byte 1 the number of scripted reads, then
// that many read outcomes, then the file's contents. Aborts when the reader breaks a promise.
void ReadThroughSeam(const std::uint8_t* data, std::size_t size);

}  // namespace korvane::fuzz
