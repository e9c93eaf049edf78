// The saved game: its bytes, the safe replace on disk, loading, and every failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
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
using korvane::testing::NamedTemporariesOnly;
using korvane::testing::Place;
using korvane::testing::ReadBytes;
using korvane::testing::ScratchDirectory;
using korvane::testing::Step;
using korvane::testing::StrayFiles;
using korvane::testing::WriteBytes;

// Drives the save code from bytes to disk: encoding to 409 bytes, replacing or rewriting the file,
// loading it, choosing its folder, and turning a failure into a message and a cause. A typical
// disk test puts a known korvane.sav in a scratch directory, saves a Sample with other numbers,
// then compares bytes and looks for stray files. Failures come from substitute file systems that
// fail a chosen call, or from the kernel through limits, mounts and permission bits. Tests that
// lower limits or give up root for good do so in a forked child, which reports through its exit
// code.
std::vector<std::uint8_t> AsVector(const SaveBytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The current directory, as the game used it before it had a data folder.
SaveLocation Here() { return SaveLocation{}; }

// A folder made by the first save, as the data folder is.
SaveLocation MadeOnFirstSave(const std::string& directory) {
  SaveLocation location;
  // A relative folder is taken from the current directory, which in the disk tests is the scratch
  // directory.
  location.directory = directory;
  location.source = SaveLocationSource::XdgDataHome;
  // Lets a save make the folder and its parents; a load through the same location must report no
  // saved game and make nothing.
  location.create = true;
  location.shownDirectory = directory;
  return location;
}

SavedGame Sample(std::int32_t score, std::int16_t chainCount) {
  SavedGame saved;
  Place(saved.board, 3, 10, {"7"});
  // The board and piece are the same in every sample, so two samples differ only in the last six
  // bytes, the score and chainCount.
  Place(saved.board, 20, 18, {"123"});
  saved.piece = game::Piece{4, 5, 6};
  saved.score = score;
  saved.chainCount = chainCount;
  return saved;
}

TEST(SaveFormatTest, FieldsStandWhereTheFileSaysLittleEndian) {
  SaveBytes bytes = EncodeSave(Sample(300, 5));
  EXPECT_EQ(bytes.size(), 409u);
  // A cell stands at (row - 1) x 20 + (column - 1): row 3, column 10 gives 2 x 20 + 9 = 49.
  EXPECT_EQ(bytes[49], 7);   // row 3, column 10
  EXPECT_EQ(bytes[399], 3);  // row 20, column 20
  EXPECT_EQ(bytes[397], 1);
  // After the 400 cells come three piece bytes, four of score and two of chainCount. 300 is
  // 0x012C, so its low byte 2C goes first.
  EXPECT_EQ(std::vector(bytes.begin() + 400, bytes.end()),
            (std::vector<std::uint8_t>{4, 5, 6, 0x2C, 0x01, 0x00, 0x00, 0x05, 0x00}));
  // Negative numbers are stored in two's complement: -10 as F6 FF FF FF and -2 as FE FF.
  SaveBytes negative = EncodeSave(Sample(-10, -2));
  EXPECT_EQ(std::vector(negative.begin() + 403, negative.end()),
            (std::vector<std::uint8_t>{0xF6, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}));
  EXPECT_EQ(DecodeSave(negative), Sample(-10, -2));
}

TEST(SaveFormatTest, AnyByteStringDecodes) {
  std::vector<std::uint8_t> bytes(409, 0);
  // 200 and 255 are far outside the gem values the samples use; decoding keeps them as they are,
  // so encoding gives back the same bytes.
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
  // The first 405 bytes end inside the score: bytes 403 and 404 give 0x1234, while 0x99 at 405 is
  // cut off and counts as 0.
  EXPECT_EQ(shortFile.score, 0x1234);
  EXPECT_EQ(shortFile.chainCount, 0);
  EXPECT_EQ(shortFile.board(1, 1), 200);

  std::vector<std::uint8_t> longer = bytes;
  // Bytes past 409 are ignored, and no bytes at all give the default game.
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
  // The same error can read differently by operation: ENOSPC is "Too many files" when making an
  // entry but "Disk full" when writing, EMFILE is "Too many files" for a save but "Path/File
  // access error" for a load, and ENOENT is "File not found" only for the file of a load. EIO,
  // having no message of its own, shows the general one.
  const Case cases[] = {
      {FileOp::SaveOpen, ENOENT, "Path not found"},
      {FileOp::LoadOpen, ENOTDIR, "Path not found"},
      {FileOp::SaveOpen, EAGAIN, "Permission denied"},
      {FileOp::LoadRead, ENOLCK, "Permission denied"},
      {FileOp::SaveWrite, EBUSY, "Permission denied"},
      {FileOp::SaveOpen, EACCES, "Path/File access error"},
      {FileOp::SaveOpen, EROFS, "Path/File access error"},
      {FileOp::LoadOpen, EISDIR, "Path/File access error"},
      {FileOp::SaveOpen, ELOOP, "Path/File access error"},
      {FileOp::SaveOpen, ENOSPC, "Too many files"},
      {FileOp::SaveOpen, EMFILE, "Too many files"},
      {FileOp::SaveOpen, ENFILE, "Too many files"},
      {FileOp::SaveOpen, EIO, "Path/File access error"},
      {FileOp::LoadOpen, EMFILE, "Path/File access error"},
      {FileOp::LoadOpen, EIO, "Path/File access error"},
      {FileOp::SaveWrite, ENOSPC, "Disk full"},
      {FileOp::SaveWrite, EDQUOT, "Disk full"},
      {FileOp::SaveWrite, EFBIG, "Disk full"},
      {FileOp::SaveWrite, EIO, "Path/File access error"},
      {FileOp::LoadRead, EIO, "Path/File access error"},
      // A missing file is no longer made by a load; a missing folder is still a path.
      {FileOp::LoadOpen, ENOENT, "File not found"},
      {FileOp::LoadFolder, ENOENT, "Path not found"},
      {FileOp::SaveOpen, ENOENT, "Path not found"},
      {FileOp::SaveCreate, ENOENT, "Path not found"},
      {FileOp::SaveCreate, ENOSPC, "Too many files"},
      {FileOp::SaveCreate, EDQUOT, "Too many files"},
      {FileOp::SaveCreate, EEXIST, "Too many files"},
      {FileOp::SaveCreate, EMFILE, "Too many files"},
      {FileOp::SaveCreate, EIO, "Path/File access error"},
      {FileOp::SaveOpen, ENXIO, "Path/File access error"},
      {FileOp::SaveOpen, ENOMEM, "Too many files"},
      {FileOp::LoadFolder, EACCES, "Path/File access error"},
      {FileOp::SaveCreate, ENAMETOOLONG, "Path not found"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FileErrorMessage(c.op, c.error), c.message) << static_cast<int>(c.op) << " " << c.error;
  }
}

struct SaveFileTest : ::testing::Test {
  // Saves through the given file system and checks the old file survived byte for byte.
  void ExpectRefused(FileSystem& files, const char* message) {
    // Each call writes the old file anew, so refusals can be checked in a row without one leaning
    // on the last.
    SaveBytes old = EncodeSave(Sample(1, 1));
    WriteBytes("korvane.sav", AsVector(old));
    FileResult result = WriteSaveFile(files, Here(), EncodeSave(Sample(2, 2)));
    ASSERT_FALSE(result);
    EXPECT_STREQ(result.message, message);
    EXPECT_FALSE(result.cause.empty());
    EXPECT_EQ(result.path, "korvane.sav");
    EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
    EXPECT_TRUE(StrayFiles(dir.path()).empty());
  }
  // Constructed anew for each test; the relative names in the tests resolve inside it, and its
  // path is where strays are looked for.
  ScratchDirectory dir;
};

TEST_F(SaveFileTest, SavingTwiceLeavesTheSecondStateAndNoTemporaries) {
  NamedTemporariesOnly named;
  // The cast gives both list entries the type FileSystem*, which the braces need. The second entry
  // forces named temporaries, which reach the final name by a different route.
  for (FileSystem* files : {&RealFileSystem(), static_cast<FileSystem*>(&named)}) {
    fs::remove("korvane.sav");
    ASSERT_TRUE(WriteSaveFile(*files, Here(), EncodeSave(Sample(1, 1))));
    FileResult second = WriteSaveFile(*files, Here(), EncodeSave(Sample(300, 5)));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second.inPlace);
    EXPECT_TRUE(second.warning.empty()) << second.warning;
    EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(300, 5))));
    EXPECT_EQ(fs::hard_link_count("korvane.sav"), 1u);
    EXPECT_TRUE(StrayFiles(dir.path()).empty());
  }
}

