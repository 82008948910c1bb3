#include "assets/sjis.h"

#include <iconv.h>

#include <cerrno>

namespace kovalmi::assets {

namespace {

bool isPlainAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string sjisToUtf8(std::string_view sjis) {
  if (isPlainAscii(sjis)) return std::string(sjis);
  std::string out;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter on this system: keep ASCII, mark everything else.
    for (unsigned char c : sjis)
      out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\xEF\xBF\xBD";
    return out;
  }
  // Every CP932 character becomes at most 3 UTF-8 bytes per input byte.
  std::string buffer(sjis.size() * 3 + 4, '\0');
  std::string input(sjis);
  char* in = input.data();
  std::size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or a lead byte cut off at the end: replace one byte, go on.
    out += "\xEF\xBF\xBD";
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace kovalmi::assets
