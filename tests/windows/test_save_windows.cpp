// The saved game on the Windows file system: real folders and files under wine (or Windows),
// and a file system that fails on cue for what a test machine cannot do (a full disk).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/windows_files.h"
#include "save/save_file.h"
#include "save/save_format.h"
#include "save/save_location.h"

namespace korvane::save {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with its contents at the end.
class Scratch {
 public:
  // Each Scratch gets a folder of its own, so files from one test or one table case cannot reach
  // another.
  Scratch() : path_(files::MakeTemporaryFolder("korvane-save-test-")) {}
  ~Scratch() {
    // Given an error_code, opening the folder and remove_all report a failure through it instead
    // of throwing out of the destructor. The code is not checked, so a failed cleanup does not
    // fail the test.
    std::error_code error;
    // Windows refuses to delete a file marked read-only, and the read-only test leaves one behind,
    // so the attributes are reset before remove_all runs.
    for (const auto& entry : fs::recursive_directory_iterator(path_, error)) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(path_, error);
  }
  // With no name this is the folder itself. A name may hold backslashes, as in "missing\\deeper",
  // and nothing is created here.
  std::string Path(const std::string& name = {}) const { return name.empty() ? path_ : path_ + "\\" + name; }

 private:
  std::string path_;
};

// One flag sets two fields that belong together: create goes with the game's own data folder,
// which a save may make, while a folder from the option must already exist.
SaveLocation At(const std::string& folder, bool create = false) {
  SaveLocation location;
  location.directory = folder;
  location.shownDirectory = folder;
  location.create = create;
  location.source = create ? SaveLocationSource::HomeDataFolder : SaveLocationSource::SaveDirOption;
  return location;
}

// One repeated value makes two saves easy to tell apart: below, 5 usually marks the old save and 6
// the one that must not arrive.
SaveBytes Bytes(std::uint8_t fill) {
  SaveBytes bytes{};
  bytes.fill(fill);
  return bytes;
}

// A file that cannot be opened reads as an empty vector, so a missing save shows up as a mismatch
// in the comparison and not as an exception.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(fs::path(files::Widen(path)), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening the stream truncates, so a shorter file can follow a longer one under the same name. The
// stream closes on return, so no handle is left to disturb the save or load that follows.
void PutFile(const std::string& path, std::vector<std::uint8_t> bytes) {
  std::ofstream out(fs::path(files::Widen(path)), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The order of the names is unspecified: compare the result directly only when one name is
// expected, and sort it otherwise. Folders are listed but not entered.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(files::Widen(folder)))) {
    names.push_back(files::Narrow(entry.path().filename().wstring()));
  }
  return names;
}

std::vector<std::uint8_t> Of(const SaveBytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(WindowsSave, FirstSaveThenReplaceLeavesOneFileOfTheNewBytes) {
  Scratch dir;
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), At(dir.Path()), Bytes(1)));
  EXPECT_EQ(FileBytes(dir.Path("korvane.sav")), Of(Bytes(1)));
  // The first save found no file under the name; this one has to replace an existing file.
  FileResult replaced = WriteSaveFile(RealFileSystem(), At(dir.Path()), Bytes(2));
  ASSERT_TRUE(replaced) << replaced.cause;
  EXPECT_EQ(FileBytes(dir.Path("korvane.sav")), Of(Bytes(2)));
  // A temporary left by either save would appear here as a second name.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"korvane.sav"});

  std::vector<std::uint8_t> loaded;
  ASSERT_TRUE(ReadSaveFile(RealFileSystem(), At(dir.Path()), loaded));
  EXPECT_EQ(loaded, Of(Bytes(2)));
}