TEST_F(SaveFileTest, PermissionBitsOfTheOldFileAreKeptANewFileFollowsTheUmaskButStaysWritable) {
  // A new file: 0666 less the umask, always readable and writable by its owner, so a later
  // save and a load work.
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  NamedTemporariesOnly named;
  for (FileSystem* files : {&RealFileSystem(), static_cast<FileSystem*>(&named)}) {
    // 0666 less the mask, then the owner's read and write bits added back: 0222 leaves 0444 and
    // ends as 0644, 0277 leaves 0400 and ends as 0600.
    for (Case c : {Case{022, 0644}, Case{027, 0640}, Case{0222, 0644}, Case{0277, 0600}, Case{0777, 0600}}) {
      SCOPED_TRACE(c.umask);
      fs::remove("korvane.sav");
      // The umask belongs to the whole process, so it is put back before any assertion can leave
      // the test early.
      mode_t previous = ::umask(c.umask);
      FileResult first = WriteSaveFile(*files, Here(), EncodeSave(Sample(1, 1)));
      FileResult second = WriteSaveFile(*files, Here(), EncodeSave(Sample(2, 2)));
      ::umask(previous);
      ASSERT_TRUE(first);
      ASSERT_TRUE(second) << second.message;
      EXPECT_EQ(fs::status("korvane.sav").permissions(), fs::perms(c.mode));
      std::vector<std::uint8_t> loaded;
      ASSERT_TRUE(ReadSaveFile(*files, Here(), loaded));
      EXPECT_EQ(loaded, AsVector(EncodeSave(Sample(2, 2))));
    }
  }
  ::chmod("korvane.sav", 0604);
  // The save puts a new file in the old one's place, so the mode has to be carried over to it.
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(3, 3))));
  EXPECT_EQ(fs::status("korvane.sav").permissions(), fs::perms(0604));
}

TEST_F(SaveFileTest, RootSavingOverAnotherUsersFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file as someone else";
  WriteBytes("korvane.sav", AsVector(EncodeSave(Sample(1, 1))));
  // 65534 only has to be some user other than root. The new file is made by root, so keeping the
  // owner takes a deliberate change. In the sticky shared folder further down, the same situation
  // is refused instead.
  ASSERT_EQ(::chown("korvane.sav", 65534, 65534), 0);
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))));
  struct stat info {};
  ASSERT_EQ(::stat("korvane.sav", &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(2, 2))));
}

TEST_F(SaveFileTest, ShortWritesAndInterruptionsAreRetried) {
  struct Stuttering final : FileSystem {
    ssize_t Write(int fd, const void* buffer, std::size_t size) override {
      // Even calls are interrupted and odd ones take 7 bytes at most. 409 bytes need 59 writes
      // with 58 interruptions between them, 117 calls, hence the check for more than 100.
      if (++calls % 2 == 0) {
        errno = EINTR;
        return -1;
      }
      // Returning the short count is what makes the caller go on with the rest; treating it as
      // complete would leave a file of 7 bytes.
      return FileSystem::Write(fd, buffer, std::min<std::size_t>(size, 7));
    }
    int calls = 0;
  } stuttering;
  ASSERT_TRUE(WriteSaveFile(stuttering, Here(), EncodeSave(Sample(9, 9))));
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(9, 9))));
  EXPECT_GT(stuttering.calls, 100);
}

TEST_F(SaveFileTest, AFailureAtAnyStepKeepsTheOldFile) {
  struct Case {
    Step step;
    int error;
    const char* message;
  };
  // In the order a save goes: open the folder, make the temporary, write, set the mode, sync,
  // rename. ENOSPC reads "Too many files" at the temporary's making but "Disk full" from the write
  // onwards, because here an entry named korvane.sav already exists.
  const Case cases[] = {
      {Step::OpenFolder, ENOENT, "Path not found"},      {Step::OpenFolder, EMFILE, "Too many files"},
      {Step::OpenTemp, EMFILE, "Too many files"},        {Step::OpenTemp, ENOSPC, "Too many files"},
      {Step::OpenTemp, EDQUOT, "Too many files"},        {Step::OpenTemp, EIO, "Path/File access error"},
      {Step::OpenTemp, EROFS, "Path/File access error"}, {Step::Write, ENOSPC, "Disk full"},
      {Step::Write, EIO, "Path/File access error"},      {Step::Fchmod, EPERM, "Path/File access error"},
      {Step::Fsync, EIO, "Path/File access error"},      {Step::Fsync, ENOSPC, "Disk full"},
      {Step::Rename, EBUSY, "Permission denied"},        {Step::Rename, ENOSPC, "Disk full"},
      {Step::Rename, EIO, "Path/File access error"},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.step)) + " " + std::to_string(c.error) +
                   (unnamed ? " unnamed" : " named"));
      // The third argument chooses whether unnamed temporaries work; both routes must give the
      // same message and keep the old bytes.
      FaultyFileSystem faulty(c.step, c.error, unnamed);
      ExpectRefused(faulty, c.message);
    }
  }
  // Naming the unnamed temporary: no room for the entry is refused, anything else falls back
  // to a named temporary and the save goes through.
  FaultyFileSystem noRoom(Step::Link, ENOSPC);
  ExpectRefused(noRoom, "Too many files");
  FaultyFileSystem noProc(Step::Link, ENOENT);
  ASSERT_TRUE(WriteSaveFile(noProc, Here(), EncodeSave(Sample(4, 4))));
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(4, 4))));
  EXPECT_TRUE(StrayFiles(dir.path()).empty());
  // A close that fails after the data is synced and in place is a success with a caveat.
  FaultyFileSystem badClose(Step::Close, EIO);
  FileResult closed = WriteSaveFile(badClose, Here(), EncodeSave(Sample(5, 5)));
  ASSERT_TRUE(closed);
  EXPECT_NE(closed.warning.find("Input/output error"), std::string::npos) << closed.warning;
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(5, 5))));
}

TEST_F(SaveFileTest, AFirstSaveThatFailsLeavesNothing) {
  for (bool unnamed : {true, false}) {
    // Here ENOSPC from a rename means the new name found no room, so it reads "Too many files"; in
    // the test above the name existed and the same error read "Disk full".
    for (Step step : {Step::Write, Step::Fsync, Step::Link, Step::Rename}) {
      if (step == (unnamed ? Step::Rename : Step::Link)) continue;  // a first unnamed save is linked, not renamed
      FaultyFileSystem faulty(step, ENOSPC, unnamed);
      FileResult result = WriteSaveFile(faulty, Here(), EncodeSave(Sample(2, 2)));
      ASSERT_FALSE(result);
      // Creating the entry found no room: the message of a full directory.
      EXPECT_STREQ(result.message, step == Step::Link || step == Step::Rename ? "Too many files" : "Disk full");
      EXPECT_FALSE(fs::exists("korvane.sav"));
      EXPECT_TRUE(StrayFiles(dir.path()).empty());
    }
  }
}

TEST_F(SaveFileTest, ReadOnlyFileIsRefusedEvenForRootAndStillLoads) {
  SaveBytes old = EncodeSave(Sample(1, 1));
  WriteBytes("korvane.sav", AsVector(old));
  ::chmod("korvane.sav", 0444);
  // Root passes the kernel's permission checks, so the refusal has to come from looking at the
  // mode bits; a mere rename would also succeed, as it needs rights on the folder only.
  FileResult result = WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2)));
  ASSERT_FALSE(result);
  EXPECT_STREQ(result.message, "Path/File access error");
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
  std::vector<std::uint8_t> loaded;
  ASSERT_TRUE(ReadSaveFile(RealFileSystem(), Here(), loaded));
  EXPECT_EQ(loaded, AsVector(old));
}

