// File and process helpers of the Windows program.
#include "files/windows_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <random>

namespace korvane::files {

// Converts text between UTF-8 and UTF-16 and wraps the Win32 and C runtime calls the program needs
// for folders, standard streams, message boxes and error texts. Strings arrive as UTF-8, pass
// through Widen before a wide-character call, and come back through Narrow. The path helpers
// report failure as an empty string or false, without the error code. No function keeps state of
// its own, but UseBinaryStandardStreams changes the process's streams, so it must run before the
// first input or output that relies on it.
std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // The first call has no buffer and only returns the size to allocate. Passing the byte count
  // instead of -1 means the view needs no terminating null: "é" is two bytes and gives a length of
  // 1.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // The last two arguments must be null for CP_UTF8, or the call fails.
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string MakeTemporaryFolder(std::string_view prefix) {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  // A result above MAX_PATH is the size the buffer would have needed, not a path. A good path ends
  // in a backslash, so the prefix is appended directly.
  if (length == 0 || length > MAX_PATH) return {};
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[16];
    std::swprintf(suffix, 16, L"%08x", static_cast<unsigned>(entropy()));
    std::wstring path = std::wstring(base) + Widen(prefix) + suffix;
    // Creating the folder is also the test that its name is free, so two processes cannot both get
    // the same one.
    if (::CreateDirectoryW(path.c_str(), nullptr)) return Narrow(path);
    // Only a name already taken is worth another random suffix; other errors end the search at
    // once.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool CanWriteFile(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  // OPEN_EXISTING neither creates nor truncates, so the probe leaves the contents alone. A folder
  // fails here, as opening one needs FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

bool CanMakeFilesIn(const std::string& folder) {
  // Only trying tells: a file of our own, deleted as soon as its handle closes.
  std::random_device entropy;
  wchar_t name[32];
  std::swprintf(name, 32, L"\\korvane-probe-%08x", static_cast<unsigned>(entropy()));
  const std::wstring path = Widen(folder) + name;
  // CREATE_NEW fails on an existing name, so delete-on-close can only remove the file made here.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool IsWindowProgram() {
  // The module's base address is its image: the DOS header, then the NT headers it points to.
  const auto* image = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
  if (image == nullptr) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  // e_lfanew is an offset in bytes, so it is added to the byte pointer.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

bool StandardStreamIsOpen(StandardStream stream) {
  const HANDLE handle = ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  // A handle value can be present without referring to an open object; its type is then unknown
  // and the stream counts as closed.
  return ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void ShowMessageBox(std::string_view title, std::string_view text, MessageKind kind) {
  ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(),
                MB_OK | MB_SETFOREGROUND | (kind == MessageKind::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::string WindowsErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, hence the LocalFree below. IGNORE_INSERTS keeps marks such as %1 as they are, since
  // no arguments are given.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) message = Narrow(std::wstring_view(text, length));
  if (text != nullptr) ::LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(code) : message;
}

}  // namespace korvane::files
