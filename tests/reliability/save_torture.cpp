// The save torture run: every file-system call of a save and a load failed in turn through the
// seam, every kind of "korvane.sav" we know of saved over and loaded, and saves killed with
// SIGKILL at random moments. Prints the figures; exits 1 when any check failed.
//
// Then the hostile ground around it: a shared folder where another user plants traps, and
// (given the program) its standard descriptors closed and FIFOs named as its files.
//
//   korvane_save_torture [--kills N] [--seed S] [--dir DIR] [--shared N] [--korvane PATH] [--quiet]
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "save/file_system.h"
#include "save/save_file.h"
#include "save/save_format.h"

namespace {

namespace fs = std::filesystem;
using korvane::save::FileResult;
using korvane::save::FileSystem;
using korvane::save::SaveBytes;
using korvane::save::SaveLocation;

// Drives the save and load code, and the whole program when its path is given, through failing
// calls, kills and awkward folders, and counts the checks that did not hold. The sections run one
// after another under one root folder, make their own subfolders there, and add to the shared
// figures, whose failure count decides the exit code. A failed check is printed and the run goes
// on. Work done in a forked child changes only the child's copy of the figures, so a child's
// verdict comes back as its exit code.
struct Figures {
  long faults = 0;              // injected faults that were reached
  long kills = 0;               // SIGKILLs sent to saving processes
  long runs = 0;                // saves and loads run
  long failures = 0;            // checks that did not hold
  long litter = 0;              // temporaries found right after a fault or a kill (removed by the next save)
  long kinds = 0;               // kinds of korvane.sav tried
  long sharedRounds = 0;        // saves and loads in a shared folder between another user's plants
  long planted = 0;             // files and links another user planted there
  double squattedMs = 0;        // the slowest save among many planted temporary-like names
  double plainMs = 0;           // the slowest save in the same folder with nothing planted
  long descriptorCases = 0;     // runs of the program with standard descriptors closed
  long fifoCases = 0;           // FIFOs and devices given as the program's files
  double slowestRefusalMs = 0;  // the longest of those refusals took
  long fileRows = 0;            // rows of the table of the player's other files on hostile ground
} figures;

// Set by --quiet. It drops the progress lines of the sections and makes SharedFolder plant 5,000
// names instead of 100,000 for its timing; failures and the two closing lines are printed all the
// same.
bool quiet = false;

// Does not stop the run, so one run can show several broken checks. In a forked child the count
// would rise only in that child's memory, which is why the bodies run there return a number
// instead of relying on this.
void Failed(const std::string& what) {
  ++figures.failures;
  std::cerr << "FAILED: " << what << '\n';
}

void Expect(bool ok, const std::string& what) {
  if (!ok) Failed(what);
}

// The filling repeats every ten states, because n * 13 matters only modulo 10: State(1) and
// State(11) both start 3, 0, 7. Byte 403 holds n itself and keeps the states 0 to 255 apart, so
// callers must stay in that range.
SaveBytes State(int n) {
  SaveBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(n) * 13) % 10);
  bytes[403] = static_cast<std::uint8_t>(n);
  return bytes;
}

// As a vector a state compares directly with what ReadBytes returns, length included, so a file
// cut short never equals a whole save.
std::vector<std::uint8_t> Bytes(const SaveBytes& b) { return {b.begin(), b.end()}; }

// A file that cannot be opened gives an empty vector, just as an empty file does, so a caller that
// must tell the two apart has to ask separately. The open follows symbolic links, and on a FIFO it
// would wait for a writer, so check the kind of file first where that can happen.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes in place: a file already there keeps its inode and its other hard links, and a symbolic
// link is followed. The folder must exist beforehand.
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Goes by the name alone, whoever owns the entry and whatever is in it. A folder that is missing
// or cannot be listed counts as 0, since the iterator then starts at its end.
long Temporaries(const fs::path& dir) {
  long n = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    if (entry.path().filename().string().starts_with(korvane::save::kTempPrefix)) ++n;
  }
  return n;
}

// The create flag and the source go together: a folder that the save may make is given as the XDG
// data folder, while one that must already exist is given as if by --save-dir.
SaveLocation At(const fs::path& dir, bool create = false) {
  SaveLocation location;
  location.directory = dir.string();
  location.shownDirectory = dir.string();
  location.create = create;
  location.source =
      create ? korvane::save::SaveLocationSource::XdgDataHome : korvane::save::SaveLocationSource::SaveDirOption;
  return location;
}

// The closed list of what a refusal may say. FaultSweep fails on a message outside it, so a new
// message in the save code has to be added here too. Null is not a known message.
bool KnownMessage(const char* message) {
  static const std::set<std::string> known{"File not found",         "Path not found", "Permission denied",
                                           "Path/File access error", "Too many files", "Disk full"};
  return message != nullptr && known.contains(message);
}

// The real file system, with one call failing (or coming up short) on demand and O_TMPFILE
// refused when asked, counting its calls.
class Injector final : public FileSystem {
 public:
  // False makes OpenAt refuse O_TMPFILE with EOPNOTSUPP, as a file system without it does, so that
  // the save has to use temporaries with names. That refusal comes before the counting and takes
  // no number of its own.
  bool unnamed = true;
  long failAt = -1;  // the call to fail, counting from 0
  int error = 0;     // its errno; 0 means a short transfer instead (for reads and writes)
  // Counts from the making of the object, not from the start of each save. FaultSweep therefore
  // makes a new Injector for every case, so that failAt is a position within one save or load.
  long calls = 0;
  // Stays false when the run made too few calls to reach failAt, or when a short transfer was
  // asked for and that call was not a read or write of at least 2 bytes.
  bool hit = false;