// Runs the body in a child process (so limits and identities stay there) and returns its exit code.
template <typename Body>
int InChild(Body body) {
  pid_t pid = ::fork();
  // _exit skips the exit handlers and buffered output the child copied from its parent, which
  // would otherwise run or print twice.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal is given as 100 plus its number, SIGKILL (9) as 109, which keeps it apart
  // from the small codes the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// 0 when the result carries the message, 1 otherwise.
// A failure with this message; otherwise what came instead, with its cause and path.
::testing::AssertionResult Expect(const FileResult& result, const char* message) {
  if (!result && std::string(result.message) == message) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure() << "expected \"" << message << "\", got ";
  if (result) return failure << "success" << (result.warning.empty() ? "" : " with the warning " + result.warning);
  return failure << "\"" << result.message << "\" (" << result.cause << ", " << result.path << ")";
}

// In a child process: 0 when the expectation holds, else the code, with the reason on stderr
// (which the test's output shows).
int ChildCode(const ::testing::AssertionResult& expectation, int code) {
  // An assertion that fails in the child cannot mark the parent's test as failed, so the outcome
  // travels as the exit code and the reason as text.
  if (expectation) return 0;
  std::fprintf(stderr, "%s\n", expectation.message());
  return code;
}

TEST_F(SaveFileTest, UnprivilegedUserCannotReplaceAFileItMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  SaveBytes old = EncodeSave(Sample(1, 1));
  WriteBytes("korvane.sav", AsVector(old));
  ::chmod("korvane.sav", 0644);
  ::chmod(dir.path().c_str(), 0777);  // the directory would let a rename replace it
  // Codes tell the stage: 2 the switch of user, 3 the save, 4 the load, 5 a refused load that
  // still handed out bytes.
  int code = InChild([] {
    // The group goes first: once the user is no longer root it may not change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    if (int failed = ChildCode(
            Expect(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))), "Path/File access error"), 3))
      return failed;
    // Another user's file in a folder everyone can write in is not loaded either.
    std::vector<std::uint8_t> loaded;
    if (int failed = ChildCode(Expect(ReadSaveFile(RealFileSystem(), Here(), loaded), "Path/File access error"), 4))
      return failed;
    return loaded.empty() ? 0 : 5;
  });
  EXPECT_EQ(code, 0);
  ::chmod(dir.path().c_str(), 0755);
  // With the folder back at 0755 the other user's file does load, so the refusal above hung on the
  // folder being writable by all, not on the file's owner alone.
  code = InChild([] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    std::vector<std::uint8_t> loaded;  // read-only access still loads where only its owner writes
    return ReadSaveFile(RealFileSystem(), Here(), loaded) && loaded.size() == 409 ? 0 : 4;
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
    // 100 bytes is less than a save's 409, so the write stops part way. With SIGXFSZ ignored, the
    // next write returns EFBIG instead of the signal ending the child.
    rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return ChildCode(Expect(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))), "Disk full"), 1);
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
    // The failed load there takes the same path to the system's reason as the failures below.
    std::vector<std::uint8_t> warmLoad;
    // The chain needs the load in the empty folder to fail and the save there to succeed; any
    // other outcome gives 5.
    if (::chdir("warm") != 0 || ReadSaveFile(RealFileSystem(), Here(), warmLoad) ||
        !WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(3, 3))) || ::chdir("..") != 0) {
      return 5;
    }
    // Use up every descriptor below the limit.
    rlimit limit{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    // The descriptors are kept open on purpose: the loop ends when open fails for want of one, and
    // they go when the child exits. The low limit keeps the loop short.
    while (::open("/dev/null", O_RDONLY) >= 0) {}
    if (int failed =
            ChildCode(Expect(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))), "Too many files"), 3))
      return failed;
    std::vector<std::uint8_t> loaded;
    return ChildCode(Expect(ReadSaveFile(RealFileSystem(), Here(), loaded), "Path/File access error"), 4);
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
    // 16 blocks of 4096 bytes are 64 KiB, four times the file system, so the space runs out before
    // the blocks do. The inner scope closes and flushes the file before the save starts.
    for (int i = 0; i < 16 && filler.write(block.data(), static_cast<std::streamsize>(block.size())); ++i) {}
  }
  FileResult result = WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2)));
  ASSERT_FALSE(result);
  EXPECT_STREQ(result.message, "Disk full");
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
  fs::remove("filler");
  std::vector<std::string> stray = StrayFiles(mount);
  // A file system that is still a process's current directory cannot be unmounted, so the test
  // leaves first; the strays were listed before that, while the files were still there.
  fs::current_path(dir.path());
  ::umount(mount.c_str());
  EXPECT_TRUE(stray.empty());
}

TEST_F(SaveFileTest, DiskFullOnTheRawWriter) {
  // Every write to a temporary goes to /dev/full, whose writes fail with ENOSPC.
  struct DevFull final : NamedTemporariesOnly {
    // Opened once and held for the life of the object, as Write redirects to it by number; the
    // destructor closes it.
    DevFull() : full(::open("/dev/full", O_WRONLY | O_CLOEXEC)) {}
    ~DevFull() override { ::close(full); }
    int OpenAt(int dir, const char* path, int flags, mode_t mode) override {
      int fd = NamedTemporariesOnly::OpenAt(dir, path, flags, mode);
      if (std::string(path).starts_with(kTempPrefix)) temp = fd;  // the name exists, so the cleanup is tested too
      return fd;
    }
    ssize_t Write(int fd, const void* buffer, std::size_t size) override {
      // Only the temporary's descriptor is redirected. Until one is opened temp is -1, which no
      // real descriptor equals, so other writes go through.
      return NamedTemporariesOnly::Write(fd == temp ? full : fd, buffer, size);
    }
    int full;
    int temp = -1;
  } devFull;
  ExpectRefused(devFull, "Disk full");
}

TEST_F(SaveFileTest, CurrentDirectoryRemoved) {
  fs::path gone = dir.path() / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  // The process keeps the removed directory as its current one, where opening or making an entry
  // gives ENOENT.
  fs::remove(gone);
  EXPECT_TRUE(Expect(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))), "Path not found"));
  std::vector<std::uint8_t> loaded;
  EXPECT_TRUE(Expect(ReadSaveFile(RealFileSystem(), Here(), loaded), "Path not found"));
  fs::current_path(dir.path());
}

