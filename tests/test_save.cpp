// The saved game: its bytes, the safe replace on disk, loading, and every failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "helpers.h"
#include "save/save_file.h"
#include "save/save_format.h"
#include "save_helpers.h"

namespace korvane::save {
namespace {

namespace fs = std::filesystem;
using korvane::testing::FaultyFileSystem;
using korvane::testing::Place;
using korvane::testing::ReadBytes;
using korvane::testing::ScratchDirectory;
using korvane::testing::Step;
using korvane::testing::StrayFiles;
using korvane::testing::WriteBytes;

std::vector<std::uint8_t> AsVector(const SaveBytes& bytes) { return {bytes.begin(), bytes.end()}; }

SavedGame Sample(std::int32_t score, std::int16_t chainCount) {
  SavedGame saved;
  Place(saved.board, 3, 10, {"7"});
  Place(saved.board, 20, 18, {"123"});
  saved.piece = game::Piece{4, 5, 6};
  saved.score = score;
  saved.chainCount = chainCount;
  return saved;
}

TEST(SaveFormatTest, FieldsStandWhereTheFileSaysLittleEndian) {
  SaveBytes bytes = EncodeSave(Sample(300, 5));
  EXPECT_EQ(bytes.size(), 409u);
  EXPECT_EQ(bytes[49], 7);   // row 3, column 10
  EXPECT_EQ(bytes[399], 3);  // row 20, column 20
  EXPECT_EQ(bytes[397], 1);
  EXPECT_EQ(std::vector(bytes.begin() + 400, bytes.end()),
            (std::vector<std::uint8_t>{4, 5, 6, 0x2C, 0x01, 0x00, 0x00, 0x05, 0x00}));
  SaveBytes negative = EncodeSave(Sample(-10, -2));
  EXPECT_EQ(std::vector(negative.begin() + 403, negative.end()),
            (std::vector<std::uint8_t>{0xF6, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}));
  EXPECT_EQ(DecodeSave(negative), Sample(-10, -2));
}

TEST(SaveFormatTest, AnyByteStringDecodes) {
  std::vector<std::uint8_t> bytes(409, 0);
  bytes[0] = 200;
  bytes[402] = 255;
  bytes[403] = 0x34;
  bytes[404] = 0x12;
  bytes[405] = 0x99;
  bytes[407] = 0x01;
  SavedGame full = DecodeSave(bytes);
  EXPECT_EQ(full.board(1, 1), 200);
  EXPECT_EQ(full.piece[2], 255);
  EXPECT_EQ(full.chainCount, 1);
  EXPECT_EQ(AsVector(EncodeSave(full)), bytes);  // 200 goes back out as 200

  // 405 bytes: score from two bytes, chainCount 0.
  SavedGame shortFile = DecodeSave(std::span(bytes).first(405));
  EXPECT_EQ(shortFile.score, 0x1234);
  EXPECT_EQ(shortFile.chainCount, 0);
  EXPECT_EQ(shortFile.board(1, 1), 200);

  std::vector<std::uint8_t> longer = bytes;
  longer.resize(5000, 0xEE);
  EXPECT_EQ(DecodeSave(longer), full);
  EXPECT_EQ(DecodeSave({}), SavedGame{});
}

TEST(FileErrorMessageTest, EveryFailureHasItsMessage) {
  struct Case {
    FileOp op;
    int error;
    const char* message;
  };
  const Case cases[] = {
      {FileOp::SaveOpen, ENOENT, "Path not found"},        {FileOp::LoadOpen, ENOTDIR, "Path not found"},
      {FileOp::SaveOpen, EAGAIN, "Permission denied"},     {FileOp::LoadRead, ENOLCK, "Permission denied"},
      {FileOp::SaveWrite, EBUSY, "Permission denied"},     {FileOp::SaveOpen, EACCES, "Path/File access error"},
      {FileOp::SaveOpen, EROFS, "Path/File access error"}, {FileOp::LoadOpen, EISDIR, "Path/File access error"},
      {FileOp::SaveOpen, ELOOP, "Path/File access error"}, {FileOp::SaveOpen, ENOSPC, "Too many files"},
      {FileOp::SaveOpen, EMFILE, "Too many files"},        {FileOp::SaveOpen, ENFILE, "Too many files"},
      {FileOp::SaveOpen, EIO, "Too many files"},           {FileOp::LoadOpen, EMFILE, "Path/File access error"},
      {FileOp::LoadOpen, EIO, "Path/File access error"},   {FileOp::SaveWrite, ENOSPC, "Disk full"},
      {FileOp::SaveWrite, EDQUOT, "Disk full"},            {FileOp::SaveWrite, EFBIG, "Disk full"},
      {FileOp::SaveWrite, EIO, "Path/File access error"},  {FileOp::LoadRead, EIO, "Path/File access error"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FileErrorMessage(c.op, c.error), c.message) << static_cast<int>(c.op) << " " << c.error;
  }
}

struct SaveFileTest : ::testing::Test {
  // Saves through the given file system and checks the old file survived byte for byte.
  void ExpectRefused(FileSystem& files, const char* message) {
    SaveBytes old = EncodeSave(Sample(1, 1));
    WriteBytes("korvane.sav", AsVector(old));
    FileResult result = WriteSaveFile(files, EncodeSave(Sample(2, 2)));
    ASSERT_FALSE(result);
    EXPECT_STREQ(result.message, message);
    EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
    EXPECT_TRUE(StrayFiles(dir.path()).empty());
  }
  ScratchDirectory dir;
};

TEST_F(SaveFileTest, SavingTwiceLeavesTheSecondStateAndNoTemporaries) {
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(1, 1))));
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(300, 5))));
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(300, 5))));
  EXPECT_TRUE(StrayFiles(dir.path()).empty());
}

