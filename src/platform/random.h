// The program's one random generator: 32-bit Mersenne Twister seeded with
// init_genrand, and randomUpTo(n) = (next32 * (n + 1)) >> 32 in 64 bits.
#pragma once

#include <cstdint>
#include <random>

namespace kovalmi::platform {

class Random {
 public:
  explicit Random(uint32_t seed = 5489u) : engine_(seed) {}
  void seed(uint32_t seed) { engine_.seed(seed); }
  uint32_t next32() { return static_cast<uint32_t>(engine_()); }
  // Uniform integer 0..n.
  int upTo(int n) {
    const uint64_t product =
        static_cast<uint64_t>(next32()) * static_cast<uint64_t>(static_cast<int64_t>(n) + 1);
    return static_cast<int>(static_cast<uint32_t>(product >> 32));
  }

 private:
  std::mt19937 engine_;
};

}  // namespace kovalmi::platform
