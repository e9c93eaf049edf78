// The real game in a real X window beside the floor (ref_window.cpp), measured from outside
// both programs: frames are what the X server receives (XDamage events on the window, as a
// compositor sees them), what is visible is read back from the server (XGetImage), CPU is the
// scheduler's account of every thread (/proc/PID/task/*/schedstat), wake-ups are its count of
// context switches. Each round runs the game and the floor once at every scale, in turn (the
// order alternates between rounds), so both see the same state of a noisy machine; each figure
// is printed as the median of the rounds' ratios with their range.
//   title: CPU share, CPU per presented frame, frames presented a second, wake-ups a second;
//   start-up: exec -> first frame on the server, exec -> first frame that is not all black;
//   resident memory;
//   play: key (typed through XTest) -> the frame it changes on the server, and the CPU a key
//         costs; presses of a key that changes nothing; waiting for a key: CPU share and
//         wake-ups a second. A key's frame is also set beside a second floor, the same program
//         presenting only the cells a key changed (--rects): the least any present can do.
// Both programs also report each present on the file descriptor in KORVANE_PRESENT_FD; that
// count is only printed as a check on the server's.
// usage: korvane_bench_window KORVANE REFERENCE [ROUNDS] [SECONDS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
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
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Every thread of the process: nanoseconds run on a CPU and context switches, summed.
struct TaskTotals {
  long long cpuNs = 0, switches = 0;
};

TaskTotals Totals(pid_t pid) {
  TaskTotals totals;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task/";
  DIR* tasks = opendir(dir.c_str());
  if (tasks == nullptr) return totals;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream schedstat(dir + entry->d_name + "/schedstat");
    long long ns = 0;
    if (schedstat >> ns) totals.cpuNs += ns;
    std::ifstream status(dir + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        totals.switches += std::atoll(line.c_str() + line.find(':') + 1);
    }
  }
  closedir(tasks);
  return totals;
}

double ResidentMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The X side: new top-level windows, the damage on them, keys typed into them.
class Server {
 public:
  bool Open() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return false;
    int error = 0;
    if (!XDamageQueryExtension(display_, &damageEvent_, &error)) return false;
    // A window made by a program under measurement is seen the moment it exists, so the
    // damage on it is reported from its very first frame.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    return true;
  }
  ~Server() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // Forgets every window seen so far; the next one created is the one watched.
  void Reset() {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
    window_ = 0;
    frames.clear();
    visibleNs = 0;
    probe_ = {};
  }

  // Where to look for a first frame that is not black: a small square of the picture.
  void ProbeAt(int x, int y, int size) { probe_ = {x, y, size}; }

  // Handles X events until the deadline or until done() holds; `other` is polled too (the
  // present log) and `onOther` called when it can be read.
  void Run(long long deadlineNs, const std::function<bool()>& done, int other = -1,
           const std::function<void()>& onOther = {}) {
    const int fd = ConnectionNumber(display_);
    for (;;) {
      while (XPending(display_) > 0) Handle();
      if (done && done()) return;
      const long long left = deadlineNs - NowNs();
      if (left <= 0) return;
      pollfd fds[2] = {{fd, POLLIN, 0}, {other, POLLIN, 0}};
      const int count = other >= 0 ? 2 : 1;
      if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::min<long long>(left / 1000000 + 1, 100))) <= 0)
        continue;
      if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP)) != 0 && onOther) onOther();
    }
  }

  void Focus() {
    if (window_ == 0) return;
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }
  void Key(KeySym sym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
    XFlush(display_);
  }
  Window window() const { return window_; }

  // When each frame reached the server (steady clock, ns): damage reports of one request
  // are one frame.
  std::vector<long long> frames;
  long long visibleNs = 0;

 private:
  struct Probe {
    int x = 0, y = 0, size = 0;
  };

  void Handle() {
    XEvent event;
    XNextEvent(display_, &event);
    const long long now = NowNs();
    if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display_) && window_ == 0 &&
        !event.xcreatewindow.override_redirect) {
      window_ = event.xcreatewindow.window;
      XDamageCreate(display_, window_, XDamageReportRawRectangles);
      XFlush(display_);
      return;
    }
    if (event.type != damageEvent_ + XDamageNotify) return;
    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
    if (damage.drawable != window_ || damage.more) return;
    frames.push_back(now);
    if (visibleNs == 0 && probe_.size > 0 && Visible()) visibleNs = now;
  }

  // Whether the probed square, as the server now holds it, has a pixel that is not black.
  bool Visible() {
    XImage* image = XGetImage(display_, window_, probe_.x, probe_.y, static_cast<unsigned>(probe_.size),
                              static_cast<unsigned>(probe_.size), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool lit = false;
    for (int y = 0; y < probe_.size && !lit; ++y) {
      for (int x = 0; x < probe_.size && !lit; ++x) lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    }
    XDestroyImage(image);
    return lit;
  }

  Display* display_ = nullptr;
  int damageEvent_ = 0;
  Window window_ = 0;
  Probe probe_;
};