  int OpenAt(int dir, const char* path, int flags, mode_t mode) override {
    // On Linux O_TMPFILE includes the bit of O_DIRECTORY, so a plain test for a nonzero result
    // would also refuse the opening of a folder. Comparing with the whole mask matches only real
    // requests for an unnamed file.
    if (!unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return Fault() ? -1 : FileSystem::OpenAt(dir, path, flags, mode);
  }
  ssize_t Read(int fd, void* b, std::size_t n) override {
    // Short must be asked first. When it takes the call it counts it; when it declines, Fault
    // counts it, so each transfer gets one number. With failAt 3, error 0 and n 409, call 3 asks
    // the real file system for 204 bytes and hands back its result. Write, PRead and PWrite work
    // the same way.
    return Short(n) ? FileSystem::Read(fd, b, Half(n)) : Fault() ? -1 : FileSystem::Read(fd, b, n);
  }
  ssize_t Write(int fd, const void* b, std::size_t n) override {
    return Short(n) ? FileSystem::Write(fd, b, Half(n)) : Fault() ? -1 : FileSystem::Write(fd, b, n);
  }
  ssize_t PRead(int fd, void* b, std::size_t n, off_t o) override {
    return Short(n) ? FileSystem::PRead(fd, b, Half(n), o) : Fault() ? -1 : FileSystem::PRead(fd, b, n, o);
  }
  ssize_t PWrite(int fd, const void* b, std::size_t n, off_t o) override {
    return Short(n) ? FileSystem::PWrite(fd, b, Half(n), o) : Fault() ? -1 : FileSystem::PWrite(fd, b, n, o);
  }
  int Ftruncate(int fd, off_t l) override { return Fault() ? -1 : FileSystem::Ftruncate(fd, l); }
  int Fsync(int fd) override { return Fault() ? -1 : FileSystem::Fsync(fd); }
  int Fchmod(int fd, mode_t m) override { return Fault() ? -1 : FileSystem::Fchmod(fd, m); }
  int Fchown(int fd, uid_t u, gid_t g) override { return Fault() ? -1 : FileSystem::Fchown(fd, u, g); }
  int Close(int fd) override {
    int rc = FileSystem::Close(fd);  // a failing close has still released the descriptor
    return Fault() ? -1 : rc;
  }
  int Fstat(int fd, struct stat* s) override { return Fault() ? -1 : FileSystem::Fstat(fd, s); }
  int FstatAt(int d, const char* p, struct stat* s, int f) override {
    return Fault() ? -1 : FileSystem::FstatAt(d, p, s, f);
  }
  int AccessAt(int d, const char* p, int h, int f) override { return Fault() ? -1 : FileSystem::AccessAt(d, p, h, f); }
  int MkdirAt(int d, const char* p, mode_t m) override { return Fault() ? -1 : FileSystem::MkdirAt(d, p, m); }
  int ChmodAt(int d, const char* p, mode_t m) override { return Fault() ? -1 : FileSystem::ChmodAt(d, p, m); }
  int RenameAt(int a, const char* f, int b, const char* t, unsigned fl) override {
    return Fault() ? -1 : FileSystem::RenameAt(a, f, b, t, fl);
  }
  int LinkAt(int a, const char* f, int b, const char* t, int fl) override {
    return Fault() ? -1 : FileSystem::LinkAt(a, f, b, t, fl);
  }
  int UnlinkAt(int d, const char* p, int f) override { return Fault() ? -1 : FileSystem::UnlinkAt(d, p, f); }
  int Lock(int fd, int c, struct flock* l) override { return Fault() ? -1 : FileSystem::Lock(fd, c, l); }
  int ListDirectory(int d, std::vector<std::string>& n) override {
    return Fault() ? -1 : FileSystem::ListDirectory(d, n);
  }

 private:
  bool Fault() {
    // The count rises whatever the answer is, and the comparison uses the value before the rise,
    // so the first call is number 0. An error of 0 never fails a call here, since that setting
    // belongs to Short, and a failAt of -1 matches no call.
    if (calls++ != failAt || error == 0) return false;
    hit = true;
    errno = error;
    return true;
  }
  bool Short(std::size_t n) {
    // Returning false must leave the count alone, because Fault is asked next and counts the call.
    // Transfers under 2 bytes are left whole: half of 1 is 0, which for a read would mean the end
    // of the file and not a short transfer.
    if (error != 0 || calls != failAt || n < 2) return false;
    ++calls;
    hit = true;
    return true;
  }
  static std::size_t Half(std::size_t n) { return n / 2; }
};

// One scenario of the fault sweep: what is in the folder before, and what is done.
struct Scenario {
  const char* name;
  bool oldFile;     // a 409-byte korvane.sav is there
  bool hardLink;    // and it has a second link (so the save goes in place)
  bool makeFolder;  // the folder is a data folder not made yet
  bool load;        // a load instead of a save
};

// For both sorts of temporaries and each scenario, fails call 0, then call 1 and so on, with every
// error in turn and a new folder for each case. The number of calls need not be known beforehand:
// the first position that no error reaches ends the scenario. So a call added to the save code is
// swept without a change here, as long as it goes through an override of Injector.
void FaultSweep(const fs::path& root) {
  const Scenario scenarios[] = {
      {"first save", false, false, false, false},  {"replacing save", true, false, false, false},
      {"in-place save", true, true, false, false}, {"save making the folder", false, false, true, false},
      {"load", true, false, false, true},
  };
  // The leading 0 asks for a short transfer. A fault need not make the save fail, so the checks
  // below go by what the result says and not by whether the fault was hit.
  const int errors[] = {0,      EIO,    ENOSPC, EDQUOT, EINTR,  EACCES, EPERM,
                        EMFILE, EAGAIN, EROFS,  EFBIG,  ENOENT, EINVAL, ENOLCK};
  // Runs on through all the loops, so no two cases share a folder, even if removing an earlier one
  // did not work.
  int caseNumber = 0;
  for (bool unnamed : {true, false}) {
    for (const Scenario& scenario : scenarios) {
      for (long at = 0;; ++at) {
        // Kept across all the errors at one position. The short transfer alone could not decide
        // it, because a position held by a close or a rename cannot come up short, but the real
        // errors hit whatever call is there.
        bool reached = false;
        for (int error : errors) {
          const fs::path dir = root / ("fault-" + std::to_string(caseNumber++));
          const fs::path folder = scenario.makeFolder ? dir / "data/korvane" : dir;
          // Makes only the outer folder. In the scenario that makes the folder, data/korvane is
          // left to the save, and making it here would take those calls out of the sweep.
          fs::create_directories(dir);
          const SaveBytes old = State(1);
          const SaveBytes next = State(2);
          if (scenario.oldFile) {
            WriteBytes(folder / "korvane.sav", Bytes(old));
            if (scenario.hardLink) fs::create_hard_link(folder / "korvane.sav", dir / "other-link");
          }
          Injector files;
          files.unnamed = unnamed;
          files.failAt = at;
          files.error = error;
          std::vector<std::uint8_t> loaded;
          FileResult result = scenario.load
                                  ? korvane::save::ReadSaveFile(files, At(folder), loaded)
                                  : korvane::save::WriteSaveFile(files, At(folder, scenario.makeFolder), next);
          ++figures.runs;
          const std::string what = std::string(scenario.name) + (unnamed ? " (unnamed)" : " (named)") + ", call " +
                                   std::to_string(at) + ", " + (error ? std::strerror(error) : "short transfer");
          if (files.hit) {
            ++figures.faults;
            reached = true;
          }
          // Only a refusal carries a message that the player would read; a run that got past the
          // fault has nothing to check here.
          if (!result) Expect(KnownMessage(result.message), what + ": unknown message");
          const std::vector<std::uint8_t> now = ReadBytes(folder / "korvane.sav");
          if (scenario.load) {
            if (result) Expect(loaded == Bytes(old), what + ": loaded bytes differ");
            Expect(now == Bytes(old), what + ": a load changed the file");
          } else if (result) {
            Expect(now == Bytes(next), what + ": saved but the file is not the new save");
          } else {
            // After a refusal there are just two good outcomes: the old bytes whole, or no file
            // where there was none. A new file left by a save that reported failure counts as a
            // failure too.
            Expect(scenario.oldFile ? now == Bytes(old) : !fs::exists(folder / "korvane.sav"),
                   what + ": a failed save changed the old file (" + result.message + ")");
          }
          if (scenario.hardLink) {
            // Compares device and inode, not contents. A save that renamed a new file over
            // korvane.sav would have the right bytes and still fail here, since other-link would
            // be left on the old inode.
            Expect(fs::equivalent(folder / "korvane.sav", dir / "other-link"), what + ": the hard link was broken");
          }
          std::error_code ignored;
          // The folder is missing when the fault stopped its making. The clean save is then
          // skipped, because At(folder) without create describes a folder that must already exist.
          if (fs::exists(folder, ignored)) {
            figures.litter += Temporaries(folder);
            // Whatever a fault left, the next clean save removes.
            FileResult clean = korvane::save::WriteSaveFile(korvane::save::RealFileSystem(), At(folder), State(3));
            ++figures.runs;
            Expect(static_cast<bool>(clean), what + ": the clean save after it failed");
            Expect(Temporaries(folder) == 0, what + ": temporaries left after a clean save");
            Expect(ReadBytes(folder / "korvane.sav") == Bytes(State(3)), what + ": the clean save is not whole");
          }
          fs::remove_all(dir, ignored);
        }
        if (!reached) break;  // every call of this scenario has had its turn
      }
    }
  }
}

// A save that loops until killed, alternating two states.
[[noreturn]] void SaveForever(const fs::path& dir, bool unnamed) {
  // failAt stays -1, so no call fails; the Injector is here only to switch O_TMPFILE off for the
  // round with named temporaries.
  Injector files;
  files.unnamed = unnamed;
  // States 10 and 11 differ in every byte: their fillings are 3 apart modulo 10, and byte 403
  // holds 10 or 11. A file mixed from two saves can therefore equal neither of them.
  for (int i = 0;; ++i) korvane::save::WriteSaveFile(files, At(dir), State(10 + i % 2));
}

// Each sort of temporary gets half of the count, rounded down: 401 gives 200 and 200. A child
// saves in a loop until it is killed, and after each kill korvane.sav must be one whole state. The
// leftovers are allowed to stay until the clean save at the end, which has to remove them all.
void Kills(const fs::path& root, long count, std::mt19937& random) {
  // Microseconds, so up to 4 ms. A delay near 0 can kill the child before its first save has
  // begun, and longer ones land at changing points of later saves.
  std::uniform_int_distribution<int> delay(0, 4000);
  for (bool unnamed : {true, false}) {
    const fs::path dir = root / (unnamed ? "kills-unnamed" : "kills-named");
    fs::create_directories(dir);
    // Puts a whole save there before the first child starts. Without it, a kill that came before
    // the child's first save had finished would leave no file, and the check would call that torn.
    korvane::save::WriteSaveFile(korvane::save::RealFileSystem(), At(dir), State(10));
    long litterHere = 0;
    for (long k = 0; k < count / 2; ++k) {
      pid_t pid = ::fork();
      if (pid == 0) SaveForever(dir, unnamed);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ++figures.kills;
      // Read only after waitpid has returned: the child is gone by then and nothing else writes in
      // this folder, so the bytes cannot change during the check.
      const std::vector<std::uint8_t> now = ReadBytes(dir / "korvane.sav");
      // Either state will do, as nobody knows how far the child had come when the signal arrived.
      Expect(now == Bytes(State(10)) || now == Bytes(State(11)),
             "kill " + std::to_string(k) + ": korvane.sav is torn (" + std::to_string(now.size()) + " bytes)");
      litterHere = std::max(litterHere, Temporaries(dir));
    }
    // Added once for the folder and not after every kill, since a temporary that outlives several
    // kills would otherwise be counted several times. litterHere keeps the peak for the printed
    // line.
    figures.litter += Temporaries(dir);
    FileResult clean = korvane::save::WriteSaveFile(korvane::save::RealFileSystem(), At(dir), State(3));
    ++figures.runs;
    Expect(static_cast<bool>(clean), "the clean save after the kills failed");
    Expect(Temporaries(dir) == 0, "temporaries left after the kills and a clean save");
    Expect(ReadBytes(dir / "korvane.sav") == Bytes(State(3)), "the clean save after the kills is not whole");
    if (!quiet) {
      std::cout << "  kills (" << (unnamed ? "unnamed" : "named") << " temporaries): at most " << litterHere
                << " temporaries between kills\n";
    }
  }
}

// Runs body as the unprivileged user (when root) in a child; returns its exit code.
int AsNobody(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group has to change first: once setuid has given up root, setgid would be refused. When
    // the harness is not root, nothing changes and the body runs as the current user. The child
    // leaves through _exit, so it does not write out the parent's buffered output a second time.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Code 100 stands for a child ended by a signal, and 90 for one that could not change its user.
  // Kinds adds the returned code to the failures, so either one makes the run fail.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A kind of korvane.sav: how to make it, and what a load and then a save must say (null: works,
// "any": either, as long as nothing is harmed).
struct Kind {
  const char* name;
  // Runs in the harness itself, with its rights, even for a kind whose load and save then run as
  // the unprivileged user. What that user has to write must be handed over here with chown.
  std::function<void(const fs::path& dir)> make;
  const char* load;
  const char* save;
  // Makes a difference only when the harness is root, since AsNobody otherwise stays with the
  // current user.
  bool asNobody = false;  // the run happens as an unprivileged user
  bool rootOnly = false;  // needs root to set up (skipped otherwise)
};

// Makes each kind in a folder of its own, notes what is there, runs one load and one save and
// compares their messages with the table. The folder is then checked against the notes: a save
// that worked must be whole and keep the owner, and a refused one must have changed nothing.
void Kinds(const fs::path& root) {
  const bool isRoot = ::geteuid() == 0;
  auto file = [](std::size_t size, mode_t mode = 0644) {
    return [size, mode](const fs::path& dir) {
      // Written first and given its mode afterwards: a user other than root could not open a file
      // of mode 0444 for writing, and chmod sets the mode exactly, whatever the umask is.
      WriteBytes(dir / "korvane.sav", std::vector<std::uint8_t>(size, 4));
      ::chmod((dir / "korvane.sav").c_str(), mode);
    };
  };
  // The process that holds the lock for one of the kinds. The kind's lambda sets it by reference,
  // and the loop below kills the process after the run and puts -1 back, so that no later kind
  // meets the lock.
  pid_t locker = -1;
  // Where isRoot chooses the answer, it is because root reads a file whatever its mode bits say.
  // The save has no such exception in the table: modes 0444 and 0000 must be refused for root as
  // well.
  const std::vector<Kind> kinds = {
      {"none", [](const fs::path&) {}, "File not found", nullptr},
      {"empty", file(0), nullptr, nullptr},
      {"1 byte", file(1), nullptr, nullptr},
      {"405 bytes", file(405), nullptr, nullptr},
      {"409 bytes", file(409), nullptr, nullptr},
      {"600 bytes", file(600), nullptr, nullptr},
      {"1 MiB", file(1 << 20), nullptr, nullptr},
      {"read-only", file(409, 0444), nullptr, "Path/File access error"},
      {"mode 0000", file(409, 0), isRoot ? nullptr : "Path/File access error", "Path/File access error"},
      {"write-only", file(409, 0200), isRoot ? nullptr : "Path/File access error", nullptr},
      {"a directory", [](const fs::path& d) { fs::create_directory(d / "korvane.sav"); }, "Path/File access error",
       "Path/File access error"},
      {"a fifo", [](const fs::path& d) { ::mkfifo((d / "korvane.sav").c_str(), 0644); }, "Path/File access error",
       "Path/File access error"},
      {"a socket",
       [](const fs::path& d) {
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::string path = (d / "korvane.sav").string();
         if (path.size() < sizeof address.sun_path) {
           std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
           // A socket there when it binds; the save's refusal is the same either way.
           (void)::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
         }
         ::close(s);
       },
       "Path/File access error", "Path/File access error"},
      {"a link to a file",
       [](const fs::path& d) {
         // These three bytes are looked at again after the save; any other contents would mean
         // that the save went through the link.
         WriteBytes(d / "target", {1, 2, 3});
         fs::create_symlink("target", d / "korvane.sav");
       },
       "Path/File access error", "Path/File access error"},
      {"a link to a folder",
       [](const fs::path& d) {
         fs::create_directory(d / "elsewhere");
         fs::create_directory_symlink("elsewhere", d / "korvane.sav");
       },
       "Path/File access error", "Path/File access error"},
      {"a dangling link", [](const fs::path& d) { fs::create_symlink("missing", d / "korvane.sav"); },
       "Path/File access error", "Path/File access error"},
      {"hard-linked",
       [](const fs::path& d) {
         WriteBytes(d / "korvane.sav", std::vector<std::uint8_t>(409, 4));
         fs::create_hard_link(d / "korvane.sav", d / "backup.sav");
       },
       nullptr, nullptr},
      {"hard-linked, another game writing it in place",
       [&locker](const fs::path& d) {
         WriteBytes(d / "korvane.sav", std::vector<std::uint8_t>(409, 4));
         fs::create_hard_link(d / "korvane.sav", d / "backup.sav");
         // The pipe holds the harness back until the child has asked for its lock. Without it, the
         // save could run before the lock was there and succeed where the table expects a refusal.
         int ready[2];
         if (::pipe(ready) != 0) return;
         locker = ::fork();
         if (locker == 0) {
           int fd = ::open((d / "korvane.sav").c_str(), O_WRONLY);
           // Zeroed on purpose: a start and length of 0 cover the whole file, and F_OFD_SETLK
           // demands an l_pid of 0. The lock belongs to the open file, so it lasts while the child
           // sits in pause with the descriptor open.
           struct flock lock {};
           lock.l_type = F_WRLCK;
           ::fcntl(fd, F_OFD_SETLK, &lock);
           char c = 'y';
           if (::write(ready[1], &c, 1) != 1) ::_exit(1);
           ::pause();
           ::_exit(0);
         }
         char c = 0;
         if (::read(ready[0], &c, 1) != 1) Failed("the lock holder did not start");
         ::close(ready[0]);
         ::close(ready[1]);
       },
       nullptr, "Permission denied"},
      {"beside dead temporaries",
       [](const fs::path& d) {
         WriteBytes(d / "korvane.sav", std::vector<std::uint8_t>(409, 4));
         WriteBytes(d / "korvane.sav.tmp-999999-0", {1});
         WriteBytes(d / "korvane.sav.tmp-1-2", {1});
       },
       nullptr, nullptr},
      {"owned by another user",
       [](const fs::path& d) {
         WriteBytes(d / "korvane.sav", std::vector<std::uint8_t>(409, 4));
         if (::chown((d / "korvane.sav").c_str(), 65534, 65534) != 0) Failed("chown");
       },
       nullptr, nullptr, false, true},
      {"writable, in a read-only folder",
       [](const fs::path& d) {
         WriteBytes(d / "korvane.sav", std::vector<std::uint8_t>(409, 4));
         // The run happens as user 65534, who must own the file to be able to write it. The folder
         // then gets mode 0555, so no temporary can be made in it and no name replaced, and the
         // save has to succeed all the same.
         if (::geteuid() == 0 && ::chown((d / "korvane.sav").c_str(), 65534, 65534) != 0) Failed("chown");
         ::chmod(d.c_str(), 0555);
       },
       nullptr, nullptr, true},
      {"none, in a read-only folder", [](const fs::path& d) { ::chmod(d.c_str(), 0555); }, "File not found",
       "Path/File access error", true},
  };
  int n = 0;
  for (const Kind& kind : kinds) {
    if (kind.rootOnly && !isRoot) continue;
    ++figures.kinds;
    const fs::path dir = root / ("kind-" + std::to_string(n++));
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0755);
    kind.make(dir);
    std::error_code ignored;
    const bool wasLink = fs::is_symlink(dir / "korvane.sav");
    // Noted before the save, for comparison afterwards. is_regular_file follows links, so for a
    // link to a file this holds the target's bytes, while a FIFO or a socket is never opened and
    // cannot block the run.
    const std::vector<std::uint8_t> before =
        fs::is_regular_file(dir / "korvane.sav") ? ReadBytes(dir / "korvane.sav") : std::vector<std::uint8_t>{};
    struct stat ownerBefore {};
    // lstat looks at the name itself, so a dangling link counts as being there.
    const bool existed = ::lstat((dir / "korvane.sav").c_str(), &ownerBefore) == 0;
    // Returns the number of wrong answers instead of calling Failed, because under AsNobody it
    // runs in a child, where a change to the figures would be lost.
    auto run = [&]() -> int {
      int bad = 0;
      auto check = [&](const FileResult& r, const char* expected, const char* what) {
        // A null expectation wants success. Otherwise the call must be refused with exactly that
        // message, so a refusal for another reason fails too.
        const bool ok = expected == nullptr ? static_cast<bool>(r) : !r && std::string(r.message) == expected;
        if (!ok) {
          std::cerr << "FAILED: " << kind.name << ": " << what << " said " << (r ? "nothing" : r.message) << " ("
                    << r.cause << "), expected " << (expected ? expected : "success") << '\n';
          ++bad;
        }
      };
      std::vector<std::uint8_t> loaded;
      check(korvane::save::ReadSaveFile(korvane::save::RealFileSystem(), At(dir), loaded), kind.load, "the load");
      check(korvane::save::WriteSaveFile(korvane::save::RealFileSystem(), At(dir), State(5)), kind.save, "the save");
      return bad;
    };
    const int bad = kind.asNobody ? AsNobody(run) : run();
    figures.runs += 2;
    figures.failures += bad;
    // The lock holder is stopped before the folder is checked and removed, and is waited for, so
    // that it does not stay behind as a zombie.
    if (locker > 0) {
      ::kill(locker, SIGKILL);
      ::waitpid(locker, nullptr, 0);
      locker = -1;
    }
    ::chmod(dir.c_str(), 0755);
    const std::string what = std::string("kind '") + kind.name + "'";
    if (kind.save == nullptr) {
      struct stat after {};
      ::stat((dir / "korvane.sav").c_str(), &after);
      // Skipped when there was no file before, since a first save has no earlier owner to keep.
      if (existed) Expect(after.st_uid == ownerBefore.st_uid, what + ": the owner changed");
      fs::permissions(dir / "korvane.sav", fs::perms::owner_read, fs::perm_options::add,
                      ignored);  // a write-only one too
      Expect(ReadBytes(dir / "korvane.sav") == Bytes(State(5)), what + ": the save is not whole");
    } else if (!before.empty() || fs::is_regular_file(dir / "korvane.sav")) {
      Expect(ReadBytes(dir / "korvane.sav") == before, what + ": a refused save changed the file");
    }
    if (wasLink) {
      Expect(fs::is_symlink(dir / "korvane.sav"), what + ": the link was replaced");
      // For the dangling link this name is where a write through the link would have landed. The
      // other kinds never use the name, so for them the check holds by itself.
      Expect(!fs::exists(dir / "missing"), what + ": a file was made through the link");
      if (fs::exists(dir / "target"))
        Expect(ReadBytes(dir / "target") == std::vector<std::uint8_t>{1, 2, 3}, what + ": written through");
    }
    if (fs::exists(dir / "backup.sav"))
      Expect(fs::equivalent(dir / "korvane.sav", dir / "backup.sav"), what + ": link broken");
    if (kind.save == nullptr) Expect(Temporaries(dir) == 0, what + ": temporaries left");
    fs::remove_all(dir, ignored);
  }
}

// Acts as the given user in a child (as root); returns its exit code.
int AsUid(uid_t uid, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Unlike AsNobody, this has no way round for a harness that is not root: the child would leave
    // with 90. SharedFolder makes sure of root before it calls this.
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

uid_t OwnerOf(const fs::path& path) {
  struct stat info {};
  // lstat, so a symbolic link reports its own owner and not its target's. A missing path gives the
  // uid -1, which equals neither of the two users here, so a file that has vanished fails the
  // owner checks.
  return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// A world-writable sticky folder shared by the player and another user, who plants a random
// trap before each of the player's saves and loads: hard links from korvane.sav to the
// player's other files, a korvane.sav of their own (with links), names like temporaries,
// symbolic links. The player's other files and the other user's files must come through
// byte for byte and with their owners; the player's save is the game or is refused.
void SharedFolder(const fs::path& root, long rounds, std::mt19937& random) {
  if (::geteuid() != 0) {
    if (!quiet) std::cout << "  shared folder: skipped (needs root to act as two users)\n";
    return;
  }
  // Plain numbers are enough: setuid and chown need no account behind them. The two differ from
  // each other and from root, so the owner of a file shows who made it.
  constexpr uid_t kPlayer = 61001, kOther = 61002;
  // The folder gets mode 01777 below. Anyone may add names, but the sticky bit lets only an
  // entry's owner, the folder's owner or root rename or remove it. The player's save therefore can
  // neither replace the other user's korvane.sav nor clear away that user's planted names.
  const fs::path dir = root / "shared";
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 01777);
  SaveLocation location = At(dir);
  const std::vector<std::uint8_t> notes(300, 'n'), theirs(200, 't');
  for (long round = 0; round < rounds; ++round) {
    std::error_code ignored;
    // The harness clears the folder as root, which the sticky bit does not stop, so a round never
    // starts with the trap of the one before.
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path(), ignored);
    WriteBytes(dir / "notes", notes);
    (void)::chown((dir / "notes").c_str(), kPlayer, kPlayer);
    // The values 3 and 4 both reach the default case, so planted temporary names come up about
    // twice as often as each of the other traps.
    const int trap = static_cast<int>(random() % 5);
    // Whether the save is expected to work. It stays true for the hard link and the planted names,
    // and turns false where korvane.sav is another user's file or a symbolic link; the load must
    // then be refused too.
    bool ownSave = true;
    switch (trap) {
      case 0:  // a hard link to the player's other file
        // The save has to succeed here and still leave notes alone, so korvane.sav must come out
        // as a file of its own. In Kinds, where no second user can write in the folder, the same
        // sort of link has to be kept instead.
        fs::create_hard_link(dir / "notes", dir / "korvane.sav", ignored);
        break;
      case 1:  // the other user's korvane.sav, with a second link
        WriteBytes(dir / "korvane.sav", theirs);
        (void)::chown((dir / "korvane.sav").c_str(), kOther, kOther);
        ::chmod((dir / "korvane.sav").c_str(), 0666);
        // Mode 0666 lets the player write the file, so a refusal cannot come from the permission
        // bits. The second link, kept, shows in the loop below whether the shared bytes were
        // touched.
        fs::create_hard_link(dir / "korvane.sav", dir / "kept", ignored);
        ownSave = false;
        break;
      case 2:  // a symbolic link to the player's other file
        fs::create_symlink(dir / "notes", dir / "korvane.sav", ignored);
        ownSave = false;
        break;
      default:  // names like temporaries, old and new, owned by the other user
        for (int n = 0; n < 20; ++n) {
          // Odd n gives a number, a dash and n, such as 48213-3. Even n gives 16 digits: the base
          // has 16, and adding a 32-bit random number never makes a seventeenth.
          const std::string name = std::string(korvane::save::kTempPrefix) +
                                   (n % 2 ? std::to_string(random() % 100000) + "-" + std::to_string(n)
                                          : std::to_string(1000000000000000ull + random()));
          WriteBytes(dir / name, theirs);
          (void)::chown((dir / name).c_str(), kOther, kOther);
          ++figures.planted;
        }
        break;
    }
    ++figures.planted;
    // Kept below 200 so that byte 403 can hold it and rounds close together save different states.
    const SaveBytes game = State(static_cast<int>(round % 200));
    // The body runs as the player and answers in codes: 1 when a save or load that should work did
    // not, 2 when one that should be refused was not, or was refused with an unknown message.
    // AsUid adds 90 and 100 for trouble with the child itself.
    const int code = AsUid(kPlayer, [&] {
      FileResult saved = korvane::save::WriteSaveFile(korvane::save::RealFileSystem(), location, game);
      std::vector<std::uint8_t> loaded;
      FileResult read = korvane::save::ReadSaveFile(korvane::save::RealFileSystem(), location, loaded);
      if (ownSave) return saved && read && loaded == Bytes(game) ? 0 : 1;
      return !saved && !read && KnownMessage(saved.message) ? 0 : 2;
    });
    ++figures.sharedRounds;
    const std::string what = "shared folder, trap " + std::to_string(trap) + ", round " + std::to_string(round);
    Expect(code == 0, what + ": the save or load said the wrong thing (" + std::to_string(code) + ")");
    Expect(ReadBytes(dir / "notes") == notes && OwnerOf(dir / "notes") == kPlayer,
           what + ": the player's file changed");
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      // The player's own two names have checks of their own. What remains must belong to the other
      // user and hold that user's bytes, so a temporary that the player's save left behind fails
      // here by its owner.
      if (name == "notes" || name == "korvane.sav" || entry.is_symlink()) continue;
      std::string message = what;
      message.append(": the other user's '").append(name).append("' changed or is the player's litter");
      Expect(OwnerOf(entry.path()) == kOther && ReadBytes(entry.path()) == theirs, message);
    }
    if (trap == 1) Expect(OwnerOf(dir / "korvane.sav") == kOther, what + ": korvane.sav changed hands");
  }

