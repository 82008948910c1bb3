// Shift-JIS (code page 932) text, as model files and the kit's messages carry
// it, turned into UTF-8 for logs and tools.
#pragma once

#include <string>
#include <string_view>

namespace kovalmi::assets {

// Bytes that are not valid CP932 become U+FFFD, one per byte; the rest of the
// text is still converted.
std::string sjisToUtf8(std::string_view sjis);

// True for a byte that starts a two-byte Shift-JIS character.
constexpr bool isSjisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace kovalmi::assets