TEST(WindowsSave, LoadTakesAtMost409BytesAndAShortFileAsItIs) {
  Scratch dir;
  std::vector<std::uint8_t> loaded;
  PutFile(dir.Path("korvane.sav"), std::vector<std::uint8_t>(500, 7));
  ASSERT_TRUE(ReadSaveFile(RealFileSystem(), At(dir.Path()), loaded));
  EXPECT_EQ(loaded, std::vector<std::uint8_t>(409, 7));
  // The vector still holds 409 bytes from the load above, so this also shows that a load replaces
  // the contents: appending would give 814 bytes.
  PutFile(dir.Path("korvane.sav"), std::vector<std::uint8_t>(405, 3));
  ASSERT_TRUE(ReadSaveFile(RealFileSystem(), At(dir.Path()), loaded));
  EXPECT_EQ(loaded, std::vector<std::uint8_t>(405, 3));
}

TEST(WindowsSave, ReadOnlySaveIsRefusedAndKeptButStillLoads) {
  Scratch dir;
  PutFile(dir.Path("korvane.sav"), Of(Bytes(5)));
  // The attribute is set after the file is written, because PutFile could not open a read-only
  // file for writing.
  ASSERT_TRUE(::SetFileAttributesW(files::Widen(dir.Path("korvane.sav")).c_str(), FILE_ATTRIBUTE_READONLY));
  FileResult result = WriteSaveFile(RealFileSystem(), At(dir.Path()), Bytes(6));
  ASSERT_FALSE(result);
  EXPECT_STREQ(result.message, "Path/File access error");
  EXPECT_EQ(result.cause, "korvane.sav is read-only");
  EXPECT_EQ(FileBytes(dir.Path("korvane.sav")), Of(Bytes(5)));
  // For a missing file GetFileAttributesW returns all bits set, which would pass this check too;
  // the comparison of bytes above is what shows that the file is still there.
  EXPECT_EQ(::GetFileAttributesW(files::Widen(dir.Path("korvane.sav")).c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"korvane.sav"});

  std::vector<std::uint8_t> loaded;
  ASSERT_TRUE(ReadSaveFile(RealFileSystem(), At(dir.Path()), loaded));
  EXPECT_EQ(loaded, Of(Bytes(5)));
}

TEST(WindowsSave, MissingFoldersAndFoldersThatAreFiles) {
  Scratch dir;
  // An ordinary file standing where a folder is expected.
  PutFile(dir.Path("plain"), {1, 2, 3});
  struct Case {
    std::string folder;
    const char* save;
    const char* load;
  };
  for (const Case& c : {Case{dir.Path("missing"), "Path not found", "Path not found"},
                        Case{dir.Path("missing\\deeper"), "Path not found", "Path not found"},
                        Case{dir.Path("plain"), "Path not found", "Path not found"}}) {
    SCOPED_TRACE(c.folder);
    FileResult saved = WriteSaveFile(RealFileSystem(), At(c.folder), Bytes(1));
    EXPECT_STREQ(saved.message, c.save);
    // The vector starts with a marker byte, so a load that cleared it before failing would be
    // noticed.
    std::vector<std::uint8_t> loaded{9};
    FileResult read = ReadSaveFile(RealFileSystem(), At(c.folder), loaded);
    EXPECT_STREQ(read.message, c.load);
    EXPECT_EQ(loaded, std::vector<std::uint8_t>{9});  // a failed load leaves the bytes alone
  }
  // These locations have create false, so the failed saves must not have made the folder.
  EXPECT_FALSE(fs::exists(fs::path(files::Widen(dir.Path("missing")))));
  EXPECT_EQ(FileBytes(dir.Path("plain")), (std::vector<std::uint8_t>{1, 2, 3}));

  // CheckSaveDir answers with text, and an empty string means the folder will do. It tells a
  // missing folder from a file, where saving and loading say "Path not found" for both.
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), dir.Path("missing")), "No such file or directory");
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), dir.Path("plain")), "Not a directory");
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), dir.Path()), "");
}