  // Many planted names like temporaries: the cleaner's time is bounded.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path(), ignored);
  // Keeps the slowest of five saves. Each time includes the fork and the change of user, equally
  // in both series, so the two figures can be compared. They are only printed: no limit is checked
  // here.
  auto timedSaves = [&](double& slowest, const std::string& what) {
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const int code = AsUid(kPlayer, [&] {
        return korvane::save::WriteSaveFile(korvane::save::RealFileSystem(), location, State(i)) ? 0 : 1;
      });
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      slowest = std::max(slowest, ms);
      Expect(code == 0, "a save " + what + " failed");
    }
  };
  timedSaves(figures.plainMs, "with nothing planted");
  // The second series then starts without a korvane.sav, as the first one did, and the planted
  // names are the only difference between them.
  fs::remove(dir / "korvane.sav", ignored);
  const int planted = quiet ? 5000 : 100000;
  for (int n = 0; n < planted; ++n) {
    const fs::path name = dir / (std::string(korvane::save::kTempPrefix) + std::to_string(n) + "-" + std::to_string(n));
    ::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
    (void)::chown(name.c_str(), kOther, kOther);
  }
  figures.planted += planted;
  timedSaves(figures.squattedMs, "among " + std::to_string(planted) + " planted names");
  // An exact count works both ways: fewer would mean that planted names had vanished, and more
  // that the player's saves had left temporaries among them.
  Expect(Temporaries(dir) == planted, "the planted names are not all there");
  if (!quiet) {
    std::cout << "  shared folder: " << figures.sharedRounds << " rounds, " << figures.planted
              << " planted files; a save among " << planted << " planted names takes at most " << figures.squattedMs
              << " ms, one with nothing planted " << figures.plainMs << " ms\n";
  }
  fs::remove_all(dir, ignored);
}