TEST_F(SaveFileTest, PermissionBitsOfTheOldFileAreKeptANewFileFollowsTheUmask) {
  mode_t previous = ::umask(027);
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(1, 1))));
  EXPECT_EQ(fs::status("korvane.sav").permissions(), fs::perms(0640));
  ::chmod("korvane.sav", 0604);
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2))));
  EXPECT_EQ(fs::status("korvane.sav").permissions(), fs::perms(0604));
  ::umask(previous);
}

TEST_F(SaveFileTest, RootSavingOverAnotherUsersFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file as someone else";
  WriteBytes("korvane.sav", AsVector(EncodeSave(Sample(1, 1))));
  ASSERT_EQ(::chown("korvane.sav", 65534, 65534), 0);
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2))));
  struct stat info {};
  ASSERT_EQ(::stat("korvane.sav", &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(2, 2))));
}

TEST_F(SaveFileTest, ShortWritesAndInterruptionsAreRetried) {
  struct Stuttering final : FileSystem {
    ssize_t Write(int fd, const void* buffer, std::size_t size) override {
      if (++calls % 2 == 0) {
        errno = EINTR;
        return -1;
      }
      return FileSystem::Write(fd, buffer, std::min<std::size_t>(size, 7));
    }
    int calls = 0;
  } stuttering;
  ASSERT_TRUE(WriteSaveFile(stuttering, EncodeSave(Sample(9, 9))));
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(9, 9))));
  EXPECT_GT(stuttering.calls, 100);
}

TEST_F(SaveFileTest, AFailureAtAnyStepKeepsTheOldFile) {
  struct Case {
    Step step;
    int error;
    const char* message;
  };
  const Case cases[] = {
      {Step::OpenTemp, EMFILE, "Too many files"},       {Step::OpenTemp, ENOSPC, "Too many files"},
      {Step::OpenTemp, EACCES, "Path/File access error"}, {Step::Write, ENOSPC, "Disk full"},
      {Step::Write, EIO, "Path/File access error"},     {Step::Fchmod, EPERM, "Path/File access error"},
      {Step::Fsync, EIO, "Path/File access error"},     {Step::Fsync, ENOSPC, "Disk full"},
      {Step::Close, EIO, "Path/File access error"},     {Step::Rename, EBUSY, "Permission denied"},
      {Step::Rename, ENOSPC, "Disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    FaultyFileSystem faulty(c.step, c.error);
    ExpectRefused(faulty, c.message);
  }
}

TEST_F(SaveFileTest, ReadOnlyFileIsRefusedEvenForRootAndStillLoads) {
  SaveBytes old = EncodeSave(Sample(1, 1));
  WriteBytes("korvane.sav", AsVector(old));
  ::chmod("korvane.sav", 0444);
  FileResult result = WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2)));
  ASSERT_FALSE(result);
  EXPECT_STREQ(result.message, "Path/File access error");
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
  std::vector<std::uint8_t> loaded;
  ASSERT_TRUE(ReadSaveFile(RealFileSystem(), loaded));
  EXPECT_EQ(loaded, AsVector(old));
}

