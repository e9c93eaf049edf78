// Whole-process figure: the CPU share of the real game in its window while it waits for a
// key, next to a loop that busy-polls SDL's event queue for the same interval.
// usage: korvane_bench_idle KORVANE [SECONDS]   (needs an X display: bench/run starts Xvfb)
#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Nanoseconds the process has run on a CPU, from the scheduler's own account.
long long CpuNanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return ns;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvane_bench_idle KORVANE [SECONDS]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  const auto interval = std::chrono::duration<double>(seconds);

  pid_t game = fork();
  if (game == 0) {
    if (chdir("/tmp") != 0) _exit(127);
    execl(argv[1], argv[1], "--seed", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string window;
  for (int i = 0; i < 100 && window.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (FILE* p = popen("xdotool search --onlyvisible --name '^Korvane$' 2>/dev/null | head -n 1", "r")) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, p) != nullptr)
        window = std::string(line).substr(0, std::string(line).find('\n'));
      pclose(p);
    }
  }
  if (window.empty()) {
    std::fprintf(stderr, "korvane_bench_idle: no game window appeared\n");
    kill(game, SIGKILL);
    return 1;
  }
  Run("xdotool windowfocus --sync " + window + " key Return");
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the game is now in its key wait
  long long before = CpuNanoseconds(game);
  std::this_thread::sleep_for(interval);
  long long after = CpuNanoseconds(game);
  kill(game, SIGTERM);
  int status = 0;
  waitpid(game, &status, 0);
  const double idleShare = static_cast<double>(after - before) / 1e9 / seconds;

  // The reference: what the original did, a loop polling for a key without pause.
  SDL_Init(SDL_INIT_VIDEO);
  SDL_Window* w = SDL_CreateWindow("busy poll", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  long long pollBefore = CpuNanoseconds(getpid());
  auto start = std::chrono::steady_clock::now();
  long long polls = 0;
  SDL_Event event;
  while (std::chrono::steady_clock::now() - start < interval) {
    while (SDL_PollEvent(&event) != 0) {}
    ++polls;
  }
  long long pollAfter = CpuNanoseconds(getpid());
  SDL_DestroyWindow(w);
  SDL_Quit();
  const double busyShare = static_cast<double>(pollAfter - pollBefore) / 1e9 / seconds;

  std::printf("%-36s %10s %12s\n", "waiting for a key", "CPU share", "of one core");
  std::printf("%-36s %9.3f%% %12s\n", "korvane, key wait in its window", 100.0 * idleShare, "");
  std::printf("%-36s %9.3f%% %12s\n", "busy-polling loop (reference)", 100.0 * busyShare, "");
  std::printf("ratio game/reference: %.5f over %.1f s (%lld polls in the reference)\n",
              busyShare > 0 ? idleShare / busyShare : 0.0, seconds, polls);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