// One program under measurement: its pid and the presents it reports on its own.
class Program {
 public:
  explicit Program(const std::vector<std::string>& argv) {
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
      args.reserve(argv.size() + 1);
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

  // Takes whatever the program has reported.
  void Read() {
    char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        // A line that starts with '#' is one of the game's notes, not a present.
        if (lineStart_) note_ = buffer[i] == '#';
        lineStart_ = buffer[i] == '\n';
        presents += lineStart_ && !note_;
      }
    }
  }
  pid_t pid() const { return pid_; }
  int fd() const { return fd_; }
  long long startNs() const { return startNs_; }
  long long presents = 0;  // lines of the present log, its notes left out

 private:
  bool lineStart_ = true;
  bool note_ = false;
  pid_t pid_ = -1;
  int fd_ = -1;
  long long startNs_ = 0;
};

// What one run of one program gives.
struct Run {
  bool ok = false;
  double firstFrameMs = 0, firstVisibleMs = 0, titleCpu = 0, cpuPerFrameMs = 0, framesPerSecond = 0,
         loggedPerSecond = 0, rssMiB = 0, keyMs = 0, keyCpuMs = 0, waitCpu = 0, wakeupsPerSecond = 0, titleWakeups = 0;
  int unusedKeyFrames = 0, keysShown = 0;
};

constexpr int kKeys = 16;