TEST_F(SaveFileTest, DirectoryFifoAndLinksNamedKorvaneSavAreRefused) {
  fs::create_directory("korvane.sav");
  std::vector<std::uint8_t> loaded;
  EXPECT_TRUE(Expect(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))), "Path/File access error"));
  EXPECT_TRUE(Expect(ReadSaveFile(RealFileSystem(), Here(), loaded), "Path/File access error"));
  EXPECT_TRUE(fs::is_directory("korvane.sav"));
  fs::remove("korvane.sav");

  // Opening a FIFO for reading normally blocks until a writer comes, and here none ever does.
  ASSERT_EQ(::mkfifo("korvane.sav", 0644), 0);
  EXPECT_TRUE(Expect(ReadSaveFile(RealFileSystem(), Here(), loaded), "Path/File access error"));  // and no hang
  EXPECT_TRUE(Expect(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))), "Path/File access error"));
  fs::remove("korvane.sav");

  // A link is neither written through nor replaced, and a dangling one creates nothing.
  WriteBytes("target", {1, 2, 3});
  fs::create_symlink("target", "korvane.sav");
  EXPECT_TRUE(Expect(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))), "Path/File access error"));
  EXPECT_TRUE(Expect(ReadSaveFile(RealFileSystem(), Here(), loaded), "Path/File access error"));
  EXPECT_EQ(ReadBytes("target"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(fs::is_symlink("korvane.sav"));
  fs::remove("korvane.sav");
  // Following this link with a creating open would make its target; the last check shows that
  // nothing did.
  fs::create_symlink("missing", "korvane.sav");
  EXPECT_TRUE(Expect(ReadSaveFile(RealFileSystem(), Here(), loaded), "Path/File access error"));
  EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(SaveFileTest, LoadingCreatesNothingAndAnExistingShortFileStillLoads) {
  // The two 9s show whether a failed load touches the caller's buffer; it must leave them.
  std::vector<std::uint8_t> loaded{9, 9};
  FileResult missing = ReadSaveFile(RealFileSystem(), Here(), loaded);
  ASSERT_FALSE(missing);
  EXPECT_STREQ(missing.message, "File not found");
  EXPECT_EQ(missing.cause, "No such file or directory");
  EXPECT_EQ(loaded, (std::vector<std::uint8_t>{9, 9}));
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // A data folder not made yet: no saved game, and still nothing made.
  FileResult noFolder = ReadSaveFile(RealFileSystem(), MadeOnFirstSave("data/korvane"), loaded);
  ASSERT_FALSE(noFolder);
  EXPECT_STREQ(noFolder.message, "File not found");
  EXPECT_EQ(noFolder.path, "data/korvane/korvane.sav");
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // Files that exist load whatever their length: the missing bytes are the decoder's zeros.
  for (std::size_t size : {0u, 1u, 405u, 408u, 409u, 600u}) {
    std::vector<std::uint8_t> bytes(size, 3);
    WriteBytes("korvane.sav", bytes);
    ASSERT_TRUE(ReadSaveFile(RealFileSystem(), Here(), loaded)) << size;
    // A load reads at most 409 bytes: the 600-byte file gives 409, the shorter ones their own
    // length.
    EXPECT_EQ(loaded.size(), std::min<std::size_t>(size, 409)) << size;
  }
}

TEST_F(SaveFileTest, InjectedLoadFailures) {
  WriteBytes("korvane.sav", AsVector(EncodeSave(Sample(1, 1))));
  struct Case {
    Step step;
    int error;
    const char* message;
  };
  // A failed close is a failure for a load, whereas a save that is already synced and in place
  // turns it into a warning. Running out of descriptors reads as "Path/File access error" at both
  // opens.
  for (const Case& c :
       {Case{Step::OpenLoad, EMFILE, "Path/File access error"}, Case{Step::OpenLoad, EAGAIN, "Permission denied"},
        Case{Step::OpenLoad, EIO, "Path/File access error"}, Case{Step::OpenFolder, ENOENT, "Path not found"},
        Case{Step::OpenFolder, EMFILE, "Path/File access error"}, Case{Step::Read, EIO, "Path/File access error"},
        Case{Step::Close, EIO, "Path/File access error"}}) {
    FaultyFileSystem faulty(c.step, c.error);
    std::vector<std::uint8_t> loaded;
    EXPECT_TRUE(Expect(ReadSaveFile(faulty, Here(), loaded), c.message)) << static_cast<int>(c.step);
  }
}

TEST_F(SaveFileTest, KilledMidSaveLeavesOneWholeStateAndTheNextSaveLeavesNoTemporary) {
  // The only two whole states the child ever writes; a file that is neither is a torn save.
  const std::vector<std::uint8_t> a = AsVector(EncodeSave(Sample(111, 1)));
  const std::vector<std::uint8_t> b = AsVector(EncodeSave(Sample(-222, 2)));
  NamedTemporariesOnly named;
  for (FileSystem* files : {&RealFileSystem(), static_cast<FileSystem*>(&named)}) {
    // A whole file exists before the first kill, so no round can find korvane.sav absent for a
    // good reason.
    ASSERT_TRUE(WriteSaveFile(*files, Here(), EncodeSave(Sample(111, 1))));
    // The fixed seed repeats the delays from run to run; where each kill lands still depends on
    // scheduling.
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> delay(0, 3000);
    int littered = 0;
    for (int round = 0; round < 100; ++round) {
      pid_t pid = ::fork();
      if (pid == 0) {
        // The child saves the two states in turn without end; only the signal stops it.
        for (unsigned i = 0;; ++i) WriteSaveFile(*files, Here(), EncodeSave(i % 2 ? Sample(-222, 2) : Sample(111, 1)));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      // Read only after waitpid, when the child is surely gone and cannot change the file under
      // the check.
      std::vector<std::uint8_t> now = ReadBytes("korvane.sav");
      ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
      for (const std::string& name : StrayFiles(dir.path())) {
        EXPECT_TRUE(name.starts_with(kTempPrefix)) << name;
        // Adds up sightings over the rounds, the same file maybe more than once; it is printed
        // only if the final check fails.
        ++littered;
      }
    }
    // Whatever the kills left, one clean save removes it.
    ASSERT_TRUE(WriteSaveFile(*files, Here(), EncodeSave(Sample(7, 7))));
    EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(7, 7))));
    EXPECT_TRUE(StrayFiles(dir.path()).empty()) << littered;
  }
}

TEST_F(SaveFileTest, ASaveRemovesTemporariesOfDeadSavesOnlyNeverOneStillBeingWritten) {
  // A live writer: a child holding the write lock on its temporary until told to go.
  WriteBytes("korvane.sav.tmp-4242-0", {1, 2, 3});
  // One pipe tells the parent that the lock is held, the other tells the child to go; a fixed
  // delay would leave both moments to chance.
  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  pid_t writer = ::fork();
  if (writer == 0) {
    ::close(toChild[1]);
    int fd = ::open("korvane.sav.tmp-4242-0", O_WRONLY);
    // Zeroed fields put the lock at offset 0 with length 0, which covers the whole file, and leave
    // l_pid at 0, as open file description locks demand.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    char c = ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
    // The child reports, then blocks in read until the parent closes its end. Its own copy of that
    // write end was closed first, or the end of file would never come.
    if (::write(fromChild[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  char ready = 0;
  ASSERT_EQ(::read(fromChild[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'y');
  // Dead ones: a killed save's temporary (its pid and lock long gone), and one with our pid.
  WriteBytes("korvane.sav.tmp-999999-17", {4});
  // Carrying this process's own number does not make a file live; nobody holds a lock on it, so it
  // goes.
  WriteBytes(std::string(kTempPrefix) + std::to_string(::getpid()) + "-999", {5});
  // Not ours to judge: other names, a link named like a temporary, a directory.
  WriteBytes("korvane.sav.tmp-notes", {6});
  WriteBytes("korvane.sav.bak", {7});
  fs::create_symlink("korvane.sav.bak", "korvane.sav.tmp-1-1");
  fs::create_directory("korvane.sav.tmp-2-2");

  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(1, 1))));
  std::vector<std::string> left = StrayFiles(dir.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"korvane.sav.bak", "korvane.sav.tmp-1-1", "korvane.sav.tmp-2-2",
                                            "korvane.sav.tmp-4242-0", "korvane.sav.tmp-notes"}));
  EXPECT_EQ(ReadBytes("korvane.sav.tmp-4242-0"), (std::vector<std::uint8_t>{1, 2, 3}));

  // Once its writer is gone, the next save removes it too.
  ::close(toChild[1]);
  ::waitpid(writer, nullptr, 0);
  // The lock belonged to the child's open file and ended with it; waitpid makes sure of that
  // before this save.
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))));
  EXPECT_FALSE(fs::exists("korvane.sav.tmp-4242-0"));
  EXPECT_TRUE(fs::exists("korvane.sav.tmp-notes"));
  ::close(toChild[0]);
  ::close(fromChild[0]);
  ::close(fromChild[1]);
}

TEST_F(SaveFileTest, ANamedTemporaryACleanerHoldsIsLeftForAnother) {
  // The first write lock is refused, as when another game's cleanup holds the new file: the
  // save takes another name, and its own cleanup removes the abandoned one.
  struct Contended final : NamedTemporariesOnly {
    int Lock(int fd, int command, struct flock* lock) override {
      // Other lock types pass through. refusals starts at 1: the first request is refused and
      // leaves 0, the second goes through and leaves -1, so -1 at the end means exactly two
      // write-lock requests.
      if (lock->l_type == F_WRLCK && refusals-- > 0) {
        errno = EAGAIN;
        return -1;
      }
      return NamedTemporariesOnly::Lock(fd, command, lock);
    }
    int refusals = 1;
  } contended;
  WriteBytes("korvane.sav", AsVector(EncodeSave(Sample(1, 1))));
  ASSERT_TRUE(WriteSaveFile(contended, Here(), EncodeSave(Sample(2, 2))));
  EXPECT_EQ(contended.refusals, -1);
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(2, 2))));
  EXPECT_TRUE(StrayFiles(dir.path()).empty());
}