// Runs the body in a child process (so limits and identities stay there) and returns its exit code.
template <typename Body>
int InChild(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// 0 when the result carries the message, 1 otherwise.
int Expect(const FileResult& result, const char* message) {
  return !result && std::string(result.message) == message ? 0 : 1;
}

TEST_F(SaveFileTest, UnprivilegedUserCannotReplaceAFileItMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  SaveBytes old = EncodeSave(Sample(1, 1));
  WriteBytes("korvane.sav", AsVector(old));
  ::chmod("korvane.sav", 0644);
  ::chmod(dir.path().c_str(), 0777);  // the directory would let a rename replace it
  int code = InChild([] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    if (Expect(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2))), "Path/File access error") != 0) return 3;
    std::vector<std::uint8_t> loaded;  // read-only access still loads
    return ReadSaveFile(RealFileSystem(), loaded) && loaded.size() == 409 ? 0 : 4;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
  EXPECT_TRUE(StrayFiles(dir.path()).empty());
}

TEST_F(SaveFileTest, WriteCutShortByTheFileSizeLimitIsDiskFull) {
  SaveBytes old = EncodeSave(Sample(1, 1));
  WriteBytes("korvane.sav", AsVector(old));
  int code = InChild([] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return Expect(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2))), "Disk full");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
  EXPECT_TRUE(StrayFiles(dir.path()).empty());
}

TEST_F(SaveFileTest, NoFreeFileHandle) {
  SaveBytes old = EncodeSave(Sample(1, 1));
  WriteBytes("korvane.sav", AsVector(old));
  fs::create_directory("warm");
  int code = InChild([] {
    // One save and load elsewhere first: the sanitizers' type checks need a free descriptor
    // the first time they see a type, and afterwards remember it.
    if (::chdir("warm") != 0 || !WriteSaveFile(RealFileSystem(), EncodeSave(Sample(3, 3))) || ::chdir("..") != 0) return 5;
    // Use up every descriptor below the limit.
    rlimit limit{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    if (Expect(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2))), "Too many files") != 0) return 3;
    std::vector<std::uint8_t> loaded;
    return Expect(ReadSaveFile(RealFileSystem(), loaded), "Path/File access error") != 0 ? 4 : 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
  fs::remove_all("warm");
  EXPECT_TRUE(StrayFiles(dir.path()).empty());
}

TEST_F(SaveFileTest, DiskFullOnASmallFileSystem) {
  fs::path mount = dir.path() / "small";
  fs::create_directory(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  fs::current_path(mount);
  SaveBytes old = EncodeSave(Sample(1, 1));
  WriteBytes("korvane.sav", AsVector(old));
  {
    std::ofstream filler("filler", std::ios::binary);
    std::vector<char> block(4096, 'x');
    for (int i = 0; i < 16 && filler.write(block.data(), static_cast<std::streamsize>(block.size())); ++i) {
    }
  }
  FileResult result = WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2)));
  ASSERT_FALSE(result);
  EXPECT_STREQ(result.message, "Disk full");
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
  fs::remove("filler");
  std::vector<std::string> stray = StrayFiles(mount);
  fs::current_path(dir.path());
  ::umount(mount.c_str());
  EXPECT_TRUE(stray.empty());
}

TEST_F(SaveFileTest, DiskFullOnTheRawWriter) {
  // Every temporary is opened on /dev/full, whose writes fail with ENOSPC.
  struct DevFull final : FileSystem {
    int Open(const char* path, int flags, mode_t mode) override {
      if (std::string(path).starts_with(kTempPrefix)) {
        FileSystem::Open(path, flags, mode);  // the name exists, so the cleanup is tested too
        return FileSystem::Open("/dev/full", O_WRONLY | O_CLOEXEC, 0);
      }
      return FileSystem::Open(path, flags, mode);
    }
  } devFull;
  ExpectRefused(devFull, "Disk full");
}

