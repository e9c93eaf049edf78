// Whole-process figures of the real game in a real X window (bench/run starts Xvfb), each
// next to the same figure of the minimal window-surface program (ref_window.cpp) run the
// same way in the same session:
//   title-screen CPU and CPU per presented frame, exec -> first frame, resident memory,
//   key -> frame shown (keys typed through XTest, well over a refresh apart), title frames a
//   second. Both programs report each present on the file descriptor in KORVANE_PRESENT_FD,
//   stamped with the steady clock this program reads too.
// usage: korvane_bench_window KORVANE REFERENCE [SECONDS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Nanoseconds the process (all its threads) has run on a CPU, from the scheduler's account.
long long CpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // utime and stime are fields 14 and 15, after the command name in parentheses.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::size_t at = close + 2;
  while (at < text.size() && fields.size() < 16) {
    std::size_t end = text.find(' ', at);
    fields.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  if (fields.size() < 14) return -1;
  const long long ticks = std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
  return ticks * (1000000000LL / sysconf(_SC_CLK_TCK));
}

// Precise enough over seconds and across threads: the sum of every thread's schedstat.
long long ThreadsCpuNs(pid_t pid) {
  long long total = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/";
  FILE* list = popen(("ls " + dir + " 2>/dev/null").c_str(), "r");
  if (list == nullptr) return CpuNs(pid);
  char name[64];
  while (std::fgets(name, sizeof name, list) != nullptr) {
    name[std::strcspn(name, "\n")] = '\0';
    std::ifstream in(dir + name + "/schedstat");
    long long ns = 0;
    if (in >> ns) total += ns;
  }
  pclose(list);
  return total;
}

double ResidentMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

struct Present {
  long long ns;
  unsigned long long retrace;
};

// One program under measurement: its pid and the presents it has reported.
class Program {
 public:
  Program(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    startNs_ = NowNs();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 3);
      if (fds[0] != 3) close(fds[0]);
      if (fds[1] != 3) close(fds[1]);
      setenv("KORVANE_PRESENT_FD", "3", 1);
      if (chdir("/tmp") != 0) _exit(127);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    close(fd_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Reads reports until the deadline, or until there are at least `count` presents.
  void ReadUntil(long long deadlineNs, std::size_t count = ~std::size_t{0}) {
    while (presents.size() < count) {
      const long long left = deadlineNs - NowNs();
      if (left <= 0) return;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left / 1000000 + 1, 1000))) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      pending_.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
        const std::string line = pending_.substr(0, end);
        if (line.rfind("# ", 0) == 0) {
          path = line.substr(2);
          continue;
        }
        Present present{};
        if (std::sscanf(line.c_str(), "%lld %llu", &present.ns, &present.retrace) == 2) presents.push_back(present);
      }
    }
  }
  pid_t pid() const { return pid_; }
  long long startNs() const { return startNs_; }

  std::vector<Present> presents;
  std::string path;

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  long long startNs_ = 0;
  std::string pending_;
};

Window FindWindow(Display* display, Window under, const char* name) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* title = nullptr;
    if (XFetchName(display, children[i], &title) != 0 && title != nullptr) {
      if (std::strcmp(title, name) == 0) found = children[i];
      XFree(title);
    }
    if (found == 0) found = FindWindow(display, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

void Key(Display* display, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XFlush(display);
}

void KeyUp(Display* display, KeySym sym) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), False, CurrentTime);
  XFlush(display);
}

struct Figures {
  double startupMs = 0, titleCpu = 0, cpuPerFrameMs = 0, rssMiB = 0, keyMs = 0, keyP90Ms = 0, titleFps = 0,
         presentsPerSecond = 0;
  int unusedKeyPresents = -1;
  std::string path;
  bool ok = false;
};