TEST_F(SaveFileTest, AHardLinkedSaveIsWrittenInPlaceAndKeepsItsLinks) {
  // The old lengths cover the same size, an empty file, a shorter one that must grow and a longer
  // one that must be cut back to 409.
  for (std::size_t oldSize : {409u, 0u, 100u, 1000u}) {
    SCOPED_TRACE(oldSize);
    // Both names go, since writing through a link left from the last round would reach the other
    // file too.
    fs::remove("korvane.sav");
    fs::remove("backup.sav");
    WriteBytes("korvane.sav", std::vector<std::uint8_t>(oldSize, 9));
    ::chmod("korvane.sav", 0640);
    fs::create_hard_link("korvane.sav", "backup.sav");
    FileResult result = WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(300, 5)));
    ASSERT_TRUE(result) << result.message;
    // A rename would give korvane.sav a new file and leave backup.sav with the old bytes; writing
    // in place keeps both names on one file with its two links and its mode.
    EXPECT_TRUE(result.inPlace);
    EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(300, 5))));
    EXPECT_TRUE(fs::equivalent("korvane.sav", "backup.sav"));
    EXPECT_EQ(fs::hard_link_count("korvane.sav"), 2u);
    EXPECT_EQ(fs::status("korvane.sav").permissions(), fs::perms(0640));
  }
  fs::remove("backup.sav");
  std::vector<std::string> stray = StrayFiles(dir.path());
  EXPECT_TRUE(stray.empty());
}

TEST_F(SaveFileTest, AnInPlaceSaveThatFailsPutsTheOldBytesBack) {
  const Step steps[] = {Step::Write, Step::Fsync};
  // An in-place save has no separate old file to fall back on, so it must restore what it
  // overwrote, whether part or all of it was written.
  for (Step step : steps) {
    SaveBytes old = EncodeSave(Sample(1, 1));
    fs::remove("korvane.sav");
    fs::remove("backup.sav");
    WriteBytes("korvane.sav", AsVector(old));
    fs::create_hard_link("korvane.sav", "backup.sav");
    // The write fails after its first 100 bytes went in; the sync fails after all of them.
    FaultyFileSystem faulty(step, EIO);
    FileResult result = WriteSaveFile(faulty, Here(), EncodeSave(Sample(2, 2)));
    ASSERT_FALSE(result);
    EXPECT_STREQ(result.message, "Path/File access error");
    EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
    EXPECT_TRUE(fs::equivalent("korvane.sav", "backup.sav"));
  }
  // A hard-linked read-only save is still refused.
  ::chmod("korvane.sav", 0444);
  EXPECT_TRUE(Expect(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))), "Path/File access error"));
  // Another game writing it in place holds its lock: a sharing violation.
  ::chmod("korvane.sav", 0644);
  // This lock belongs to the open file rather than the process, so it can stand in the way of the
  // save below even though both come from the same process.
  int fd = ::open("korvane.sav", O_WRONLY);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_TRUE(Expect(WriteSaveFile(RealFileSystem(), Here(), EncodeSave(Sample(2, 2))), "Permission denied"));
  ::close(fd);
}

TEST_F(SaveFileTest, AFolderThatRefusesNewFilesStillTakesASaveInPlace) {
  // Through the seam: the folder refuses the temporary, the file itself is writable.
  for (int refusal : {EACCES, EPERM}) {
    // Both refusals and both kinds of temporary must end the same way: with the existing file
    // rewritten and inPlace set.
    for (bool unnamed : {true, false}) {
      WriteBytes("korvane.sav", AsVector(EncodeSave(Sample(1, 1))));
      FaultyFileSystem refusing(Step::OpenTemp, refusal, unnamed);
      FileResult result = WriteSaveFile(refusing, Here(), EncodeSave(Sample(2, 2)));
      ASSERT_TRUE(result);
      EXPECT_TRUE(result.inPlace);
      EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(2, 2))));
    }
  }
  // With no korvane.sav there, nothing to write in place: refused, nothing made.
  fs::remove("korvane.sav");
  // Writing in place needs a file to write into; the fallback must not make one, hence the empty
  // directory afterwards.
  FaultyFileSystem refusing(Step::OpenTemp, EACCES);
  EXPECT_TRUE(Expect(WriteSaveFile(refusing, Here(), EncodeSave(Sample(2, 2))), "Path/File access error"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(SaveFileTest, AReadOnlyFolderHoldingAWritableSaveAsAnUnprivilegedUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder and the file to an unprivileged user";
  fs::create_directory("folder");
  const fs::path folder = dir.path() / "folder";
  WriteBytes(folder / "korvane.sav", AsVector(EncodeSave(Sample(1, 1))));
  ASSERT_EQ(::chown((folder / "korvane.sav").c_str(), 65534, 65534), 0);
  ::chmod((folder / "korvane.sav").c_str(), 0600);
  WriteBytes(folder / "korvane.sav.tmp-999999-1", {1});  // the folder lets nobody remove this
  ::chmod(folder.c_str(), 0755);                         // root's folder: nobody may read it, not add to it
  ::chmod(dir.path().c_str(), 0755);
  SaveLocation location;
  location.directory = folder.string();
  location.source = SaveLocationSource::SaveDirOption;
  location.shownDirectory = folder.string();
  // Codes: 2 switching user, 3 a save that failed or did not go in place, 4 a load that failed or
  // gave other bytes, 5 a read-only file that was not refused.
  int code = InChild([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    FileResult saved = WriteSaveFile(RealFileSystem(), location, EncodeSave(Sample(2, 2)));
    if (!saved || !saved.inPlace) return 3;
    std::vector<std::uint8_t> loaded;
    if (!ReadSaveFile(RealFileSystem(), location, loaded) || loaded != AsVector(EncodeSave(Sample(2, 2)))) return 4;
    // A read-only save there stays refused, and so does a first save.
    ::chmod((folder / "korvane.sav").c_str(), 0400);
    if (int failed = ChildCode(
            Expect(WriteSaveFile(RealFileSystem(), location, EncodeSave(Sample(3, 3))), "Path/File access error"), 5))
      return failed;
    ::chmod((folder / "korvane.sav").c_str(), 0600);
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(folder / "korvane.sav"), AsVector(EncodeSave(Sample(2, 2))));
  struct stat info {};
  ASSERT_EQ(::stat((folder / "korvane.sav").c_str(), &info), 0);
  // Owner and mode come through untouched because the same file was rewritten instead of replaced.
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  std::vector<std::string> stray = StrayFiles(folder);
  // Removing an entry needs write access to the folder, which the child lacked; the old temporary
  // stays and the save succeeds all the same.
  EXPECT_EQ(stray, std::vector<std::string>{"korvane.sav.tmp-999999-1"});

  // No korvane.sav in a folder nobody may write: refused and nothing made.
  fs::create_directory("empty");
  ::chmod("empty", 0755);
  // Same kind of location with another folder; no korvane.sav there means neither replacing nor
  // writing in place can work.
  SaveLocation empty = location;
  empty.directory = (dir.path() / "empty").string();
  int first = InChild([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    return ChildCode(Expect(WriteSaveFile(RealFileSystem(), empty, EncodeSave(Sample(3, 3))), "Path/File access error"),
                     1);
  });
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(fs::is_empty("empty"));
}

TEST_F(SaveFileTest, TheDataFolderIsMadeByTheFirstSaveWithMode0700) {
  // mkdir applies the umask: 0700 under 0277 comes out as 0500 and under 0377 as 0400, which its
  // owner cannot enter. The mode must therefore be set after making each folder, before the next
  // is made inside it.
  for (mode_t mask : {mode_t{022}, mode_t{0277}, mode_t{0377}}) {  // 0377 makes an unusable folder
    SCOPED_TRACE(mask);
    fs::remove_all("data");
    std::vector<std::uint8_t> loaded;
    // A load first: no saved game, and no folder made.
    EXPECT_TRUE(
        Expect(ReadSaveFile(RealFileSystem(), MadeOnFirstSave("data/share/korvane"), loaded), "File not found"));
    EXPECT_FALSE(fs::exists("data"));
    mode_t previous = ::umask(mask);
    FileResult saved = WriteSaveFile(RealFileSystem(), MadeOnFirstSave("data/share/korvane"), EncodeSave(Sample(1, 1)));
    FileResult again = WriteSaveFile(RealFileSystem(), MadeOnFirstSave("data/share/korvane"), EncodeSave(Sample(2, 2)));
    ::umask(previous);
    ASSERT_TRUE(saved) << saved.message;
    ASSERT_TRUE(again) << again.message;
    // The parents made on the way get 0700 as well, not just the last folder.
    for (const char* folder : {"data", "data/share", "data/share/korvane"}) {
      EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700)) << folder;
    }
    EXPECT_EQ(ReadBytes("data/share/korvane/korvane.sav"), AsVector(EncodeSave(Sample(2, 2))));
    ASSERT_TRUE(ReadSaveFile(RealFileSystem(), MadeOnFirstSave("data/share/korvane"), loaded));
    EXPECT_EQ(loaded, AsVector(EncodeSave(Sample(2, 2))));
  }
  // An existing folder keeps its mode.
  ::chmod("data/share/korvane", 0755);
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), MadeOnFirstSave("data/share/korvane"), EncodeSave(Sample(3, 3))));
  EXPECT_EQ(fs::status("data/share/korvane").permissions(), fs::perms(0755));

  // Something in the way: a file where a folder should be, a folder that cannot be made.
  WriteBytes("blocker", {1});
  EXPECT_TRUE(Expect(WriteSaveFile(RealFileSystem(), MadeOnFirstSave("blocker/korvane"), EncodeSave(Sample(1, 1))),
                     "Path not found"));
  for (auto [error, message] : {std::pair{ENOSPC, "Too many files"}, std::pair{EACCES, "Path/File access error"},
                                std::pair{EROFS, "Path/File access error"}}) {
    FaultyFileSystem faulty(Step::Mkdir, error);
    EXPECT_TRUE(Expect(WriteSaveFile(faulty, MadeOnFirstSave("new/korvane"), EncodeSave(Sample(1, 1))), message));
  }
  EXPECT_FALSE(fs::exists("new"));
}

