// SHA-256 (FIPS 180-4), small and unhurried: enough to fingerprint trace
// files in tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kovalmi::testing {

class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string hexDigest();

 private:
  void block(const uint8_t* p);

  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace kovalmi::testing