TEST_F(SaveFileTest, CurrentDirectoryRemoved) {
  fs::path gone = dir.path() / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  EXPECT_EQ(Expect(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2))), "Path not found"), 0);
  std::vector<std::uint8_t> loaded;
  EXPECT_EQ(Expect(ReadSaveFile(RealFileSystem(), loaded), "Path not found"), 0);
  fs::current_path(dir.path());
}

TEST_F(SaveFileTest, DirectoryFifoAndLinksNamedKorvaneSavAreRefused) {
  fs::create_directory("korvane.sav");
  std::vector<std::uint8_t> loaded;
  EXPECT_EQ(Expect(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2))), "Path/File access error"), 0);
  EXPECT_EQ(Expect(ReadSaveFile(RealFileSystem(), loaded), "Path/File access error"), 0);
  EXPECT_TRUE(fs::is_directory("korvane.sav"));
  fs::remove("korvane.sav");

  ASSERT_EQ(::mkfifo("korvane.sav", 0644), 0);
  EXPECT_EQ(Expect(ReadSaveFile(RealFileSystem(), loaded), "Path/File access error"), 0);  // and no hang
  EXPECT_EQ(Expect(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2))), "Path/File access error"), 0);
  fs::remove("korvane.sav");

  // A link is neither written through nor replaced, and a dangling one creates nothing.
  WriteBytes("target", {1, 2, 3});
  fs::create_symlink("target", "korvane.sav");
  EXPECT_EQ(Expect(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(2, 2))), "Path/File access error"), 0);
  EXPECT_EQ(Expect(ReadSaveFile(RealFileSystem(), loaded), "Path/File access error"), 0);
  EXPECT_EQ(ReadBytes("target"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(fs::is_symlink("korvane.sav"));
  fs::remove("korvane.sav");
  fs::create_symlink("missing", "korvane.sav");
  EXPECT_EQ(Expect(ReadSaveFile(RealFileSystem(), loaded), "Path/File access error"), 0);
  EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(SaveFileTest, LoadingAMissingFileCreatesItEmpty) {
  std::vector<std::uint8_t> loaded{9, 9};
  ASSERT_TRUE(ReadSaveFile(RealFileSystem(), loaded));
  EXPECT_TRUE(loaded.empty());
  EXPECT_TRUE(fs::is_regular_file("korvane.sav"));
  EXPECT_EQ(fs::file_size("korvane.sav"), 0u);
  EXPECT_EQ(DecodeSave(loaded), SavedGame{});

  std::vector<std::uint8_t> longer(600, 3);
  WriteBytes("korvane.sav", longer);
  ASSERT_TRUE(ReadSaveFile(RealFileSystem(), loaded));
  EXPECT_EQ(loaded.size(), 409u);
}

TEST_F(SaveFileTest, InjectedLoadFailures) {
  WriteBytes("korvane.sav", AsVector(EncodeSave(Sample(1, 1))));
  struct Case {
    Step step;
    int error;
    const char* message;
  };
  for (const Case& c : {Case{Step::OpenLoad, EMFILE, "Path/File access error"}, Case{Step::OpenLoad, EAGAIN, "Permission denied"},
                        Case{Step::Read, EIO, "Path/File access error"}, Case{Step::Close, EIO, "Path/File access error"}}) {
    FaultyFileSystem faulty(c.step, c.error);
    std::vector<std::uint8_t> loaded;
    EXPECT_EQ(Expect(ReadSaveFile(faulty, loaded), c.message), 0) << static_cast<int>(c.step);
  }
}

TEST_F(SaveFileTest, KilledMidSaveLeavesOneWholeState) {
  const std::vector<std::uint8_t> a = AsVector(EncodeSave(Sample(111, 1)));
  const std::vector<std::uint8_t> b = AsVector(EncodeSave(Sample(-222, 2)));
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), EncodeSave(Sample(111, 1))));
  std::mt19937 random(20261223);
  std::uniform_int_distribution<int> delay(0, 3000);
  for (int round = 0; round < 150; ++round) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (unsigned i = 0;; ++i) WriteSaveFile(RealFileSystem(), EncodeSave(i % 2 ? Sample(-222, 2) : Sample(111, 1)));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::vector<std::uint8_t> now = ReadBytes("korvane.sav");
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
  for (const std::string& name : StrayFiles(dir.path())) EXPECT_TRUE(name.starts_with(kTempPrefix)) << name;
}

}  // namespace
}  // namespace korvane::save
