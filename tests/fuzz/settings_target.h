// One fuzz input for the settings reader: arbitrary bytes as korvane.toml.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::fuzz {

// Reads the bytes as a settings file and checks what must hold whatever they were: every
// command keeps at least one key and one button, Esc and Back+Start still quit, no key or
// button sends two commands, every name is one the hosts can produce, the options are within
// their ranges, every warning names the file, and the settings written back read back the
// same without a warning. Aborts when anything fails.
void ReadSettingsChecked(const std::uint8_t* data, std::size_t size);

}  // namespace korvane::fuzz
