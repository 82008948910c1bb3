// Compression of archived entries: a byte-oriented LZ77 with one escape byte.
//
// A PackedBlock is unpackedSize (u32), blockSize (u32, head included), the
// escape byte, then the body. Body tokens: a byte other than the escape is a
// literal; escape + escape is the escape byte as a literal; escape + code byte
// (+ length byte when k & 4) + 1..3 distance bytes is a match of 4..8195 bytes
// from 1..16,777,216 bytes back, where k = code - 1 when code > escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovalmi::assets::archive {

inline constexpr std::size_t kMinMatch = 4;
inline constexpr std::size_t kMaxMatch = 8195;
inline constexpr std::size_t kMaxDistance = 1u << 24;
// A body byte yields at most this many output bytes (a 4-byte match token of
// 8195 bytes), which bounds what a block of a given size may claim.
inline constexpr uint64_t kMaxExpansion = 2049;
// Largest entry we decompress into memory; larger entries are stored plain.
inline constexpr uint32_t kMaxPackedEntry = 256u << 20;

enum class UnpackFault {
  None,
  BadHead,            // block shorter than its head, or head sizes disagree
  TruncatedToken,     // the body ends inside a token
  DistanceSizeThree,  // low two bits of the code are 3
  MatchBeforeStart,   // a match reaches before the first output byte
  OutputOverrun,      // more output than unpackedSize
  OutputShort,        // body consumed before unpackedSize bytes were output
};
const char* describe(UnpackFault fault);

// Decodes a whole PackedBlock (head included) into exactly `out.size()` bytes.
// Fails unless the head's unpackedSize equals out.size(), its blockSize equals
// block.size(), and the body yields exactly out.size() bytes.
UnpackFault decompressBlock(std::span<const uint8_t> block, std::span<uint8_t> out);

struct CompressStats {
  uint64_t matches = 0, literals = 0;
};

// A whole PackedBlock for `data`; the escape is the least frequent byte value.
// `effort` bounds the match search (hash-chain candidates per position).
std::vector<uint8_t> compressBlock(std::span<const uint8_t> data, int effort = 256,
                                   CompressStats* stats = nullptr);

}  // namespace kovalmi::assets::archive