TEST_F(SaveFileTest, AFolderOutOfInodesIsTooManyFilesAndALoadThereMakesNothing) {
  fs::path mount = dir.path() / "small";
  fs::create_directory(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=64k,nr_inodes=3") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  // The root takes an inode; fill the rest.
  int filled = 0;
  // When no inode is left open returns -1, close(-1) fails and the loop ends; the cap of 10 stops
  // it should the limit not take hold.
  while (filled < 10 &&
         ::close(::open((mount / ("f" + std::to_string(filled))).c_str(), O_WRONLY | O_CREAT, 0644)) == 0)
    ++filled;
  SaveLocation there;
  there.directory = mount.string();
  there.shownDirectory = mount.string();
  FileResult saved = WriteSaveFile(RealFileSystem(), there, EncodeSave(Sample(1, 1)));
  std::vector<std::uint8_t> loaded;
  FileResult load = ReadSaveFile(RealFileSystem(), there, loaded);
  // All results are collected while mounted and checked after the unmount, so a failing assertion
  // cannot leave the mount behind.
  const bool exists = fs::exists(mount / "korvane.sav");
  ::umount(mount.c_str());
  ASSERT_FALSE(saved);
  EXPECT_STREQ(saved.message, "Too many files");
  EXPECT_EQ(saved.cause, "No space left on device");
  EXPECT_EQ(saved.path, (mount / "korvane.sav").string());
  ASSERT_FALSE(load);
  EXPECT_STREQ(load.message, "File not found");
  EXPECT_FALSE(exists);
}

TEST(SaveLocationTest, OneRuleFirstMatchWins) {
  using Source = SaveLocationSource;
  struct Case {
    const char* what;
    std::optional<std::string> saveDir;
    bool legacy;
    // A null xdg or home stands for an unset variable.
    const char* xdg;
    const char* home;
    const char* cwd;
    const char* directory;
    Source source;
    bool create;
    const char* file;
  };
  // The order is --save-dir, a file in the current directory, an absolute XDG_DATA_HOME, an
  // absolute HOME, then the current directory. Relative values of the two variables are passed
  // over. create is true only for the two data folder sources, so a folder the player named is not
  // made for him.
  const Case cases[] = {
      {"--save-dir beats a legacy file and XDG", "/srv/saves", true, "/x", "/home/ana", "/home/ana", "/srv/saves",
       Source::SaveDirOption, false, "/srv/saves/korvane.sav"},
      {"a relative --save-dir is shown below the current directory", "saves/", false, nullptr, "/home/ana", "/home/ana",
       "saves/", Source::SaveDirOption, false, "/home/ana/saves/korvane.sav"},
      {"a legacy file beats XDG", std::nullopt, true, "/x", "/home/ana", "/home/ana/games", ".",
       Source::CurrentDirectory, false, "/home/ana/games/korvane.sav"},
      {"a legacy file in /", std::nullopt, true, nullptr, "/home/ana", "/", ".", Source::CurrentDirectory, false,
       "/korvane.sav"},
      {"XDG_DATA_HOME set", std::nullopt, false, "/x/data", "/home/ana", "/home/ana", "/x/data/korvane",
       Source::XdgDataHome, true, "/x/data/korvane/korvane.sav"},
      {"XDG_DATA_HOME with a trailing slash", std::nullopt, false, "/x/data//", "/home/ana", "/", "/x/data/korvane",
       Source::XdgDataHome, true, "/x/data/korvane/korvane.sav"},
      {"XDG_DATA_HOME empty", std::nullopt, false, "", "/home/ana", "/", "/home/ana/.local/share/korvane",
       Source::HomeDataFolder, true, "/home/ana/.local/share/korvane/korvane.sav"},
      {"XDG_DATA_HOME relative is ignored", std::nullopt, false, "data", "/home/ana", "/",
       "/home/ana/.local/share/korvane", Source::HomeDataFolder, true, "/home/ana/.local/share/korvane/korvane.sav"},
      {"started from / with XDG_DATA_HOME unset", std::nullopt, false, nullptr, "/home/ana", "/",
       "/home/ana/.local/share/korvane", Source::HomeDataFolder, true, "/home/ana/.local/share/korvane/korvane.sav"},
      {"HOME with a trailing slash", std::nullopt, false, nullptr, "/home/ana/", "/", "/home/ana/.local/share/korvane",
       Source::HomeDataFolder, true, "/home/ana/.local/share/korvane/korvane.sav"},
      {"no XDG_DATA_HOME, no HOME", std::nullopt, false, nullptr, nullptr, "/tmp", ".", Source::NoHome, false,
       "/tmp/korvane.sav"},
      {"a relative HOME is no home", std::nullopt, false, nullptr, "ana", "/tmp", ".", Source::NoHome, false,
       "/tmp/korvane.sav"},
      {"current directory unknown", std::nullopt, true, nullptr, "/home/ana", "", ".", Source::CurrentDirectory, false,
       "korvane.sav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveLocation location = ResolveSaveLocation({c.saveDir, c.legacy, c.xdg, c.home, c.cwd});
    EXPECT_EQ(location.directory, c.directory);
    EXPECT_EQ(location.source, c.source);
    EXPECT_EQ(location.create, c.create);
    // FilePath joins a relative directory to the current one, while directory itself stays
    // relative: "saves/" is kept as given.
    EXPECT_EQ(location.FilePath(), c.file);
  }
  EXPECT_STREQ(DescribeSource(Source::XdgDataHome), "XDG_DATA_HOME");
}

// Sets an environment variable (or clears it, for null) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied, because setenv may overwrite or free the text getenv points to.
    if (const char* old = std::getenv(name)) old_ = old;
    // The 1 lets setenv replace a value already there. name_ keeps only the pointer, so the name
    // must outlive the object, as literals do.
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // A variable that was unset is unset again, not set to nothing, so tests after this one see the
  // environment as it was.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(SaveFileTest, TheRuleOnARealFolder) {
  const fs::path home = dir.path() / "home";
  fs::create_directories(home / "games");
  fs::current_path(home / "games");
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv homeVar("HOME", home.c_str());
  const fs::path data = home / ".local/share/korvane";
  const SaveBytes game = EncodeSave(Sample(300, 5));

  // Nothing here yet: the data folder, made by the first save only.
  SaveLocation fresh = FindSaveLocation(RealFileSystem(), std::nullopt);
  EXPECT_EQ(fresh.source, SaveLocationSource::HomeDataFolder);
  EXPECT_EQ(fresh.FilePath(), (data / "korvane.sav").string());
  std::vector<std::uint8_t> loaded;
  EXPECT_TRUE(Expect(ReadSaveFile(RealFileSystem(), fresh, loaded), "File not found"));
  // Looking up the location and loading must leave no trace; only the save below makes the folder.
  EXPECT_FALSE(fs::exists(home / ".local"));
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), fresh, game));
  EXPECT_EQ(ReadBytes(data / "korvane.sav"), AsVector(game));
  EXPECT_EQ(fs::status(data).permissions(), fs::perms(0700));
  EXPECT_TRUE(fs::is_empty(home / "games"));

  // An old save in the current directory is the one replaced; the data folder stays as it was.
  const SaveBytes old = EncodeSave(Sample(1, 1));
  WriteBytes("korvane.sav", AsVector(old));
  SaveLocation legacy = FindSaveLocation(RealFileSystem(), std::nullopt);
  EXPECT_EQ(legacy.source, SaveLocationSource::CurrentDirectory);
  EXPECT_EQ(legacy.FilePath(), (home / "games/korvane.sav").string());
  ASSERT_TRUE(ReadSaveFile(RealFileSystem(), legacy, loaded));
  EXPECT_EQ(loaded, AsVector(old));
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), legacy, EncodeSave(Sample(2, 2))));
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(EncodeSave(Sample(2, 2))));
  EXPECT_EQ(ReadBytes(data / "korvane.sav"), AsVector(game));

  // XDG_DATA_HOME moves the data folder; --save-dir beats everything.
  fs::remove("korvane.sav");
  // Comes on top of the xdg guard above, which cleared the variable. Guards are undone in reverse
  // order, so this one clears it again and the first restores the original.
  ScopedEnv xdgSet("XDG_DATA_HOME", (home / "xdg").c_str());
  SaveLocation viaXdg = FindSaveLocation(RealFileSystem(), std::nullopt);
  EXPECT_EQ(viaXdg.FilePath(), (home / "xdg/korvane/korvane.sav").string());
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), viaXdg, game));
  EXPECT_EQ(fs::file_size(home / "xdg/korvane/korvane.sav"), 409u);
  WriteBytes("korvane.sav", AsVector(old));
  fs::create_directory(home / "mine");
  // Relative to home/games, where the test stands, so it names home/mine. The save in the current
  // directory must lose to it, which the last two lines check.
  SaveLocation option = FindSaveLocation(RealFileSystem(), std::string("../mine"));
  EXPECT_EQ(option.source, SaveLocationSource::SaveDirOption);
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), option.directory), "");
  ASSERT_TRUE(WriteSaveFile(RealFileSystem(), option, game));
  EXPECT_EQ(ReadBytes(home / "mine/korvane.sav"), AsVector(game));
  EXPECT_EQ(ReadBytes("korvane.sav"), AsVector(old));
}

