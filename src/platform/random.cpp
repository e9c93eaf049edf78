// Gems from the random generator.
#include "platform/random.h"

#include <cmath>

namespace korvane::platform {

// Turns seconds since midnight into a seed, 1.25 giving 125, and scales one generator float to a
// gem: u 0.5 with n 7 gives 3.5, so 4.
std::uint32_t SeedFromTimeOfDay(double timeOfDay) {
  return static_cast<std::uint32_t>(std::nearbyint(timeOfDay * 100.0));
}

std::int16_t GemFromUniform(float u, std::int16_t n) {
  float product = u * static_cast<float>(n);
  return static_cast<std::int16_t>(static_cast<int>(std::floor(product)) + 1);
}

std::int16_t RandomGem(Random& random, std::int16_t n) { return GemFromUniform(random.NextFloat(), n); }

}  // namespace korvane::platform
