#include "assets/sjis.h"

#include <cstdint>

namespace kovalmi::assets {

namespace {

// The two-byte characters: scripts/sjis-table.py writes the table from the C
// library's iconv, so the result is iconv's on every system, Windows
// included, where there is no iconv.
constexpr int kTrailFirst = 0x40, kTrailLast = 0xFC;
constexpr int kTrails = kTrailLast - kTrailFirst + 1;
constexpr uint16_t kDoubleByte[60 * kTrails] = {
#include "assets/sjis_table.inc"
};

int leadIndex(unsigned char c) { return c <= 0x9F ? c - 0x81 : c - 0xE0 + (0x9F - 0x81 + 1); }

void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string sjisToUtf8(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const auto c = static_cast<unsigned char>(sjis[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xA1 && c <= 0xDF) {
      appendUtf8(out, 0xFF61 + (c - 0xA1));  // half-width katakana
    } else if (isSjisLeadByte(c) && i + 1 < sjis.size()) {
      const auto trail = static_cast<unsigned char>(sjis[i + 1]);
      const uint16_t code = trail >= kTrailFirst && trail <= kTrailLast
                                ? kDoubleByte[leadIndex(c) * kTrails + (trail - kTrailFirst)]
                                : 0;
      if (code != 0) {
        appendUtf8(out, code);
        ++i;
      } else {
        // Not a character: the lead byte alone is replaced and the trail
        // byte read again on its own.
        out += "\xEF\xBF\xBD";
      }
    } else {
      // 0x80, 0xA0, 0xFD-0xFF, or a lead byte cut off at the end.
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

}  // namespace kovalmi::assets