// The program started on hostile ground: every combination of standard descriptors closed
// while it records a game that shows messages, then replays it; FIFOs and devices named as its
// screenshot, recording and replay. Needs the program (--korvane).
void HostileDescriptors(const fs::path& root, const std::string& korvane) {
  // Without --korvane there is no program to start, and the section is left out without counting
  // as a failure.
  if (korvane.empty()) return;
  const fs::path dir = root / "descriptors";
  fs::create_directories(dir);
  // Starts the program in the section's folder with the descriptors named by the bits of closed
  // shut, and returns its exit code and its running time. The codes 91 and 92 mean that the child
  // could not enter the folder or start the program; neither is a code expected below.
  auto run = [&](const std::vector<std::string>& arguments, int closed, double& ms) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(91);
      ::setenv("HOME", dir.c_str(), 1);
      ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
      const int null = ::open("/dev/null", O_RDWR);
      // All three are pointed at /dev/null first, so those that stay open lead nowhere near the
      // harness's own terminal. If the open itself returned 0, 1 or 2, that descriptor is now in
      // use, which is why null is closed only when it is above 2.
      for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
      if (null > 2) ::close(null);
      for (int fd = 0; fd <= 2; ++fd) {
        // Bit 0 stands for standard input, bit 1 for output and bit 2 for errors: 5 is 101 in
        // binary and closes input and errors.
        if (closed & (1 << fd)) ::close(fd);
      }
      std::vector<char*> argv = {const_cast<char*>(korvane.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      // execv finds the end of the list by this null pointer. The strings belong to arguments and
      // korvane, which stay alive in the child until the program takes over.
      argv.push_back(nullptr);
      ::alarm(30);  // a hang is a failure, not the end of the run
      ::execv(korvane.c_str(), argv.data());
      ::_exit(92);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A pending alarm outlasts execv, so a program that hangs is ended by SIGALRM after 30 seconds
    // and comes back as 128 + 14 = 142, which no caller expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };
  const std::string keys = "Enter l x Down*18 s l x Left h Down*18 Esc";
  double ms = 0;
  // 1 to 7 are all the combinations with at least one descriptor closed.
  for (int closed = 1; closed < 8; ++closed) {
    std::error_code ignored;
    fs::remove_all(dir / "data", ignored);
    const std::string what = "descriptors closed " + std::to_string(closed);
    Expect(run({"--headless", "--seed", "9", "--keys", keys, "--record", "game.rec", "--screenshot", "a.png"}, closed,
               ms) == 0,
           what + ": the recorded game failed");
    // Takes away whatever the recorded game left in its data folder, so the replay has to reach
    // the same picture from game.rec alone.
    fs::remove_all(dir / "data", ignored);
    Expect(run({"--headless", "--replay", "game.rec", "--screenshot", "b.png"}, closed, ms) == 0,
           what + ": the replay failed");
    // The test for emptiness is needed because two screenshots that were never written would read
    // as equal.
    Expect(ReadBytes(dir / "a.png") == ReadBytes(dir / "b.png") && !ReadBytes(dir / "a.png").empty(),
           what + ": the replay shows another picture");
    ++figures.descriptorCases;
  }
  ::mkfifo((dir / "fifo").c_str(), 0600);
  // Nobody holds the other end of the FIFO, so an ordinary open of it would wait until the alarm.
  // /dev/zero never comes to an end, so reading it as a recording would not finish either. The
  // exit code 2 shows that the program noticed in time.
  const std::vector<std::vector<std::string>> refused = {
      {"--headless", "--keys", "Enter", "--screenshot", "fifo"},
      {"--headless", "--keys", "Enter", "--record", "fifo"},
      {"--headless", "--replay", "fifo"},
      {"--headless", "--replay", "/dev/zero"},
      {"--headless", "--keys", "Enter", "--record", "/dev/null"},
  };
  for (const auto& arguments : refused) {
    Expect(run(arguments, 0, ms) == 2, "'" + arguments.back() + "' was not refused with exit 2");
    figures.slowestRefusalMs = std::max(figures.slowestRefusalMs, ms);
    ++figures.fifoCases;
  }
  if (!quiet) {
    std::cout << "  hostile descriptors: " << figures.descriptorCases
              << " closed-descriptor games recorded and replayed, " << figures.fifoCases
              << " FIFOs and devices refused, the slowest in " << figures.slowestRefusalMs << " ms\n";
  }
}

// The player's other files on hostile ground: the settings, the log, recordings, screenshots,
// a key script and the save a replay starts from, each with a trap planted where the program
// writes or reads. Every row runs the program in a fresh folder and checks its exit code and
// the bytes of every file involved: the player's and the planted target's.
struct Run {
  // With this constructor a row can write its run in braces, with the arguments alone or with
  // environment changes after them. The umask and the user are set by name on a Run variable.
  Run(std::vector<std::string> given, std::vector<std::pair<std::string, std::string>> changed = {})
      : arguments(std::move(given)), environment(std::move(changed)) {}
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;  // "" unsets
  // Set in the child for every run, so a row's result does not hang on the umask the harness was
  // started with.
  mode_t umask = 022;
  uid_t uid = 0;  // when not 0 (and run as root), the program runs as this user
};

struct Ran {
  // The exit code, or 128 plus the signal number: 142 is a run ended by the alarm. 90 to 92 mean
  // that the child failed before the program started.
  int code = -1;
  std::string errors;  // what it wrote on standard error
};

// Runs the program once in the row's folder, with its home, data, state and config folders all
// pointed inside it, so that the files of whoever runs the harness are not involved. Standard
// error goes to a file, because the rows check the wording of warnings; standard output is
// dropped.
Ran RunIn(const fs::path& dir, const std::string& korvane, const Run& run) {
  const fs::path errors = dir / ".stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(91);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // Applied after the defaults above, so that a row's own values win and it can also take a
    // default away.
    for (const auto& [name, value] : run.environment) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    ::umask(run.umask);
    if (run.uid != 0 && (::setgid(run.uid) != 0 || ::setuid(run.uid) != 0)) ::_exit(90);
    const int null = ::open("/dev/null", O_RDWR);
    // Opened after the change of user, so the file belongs to the user the program runs as, who
    // must be able to create names in the folder. The row that plays as another user therefore
    // opens its folder to everyone first.
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    std::vector<char*> argv = {const_cast<char*>(korvane.c_str())};
    for (const std::string& a : run.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::alarm(30);  // a hang is a failure, not the end of the run
    ::execv(korvane.c_str(), argv.data());
    ::_exit(92);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ran ran;
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::vector<std::uint8_t> bytes = ReadBytes(errors);
  ran.errors.assign(bytes.begin(), bytes.end());
  // Removed after each run, so that the next one in this folder, perhaps as another user, makes
  // its own and the rows never see it.
  fs::remove(errors);
  return ran;
}

std::vector<std::uint8_t> Text(std::string_view text) { return {text.begin(), text.end()}; }

// Whether a user can run the program and work in the folder: a build tree under a folder only
// its owner may enter (a clone in a fresh mktemp folder, say) shuts every other user out, and a
// row that plays as another user then has nothing to show.
bool UserCanReach(uid_t uid, const std::string& korvane, const fs::path& dir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(1);
    ::_exit(::access(korvane.c_str(), X_OK) == 0 && ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  // The mask drops the file type and keeps the permission, set-id and sticky bits. A missing path
  // gives 0, which fails both checks that use this, so a file that was never made is noticed.
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct FileRow {
  // Printed beside ok or FAILED and put in front of every message of the row.
  const char* name;
  // Sets the ground up in the row's folder, runs the program (through `run`), and checks what
  // it finds through `expect`.
  std::function<void(const fs::path& dir, const std::function<Ran(const Run&)>& run,
                     const std::function<void(bool, const std::string&)>& expect)>
      body;
};

// Each row is a small script: it lays out its own folder, runs the program through run and states
// what must hold through expect. The rows share no files, so one can be added or taken out without
// touching the others.
void HostileFiles(const fs::path& root, const std::string& korvane) {
  if (korvane.empty()) return;
  // The contents of every planted file of the player's. The rows compare whole files with it, so
  // added, lost or changed bytes all show.
  const std::vector<std::uint8_t> precious = Text("the player's other file\n");
  auto plant = [&](const fs::path& path) { WriteBytes(path, precious); };
  auto deep = [](const std::string& open, const std::string& join, const std::string& close, int levels) {
    // Builds a name with many levels: deep("", ".", " = 1", 3) gives a.a.a = 1. The joining text
    // goes between the levels only, hence the test for i being 0.
    std::string text = open;
    for (int i = 0; i < levels; ++i) text += (i ? join : "") + "a";
    return text + close;
  };
  const std::string keys = "Enter Left Down*18 s Esc";
  const std::vector<FileRow> rows = {
      {"a replay into --save-dir whose korvane.sav is a dangling link",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "s");
         // This game runs first so that the recorded one starts with a korvane.sav already in its
         // folder.
         expect(run({{"--headless", "--seed", "3", "--save-dir", "s", "--keys", keys}}).code == 0, "the first game");
         expect(run({{"--headless", "--seed", "4", "--save-dir", "s", "--record", "r.rec", "--keys", keys}}).code == 0,
                "the recorded game");
         fs::create_directories(dir / "d");
         fs::create_symlink(dir / "created.txt", dir / "d/korvane.sav");
         expect(run({{"--headless", "--replay", "r.rec", "--save-dir", "d"}}).code == 0, "the replay's exit code");
         // exists would follow the link, but asking for the target by its own name shows plainly
         // whether anything was created there.
         expect(!fs::exists(dir / "created.txt"), "the replay wrote through the link");
         expect(fs::is_symlink(dir / "d/korvane.sav"), "the link was replaced");
       }},
      {"a replay into --save-dir whose korvane.sav links to the player's file",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "s");
         expect(run({{"--headless", "--seed", "4", "--save-dir", "s", "--record", "r.rec", "--keys", keys}}).code == 0,
                "the recorded game");
         fs::create_directories(dir / "d");
         plant(dir / "notes");
         fs::create_symlink(dir / "notes", dir / "d/korvane.sav");
         expect(run({{"--headless", "--replay", "r.rec", "--save-dir", "d"}}).code == 0, "the replay's exit code");
         expect(ReadBytes(dir / "notes") == precious, "the replay wrote through the link");
       }},
      {"a replay's own save beside the player's save in --save-dir",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "s");
         expect(run({{"--headless", "--seed", "4", "--save-dir", "s", "--record", "r.rec", "--keys", keys}}).code == 0,
                "the recorded game");
         const std::vector<std::uint8_t> recorded = ReadBytes(dir / "s/korvane.sav");
         fs::create_directories(dir / "mine");
         plant(dir / "mine/korvane.sav");
         expect(run({{"--headless", "--replay", "r.rec", "--save-dir", "mine"}}).code == 0, "the replay's exit code");
         expect(ReadBytes(dir / "mine/korvane.sav") == precious, "the replay replaced the player's save");
         // The other half of the rule: with a korvane.sav in place the replay must leave it alone,
         // while in an empty folder the same replay must produce the very bytes the recorded game
         // saved.
         fs::create_directories(dir / "empty");
         expect(run({{"--headless", "--replay", "r.rec", "--save-dir", "empty"}}).code == 0,
                "the replay into an empty folder");
         expect(ReadBytes(dir / "empty/korvane.sav") == recorded,
                "the replay's save in an empty --save-dir is not the game's");
       }},
      {"--record beside a korvane.sav that links to the player's file, then its replay",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "s");
         plant(dir / "notes");
         fs::create_symlink(dir / "notes", dir / "s/korvane.sav");
         expect(run({{"--headless", "--seed", "5", "--save-dir", "s", "--record", "r.rec", "--screenshot", "a.png",
                      "--keys", "Enter l s Left"}})
                        .code == 0,
                "the recorded game");
         const std::vector<std::uint8_t> recording = ReadBytes(dir / "r.rec");
         const std::string text(recording.begin(), recording.end());
         // The line breaks on both sides make sure that the words stand as a line of their own in
         // the recording.
         expect(text.find("\nsave refused\n") != std::string::npos, "the recording does not say the save was refused");
         expect(text.find("7468652070") == std::string::npos, "the recording carries the link's target");
         expect(ReadBytes(dir / "notes") == precious, "the link's target changed");
         // No --save-dir here, so the link is out of the replay's sight: it can refuse the save
         // only because the recording says so. Equal screenshots show that it did.
         expect(run({{"--headless", "--replay", "r.rec", "--screenshot", "b.png"}}).code == 0, "the replay");
         expect(!ReadBytes(dir / "a.png").empty() && ReadBytes(dir / "a.png") == ReadBytes(dir / "b.png"),
                "the replay does not refuse the save as the recorded game did");
       }},
      {"--record in a shared folder beside another user's korvane.sav, then its replay",
       [&](const fs::path& dir, auto run, auto expect) {
         if (::geteuid() != 0) return;  // needs two users
         // The row's folder is opened to everyone below, since the program runs as the player and
         // must create r.rec, a.png and its error file there. The shared folder inside gets the
         // sticky bit as well.
         constexpr uid_t kPlayer = 61001, kOther = 61002;
         ::chmod(dir.c_str(), 0777);
         fs::create_directories(dir / "shared");
         ::chmod((dir / "shared").c_str(), 01777);
         WriteBytes(dir / "shared/korvane.sav", std::vector<std::uint8_t>(409, 7));
         (void)::chown((dir / "shared/korvane.sav").c_str(), kOther, kOther);
         ::chmod((dir / "shared/korvane.sav").c_str(), 0666);
         // Leaves the row without a failure when the player cannot get to the program or the
         // folder, as that says nothing about the program.
         if (!UserCanReach(kPlayer, korvane, dir / "shared")) return;  // the folders above shut it out
         Run recorded{{"--headless", "--seed", "6", "--save-dir", "shared", "--record", "r.rec", "--screenshot",
                       "a.png", "--keys", "Enter l s Left"}};
         recorded.uid = kPlayer;
         expect(run(recorded).code == 0, "the recorded game");
         const std::vector<std::uint8_t> recording = ReadBytes(dir / "r.rec");
         expect(std::string(recording.begin(), recording.end()).find("\nsave refused\n") != std::string::npos,
                "the recording carries the other user's save");
         expect(ReadBytes(dir / "shared/korvane.sav") == std::vector<std::uint8_t>(409, 7) &&
                    OwnerOf(dir / "shared/korvane.sav") == kOther,
                "the other user's save changed");
         expect(run({{"--headless", "--replay", "r.rec", "--screenshot", "b.png"}}).code == 0, "the replay");
         expect(!ReadBytes(dir / "a.png").empty() && ReadBytes(dir / "a.png") == ReadBytes(dir / "b.png"),
                "the replay ends on another screen than the recorded game");
       }},
      {"--record beside a korvane.sav that is a FIFO",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "s");
         ::mkfifo((dir / "s/korvane.sav").c_str(), 0600);
         // A program that waited for a writer on the FIFO would be ended by the alarm and return
         // 142 instead of 0.
         expect(run({{"--headless", "--seed", "5", "--save-dir", "s", "--record", "r.rec", "--keys", "Enter l s Esc"}})
                        .code == 0,
                "the recorded game");
         const std::vector<std::uint8_t> recording = ReadBytes(dir / "r.rec");
         expect(std::string(recording.begin(), recording.end()).find("\nsave refused\n") != std::string::npos,
                "the recording does not say the save was refused");
       }},
      {"a settings file of 210,000 dotted keys",
       [&](const fs::path& dir, auto run, auto expect) {
         // A parser that called itself once per level could run out of stack here and die by a
         // signal, which would show as a code above 128. The program must instead warn and carry
         // on with exit code 0.
         const std::string text = deep("", ".", " = 1\n", 210000);
         WriteBytes(dir / "k.toml", Text(text));
         const Ran ran = run({{"--headless", "--config", "k.toml", "--keys", "Esc"}});
         expect(ran.code == 0, "exit code " + std::to_string(ran.code));
         expect(ran.errors.find("k.toml:1: ") != std::string::npos,
                "the warning names no line: " + ran.errors.substr(0, 200));
         expect(ReadBytes(dir / "k.toml") == Text(text), "the settings file changed");
       }},
      {"a settings file of 30,000 nested table headers and inline tables",
       [&](const fs::path& dir, auto run, auto expect) {
         const std::string text = "# deep\n" + deep("[", ".", "]\nx = 1\n", 30000) + deep("y = ", "{a = ", "1", 30000);
         WriteBytes(dir / "k.toml", Text(text));
         const Ran ran = run({{"--headless", "--config", "k.toml", "--keys", "Esc"}});
         expect(ran.code == 0, "exit code " + std::to_string(ran.code));
         expect(ran.errors.find("k.toml:2: ") != std::string::npos,
                "the warning names no line: " + ran.errors.substr(0, 200));
       }},
      {"a settings file that is a FIFO",
       [&](const fs::path& dir, auto run, auto expect) {
         ::mkfifo((dir / "k.toml").c_str(), 0600);
         const Ran ran = run({{"--headless", "--config", "k.toml", "--keys", "Esc"}});
         expect(ran.code == 0, "exit code " + std::to_string(ran.code) + " (142: it blocked)");
         expect(ran.errors.find("FIFO") != std::string::npos, "no word of the FIFO: " + ran.errors);
       }},
      {"--write-config where a symbolic link waits as the settings' old temporary name",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "config/korvane");
         plant(dir / "notes");
         fs::create_symlink(dir / "notes", dir / "config/korvane/korvane.toml.new");
         expect(run({{"--write-config", "--force"}}).code == 0, "the settings were not written");
         expect(ReadBytes(dir / "notes") == precious, "the link's target changed");
         // A rough sign that real contents were written: an empty or barely begun file would be
         // smaller.
         expect(ReadBytes(dir / "config/korvane/korvane.toml").size() > 100, "no settings file");
       }},
      {"--write-config where the settings file is a link to the player's file",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "config/korvane");
         plant(dir / "notes");
         fs::create_symlink(dir / "notes", dir / "config/korvane/korvane.toml");
         expect(run({{"--write-config", "--force"}}).code == 1, "a settings file written over a link");
         expect(ReadBytes(dir / "notes") == precious, "the link's target changed");
         expect(fs::is_symlink(dir / "config/korvane/korvane.toml"), "the link was replaced");
       }},
      {"HOME unset, and a settings file planted in the current folder",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / ".config/korvane");
         plant(dir / ".config/korvane/korvane.toml");
         // The empty strings unset both variables, so nothing names a config folder. Falling back
         // on the current folder would hit the planted file, as the program runs in the row's
         // folder.
         const Ran ran = run({{"--write-config", "--force"}, {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}}});
         expect(ran.code == 1, "--write-config without a home folder: exit code " + std::to_string(ran.code));
         expect(ReadBytes(dir / ".config/korvane/korvane.toml") == precious, "the planted file was written");
         // With HOME as a dot, the path .config/korvane/korvane.toml leads from the current folder
         // straight to the planted file, so a relative home must be refused just like a missing
         // one.
         const Ran relative = run({{"--write-config"}, {{"HOME", "."}, {"XDG_CONFIG_HOME", ""}}});
         expect(relative.code == 1, "--write-config with HOME=.: exit code " + std::to_string(relative.code));
         expect(ReadBytes(dir / ".config/korvane/korvane.toml") == precious, "the planted file was written");
       }},
      {"the log is a link to the player's file",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "state/korvane");
         plant(dir / "notes");
         fs::create_symlink(dir / "notes", dir / "state/korvane/korvane.log");
         fs::create_directories(dir / "ro");
         // A read-only korvane.sav makes the save in this game fail, and that failure is what
         // gives the game something to log. The game itself must still end with exit code 0.
         WriteBytes(dir / "ro/korvane.sav", Text("x"));
         ::chmod((dir / "ro/korvane.sav").c_str(), 0444);
         expect(run({{"--headless", "--save-dir", "ro", "--keys", "Enter s Esc"}}).code == 0, "the game");
         expect(ReadBytes(dir / "notes") == precious, "the link's target changed");
         expect(fs::is_symlink(dir / "state/korvane/korvane.log"), "the link was replaced");
         expect(ReadBytes(dir / "ro/korvane.sav") == Text("x"), "the read-only save changed");
       }},
      {"links planted as the log's temporaries, old names and new",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "state/korvane");
         plant(dir / "notes");
         for (int pid = 2; pid < 400; ++pid) {
           fs::create_symlink(dir / "notes", dir / ("state/korvane/korvane.log.tmp-" + std::to_string(pid)));
         }
         fs::create_symlink(dir / "notes", dir / "state/korvane/.korvane.log.tmp-0000000000000000");
         fs::create_directories(dir / "ro");
         WriteBytes(dir / "ro/korvane.sav", Text("x"));
         ::chmod((dir / "ro/korvane.sav").c_str(), 0444);
         for (int game = 0; game < 3; ++game) {
           expect(run({{"--headless", "--save-dir", "ro", "--keys", "Enter s Esc"}}).code == 0, "the game");
         }
         expect(ReadBytes(dir / "notes") == precious, "a planted link's target changed");
         const std::vector<std::uint8_t> log = ReadBytes(dir / "state/korvane/korvane.log");
         // One refused save in each of three games must give three lines, so the planted names may
         // neither stop the log from being written nor make a later game lose the earlier lines.
         expect(std::count(log.begin(), log.end(), '\n') == 3, "the log does not hold the three games' lines");
       }},
      {"games writing the log at once, and the 300-line cap",
       [&](const fs::path& dir, auto run, auto expect) {
         fs::create_directories(dir / "ro");
         WriteBytes(dir / "ro/korvane.sav", Text("x"));
         ::chmod((dir / "ro/korvane.sav").c_str(), 0444);
         // What one game reports, then 8 such games at once.
         auto lines = [&] {
           const std::vector<std::uint8_t> log = ReadBytes(dir / "state/korvane/korvane.log");
           return static_cast<long>(std::count(log.begin(), log.end(), '\n'));
         };
         expect(run({{"--headless", "--save-dir", "ro", "--keys", "Enter s*20 Esc"}}).code == 0, "a game");
         // Measured and not assumed, so the row goes on working if the number of lines per refused
         // save changes. Eight such games must stay below the cap of 300 for the sum further down
         // to hold: 20 lines a game would make 160.
         const long one = lines();
         expect(one > 0, "a game reported nothing to the log");
         // The eight games start with no log, so that the count afterwards is theirs alone.
         fs::remove(dir / "state/korvane/korvane.log");
         std::vector<pid_t> games;
         for (int g = 0; g < 8; ++g) {
           pid_t pid = ::fork();
           // The extra fork is what makes the games overlap, because run itself waits for its
           // program to end.
           if (pid == 0) ::_exit(run({{"--headless", "--save-dir", "ro", "--keys", "Enter s*20 Esc"}}).code);
           games.push_back(pid);
         }
         for (pid_t pid : games) {
           int status = 0;
           ::waitpid(pid, &status, 0);
           expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a game failed");
         }
         // Falls short when one game replaces the log with a copy that lacks the lines another has
         // just added.
         expect(lines() == 8 * one,
                "lines lost by games writing at once: " + std::to_string(lines()) + " of " + std::to_string(8 * one));
         while (lines() < 300) {
           expect(run({{"--headless", "--save-dir", "ro", "--keys", "Enter s*100 Esc"}}).code == 0, "a long game");
         }
         // The log is already full at this point, so this game pushes it past the cap. Exactly 300
         // lines afterwards show that old lines were dropped and that the log was not cut shorter
         // than it should be.
         expect(run({{"--headless", "--save-dir", "ro", "--keys", "Enter s*100 Esc"}}).code == 0, "a long game");
         const std::vector<std::uint8_t> capped = ReadBytes(dir / "state/korvane/korvane.log");
         expect(std::count(capped.begin(), capped.end(), '\n') == 300, "the log is not cut to 300 lines");
         expect(!capped.empty() && capped.back() == '\n', "the log ends with half a line");
       }},
      {"two writers of the settings at once, and a reader",
       [&](const fs::path& dir, auto run, auto expect) {
         std::vector<pid_t> writers;
         for (int w = 0; w < 2; ++w) {
           pid_t pid = ::fork();
           if (pid == 0) {
             int bad = 0;
             // At most 30, so the number of failed writes fits in an exit code.
             for (int i = 0; i < 30; ++i) bad += run({{"--write-config", "--force"}}).code != 0;
             ::_exit(bad);
           }
           writers.push_back(pid);
         }
         const fs::path settings = dir / "config/korvane/korvane.toml";
         long seen = 0, torn = 0;
         for (int i = 0; i < 2000; ++i) {
           std::error_code ignored;
           // Before the first write has finished there is no file, which is not a torn one. Such
           // rounds are left out of seen.
           if (!fs::exists(settings, ignored)) continue;
           ++seen;
           const std::vector<std::uint8_t> bytes = ReadBytes(settings);
           // The reader takes no lock and opens whatever stands under the name. Too few bytes or a
           // missing last line break mean that it caught a file still being written.
           if (bytes.size() < 100 || bytes.back() != '\n') ++torn;
         }
         for (pid_t pid : writers) {
           int status = 0;
           ::waitpid(pid, &status, 0);
           expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a write of the settings failed");
         }
         expect(torn == 0, std::to_string(torn) + " of " + std::to_string(seen) + " reads found a torn settings file");
         long litter = 0;
         for (const auto& entry : fs::directory_iterator(dir / "config/korvane")) {
           // The comparison adds 1 for each entry with another name.
           litter += entry.path().filename() != "korvane.toml";
         }
         expect(litter == 0, "temporaries left beside the settings");
       }},
      {"umask 0777: every file and folder the game makes stays its owner's to read and write",
       [&](const fs::path& dir, auto run, auto expect) {
         Run settings{{"--write-config"}};
         // A umask of 0777 takes away every permission bit asked for at creation, so a file opened
         // with mode 0600 starts out as 0000. The checks below pass only if the modes are set
         // explicitly after that.
         settings.umask = 0777;
         expect(run(settings).code == 0, "--write-config");
         fs::create_directories(dir / "ro");
         WriteBytes(dir / "ro/korvane.sav", Text("x"));
         ::chmod((dir / "ro/korvane.sav").c_str(), 0444);
         Run game{
             {"--headless", "--save-dir", "ro", "--keys", "Enter s Esc", "--record", "r.rec", "--screenshot", "a.png"}};
         game.umask = 0777;
         expect(run(game).code == 0, "the game");
         for (const char* made : {"config/korvane/korvane.toml", "state/korvane/korvane.log", "r.rec", "a.png"}) {
           // Files need at least reading and writing for the owner and may allow more, while the
           // two folders below must be 0700 exactly.
           expect((ModeOf(dir / made) & 0600) == 0600,
                  std::string(made) + " is mode " + std::to_string(ModeOf(dir / made)));
         }
         for (const char* made : {"config/korvane", "state/korvane"}) {
           expect(ModeOf(dir / made) == 0700, std::string(made) + " is not 0700");
         }
       }},
      {"--record and --screenshot over links to the player's file",
       [&](const fs::path& dir, auto run, auto expect) {
         plant(dir / "notes");
         fs::create_symlink(dir / "notes", dir / "r.rec");
         fs::create_symlink(dir / "notes", dir / "a.png");
         expect(run({{"--headless", "--keys", "Enter Esc", "--record", "r.rec"}}).code == 2, "a recording over a link");
         expect(run({{"--headless", "--keys", "Enter Esc", "--screenshot", "a.png"}}).code == 2,
                "a screenshot over a link");
         expect(ReadBytes(dir / "notes") == precious, "the link's target changed");
       }},
      {"a key file that cannot be read, one with control bytes",
       [&](const fs::path& dir, auto run, auto expect) {
         // On Linux this file opens without trouble, but reading it from the start fails, so it
         // tests a failing read and not a failing open.
         const Ran mem = run({{"--headless", "--keys-file", "/proc/self/mem"}});
         expect(mem.code == 2, "/proc/self/mem: exit code " + std::to_string(mem.code));
         // The token holds the sequence by which many terminals set their window title. A message
         // that repeated it raw would act on the terminal, so neither control byte may appear in
         // the error text.
         WriteBytes(dir / "k", Text("Enter \x1b]2;PWNED\x07 Esc"));
         const Ran bad = run({{"--headless", "--keys-file", "k"}});
         expect(bad.code == 2, "a bad token: exit code " + std::to_string(bad.code));
         expect(bad.errors.find('\x1b') == std::string::npos && bad.errors.find('\x07') == std::string::npos,
                "control bytes reached standard error");
         expect(bad.errors.find("in the key file") != std::string::npos, "the message does not name the key file");
       }},
  };
  int n = 0;
  for (const FileRow& row : rows) {
    const fs::path dir = root / ("files-" + std::to_string(n++));
    // Makes the row's folder and its home in one go. The data, state and config folders are left
    // for the row or the program to make.
    fs::create_directories(dir / "home");
    auto run = [&](const Run& r) { return RunIn(dir, korvane, r); };
    auto expect = [&](bool ok, const std::string& what) { Expect(ok, std::string(row.name) + ": " + what); };
    // A row reports only through the shared count, so whether it went well is seen by comparing
    // the count before and after it.
    const long before = figures.failures;
    row.body(dir, run, expect);
    ++figures.fileRows;
    if (!quiet) std::cout << "  " << (figures.failures == before ? "ok    " : "FAILED") << "  " << row.name << '\n';
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
}

}  // namespace