TEST(WindowsSave, TheDataFolderIsMadeByTheFirstSaveAndNeverByALoad) {
  Scratch dir;
  // Neither Roaming nor Korvane exists yet, so the save has to make two levels.
  const SaveLocation location = At(dir.Path("Roaming\\Korvane"), true);
  std::vector<std::uint8_t> loaded;
  FileResult read = ReadSaveFile(RealFileSystem(), location, loaded);
  // With create true a missing folder only means that nothing has been saved yet, hence "File not
  // found" and not the "Path not found" of the test above.
  EXPECT_STREQ(read.message, "File not found");
  EXPECT_FALSE(fs::exists(fs::path(files::Widen(dir.Path("Roaming")))));
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), location, Bytes(4)));
  EXPECT_EQ(FileBytes(dir.Path("Roaming\\Korvane\\korvane.sav")), Of(Bytes(4)));
}

TEST(WindowsSave, AFileAnotherProgramHoldsIsPermissionDeniedAndKept) {
  Scratch dir;
  PutFile(dir.Path("korvane.sav"), Of(Bytes(5)));
  const std::wstring path = files::Widen(dir.Path("korvane.sav"));
  {
    // Open without sharing deletion: the save cannot be replaced.
    HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The save runs while the handle is open, but the results are checked after it is closed, so
    // it blocks neither the checks nor the removal of the folder.
    FileResult saved = WriteSaveFile(RealFileSystem(), At(dir.Path()), Bytes(6));
    ::CloseHandle(held);
    EXPECT_STREQ(saved.message, "Permission denied") << saved.cause;
    EXPECT_EQ(FileBytes(dir.Path("korvane.sav")), Of(Bytes(5)));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"korvane.sav"});
  }
}

// wine keeps byte-range locks but does not refuse reads and writes under them as Windows does.
bool UnderWine() {
  // GetModuleHandleW adds no reference to the module, so there is nothing to release. Only wine's
  // ntdll exports wine_get_version.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(WindowsSave, ASaveAnotherProgramHasLockedIsPermissionDeniedOnLoad) {
  if (UnderWine()) GTEST_SKIP() << "wine does not enforce byte-range locks on reads";
  Scratch dir;
  PutFile(dir.Path("korvane.sav"), Of(Bytes(5)));
  const std::wstring path = files::Widen(dir.Path("korvane.sav"));
  {
    // Reading and writing are shared, so the load can open the file and the lock is what stops it,
    // at the read.
    HANDLE locker = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locker, INVALID_HANDLE_VALUE);
    // The zeroed OVERLAPPED starts the lock at offset 0, and the two MAXDWORD halves of the length
    // stretch it over the whole file. Closing the handle releases it.
    OVERLAPPED at{};
    ASSERT_TRUE(::LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at));
    std::vector<std::uint8_t> loaded;
    FileResult read = ReadSaveFile(RealFileSystem(), At(dir.Path()), loaded);
    ::CloseHandle(locker);
    EXPECT_STREQ(read.message, "Permission denied") << read.cause;
  }
}

TEST(WindowsSave, StaleTemporariesGoButOneBeingWrittenStays) {
  Scratch dir;
  // This name has the same form as the one held open below, but nobody has it open, so the save
  // must delete it. The next one does not fit the form and must stay.
  PutFile(dir.Path("korvane.sav.tmp-12-0"), {1});
  PutFile(dir.Path("korvane.sav.tmp-notours"), {2});
  const std::wstring live = files::Widen(dir.Path("korvane.sav.tmp-13-0"));
  // A share mode of 0 keeps others from opening or deleting the file while this handle lives, as
  // for a save in progress.
  HANDLE writing = ::CreateFileW(live.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), At(dir.Path()), Bytes(1)));
  ::CloseHandle(writing);
  std::vector<std::string> names = Names(dir.Path());
  // Directory order is unspecified, so the names are sorted; "13" comes before "notours" because
  // digits sort before letters.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"korvane.sav", "korvane.sav.tmp-13-0", "korvane.sav.tmp-notours"}));
}

