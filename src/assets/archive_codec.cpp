// Decoder and encoder of PackedBlocks (see archive_codec.h).
//
// [SECTION] decoder: literals are scanned a word at a time for the escape;
//           matches copy a word at a time, or in chunks that double when
//           the distance is short.
// [SECTION] encoder: hash chains over 4-byte prefixes feed a shortest-path
//           parse; every token has a fixed price in bytes, so the parse is
//           optimal for the candidates found.
#include "assets/archive_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "assets/archive_format.h"

namespace kovalmi::assets::archive {

// The switch has no default, so a compiler can warn when a new fault lacks a text; the last return
// serves values outside the enumeration.
const char* describe(UnpackFault fault) {
  switch (fault) {
    case UnpackFault::None:
      return "no fault";
    case UnpackFault::BadHead:
      return "packed block head disagrees with its record";
    case UnpackFault::TruncatedToken:
      return "packed block ends inside a token";
    case UnpackFault::DistanceSizeThree:
      return "packed block has a match with distance size 3";
    case UnpackFault::MatchBeforeStart:
      return "packed block has a match before the start of the output";
    case UnpackFault::OutputOverrun:
      return "packed block yields more bytes than its size";
    case UnpackFault::OutputShort:
      return "packed block yields fewer bytes than its size";
  }
  return "unknown fault";
}

// ---------------------------------------------------------------------------
// [SECTION] decoder

UnpackFault decompressBlock(std::span<const uint8_t> block, std::span<uint8_t> out) {
  if (block.size() < kPackedHeadSize) return UnpackFault::BadHead;
  // The head holds the output size, the block size with the head included, and the escape byte.
  // The caller must therefore size out exactly before the call.
  if (loadU32(block.data()) != out.size() || loadU32(block.data() + 4) != block.size())
    return UnpackFault::BadHead;
  const uint8_t escape = block[8];
  const uint8_t* ip = block.data() + kPackedHeadSize;
  const uint8_t* const iend = block.data() + block.size();
  uint8_t* op = out.data();
  uint8_t* const obegin = op;
  uint8_t* const oend = op + out.size();

  constexpr uint64_t kOnes = 0x0101010101010101ull;
  // The escape repeated in all eight bytes, so that the XOR below turns each escape in the word
  // into a zero byte.
  const uint64_t escapes = kOnes * escape;
  while (ip < iend) {
    // Literals eight at a time while both ends have room: the word is
    // stored whole and only the bytes before the first escape count.
    while (iend - ip >= 8 && oend - op >= 8) {
      uint64_t word;
      std::memcpy(&word, ip, 8);
      std::memcpy(op, &word, 8);
      const uint64_t x = word ^ escapes;
      // Sets the top bit of each zero byte. A borrow can only raise false marks above the first
      // real one, so the lowest mark is exact. An escape at byte 3 sets bit 31, and 31 >> 3 gives
      // 3 literals before it. This counts on little-endian loads.
      const uint64_t zeroBytes = (x - kOnes) & ~x & (kOnes << 7);
      if (zeroBytes == 0) {
        ip += 8;
        op += 8;
        continue;
      }
      const auto n = static_cast<std::size_t>(__builtin_ctzll(zeroBytes) >> 3);
      ip += n;
      op += n;
      break;
    }
    if (ip == iend) break;
    // Literals near the end of either buffer, where a whole word no longer fits, go one at a time.
    if (*ip != escape) {
      if (op == oend) return UnpackFault::OutputOverrun;
      *op++ = *ip++;
      continue;
    }

    ++ip;  // the escape
    if (ip == iend) return UnpackFault::TruncatedToken;
    const uint8_t code = *ip++;
    // A doubled escape stands for one literal byte of that value.
    if (code == escape) {
      if (op == oend) return UnpackFault::OutputOverrun;
      *op++ = escape;
      continue;
    }
    // Since the escape itself is taken as a code, codes above it are shifted up by one. With
    // escape 10, code 9 means 9 and code 11 means 10. In k, bits 0-1 hold the distance size less
    // one, bit 2 announces a second length byte, and bits 3-7 hold the low five length bits.
    const unsigned k = code > escape ? code - 1u : code;
    std::size_t length = k >> 3;
    if (k & 4) {
      if (ip == iend) return UnpackFault::TruncatedToken;
      length |= static_cast<std::size_t>(*ip++) << 5;
    }
    const unsigned distanceBytes = (k & 3) + 1;
    if (distanceBytes == 4) return UnpackFault::DistanceSizeThree;
    if (static_cast<std::size_t>(iend - ip) < distanceBytes) return UnpackFault::TruncatedToken;
    std::size_t distance = ip[0];
    if (distanceBytes > 1) distance |= static_cast<std::size_t>(ip[1]) << 8;
    if (distanceBytes > 2) distance |= static_cast<std::size_t>(ip[2]) << 16;
    ip += distanceBytes;
    // Distance and length are stored less their minimum, 1 and kMinMatch, so one distance byte
    // covers 1 to 256.
    distance += 1;
    length += kMinMatch;
    // Both checks come before the copy: from must not point before the output, and the loops below
    // do no bounds checks of their own.
    if (distance > static_cast<std::size_t>(op - obegin)) return UnpackFault::MatchBeforeStart;
    if (length > static_cast<std::size_t>(oend - op)) return UnpackFault::OutputOverrun;

    const uint8_t* from = op - distance;
    if (distance >= 8 && static_cast<std::size_t>(oend - op) >= length + 8) {
      // Eight bytes at a time; each word's source lies wholly before its
      // destination, and the last word may spill into bytes written later.
      uint8_t* to = op;
      uint8_t* const end = op + length;
      do {
        std::memcpy(to, from, 8);
        to += 8;
        from += 8;
      } while (to < end);
      op = end;
      continue;
    }
    // Byte-by-byte semantics: out[i] = out[i - distance]. The source region
    // [from, op) is periodic with period `distance`, so copying from `from`
    // in chunks no longer than op - from gives the same bytes.
    while (length != 0) {
      // from stays put while op advances, so the chunk doubles and source and destination never
      // overlap. Distance 3 and length 20 copy 3, 6 and then 11 bytes.
      std::size_t n = std::min(length, static_cast<std::size_t>(op - from));
      std::memcpy(op, from, n);
      op += n;
      length -= n;
    }
  }
  return op == oend ? UnpackFault::None : UnpackFault::OutputShort;
}

// ---------------------------------------------------------------------------
// [SECTION] encoder

namespace {

// No match crosses a segment's end, but matches may reach back into earlier segments, since one
// finder serves the whole input.
constexpr std::size_t kSegment = 1 << 16;  // positions parsed at once
constexpr std::size_t kWindowLog = 22;     // match search window (4 MiB)
constexpr std::size_t kNiceLength = 256;   // take such a match without parsing inside it
constexpr uint32_t kInfinity = std::numeric_limits<uint32_t>::max();

inline unsigned distanceBytes(std::size_t distance) {
  std::size_t d = distance - 1;
  return d < 0x100 ? 1 : d < 0x10000 ? 2 : 3;
}

// Bytes TokenWriter::match will write: escape and code, an extra length byte from 32 above
// kMinMatch, and the distance. The two must agree, or the parse minimizes the wrong size.
inline uint32_t matchPrice(std::size_t length, std::size_t distance) {
  return 2 + (length - kMinMatch >= 32 ? 1 : 0) + distanceBytes(distance);
}

inline uint32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Both pointers need limit readable bytes. The lowest differing bit of the XOR lies in the first
// differing byte, again on a little-endian load.
inline std::size_t commonLength(const uint8_t* a, const uint8_t* b, std::size_t limit) {
  std::size_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (uint64_t diff = x ^ y) return n + static_cast<std::size_t>(__builtin_ctzll(diff) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

struct Candidate {
  uint32_t length, distance;
};

// Hash chains over the input: head_ holds the newest position for each hash, and prev_, a ring
// indexed by position, links each to the next older one. Call find with rising positions, because
// it inserts everything before pos and takes whatever the chains hold as earlier data.
class MatchFinder {
 public:
  MatchFinder(std::span<const uint8_t> data, int effort)
      : data_(data), effort_(std::max(effort, 1)) {
    std::size_t n = data.size();
    // The window is the smallest power of two that covers the input, between 2^10 and 2^22: 5000
    // bytes give 2^13. The power of two lets a mask replace the modulo.
    std::size_t windowLog = 10;
    while (windowLog < kWindowLog && (std::size_t{1} << windowLog) < n) ++windowLog;
    windowMask_ = (std::size_t{1} << windowLog) - 1;
    hashLog_ = std::min<std::size_t>(std::max<std::size_t>(windowLog, 10), 18);
    head_.assign(std::size_t{1} << hashLog_, -1);
    prev_.assign(windowMask_ + 1, -1);
  }

  // Inserts every position before `pos` not yet inserted.
  void insertUpTo(std::size_t pos) {
    // The last few positions have too few bytes left to hash, so they are never inserted.
    std::size_t last = data_.size() >= kMinMatch ? data_.size() - kMinMatch + 1 : 0;
    pos = std::min(pos, last);
    for (; inserted_ < pos; ++inserted_) {
      std::size_t h = hash(inserted_);
      prev_[inserted_ & windowMask_] = head_[h];
      head_[h] = static_cast<int64_t>(inserted_);
    }
  }

  // Matches at `pos` no longer than `limit`, by increasing length and
  // distance; returns how many were written.
  std::size_t find(std::size_t pos, std::size_t limit, std::array<Candidate, 64>& out) {
    if (limit < kMinMatch || pos + kMinMatch > data_.size()) return 0;
    insertUpTo(pos);
    const uint8_t* cur = data_.data() + pos;
    uint32_t head4 = read32(cur);
    std::size_t count = 0, best = kMinMatch - 1;
    // From here on, no candidate's slot in prev_ has been overwritten, since insertion has only
    // got as far as pos - 1. It also keeps distances below 2^22, within three bytes.
    std::size_t lowest = pos > windowMask_ ? pos - windowMask_ : 0;
    int64_t cand = head_[hash(pos)];
    for (int steps = 0; cand >= 0 && static_cast<std::size_t>(cand) >= lowest && steps < effort_;
         ++steps) {
      std::size_t c = static_cast<std::size_t>(cand);
      const uint8_t* p = data_.data() + c;
      // A longer match must also agree at index best, so this one byte rejects most hopeless
      // candidates before the full comparison.
      if (p[best] == cur[best] && read32(p) == head4) {
        std::size_t len =
            kMinMatch + commonLength(p + kMinMatch, cur + kMinMatch, limit - kMinMatch);
        if (len > best) {
          best = len;
          // When the array is full the last entry is replaced, so that the longest match still
          // comes last, where compressBlock looks for it.
          if (count == out.size()) --count;
          out[count++] = {static_cast<uint32_t>(len), static_cast<uint32_t>(pos - c)};
          if (len >= limit || len >= kNiceLength) break;
        }
      }
      int64_t next = prev_[c & windowMask_];
      if (next >= cand) break;  // the slot was reused by a newer position
      cand = next;
    }
    return count;
  }

 private:
  std::size_t hash(std::size_t pos) const {
    // The product wraps at 32 bits and its top hashLog_ bits index head_.
    return (read32(data_.data() + pos) * 2654435761u) >> (32 - hashLog_);
  }

  std::span<const uint8_t> data_;
  // Upper limit on the chain steps per search, at least 1.
  int effort_;
  std::size_t windowMask_ = 0, hashLog_ = 0, inserted_ = 0;
  std::vector<int64_t> head_, prev_;
};

class TokenWriter {
 public:
  TokenWriter(std::vector<uint8_t>& out, uint8_t escape) : out_(out), escape_(escape) {}
  void literal(uint8_t b) {
    out_.push_back(b);
    if (b == escape_) out_.push_back(b);
  }
  void match(std::size_t length, std::size_t distance) {
    std::size_t lengthField = length - kMinMatch;
    std::size_t d = distance - 1;
    unsigned nb = distanceBytes(distance);
    // Inverse of the decoder's unpacking. A length field of 40 at distance 300 gives k = 8 * 8 + 4
    // + 1 = 69. With escape 10 the bytes are 10, 70, 1, 0x2B, 1: five, as matchPrice says.
    unsigned k =
        static_cast<unsigned>((lengthField & 31) << 3) | (lengthField >= 32 ? 4u : 0u) | (nb - 1);
    out_.push_back(escape_);
    // Stepping over the escape keeps a match code from reading as a doubled escape. k is at most
    // 254, so adding one still fits a byte.
    out_.push_back(static_cast<uint8_t>(k >= escape_ ? k + 1 : k));
    if (lengthField >= 32) out_.push_back(static_cast<uint8_t>(lengthField >> 5));
    for (unsigned i = 0; i < nb; ++i) out_.push_back(static_cast<uint8_t>(d >> (8 * i)));
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t escape_;
};

}  // namespace

// Parses the input segment by segment: a forward pass finds the cheapest way to reach each
// position, a backward walk recovers the steps, and the writer emits them in order. Empty input
// yields just the head. A larger effort searches longer chains, and stats may be null.
std::vector<uint8_t> compressBlock(std::span<const uint8_t> data, int effort,
                                   CompressStats* stats) {
  std::array<uint64_t, 256> freq{};
  for (uint8_t b : data) ++freq[b];
  // The rarest byte value becomes the escape, as each literal of it costs two bytes; ties go to
  // the lowest value.
  uint8_t escape = static_cast<uint8_t>(std::min_element(freq.begin(), freq.end()) - freq.begin());

  std::vector<uint8_t> block(kPackedHeadSize);
  block.reserve(kPackedHeadSize + data.size() / 2 + 16);
  block[8] = escape;
  TokenWriter writer(block, escape);
  MatchFinder finder(data, effort);
  CompressStats counted;

  std::vector<uint32_t> cost;
  std::vector<uint32_t> fromLength, fromDistance;
  std::vector<std::pair<uint32_t, uint32_t>> path;
  std::array<Candidate, 64> cands;

  for (std::size_t start = 0; start < data.size();) {
    const std::size_t end = std::min(data.size(), start + kSegment);
    const std::size_t m = end - start;
    // cost[i] is the fewest bytes that encode the segment's first i bytes; fromLength and
    // fromDistance record the last step to i.
    cost.assign(m + 1, kInfinity);
    fromLength.assign(m + 1, 0);
    fromDistance.assign(m + 1, 0);
    cost[0] = 0;
    std::size_t skipUntil = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const uint32_t here = cost[i];
      if (here == kInfinity) continue;
      // The literal step is tried even inside a skipped match, so every position can be reached
      // and the backward walk always arrives at 0.
      uint32_t lit = here + (data[start + i] == escape ? 2u : 1u);
      if (lit < cost[i + 1]) {
        cost[i + 1] = lit;
        fromLength[i + 1] = 1;
      }
      if (i < skipUntil) continue;
      std::size_t limit = std::min(kMaxMatch, m - i);
      std::size_t n = finder.find(start + i, limit, cands);
      if (n == 0) continue;
      if (cands[n - 1].length >= kNiceLength) {
        // A long match: take it whole and do not search inside it.
        const Candidate& c = cands[n - 1];
        uint32_t price = here + matchPrice(c.length, c.distance);
        if (price < cost[i + c.length]) {
          cost[i + c.length] = price;
          fromLength[i + c.length] = c.length;
          fromDistance[i + c.length] = c.distance;
        }
        skipUntil = i + c.length;
        continue;
      }
      // len carries over between candidates, so each length is priced with the first candidate
      // that reaches it. With lengths 6 at distance 20 and 9 at distance 700, lengths up to 6 use
      // 20 and 7 to 9 use 700.
      std::size_t len = kMinMatch;
      for (std::size_t ci = 0; ci < n; ++ci) {
        const Candidate& c = cands[ci];
        for (; len <= c.length; ++len) {
          uint32_t price = here + matchPrice(len, c.distance);
          if (price < cost[i + len]) {
            cost[i + len] = price;
            fromLength[i + len] = static_cast<uint32_t>(len);
            fromDistance[i + len] = c.distance;
          }
        }
      }
    }

    path.clear();
    for (std::size_t at = m; at > 0;) {
      path.emplace_back(fromLength[at], fromDistance[at]);
      at -= fromLength[at];
    }
    std::size_t pos = start;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      // Length 1 marks a literal, as no match is that short.
      if (it->first == 1) {
        writer.literal(data[pos]);
        ++counted.literals;
      } else {
        writer.match(it->first, it->second);
        ++counted.matches;
      }
      pos += it->first;
    }
    start = end;
  }

  // Filled in last, because the block's size is known only once all tokens are written.
  storeU32(block.data(), static_cast<uint32_t>(data.size()));
  storeU32(block.data() + 4, static_cast<uint32_t>(block.size()));
  if (stats) *stats = counted;
  return block;
}

}  // namespace kovalmi::assets::archive
