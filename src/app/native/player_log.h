// The player's log file: what the game reports (a failed save or load, with the file's path
// and the system's reason) is kept where a player who started the game from the desktop,
// whose standard error nobody sees, can read it later.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace korvane::app {

// The log keeps the last this many lines: enough for the story of a bad day, never large.
inline constexpr std::size_t kPlayerLogLines = 300;

// $XDG_STATE_HOME/korvane/korvane.log when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/korvane/korvane.log; empty when there is no absolute home either.
std::string PlayerLogPath(const char* xdgStateHome, const char* home);

// Appends one line, "2026-12-24 04:10:00 UTC  MESSAGE", to the log at `path`, making its
// folder (mode 0700) when missing and keeping only the last kPlayerLogLines lines. The file is
// replaced whole through a temporary, so a log cut short never holds half a line. False when
// it cannot be written; the caller has nowhere else to say so.
bool AppendToPlayerLog(const std::string& path, std::string_view message, std::time_t now);

}  // namespace korvane::app