TEST_F(SaveFileTest, SaveDirThatIsNoFolderIsRefusedAtStartUp) {
  WriteBytes("plain", {1});
  fs::create_directory("folder");
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), "folder"), "");
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), dir.path().string()), "");
  // The answer is the system's own reason. Nothing may be made on the way, or a mistyped folder
  // would silently hold the next save.
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), "missing"), "No such file or directory");
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), "missing/deeper"), "No such file or directory");
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), "plain"), "Not a directory");
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), ""), "an empty folder name");
  EXPECT_FALSE(fs::exists("missing"));  // refused, not made
  fs::create_directory_symlink("folder", "link");
  EXPECT_EQ(CheckSaveDir(RealFileSystem(), "link"), "");  // the player named it: a link to a folder is fine
}

}  // namespace
}  // namespace korvane::save

namespace korvane::save {
namespace {

// The identity a save runs under, for a while: root switches its effective user and group
// and back, so a save made as another user can be checked in the same process.
class AsUser {
 public:
  explicit AsUser(uid_t uid) {
    // Root plays itself: nothing to switch and nothing to undo.
    if (uid == 0) return;
    // Group before user, as only root may set the group, and the && leaves the user alone if that
    // failed. Only the effective ids change, so the real ones stay root and allow the way back.
    switched_ = ::setegid(uid) == 0 && ::seteuid(uid) == 0;
  }
  ~AsUser() {
    if (switched_) {
      // The reverse order of the constructor: root's user id first, which brings back the right to
      // change the group.
      [[maybe_unused]] int a = ::seteuid(0);
      [[maybe_unused]] int b = ::setegid(0);
    }
  }
  // A copy would switch back a second time, perhaps in the middle of another switch.
  AsUser(const AsUser&) = delete;
  AsUser& operator=(const AsUser&) = delete;

