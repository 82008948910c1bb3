// The "pack" archive format: byte layouts, the scrambling key and entry names.
// docs/archive-format.md describes the whole format as we write and read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/little_endian.h"

namespace kovalmi::assets::archive {

using Key = std::array<uint8_t, 12>;

// The header's first field: a fixed number that, once unscrambled with the
// right key, marks an archive.
inline constexpr uint16_t kMagic = 0x5844;
inline constexpr uint16_t kMaxVersion = 3;
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kDirectoryRecordSize = 16;
inline constexpr std::size_t kPackedHeadSize = 9;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;  // what we write for files
inline constexpr uint32_t kStoredPlain = 0xFFFFFFFF;
inline constexpr uint32_t kNoParent = 0xFFFFFFFF;

// Versions 0 and 1 have 40-byte file records and no compression; 2 and 3 add
// packedSize (44 bytes).
constexpr std::size_t fileRecordSize(uint16_t version) { return version >= 2 ? 44 : 40; }
constexpr bool versionCompresses(uint16_t version) { return version >= 2; }

// Header field offsets.
namespace header {
inline constexpr std::size_t kMagic = 0, kVersion = 2, kTableSize = 4, kDataStart = 8,
                             kTableStart = 12, kFileTableOffset = 16, kDirectoryTableOffset = 20;
}
// FileRecord field offsets.
namespace filerec {
inline constexpr std::size_t kNameOffset = 0, kAttributes = 4, kCreationTime = 8, kAccessTime = 16,
                             kLastWriteTime = 24, kDataOffset = 32, kDataSize = 36,
                             kPackedSize = 40;
}
// DirectoryRecord field offsets.
namespace dirrec {
inline constexpr std::size_t kOwnEntry = 0, kParent = 4, kEntryCount = 8, kFirstEntry = 12;
}

// Fields are read and written with the core's little-endian helpers.
using ::kovalmi::loadU16;
using ::kovalmi::loadU32;
using ::kovalmi::loadU64;
using ::kovalmi::storeU16;
using ::kovalmi::storeU32;
using ::kovalmi::storeU64;

// --- Key ---------------------------------------------------------------------

// Every stored byte is the plain byte XOR key[absolute offset mod 12].
// The key is 12 fill bytes (kKeyFill, or the key string repeated) each put
// through its position's transformation: XOR with kKeyXor[i], rotate left by
// kKeyRotate[i] bits, then complement when kKeyComplement[i] is set.
inline constexpr uint8_t kKeyFill = 0xA7;
inline constexpr std::array<uint8_t, 12> kKeyXor = {0x00, 0x5C, 0x00, 0x3A, 0xC6, 0x00,
                                                    0x91, 0x00, 0x2E, 0x74, 0x00, 0xB3};
inline constexpr std::array<uint8_t, 12> kKeyRotate = {0, 3, 5, 0, 1, 6, 0, 2, 7, 4, 3, 0};
inline constexpr std::array<bool, 12> kKeyComplement = {true,  false, false, true,  false, true,
                                                        false, true,  false, false, true,  false};
// The second fixed key, tried when the first does not give the magic.
inline constexpr Key kSecondKey = {0x3C, 0xA5, 0x91, 0x0E, 0x72, 0xDB,
                                   0x46, 0xF8, 0x1D, 0x6A, 0xC3, 0x57};

// nullptr or an empty string builds the default key.
Key buildKey(const char* keyString);
Key defaultKey();

// XORs `n` bytes that sit at absolute archive offset `offset`.
void scramble(const Key& key, uint64_t offset, uint8_t* bytes, std::size_t n);

// --- Names -------------------------------------------------------------------

// A byte 0x81-0x9F or 0xE0-0xFC starts a two-byte Shift-JIS character.
constexpr bool startsShiftJis(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The components of a name split at "\" and "/"; the second byte of a
// Shift-JIS character is never a separator (0x83 0x5C is one character).
// Empty components are dropped.
std::vector<std::string_view> splitName(std::string_view name);
// True when `name` holds a separator by the same rule.
bool hasSeparator(std::string_view name);

// a-z to A-Z; a byte 0x81-0x9F or 0xE0-0xFC starts a two-byte Shift-JIS
// character whose bytes are copied unchanged.
std::string upperName(std::string_view name);

// The searchable head of a NameRecord: wordCount, parity and the zero-padded
// upper-cased words (4 + 4 * wordCount bytes), built from a name as written.
std::string nameKey(std::string_view name);

// A full NameRecord (key head + exact name + zero), padded to 4 bytes.
std::string nameRecord(std::string_view name);

}  // namespace kovalmi::assets::archive