int main(int argc, char** argv) {
  long kills = 400;
  unsigned seed = 20261223;
  fs::path root;
  long sharedRounds = 300;
  std::string korvane;
  // An option that lacks its value fails its own test and falls through to the usage message with
  // exit code 2, just as an unknown option does.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--kills" && i + 1 < argc) {
      kills = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--dir" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--shared" && i + 1 < argc) {
      sharedRounds = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--korvane" && i + 1 < argc) {
      // Made absolute at once, because the children change into their own folders before they
      // start the program and a relative path would no longer lead to it.
      korvane = fs::absolute(argv[++i]).string();
    } else if (arg == "--quiet") {
      quiet = true;
    } else {
      std::cerr << "usage: korvane_save_torture [--kills N] [--seed S] [--dir DIR] [--shared N] [--korvane PATH]"
                   " [--quiet]\n";
      return 2;
    }
  }
  // Only a folder made here is removed at the end. One given with --dir stays, though the sections
  // still remove their cases from it.
  const bool ownRoot = root.empty();
  if (ownRoot) {
    std::string pattern = (fs::temp_directory_path() / "korvane-torture-XXXXXX").string();
    // mkdtemp puts the real name in place of the X characters, so it needs the string's own
    // writable buffer, and pattern holds the finished path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    root = pattern;
  }
  fs::create_directories(root);
  ::chmod(root.c_str(), 0755);  // the unprivileged runs look inside
  ::signal(SIGXFSZ, SIG_IGN);
  // One generator serves the kill delays first and the traps of SharedFolder after them, so
  // another number of kills also changes the traps that a given seed brings. The seed repeats the
  // delays but not the exact point at which a kill lands.
  std::mt19937 random(seed);

  FaultSweep(root);
  Kinds(root);
  Kills(root, kills, random);
  SharedFolder(root, sharedRounds, random);
  HostileDescriptors(root, korvane);
  HostileFiles(root, korvane);

  std::cout << "save torture: " << figures.faults << " faults injected, " << figures.kills << " kills, "
            << figures.kinds << " kinds of korvane.sav, " << figures.runs << " runs, " << figures.failures
            << " failures (" << figures.litter
            << " temporaries left by faults and kills, all removed by the next save)\n";
  std::cout << "hostile ground: " << figures.sharedRounds << " shared-folder rounds, " << figures.planted
            << " files planted by another user, a save among them at most " << figures.squattedMs << " ms ("
            << figures.plainMs << " ms with none); " << figures.descriptorCases << " closed-descriptor runs, "
            << figures.fifoCases << " FIFOs and devices refused, the slowest in " << figures.slowestRefusalMs << " ms; "
            << figures.fileRows << " rows of the player's other files on hostile ground\n";
  if (ownRoot) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  return figures.failures == 0 ? 0 : 1;
}