 private:
  bool switched_ = false;
};

constexpr uid_t kPlayer = 61001;    // the victim
constexpr uid_t kAttacker = 61002;  // another user of the same shared folder

std::vector<std::uint8_t> Text(std::string_view text) { return {text.begin(), text.end()}; }

// A file with the given bytes and owner.
void Plant(const fs::path& path, std::string_view text, uid_t owner, mode_t mode = 0644) {
  // The mode is set last and explicitly, so the umask in force does not show in it.
  WriteBytes(path, Text(text));
  EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
  ::chmod(path.c_str(), mode);
}

uid_t OwnerOf(const fs::path& path) {
  struct stat info {};
  // lstat looks at the entry itself, not at what a link points to; a name that is gone gives -1 as
  // an id and matches no owner in the table.
  return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// A world-writable sticky folder, as the system's temporary folder is, used by a player and
// by another user: whatever was planted there, the player's save never writes into another
// file, never gives its file to anyone, never removes another user's file, and refuses
// another user's korvane.sav saying so.
TEST(SharedFolderTest, NothingButThePlayersOwnFileIsTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
  ScratchDirectory scratch;
  ::chmod(scratch.path().c_str(), 0711);
  // Mode 0711 lets the other users pass through the scratch folder; the sticky bit on the shared
  // one lets them remove only files of their own.
  const fs::path shared = scratch.path() / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  SaveLocation location;
  location.directory = location.shownDirectory = shared.string();
  location.source = SaveLocationSource::SaveDirOption;
  const SaveBytes game = EncodeSave(Sample(300, 5));
  // A name of the pattern temporaries have: planted by another user it must stay, planted by the
  // player it is removed, as the end of this test checks.
  const std::string tempName = std::string(kTempPrefix) + "0123456789abcdef";

  struct Case {
    const char* what;
    uid_t player;
    // Run as root after the folder has been emptied, since only root can make files that belong to
    // others.
    std::function<void()> plant;
    bool saved;                                // the save works (else it is refused with the message below)
    const char* message;                       // the message of a refused save and load
    std::map<std::string, std::string> after;  // other files and what they hold afterwards
    std::map<std::string, uid_t> owners;       // and who owns them
  };
  // The first two rows differ from the hard-link test above: in a shared folder a second link
  // could lead to any file of the player's, so the save replaces the name and leaves the linked
  // file alone. Another user's korvane.sav is refused even to root and even at mode 0666.
  const std::vector<Case> cases = {
      {"a hard link from korvane.sav to an unrelated file of the player's",
       kPlayer,
       [&] {
         Plant(shared / "notes.txt", "the player's notes", kPlayer);
         fs::create_hard_link(shared / "notes.txt", shared / "korvane.sav");
       },
       true,
       nullptr,
       {{"notes.txt", "the player's notes"}},
       {{"notes.txt", kPlayer}, {"korvane.sav", kPlayer}}},
      {"the same for root, with a root-owned file",
       0,
       [&] {
         Plant(shared / "passwords", "root's file", 0, 0600);
         fs::create_hard_link(shared / "passwords", shared / "korvane.sav");
       },
       true,
       nullptr,
       {{"passwords", "root's file"}},
       {{"passwords", 0}, {"korvane.sav", 0}}},
      {"another user's korvane.sav with a second link",
       kPlayer,
       [&] {
         Plant(shared / "korvane.sav", "planted", kAttacker, 0666);
         fs::create_hard_link(shared / "korvane.sav", shared / "copy");
       },
       false,
       "Path/File access error",
       {{"korvane.sav", "planted"}, {"copy", "planted"}},
       {{"korvane.sav", kAttacker}}},
      {"another user's korvane.sav, the player root",
       0,
       [&] { Plant(shared / "korvane.sav", "planted", kAttacker, 0666); },
       false,
       "Path/File access error",
       {{"korvane.sav", "planted"}},
       {{"korvane.sav", kAttacker}}},
      {"another user's files named like stale temporaries",
       kPlayer,
       [&] {
         Plant(shared / "korvane.sav.tmp-4242-0", "theirs", kAttacker);
         Plant(shared / tempName, "theirs too", kAttacker);
       },
       true,
       nullptr,
       {{"korvane.sav.tmp-4242-0", "theirs"}, {tempName, "theirs too"}},
       {{"korvane.sav.tmp-4242-0", kAttacker}}},
      {"every name the old scheme would try for this process",
       kPlayer,
       [&] {
         for (int n = 0; n < 100; ++n) {
           Plant(shared / (std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n)), "x",
                 kAttacker);
         }
       },
       true,
       nullptr,
       {{std::string(kTempPrefix) + std::to_string(::getpid()) + "-0", "x"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(shared)) fs::remove(entry.path());
    c.plant();
    FileResult saved;
    FileResult loaded;
    std::vector<std::uint8_t> bytes;
    // The null pointer selects named, so each row runs with both kinds of temporary; the second
    // round meets what the first one left.
    for (FileSystem* files : {&RealFileSystem(), static_cast<FileSystem*>(nullptr)}) {
      NamedTemporariesOnly named;  // the second round: as on a file system without O_TMPFILE
      FileSystem& used = files != nullptr ? *files : named;
      // Lives for one round only, so planting, checking and clearing go on as root.
      AsUser as(c.player);
      saved = WriteSaveFile(used, location, game);
      loaded = ReadSaveFile(used, location, bytes);
    }
    if (c.saved) {
      EXPECT_TRUE(saved) << saved.message << ": " << saved.cause;
      EXPECT_TRUE(loaded) << loaded.message << ": " << loaded.cause;
      EXPECT_EQ(bytes, AsVector(game));
      EXPECT_EQ(ReadBytes(shared / "korvane.sav"), AsVector(game));
      // One link shows that the name now leads to a file of its own, cut off from whatever it was
      // linked to.
      EXPECT_EQ(fs::hard_link_count(shared / "korvane.sav"), 1u);
    } else {
      ASSERT_FALSE(saved);
      EXPECT_STREQ(saved.message, c.message);
      EXPECT_NE(saved.cause.find("belongs to another user"), std::string::npos) << saved.cause;
      ASSERT_FALSE(loaded);
      EXPECT_STREQ(loaded.message, c.message);
      EXPECT_NE(loaded.cause.find("belongs to another user"), std::string::npos) << loaded.cause;
    }
    // Planted files must hold their bytes and owners whether the save worked or not.
    for (const auto& [name, text] : c.after) EXPECT_EQ(ReadBytes(shared / name), Text(text)) << name;
    for (const auto& [name, owner] : c.owners) EXPECT_EQ(OwnerOf(shared / name), owner) << name;
  }

  // A stale temporary of the player's own there is still removed by the next save.
  for (const auto& entry : fs::directory_iterator(shared)) fs::remove(entry.path());
  Plant(shared / tempName, "stale", kPlayer);
  {
    AsUser as(kPlayer);
    EXPECT_TRUE(WriteSaveFile(RealFileSystem(), location, game));
  }
  EXPECT_FALSE(fs::exists(shared / tempName));

  // The old rule of a korvane.sav in the current directory takes only the player's own.
  const fs::path previous = fs::current_path();
  fs::current_path(shared);
  Plant(shared / "korvane.sav", "planted", kAttacker, 0666);
  {
    AsUser as(kPlayer);
    // Mode 0666 would let the player write there; the owner decides.
    EXPECT_NE(FindSaveLocation(RealFileSystem(), std::nullopt).source, SaveLocationSource::CurrentDirectory);
  }
  fs::remove(shared / "korvane.sav");
  Plant(shared / "korvane.sav", "mine", kPlayer, 0644);
  {
    AsUser as(kPlayer);
    EXPECT_EQ(FindSaveLocation(RealFileSystem(), std::nullopt).source, SaveLocationSource::CurrentDirectory);
  }
  fs::current_path(previous);
}

// Smaller faults of the ground around the save, one row each.
TEST(HostileGroundTest, SmallerFaultsAroundTheSave) {
  ScratchDirectory scratch;
  const SaveBytes game = EncodeSave(Sample(300, 5));

  // A relative HOME is no home: the account's home folder is used, as for an unset one.
  {
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "relative/home");
    const SaveLocation location = FindSaveLocation(RealFileSystem(), std::nullopt);
    // The bare rule answers NoHome for a relative HOME; FindSaveLocation has the account's home
    // folder to fall back on and so arrives at a data folder.
    EXPECT_EQ(location.source, SaveLocationSource::HomeDataFolder);
    EXPECT_TRUE(location.directory.starts_with('/')) << location.directory;
    EXPECT_TRUE(location.directory.ends_with("/.local/share/korvane")) << location.directory;
  }

  // A folder the player may write in but not read: saves work and say nothing of syncing.
  if (::geteuid() == 0) {
    ::chmod(scratch.path().c_str(), 0711);
    const fs::path blind = scratch.path() / "blind";
    // 0311 gives the owner write and search but no read, so the folder cannot be opened for
    // reading, which syncing it would need.
    fs::create_directory(blind);
    ASSERT_EQ(::chown(blind.c_str(), kPlayer, kPlayer), 0);
    ::chmod(blind.c_str(), 0311);
    SaveLocation location;
    location.directory = location.shownDirectory = blind.string();
    AsUser as(kPlayer);
    for (int i = 0; i < 2; ++i) {
      FileResult result = WriteSaveFile(RealFileSystem(), location, game);
      EXPECT_TRUE(result) << result.cause;
      EXPECT_EQ(result.warning, "");
    }
    std::vector<std::uint8_t> loaded;
    EXPECT_TRUE(ReadSaveFile(RealFileSystem(), location, loaded));
    EXPECT_EQ(loaded, AsVector(game));
  }

  // The data folder's mode is set on the folder made, never through a symbolic link someone
  // put in its place.
  {
    const fs::path victim = scratch.path() / "victim";
    fs::create_directory(victim);
    ::chmod(victim.c_str(), 0755);
    const fs::path data = scratch.path() / "data" / "korvane";
    class SwapAfterMkdir final : public FileSystem {
     public:
      SwapAfterMkdir(fs::path made, fs::path target) : made_(std::move(made)), target_(std::move(target)) {}
      int MkdirAt(int dir, const char* path, mode_t mode) override {
        // The folder is really made first, so the caller sees a success and then finds a link to
        // victim under the same name.
        const int rc = FileSystem::MkdirAt(dir, path, mode);
        // Acts on the last folder of the path only, not on its parents.
        if (rc == 0 && made_ == path) {
          fs::remove(made_);
          fs::create_directory_symlink(target_, made_);
        }
        return rc;
      }

     private:
      fs::path made_;
      fs::path target_;
    } swapping(data, victim);
    // Whether this save works is left open; what counts is that victim keeps 0755 and does not get
    // the 0700 of a made folder.
    WriteSaveFile(swapping, MadeOnFirstSave(data.string()), game);
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms(0755));
  }
}

}  // namespace
}  // namespace korvane::save