double Median(std::vector<double> v, double p = 0.5) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// exec -> first frame, the median of several launches: one launch varies by tens of percent.
double StartupMs(const std::vector<std::string>& argv, int launches) {
  std::vector<double> times;
  for (int i = 0; i < launches; ++i) {
    Program program(argv);
    program.ReadUntil(NowNs() + 15'000'000'000LL, 1);
    if (!program.presents.empty())
      times.push_back(static_cast<double>(program.presents.front().ns - program.startNs()) / 1e6);
  }
  return Median(times);
}

Figures Measure(Display* display, const std::vector<std::string>& argv, const char* title, double seconds, bool keys) {
  Figures f;
  Program program(argv);
  program.ReadUntil(NowNs() + 15'000'000'000LL, 1);
  if (program.presents.empty()) {
    std::fprintf(stderr, "korvane_bench_window: %s showed no frame\n", argv[0].c_str());
    return f;
  }
  program.ReadUntil(NowNs() + 1'000'000'000LL);  // past the first drawing, into the animation

  const long long cpu0 = ThreadsCpuNs(program.pid()), t0 = NowNs();
  const std::size_t first = program.presents.size();
  program.ReadUntil(t0 + static_cast<long long>(seconds * 1e9));
  const long long cpu1 = ThreadsCpuNs(program.pid()), t1 = NowNs();
  const std::size_t frames = program.presents.size() - first;
  const double elapsed = static_cast<double>(t1 - t0) / 1e9;
  f.titleCpu = static_cast<double>(cpu1 - cpu0) / 1e9 / elapsed;
  f.cpuPerFrameMs = frames > 0 ? static_cast<double>(cpu1 - cpu0) / 1e6 / static_cast<double>(frames) : 0;
  f.presentsPerSecond = static_cast<double>(frames) / elapsed;
  if (frames > 1) {
    // Frames of the animation a second: retraces passed (the game) or frames made (reference).
    const Present& a = program.presents[first];
    const Present& b = program.presents.back();
    f.titleFps = static_cast<double>(b.retrace - a.retrace) / (static_cast<double>(b.ns - a.ns) / 1e9);
  }
  f.rssMiB = ResidentMiB(program.pid());
  f.path = program.path;

  if (keys) {
    const Window window = FindWindow(display, DefaultRootWindow(display), title);
    if (window == 0) {
      std::fprintf(stderr, "korvane_bench_window: no window named %s\n", title);
      return f;
    }
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    Key(display, XK_Return);
    KeyUp(display, XK_Return);
    program.ReadUntil(NowNs() + 1'500'000'000LL);  // the board is drawn, the game waits for a key
    std::vector<double> latencies;
    for (int i = 0; i < 40; ++i) {
      const KeySym sym = i % 2 ? XK_Left : XK_Right;
      const std::size_t before = program.presents.size();
      const long long sent = NowNs();
      Key(display, sym);
      program.ReadUntil(sent + 1'000'000'000LL, before + 1);
      if (program.presents.size() > before)
        latencies.push_back(static_cast<double>(program.presents[before].ns - sent) / 1e6);
      KeyUp(display, sym);
      program.ReadUntil(NowNs() + 100'000'000LL);  // keys well apart: six refreshes
    }
    // Keys the game does not use: nothing changes, so nothing may be presented.
    const std::size_t before = program.presents.size();
    for (int i = 0; i < 20; ++i) {
      Key(display, XK_x);
      KeyUp(display, XK_x);
      program.ReadUntil(NowNs() + 50'000'000LL);
    }
    program.ReadUntil(NowNs() + 300'000'000LL);
    f.unusedKeyPresents = static_cast<int>(program.presents.size() - before);
    f.keyMs = Median(latencies);
    f.keyP90Ms = Median(latencies, 0.9);
    if (latencies.size() < 40)
      std::fprintf(stderr, "korvane_bench_window: %s: %zu of 40 keys shown\n", title, latencies.size());
  }
  f.ok = true;
  return f;
}

int failures = 0;

void Row(const char* figure, const char* unit, double game, double reference, double goalRatio,
         bool higherIsBetter = false) {
  const double ratio = reference > 0 ? game / reference : 0;
  const bool met = higherIsBetter ? ratio >= goalRatio : ratio <= goalRatio;
  failures += met ? 0 : 1;
  char goal[32];
  std::snprintf(goal, sizeof goal, "%s %.2fx", higherIsBetter ? ">=" : "<=", goalRatio);
  std::printf("| %-36s | %9.2f %-4s | %9.2f %-4s | %6.2fx | %-9s | %-4s |\n", figure, game, unit, reference, unit,
              ratio, goal, met ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: korvane_bench_window KORVANE REFERENCE [SECONDS]\n");
    return 2;
  }
  char gamePath[PATH_MAX], referencePath[PATH_MAX];
  if (realpath(argv[1], gamePath) == nullptr || realpath(argv[2], referencePath) == nullptr) {
    std::fprintf(stderr, "korvane_bench_window: %s or %s not found\n", argv[1], argv[2]);
    return 2;
  }
  const std::string game = gamePath, reference = referencePath;
  const double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "korvane_bench_window: cannot open display\n");
    return 1;
  }
  Figures g[4], r[4];
  for (int scale : {1, 2, 3}) {
    const std::string s = std::to_string(scale);
    g[scale] = Measure(display, {game, "--seed", "1", "--scale", s}, "Korvane", seconds, scale < 3);
    r[scale] = Measure(display, {reference, "--scale", s}, "Reference", seconds, scale < 3);
    if (!g[scale].ok || !r[scale].ok) return 1;
    if (scale < 3) {
      // Launched in turn, so both see the same state of the machine.
      std::vector<double> gameMs, referenceMs;
      for (int i = 0; i < 7; ++i) {
        gameMs.push_back(StartupMs({game, "--seed", "1", "--scale", s}, 1));
        referenceMs.push_back(StartupMs({reference, "--scale", s}, 1));
      }
      g[scale].startupMs = Median(gameMs);
      r[scale].startupMs = Median(referenceMs);
    }
  }
  std::printf("Korvane presents through: %s\n\n", g[1].path.c_str());
  std::printf("| %-36s | %-14s | %-14s | %-7s | %-9s | %-4s |\n", "figure (Xvfb, one run)", "Korvane",
              "minimal program", "ratio", "goal", "");
  std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(16, '-').c_str(),
              std::string(16, '-').c_str(), std::string(9, '-').c_str(), std::string(11, '-').c_str(),
              std::string(6, '-').c_str());
  for (int scale : {1, 2}) {
    char name[64];
    std::snprintf(name, sizeof name, "title-screen CPU, %dx", scale);
    Row(name, "%", 100 * g[scale].titleCpu, 100 * r[scale].titleCpu, 1.2);
  }
  for (int scale : {1, 2}) {
    char name[64];
    std::snprintf(name, sizeof name, "CPU per presented frame, %dx", scale);
    Row(name, "ms", g[scale].cpuPerFrameMs, r[scale].cpuPerFrameMs, 1.2);
  }
  for (int scale : {1, 2}) {
    char name[64];
    std::snprintf(name, sizeof name, "exec -> first frame, %dx (median)", scale);
    Row(name, "ms", g[scale].startupMs, r[scale].startupMs, 1.5);
  }
  for (int scale : {1, 2}) {
    char name[64];
    std::snprintf(name, sizeof name, "resident memory, %dx", scale);
    Row(name, "MiB", g[scale].rssMiB, r[scale].rssMiB, 2.0);
  }
  for (int scale : {1, 2}) {
    char name[64];
    std::snprintf(name, sizeof name, "key -> frame shown, %dx (median)", scale);
    Row(name, "ms", g[scale].keyMs, r[scale].keyMs, 1.5);
  }
  Row("title frames per second, 3x", "/s", g[3].titleFps, r[3].titleFps, 59.0 / 60.0, true);
  std::printf(
      "\npresents a second on the title (1x / 2x / 3x): Korvane %.1f / %.1f / %.1f, minimal program %.1f / %.1f / "
      "%.1f\n",
      g[1].presentsPerSecond, g[2].presentsPerSecond, g[3].presentsPerSecond, r[1].presentsPerSecond,
      r[2].presentsPerSecond, r[3].presentsPerSecond);
  std::printf(
      "title-screen CPU at 3x: Korvane %.1f %%, minimal program %.1f %%; key -> frame p90 at 1x: %.2f ms vs %.2f ms\n",
      100 * g[3].titleCpu, 100 * r[3].titleCpu, g[1].keyP90Ms, r[1].keyP90Ms);
  std::printf("20 presses of an unused key (x) at 1x: Korvane %d presents (the minimal program moves its block: %d)\n",
              g[1].unusedKeyPresents, r[1].unusedKeyPresents);
  std::printf("%s\n", failures == 0 ? "every goal met" : (std::to_string(failures) + " goal(s) missed").c_str());
  XCloseDisplay(display);
  return 0;
}
