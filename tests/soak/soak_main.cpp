// The long soak: korvane_soak [--keys N] [--seed S]; runs in a scratch directory.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "soak/soak.h"

int main(int argc, char** argv) {
  long keys = 1000000;
  std::uint32_t seed = std::random_device{}();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--keys")
      keys = std::strtol(argv[i + 1], nullptr, 10);
    else if (option == "--seed")
      seed = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    else {
      std::fprintf(stderr, "usage: korvane_soak [--keys N] [--seed S]\n");
      return 2;
    }
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-soak-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  std::filesystem::current_path(dir);
  // The seed first, and on its way at once: a run that dies still says how to repeat it.
  std::printf("soak: %ld keys, seed %u\n", keys, seed);
  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  korvane::soak::SoakReport report = korvane::soak::RunSoak(seed, keys);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  if (!report.ok) {
    std::printf("soak FAILED: %s\nreplay: korvane_soak --keys %ld --seed %u\n", report.failure.c_str(), keys, seed);
    return 1;
  }
  std::printf("soak passed: %ld keys, %ld landings, %ld cascades, %ld saves, %ld loads in %.1f s\n", report.keys,
              report.landings, report.cascades, report.saves, report.loads, seconds);
  return 0;
}