// The real file system, but one call fails with the given error.
class Failing : public FileSystem {
 public:
  enum class At { Open, Write, Flush, Move, Read };
  Failing(At at, DWORD error) : at_(at), error_(error) {}
  FileHandle Open(const std::wstring& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                  std::uint32_t flags) override {
    // Only the creation of a new file fails; opening an existing one still reaches the real file
    // system.
    if (at_ == At::Open && disposition == CREATE_NEW) return Fail<FileHandle>(nullptr);
    return FileSystem::Open(path, access, share, disposition, flags);
  }
  bool Write(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t& done) override {
    // Half the bytes go, then the disk is full.
    if (at_ == At::Write) {
      // The real write comes first, because it may change the last error that Fail sets. A call
      // for 100 bytes leaves 50 in the file.
      FileSystem::Write(file, buffer, size / 2, done);
      return Fail(false);
    }
    return FileSystem::Write(file, buffer, size, done);
  }
  bool Flush(FileHandle file) override { return at_ == At::Flush ? Fail(false) : FileSystem::Flush(file); }
  bool Move(const std::wstring& from, const std::wstring& to, bool replace) override {
    // The real move is not called on failure, so the new bytes stay under the name they were
    // written to and the caller has to remove them.
    return at_ == At::Move ? Fail(false) : FileSystem::Move(from, to, replace);
  }
  bool Read(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t& done) override {
    return at_ == At::Read ? Fail(false) : FileSystem::Read(file, buffer, size, done);
  }

 private:
  // Sets the error as the last step before returning, where GetLastError will find it, and passes
  // back the value that the failed call should yield.
  template <typename T>
  T Fail(T value) {
    ::SetLastError(error_);
    return value;
  }
  At at_;
  DWORD error_;
};

TEST(WindowsSave, EveryFailureKeepsTheOldSaveAndLeavesNoTemporary) {
  struct Case {
    Failing::At at;
    DWORD error;
    const char* message;
  };
  // The message depends on the step as well as the error: ERROR_DISK_FULL is "Disk full" from a
  // write but "Too many files" when the new file cannot be created.
  for (const Case& c : {Case{Failing::At::Write, ERROR_DISK_FULL, "Disk full"},
                        Case{Failing::At::Write, ERROR_HANDLE_DISK_FULL, "Disk full"},
                        Case{Failing::At::Open, ERROR_DISK_FULL, "Too many files"},
                        Case{Failing::At::Open, ERROR_TOO_MANY_OPEN_FILES, "Too many files"},
                        Case{Failing::At::Open, ERROR_ACCESS_DENIED, "Path/File access error"},
                        Case{Failing::At::Flush, ERROR_WRITE_FAULT, "Path/File access error"},
                        Case{Failing::At::Move, ERROR_SHARING_VIOLATION, "Permission denied"},
                        Case{Failing::At::Move, ERROR_WRITE_PROTECT, "Path/File access error"}}) {
    SCOPED_TRACE(c.message);
    Scratch dir;
    PutFile(dir.Path("korvane.sav"), Of(Bytes(5)));
    Failing files(c.at, c.error);
    FileResult result = WriteSaveFile(files, At(dir.Path()), Bytes(6));
    ASSERT_FALSE(result);
    EXPECT_STREQ(result.message, c.message);
    // The error must be that of the call that failed, even though the temporary is cleaned up
    // before the result returns.
    EXPECT_EQ(result.error, static_cast<int>(c.error));
    EXPECT_FALSE(result.cause.empty());
    EXPECT_EQ(FileBytes(dir.Path("korvane.sav")), Of(Bytes(5)));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"korvane.sav"});
  }
}

