/*
 * Derives the 12-byte scrambling key, applies it to bytes, and turns entry names into the form
 * that lookups compare. nameRecord builds on nameKey and nameKey on upperName, so a written record
 * and a searched name get the same head. splitName, hasSeparator and upperName step over Shift-JIS
 * pairs whole, since a second byte can equal a separator or a letter.
 */
#include "assets/archive_format.h"

namespace kovalmi::assets::archive {

namespace {
uint8_t rotateLeft(uint8_t v, unsigned bits) {
  bits &= 7;
  return bits == 0 ? v : static_cast<uint8_t>((v << bits) | (v >> (8 - bits)));
}
}  // namespace

Key buildKey(const char* keyString) {
  Key key;
  std::size_t len = keyString ? std::strlen(keyString) : 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    uint8_t fill = len == 0 ? kKeyFill : static_cast<uint8_t>(keyString[i % len]);
    uint8_t v = rotateLeft(static_cast<uint8_t>(fill ^ kKeyXor[i]), kKeyRotate[i]);
    key[i] = kKeyComplement[i] ? static_cast<uint8_t>(~v) : v;
  }
  return key;
}

Key defaultKey() { return buildKey(nullptr); }

// XOR undoes itself, so the same call scrambles and unscrambles. Starting at offset mod 12 lets
// any piece be handled alone: offset 26 starts at key[2].
void scramble(const Key& key, uint64_t offset, uint8_t* bytes, std::size_t n) {
  std::size_t k = static_cast<std::size_t>(offset % key.size());
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] ^= key[k];
    if (++k == key.size()) k = 0;
  }
}

std::vector<std::string_view> splitName(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t from = 0, i = 0;
  while (i < name.size()) {
    const auto b = static_cast<uint8_t>(name[i]);
    if (startsShiftJis(b)) {
      i += 2;
      continue;
    }
    if (b == '\\' || b == '/') {
      if (i > from) parts.push_back(name.substr(from, i - from));
      from = i + 1;
    }
    ++i;
  }
  if (name.size() > from) parts.push_back(name.substr(from));
  return parts;
}

bool hasSeparator(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (startsShiftJis(static_cast<uint8_t>(name[i])))
      ++i;
    else if (name[i] == '\\' || name[i] == '/')
      return true;
  }
  return false;
}

std::string upperName(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<uint8_t>(out[i]);
    if (startsShiftJis(b)) {
      ++i;  // the second byte is copied unchanged
    } else if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return out;
}

std::string nameKey(std::string_view name) {
  // Adding 4 before dividing leaves at least one zero byte after the name: 3 bytes take 1 word, 4
  // bytes take 2.
  std::size_t words = (name.size() + 4) / 4;
  // wordCount is stored as a u16, so a longer name gets an empty key, which findFile takes as not
  // found.
  if (words > 0xFFFF) return {};
  std::string upper = upperName(name);
  uint16_t parity = 0;
  for (char c : upper) parity = static_cast<uint16_t>(parity + static_cast<uint8_t>(c));
  std::string key(4 + 4 * words, '\0');
  auto* p = reinterpret_cast<uint8_t*>(key.data());
  storeU16(p, static_cast<uint16_t>(words));
  storeU16(p + 2, parity);
  std::memcpy(p + 4, upper.data(), upper.size());
  return key;
}

std::string nameRecord(std::string_view name) {
  std::string rec = nameKey(name);
  rec.append(name);
  rec.push_back('\0');
  while (rec.size() % 4 != 0) rec.push_back('\0');
  return rec;
}

}  // namespace kovalmi::assets::archive