Run Measure(Server& server, const std::vector<std::string>& argv, int scale, double seconds) {
  Run run;
  server.Reset();
  // The first disc's brightest middle.
  server.ProbeAt(130 * scale - 8, 130 * scale - 8, 16);
  Program program(argv);
  auto read = [&program] { program.Read(); };
  server.Run(
      program.startNs() + 15'000'000'000LL, [&] { return server.visibleNs != 0; }, program.fd(), read);
  if (server.frames.empty() || server.visibleNs == 0) {
    std::fprintf(stderr, "korvane_bench_window: %s at %dx showed %s\n", argv[0].c_str(), scale,
                 server.frames.empty() ? "no frame" : "no visible frame");
    return run;
  }
  run.firstFrameMs = static_cast<double>(server.frames.front() - program.startNs()) / 1e6;
  run.firstVisibleMs = static_cast<double>(server.visibleNs - program.startNs()) / 1e6;
  server.ProbeAt(0, 0, 0);
  server.Run(NowNs() + 1'000'000'000LL, {}, program.fd(), read);  // into the animation

  // The title: frames on the server, CPU, and the program's own count beside them.
  const TaskTotals t0 = Totals(program.pid());
  const std::size_t frames0 = server.frames.size();
  const long long presents0 = program.presents, w0 = NowNs();
  server.Run(w0 + static_cast<long long>(seconds * 1e9), {}, program.fd(), read);
  const TaskTotals t1 = Totals(program.pid());
  const long long w1 = NowNs();
  const double elapsed = static_cast<double>(w1 - w0) / 1e9;
  const auto frames = static_cast<double>(server.frames.size() - frames0);
  run.titleCpu = static_cast<double>(t1.cpuNs - t0.cpuNs) / 1e9 / elapsed;
  run.cpuPerFrameMs = frames > 0 ? static_cast<double>(t1.cpuNs - t0.cpuNs) / 1e6 / frames : 0;
  run.framesPerSecond = frames / elapsed;
  run.titleWakeups = static_cast<double>(t1.switches - t0.switches) / elapsed;
  run.loggedPerSecond = static_cast<double>(program.presents - presents0) / elapsed;
  run.rssMiB = ResidentMiB(program.pid());

  // Play: the first key leaves the title; then keys that each change the picture.
  server.Focus();
  server.Key(XK_Return, true);
  server.Key(XK_Return, false);
  server.Run(NowNs() + 1'500'000'000LL, {}, program.fd(), read);
  std::vector<double> latencies;
  const TaskTotals k0 = Totals(program.pid());
  for (int i = 0; i < kKeys; ++i) {
    const KeySym sym = i % 2 == 1 ? XK_Left : XK_Right;
    const std::size_t before = server.frames.size();
    const long long sent = NowNs();
    server.Key(sym, true);
    server.Run(
        sent + 1'000'000'000LL, [&] { return server.frames.size() > before; }, program.fd(), read);
    if (server.frames.size() > before) latencies.push_back(static_cast<double>(server.frames[before] - sent) / 1e6);
    server.Key(sym, false);
    server.Run(NowNs() + 100'000'000LL, {}, program.fd(), read);  // keys well apart: six refreshes
  }
  run.keysShown = static_cast<int>(latencies.size());
  run.keyMs = Median(latencies);
  // Everything the program ran for the keys (it waits, not spins, between them), a key's share.
  run.keyCpuMs = static_cast<double>(Totals(program.pid()).cpuNs - k0.cpuNs) / 1e6 / kKeys;
  // A key the game does not use changes nothing, so nothing may reach the server.
  const std::size_t beforeUnused = server.frames.size();
  for (int i = 0; i < 10; ++i) {
    server.Key(XK_x, true);
    server.Key(XK_x, false);
    server.Run(NowNs() + 50'000'000LL, {}, program.fd(), read);
  }
  server.Run(NowNs() + 300'000'000LL, {}, program.fd(), read);
  run.unusedKeyFrames = static_cast<int>(server.frames.size() - beforeUnused);

  // Waiting for a key: nothing to do, so nothing should run.
  const TaskTotals i0 = Totals(program.pid());
  const long long v0 = NowNs();
  server.Run(v0 + static_cast<long long>(seconds * 1e9), {}, program.fd(), read);
  const TaskTotals i1 = Totals(program.pid());
  const double waited = static_cast<double>(NowNs() - v0) / 1e9;
  run.waitCpu = static_cast<double>(i1.cpuNs - i0.cpuNs) / 1e9 / waited;
  run.wakeupsPerSecond = static_cast<double>(i1.switches - i0.switches) / waited;
  run.ok = true;
  return run;
}

// One figure over the rounds: each round's value for both programs and their ratio.
struct Figure {
  std::vector<double> game, floor, ratio;
  void Add(double g, double f) {
    game.push_back(g);
    floor.push_back(f);
    if (f > 0) ratio.push_back(g / f);
  }
};

int missed = 0;

// "| figure | Korvane | floor | ratio [range] | goal |": the medians of the rounds.
void Row(const std::string& name, const char* unit, const Figure& f, double goal, bool higherIsBetter = false) {
  const double ratio = Median(f.ratio);
  char range[48] = "-";
  if (!f.ratio.empty()) {
    std::snprintf(range, sizeof range, "%.2f-%.2f", *std::min_element(f.ratio.begin(), f.ratio.end()),
                  *std::max_element(f.ratio.begin(), f.ratio.end()));
  }
  std::string verdict = "";
  if (goal > 0) {
    const bool met = !f.ratio.empty() && (higherIsBetter ? ratio >= goal : ratio <= goal);
    missed += met ? 0 : 1;
    char text[32];
    std::snprintf(text, sizeof text, "%s %.2fx %s", higherIsBetter ? ">=" : "<=", goal, met ? "met" : "MISSED");
    verdict = text;
  }
  char ratioText[16] = "-";
  if (!f.ratio.empty()) std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
  std::printf("| %-38s | %9.3f %-4s | %9.3f %-4s | %7s | %-11s | %-16s |\n", name.c_str(), Median(f.game), unit,
              Median(f.floor), unit, ratioText, range, verdict.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: korvane_bench_window KORVANE REFERENCE [ROUNDS] [SECONDS]\n");
    return 2;
  }
  char gamePath[PATH_MAX], referencePath[PATH_MAX];
  if (realpath(argv[1], gamePath) == nullptr || realpath(argv[2], referencePath) == nullptr) {
    std::fprintf(stderr, "korvane_bench_window: %s or %s not found\n", argv[1], argv[2]);
    return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const double seconds = argc > 4 ? std::atof(argv[4]) : 3.0;
  Server server;
  if (!server.Open()) {
    std::fprintf(stderr, "korvane_bench_window: no X display with the DAMAGE extension\n");
    return 1;
  }
  constexpr int kScales = 4;
  struct PerScale {
    Figure titleCpu, cpuPerFrame, fps, titleWakeups, first, visible, rss, key, unused, waitCpu, wakeups, logged;
    // A key's frame against the floor that presents only the cells the key changed.
    Figure rectKey, rectKeyCpu, wholeKeyCpu;
  } figures[kScales + 1];
  for (int round = 0; round < rounds; ++round) {
    for (int scale = 1; scale <= kScales; ++scale) {
      const std::string s = std::to_string(scale);
      const std::vector<std::string> game = {gamePath, "--seed", "1", "--scale", s, "--renderer", "surface"};
      const std::vector<std::string> floor = {referencePath, "--scale", s};
      const std::vector<std::string> rectFloor = {referencePath, "--scale", s, "--rects"};
      Run g, f, r;
      if ((round + scale) % 2 == 0) {
        g = Measure(server, game, scale, seconds);
        f = Measure(server, floor, scale, seconds);
        r = Measure(server, rectFloor, scale, seconds);
      } else {
        r = Measure(server, rectFloor, scale, seconds);
        f = Measure(server, floor, scale, seconds);
        g = Measure(server, game, scale, seconds);
      }
      if (!g.ok || !f.ok || !r.ok) return 1;
      if (g.keysShown < kKeys || f.keysShown < kKeys)
        std::fprintf(stderr, "round %d, %dx: keys shown: Korvane %d, floor %d of %d\n", round + 1, scale, g.keysShown,
                     f.keysShown, kKeys);
      PerScale& p = figures[scale];
      p.titleCpu.Add(100 * g.titleCpu, 100 * f.titleCpu);
      p.cpuPerFrame.Add(g.cpuPerFrameMs, f.cpuPerFrameMs);
      p.fps.Add(g.framesPerSecond, f.framesPerSecond);
      p.titleWakeups.Add(g.titleWakeups, f.titleWakeups);
      p.logged.Add(g.loggedPerSecond, f.loggedPerSecond);
      p.first.Add(g.firstFrameMs, f.firstFrameMs);
      p.visible.Add(g.firstVisibleMs, f.firstVisibleMs);
      p.rss.Add(g.rssMiB, f.rssMiB);
      p.key.Add(g.keyMs, f.keyMs);
      p.unused.Add(g.unusedKeyFrames, f.unusedKeyFrames);
      p.waitCpu.Add(100 * g.waitCpu, 100 * f.waitCpu);
      p.wakeups.Add(g.wakeupsPerSecond, f.wakeupsPerSecond);
      p.rectKey.Add(g.keyMs, r.keyMs);
      p.rectKeyCpu.Add(g.keyCpuMs, r.keyCpuMs);
      p.wholeKeyCpu.Add(g.keyCpuMs, f.keyCpuMs);
    }
  }
  std::printf("%d interleaved rounds, %.1f s a phase; ratio = Korvane / floor, median of the rounds [range]\n\n",
              rounds, seconds);
  std::printf("| %-38s | %-14s | %-14s | %-7s | %-11s | %-16s |\n", "figure (X server's side)", "Korvane", "floor",
              "ratio", "range", "goal");
  std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(16, '-').c_str(),
              std::string(16, '-').c_str(), std::string(9, '-').c_str(), std::string(13, '-').c_str(),
              std::string(18, '-').c_str());
  auto at = [](const char* what, int scale) { return std::string(what) + ", " + std::to_string(scale) + "x"; };
  for (int s = 1; s <= kScales; ++s) Row(at("CPU per presented frame", s), "ms", figures[s].cpuPerFrame, 1.2);
  for (int s = 1; s <= kScales; ++s) Row(at("title CPU", s), "%", figures[s].titleCpu, 1.2);
  for (int s = 1; s <= kScales; ++s) Row(at("title frames presented a second", s), "/s", figures[s].fps, 0.98, true);
  // The title at the floor's count of wake-ups (its 30 frames a second wake it 60 times),
  // within one in twenty.
  for (int s = 1; s <= kScales; ++s) Row(at("title wake-ups a second", s), "/s", figures[s].titleWakeups, 1.05);
  for (int s = 1; s <= kScales; ++s) Row(at("exec -> first frame", s), "ms", figures[s].first, 1.5);
  for (int s = 1; s <= kScales; ++s) Row(at("exec -> first visible frame", s), "ms", figures[s].visible, 1.5);
  for (int s = 1; s <= kScales; ++s) Row(at("key -> frame on the server", s), "ms", figures[s].key, 1.5);
  for (int s = 1; s <= kScales; ++s) Row(at("CPU per key -> frame", s), "ms", figures[s].wholeKeyCpu, 0);
  // Against the floor that presents only the changed cells: at most 3x at 4x; at 1x no worse
  // than before the window presented by rectangle (2.34x then).
  for (int s = 1; s <= kScales; ++s)
    Row(at("key -> frame, changed-cells floor", s), "ms", figures[s].rectKey, s == 4 ? 3.0 : s == 1 ? 2.34 : 0);
  for (int s = 1; s <= kScales; ++s)
    Row(at("CPU per key, changed-cells floor", s), "ms", figures[s].rectKeyCpu, s == 4 ? 3.0 : s == 1 ? 2.34 : 0);
  for (int s = 1; s <= kScales; ++s) Row(at("resident memory", s), "MiB", figures[s].rss, 2.0);
  for (int s = 1; s <= kScales; ++s) Row(at("waiting: CPU", s), "%", figures[s].waitCpu, 0);
  for (int s = 1; s <= kScales; ++s) Row(at("waiting: wake-ups a second", s), "/s", figures[s].wakeups, 0);
  std::printf("\n");
  // The floor's wait is SDL_WaitEvent, which never wakes: the goal is the same, not a ratio.
  double worstWakeups = 0;
  for (int s = 1; s <= kScales; ++s) {
    for (std::size_t i = 0; i < figures[s].wakeups.game.size(); ++i)
      worstWakeups = std::max(worstWakeups, figures[s].wakeups.game[i] - figures[s].wakeups.floor[i]);
  }
  // Less than one wake-up in ten seconds counts as none: the scheduler's count of a phase
  // also holds the read of the counts themselves.
  const bool none = worstWakeups < 0.1;
  std::printf("waiting for a key, wake-ups a second beyond the floor's (worst round and scale): %.2f  (goal 0: %s)\n",
              worstWakeups, none ? "met" : "MISSED");
  missed += none ? 0 : 1;
  std::printf("10 presses of a key that changes nothing (x), frames on the server:");
  for (int s = 1; s <= kScales; ++s)
    std::printf(" %dx %.0f", s, *std::max_element(figures[s].unused.game.begin(), figures[s].unused.game.end()));
  std::printf("  (the floor's block ignores it too)\n");
  std::printf("check: presents a second by the programs' own logs / frames on the server:");
  for (int s = 1; s <= kScales; ++s)
    std::printf(" %dx Korvane %.1f/%.1f floor %.1f/%.1f", s, Median(figures[s].logged.game),
                Median(figures[s].fps.game), Median(figures[s].logged.floor), Median(figures[s].fps.floor));
  std::printf("\n%s\n", missed == 0 ? "every goal met" : (std::to_string(missed) + " goal(s) missed").c_str());
  return 0;
}