TEST(WindowsSave, LoadFailuresInTheGamesWords) {
  Scratch dir;
  std::vector<std::uint8_t> loaded;
  EXPECT_STREQ(ReadSaveFile(RealFileSystem(), At(dir.Path()), loaded).message, "File not found");
  // A folder under the save's own name exists but cannot be read as a file.
  fs::create_directory(fs::path(files::Widen(dir.Path("korvane.sav"))));
  FileResult folder = ReadSaveFile(RealFileSystem(), At(dir.Path()), loaded);
  EXPECT_STREQ(folder.message, "Path/File access error");
  EXPECT_EQ(folder.cause, "korvane.sav is a directory");
  fs::remove(fs::path(files::Widen(dir.Path("korvane.sav"))));
  PutFile(dir.Path("korvane.sav"), Of(Bytes(5)));
  // Gives the outcome of the byte-range lock test without a real lock, so it is covered under wine
  // too.
  Failing failing(Failing::At::Read, ERROR_LOCK_VIOLATION);
  EXPECT_STREQ(ReadSaveFile(failing, At(dir.Path()), loaded).message, "Permission denied");
  Failing broken(Failing::At::Read, ERROR_CRC);
  EXPECT_STREQ(ReadSaveFile(broken, At(dir.Path()), loaded).message, "Path/File access error");
  // One vector went through all four failed loads, and none of them may have put bytes in it.
  EXPECT_TRUE(loaded.empty());
}

TEST(WindowsSaveLocation, TheRuleWithAppData) {
  struct Case {
    std::optional<std::string> saveDir;
    bool legacy;
    const char* appData;
    std::string directory;
    SaveLocationSource source;
    bool create;
  };
  // The cases run in order of precedence: the option wins even with a legacy file present, and the
  // legacy file wins over the data folder. A trailing backslash must not be doubled, and a
  // relative, empty or null folder counts as no home, which falls back to the current directory
  // with create false.
  for (const Case& c : {
           Case{"D:\\games", true, "C:\\Users\\ana\\AppData\\Roaming", "D:\\games", SaveLocationSource::SaveDirOption,
                false},
           Case{std::nullopt, true, "C:\\Users\\ana\\AppData\\Roaming", ".", SaveLocationSource::CurrentDirectory,
                false},
           Case{std::nullopt, false, "C:\\Users\\ana\\AppData\\Roaming", "C:\\Users\\ana\\AppData\\Roaming\\Korvane",
                SaveLocationSource::HomeDataFolder, true},
           Case{std::nullopt, false, "C:\\Users\\ana\\AppData\\Roaming\\", "C:\\Users\\ana\\AppData\\Roaming\\Korvane",
                SaveLocationSource::HomeDataFolder, true},
           Case{std::nullopt, false, "relative\\folder", ".", SaveLocationSource::NoHome, false},
           Case{std::nullopt, false, "", ".", SaveLocationSource::NoHome, false},
           Case{std::nullopt, false, nullptr, ".", SaveLocationSource::NoHome, false},
       }) {
    SCOPED_TRACE(c.directory);
    SaveLocationInputs in;
    in.saveDir = c.saveDir;
    in.legacyFileExists = c.legacy;
    in.home = c.appData;
    in.currentDirectory = "C:\\play";
    SaveLocation location = ResolveSaveLocation(in);
    EXPECT_EQ(location.directory, c.directory);
    EXPECT_EQ(location.source, c.source);
    EXPECT_EQ(location.create, c.create);
  }
  SaveLocationInputs in;
  in.home = "C:\\Users\\ana\\AppData\\Roaming";
  EXPECT_EQ(ResolveSaveLocation(in).FilePath(), "C:\\Users\\ana\\AppData\\Roaming\\Korvane\\korvane.sav");
  in.home = nullptr;
  // The directory resolves to "." here, yet FilePath gives the full path, built from
  // currentDirectory.
  in.currentDirectory = "C:\\play";
  EXPECT_EQ(ResolveSaveLocation(in).FilePath(), "C:\\play\\korvane.sav");
}

}  // namespace
}  // namespace korvane::save
