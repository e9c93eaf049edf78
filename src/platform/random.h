// The random numbers behind the gems: std::mt19937, a float in [0, 1) from 24 random bits.
#pragma once

#include <cstdint>
#include <random>

namespace korvane::platform {

class Random {
 public:
  explicit Random(std::uint32_t seed = 0) : engine_(seed) {}
  void Seed(std::uint32_t seed) { engine_.seed(seed); }
  // Uniform in [0, 1): 24 random bits over 2^24, so 1.0 can never come out.
  float NextFloat() { return static_cast<float>(engine_() >> 8) * 0x1p-24f; }

 private:
  std::mt19937 engine_;
};

// The seed taken from a time of day: its hundredths since midnight.
std::uint32_t SeedFromTimeOfDay(double timeOfDay);

// A gem from one uniform number u in [0, 1): floor(u * n) + 1, with the product in single precision.
std::int16_t GemFromUniform(float u, std::int16_t n);

// A value uniform over 1..n (n >= 1), taking exactly one number from the generator.
std::int16_t RandomGem(Random& random, std::int16_t n);

}  // namespace korvane::platform
