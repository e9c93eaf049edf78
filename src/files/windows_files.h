// The few file and process helpers the Windows program needs where the POSIX one calls the
// system directly. Paths are UTF-8 throughout the program; these convert at the system's edge.
#pragma once

#include <string>
#include <string_view>

namespace korvane::files {

// UTF-8 to the system's UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A new empty folder in the user's temporary folder, named from the prefix and a random part;
// its UTF-8 path, or "" when none could be made.
std::string MakeTemporaryFolder(std::string_view prefix);

// Whether the process may write the file (it exists) or make new files in the folder.
bool CanWriteFile(const std::string& path);
bool CanMakeFilesIn(const std::string& folder);

// Standard input, output and error carry bytes as they are, never "\n" turned into "\r\n",
// so what the program prints is the same on every system.
void UseBinaryStandardStreams();

// Whether standard error is a console (a player who can read it) rather than a file or nothing.
bool StandardErrorIsTerminal();

// Whether this is the window program (korvane.exe, the Windows subsystem) rather than its
// console twin (korvane.com): read from the running exe's own header, as both are linked from
// the same objects.
bool IsWindowProgram();

// Whether standard output or standard error leads anywhere: a console, a pipe or a file. A
// window program started from Explorer or the Start menu has neither.
enum class StandardStream { Output, Error };
bool StandardStreamIsOpen(StandardStream stream);

// A message box with the text and an OK button, for a window program that has nowhere else to
// say it; returns once the player dismisses it.
enum class MessageKind { Error, Information };
void ShowMessageBox(std::string_view title, std::string_view text, MessageKind kind);

// The system's message for a Windows error code, in UTF-8, without the trailing line break.
std::string WindowsErrorText(unsigned long code);

}  // namespace korvane::files
