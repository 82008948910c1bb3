// The decompressor against hand-written token streams, its refusals of
// damaged streams, and compressor round trips.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "assets/archive_codec.h"
#include "assets/archive_format.h"
#include "support/archive_test_util.h"

namespace kovalmi::assets::archive {
namespace {

using testing::bytesOf;

std::vector<uint8_t> block(uint8_t escape, const std::vector<uint8_t>& body, uint32_t unpacked) {
  std::vector<uint8_t> b(kPackedHeadSize);
  storeU32(b.data(), unpacked);
  storeU32(b.data() + 4, static_cast<uint32_t>(kPackedHeadSize + body.size()));
  b[8] = escape;
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

std::vector<uint8_t> repeat(std::string_view s, std::size_t n) {
  std::vector<uint8_t> out;
  while (out.size() < n) out.push_back(static_cast<uint8_t>(s[out.size() % s.size()]));
  return out;
}

// n literal bytes none of which is `escape`.
std::vector<uint8_t> literals(std::size_t n, uint8_t escape) {
  std::vector<uint8_t> out;
  uint32_t x = 12345;
  while (out.size() < n) {
    x = x * 1103515245 + 12345;
    auto b = static_cast<uint8_t>(x >> 16);
    if (b != escape) out.push_back(b);
  }
  return out;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TokenCase {
  const char* name;
  uint8_t escape;
  std::vector<uint8_t> body;
  std::vector<uint8_t> expected;
};

std::vector<TokenCase> tokenCases() {
  std::vector<TokenCase> cases;
  cases.push_back({"literals", 0xFF, {'a', 'b', 'c'}, {'a', 'b', 'c'}});
  // The escape written twice is one escape byte.
  cases.push_back({"escaped escape", 'x', {'a', 'x', 'x', 'b'}, {'a', 'x', 'b'}});
  // Length 5 (field 1), one distance byte: k = 8. Below the escape it is
  // written as is; at or above it, one higher.
  cases.push_back({"code below escape", 0xF0, {'a', 'b', 0xF0, 8, 1}, bytesOf("abababa")});
  cases.push_back({"code above escape", 0x05, {'a', 'b', 0x05, 9, 1}, bytesOf("abababa")});
  cases.push_back({"code equal escape plus one", 0x08, {'a', 'b', 0x08, 9, 1}, bytesOf("abababa")});
  // Distance 1 after 'A', length 10: ten more 'A'.
  cases.push_back(
      {"run from distance 1", 0xFF, {'A', 0xFF, (10 - 4) << 3, 0}, std::vector<uint8_t>(11, 'A')});
  cases.push_back({"overlap distance 3",
                   0xFE,
                   {'a', 'b', 'c', 0xFE, (10 - 4) << 3, 2},
                   bytesOf("abcabcabcabca")});
  // 13-bit length: 100 = 4 + (0 | 3 << 5), k = 4.
  cases.push_back({"13-bit length", 0xEE, {'z', 0xEE, 4, 3, 0}, std::vector<uint8_t>(101, 'z')});
  // The longest match: field 31 | 255 << 5 = 8191, length 8195; k = 252 is
  // at or above the escape, so it is written 253.
  cases.push_back(
      {"longest length", 0xEE, {'q', 0xEE, 253, 255, 0}, std::vector<uint8_t>(8196, 'q')});
  {
    // Two distance bytes: distance 300 over 300 literals (escape 0, so the
    // code is k + 1).
    auto lit = literals(300, 0x00);
    auto body = concat(lit, {0x00, ((6 - 4) << 3 | 1) + 1, 0x2B, 0x01});
    auto expected = concat(lit, std::vector<uint8_t>(lit.begin(), lit.begin() + 6));
    cases.push_back({"two distance bytes", 0x00, body, expected});
  }
  {
    // Three distance bytes: distance 70000 (69999 = 0x01116F).
    auto lit = literals(70000, 0x00);
    auto body = concat(lit, {0x00, ((8 - 4) << 3 | 2) + 1, 0x6F, 0x11, 0x01});
    auto expected = concat(lit, std::vector<uint8_t>(lit.begin(), lit.begin() + 8));
    cases.push_back({"three distance bytes", 0x00, body, expected});
  }
  {
    // Three distance bytes with the 13-bit length and a code above the escape:
    // k = (0 << 3) | 4 | 2 = 6, written 7 with escape 3; length 4 + (2 << 5) = 68.
    auto lit = literals(70000, 0x03);
    auto body = concat(lit, {0x03, 7, 2, 0x6F, 0x11, 0x01});
    auto expected = concat(lit, std::vector<uint8_t>(lit.begin(), lit.begin() + 68));
    cases.push_back({"all fields", 0x03, body, expected});
  }
  return cases;
}

TEST(Decompress, EveryTokenForm) {
  for (const TokenCase& c : tokenCases()) {
    auto b = block(c.escape, c.body, static_cast<uint32_t>(c.expected.size()));
    std::vector<uint8_t> out(c.expected.size(), 0xCD);
    EXPECT_EQ(decompressBlock(b, out), UnpackFault::None) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(Decompress, RefusesDamagedStreams) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    uint32_t unpacked;
    UnpackFault fault;
  };
  const uint8_t E = 0xF0;
  const std::vector<Case> cases = {
      {"escape at the end", {'a', E}, 2, UnpackFault::TruncatedToken},
      {"missing length byte", {'a', E, 4}, 40, UnpackFault::TruncatedToken},
      {"missing distance byte", {'a', E, 8}, 6, UnpackFault::TruncatedToken},
      {"short two-byte distance", {'a', E, 9, 0}, 6, UnpackFault::TruncatedToken},
      {"distance size three", {'a', E, 3, 0, 0, 0}, 5, UnpackFault::DistanceSizeThree},
      {"match as first token", {E, 0, 0}, 4, UnpackFault::MatchBeforeStart},
      {"distance beyond output", {'a', 'b', E, 0, 2}, 6, UnpackFault::MatchBeforeStart},
      {"literal past the end", {'a', 'b', 'c'}, 2, UnpackFault::OutputOverrun},
      {"escaped escape past the end", {'a', E, E}, 1, UnpackFault::OutputOverrun},
      {"match past the end", {'a', E, 0, 0}, 4, UnpackFault::OutputOverrun},
      {"output short", {'a', 'b'}, 3, UnpackFault::OutputShort},
  };
  for (const Case& c : cases) {
    auto b = block(E, c.body, c.unpacked);
    std::vector<uint8_t> out(c.unpacked);
    EXPECT_EQ(decompressBlock(b, out), c.fault) << c.name;
  }
}

TEST(Decompress, RefusesHeadsThatDisagree) {
  auto good = block(0xFF, {'a', 'b'}, 2);
  std::vector<uint8_t> out(2);
  ASSERT_EQ(decompressBlock(good, out), UnpackFault::None);

  std::vector<uint8_t> three(3);
  EXPECT_EQ(decompressBlock(good, three), UnpackFault::BadHead);  // record says 3 bytes
  auto longer = good;
  longer.push_back('c');  // blockSize no longer matches the stored size
  EXPECT_EQ(decompressBlock(longer, out), UnpackFault::BadHead);
  std::vector<uint8_t> tiny(good.begin(), good.begin() + 8);
  EXPECT_EQ(decompressBlock(tiny, out), UnpackFault::BadHead);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> samples() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> s;
  s.push_back({"empty", {}});
  s.push_back({"one byte", {0x42}});
  s.push_back({"zeros", std::vector<uint8_t>(100000, 0)});
  std::vector<uint8_t> all;
  for (int r = 0; r < 40; ++r)
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  s.push_back({"every byte value", all});
  std::mt19937 rng(7);
  std::vector<uint8_t> noise(50000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  s.push_back({"noise", noise});
  // Text whose repeats lie far apart (3-byte distances) and whose rarest
  // byte still occurs.
  std::vector<uint8_t> far = repeat("the quick brown fox jumps over the lazy dog; ", 20000);
  std::vector<uint8_t> far2 = concat(noise, noise);
  far2 = concat(far2, far);
  far2 = concat(far2, noise);
  s.push_back({"far repeats", far2});
  std::vector<uint8_t> longRuns;
  for (int i = 0; i < 50; ++i) longRuns.insert(longRuns.end(), 9000 + i, static_cast<uint8_t>(i));
  s.push_back({"runs longer than a match", longRuns});
  return s;
}

TEST(Compress, RoundTripsAndShrinks) {
  for (const auto& [name, data] : samples()) {
    std::vector<uint8_t> b = compressBlock(data);
    ASSERT_GE(b.size(), kPackedHeadSize) << name;
    EXPECT_EQ(loadU32(b.data()), data.size()) << name;
    EXPECT_EQ(loadU32(b.data() + 4), b.size()) << name;
    std::vector<uint8_t> out(data.size());
    ASSERT_EQ(decompressBlock(b, out), UnpackFault::None) << name;
    EXPECT_EQ(out, data) << name;
    if (name == "far repeats") {
      EXPECT_LT(b.size(), 50000u + 1000u) << name;  // the noise once, its copies as matches
    } else if (name != "noise" && name != "every byte value" && data.size() > 1000) {
      EXPECT_LT(b.size(), data.size() / 4) << name;
    }
  }
}

TEST(Compress, ChoosesTheRarestByteAsEscape) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 256; ++i) data.insert(data.end(), i == 0x37 ? 1 : 3, static_cast<uint8_t>(i));
  EXPECT_EQ(compressBlock(data)[8], 0x37);
  // Noise costs at most a few bytes over its size (escaped escapes only).
  std::vector<uint8_t> noise(4096);
  std::mt19937 rng(3);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  EXPECT_LE(compressBlock(noise).size(), kPackedHeadSize + noise.size() + noise.size() / 128);
}

}  // namespace
}  // namespace kovalmi::assets::archive
