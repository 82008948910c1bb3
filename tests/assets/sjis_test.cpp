// The Shift-JIS converter against the C library's iconv (CP932), whose
// results its table was made from: every byte and every pair of bytes after
// a lead byte, and the recovery from bytes that are not characters.
#include "assets/sjis.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

namespace kovalmi::assets {
namespace {

// iconv over the whole text; a byte it refuses (or a lead byte cut off at
// the end) becomes U+FFFD and the conversion goes on after it.
std::string iconvToUtf8(const std::string& sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out, input = sjis, buffer(sjis.size() * 3 + 4, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    out += "\xEF\xBF\xBD";
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(Sjis, EveryByteAndEveryPairAsIconvConvertsThem) {
  int characters = 0;
  for (int first = 0; first < 256; ++first) {
    const std::string one = bytes({first});
    ASSERT_EQ(sjisToUtf8(one), iconvToUtf8(one)) << std::hex << first;
    if (first < 0x80) continue;
    for (int second = 0; second < 256; ++second) {
      const std::string two = bytes({first, second});
      const std::string expected = iconvToUtf8(two);
      ASSERT_EQ(sjisToUtf8(two), expected) << std::hex << first << " " << second;
      if (isSjisLeadByte(static_cast<unsigned char>(first)) &&
          expected.find("\xEF\xBF\xBD") == std::string::npos)
        ++characters;
    }
  }
  // CP932's two-byte characters, the user-defined area included.
  EXPECT_EQ(characters, 9604);
}

TEST(Sjis, TextsMixingCharactersAndBytesThatAreNot) {
  const std::string cases[] = {
      "\x83\x52\x83\x43\x83\x93\x97\x8e\x82\xc6\x82\xb5",  // コイン落とし
      "SOUND/\x83\x61.wav",
      "\xb6\xc5 half-width \xdf",
      "\x81",          // a lead byte cut off at the end
      "\x81\x20tail",  // a lead byte before a byte that cannot follow it
      "\x82\x7f\x82\xa0",
      "\x80\xa0\xfd\xfe\xff",
      "\xf0\x40\xf9\xfc user-defined",
      "\\ ~ \x5c\x7e",
  };
  for (const std::string& text : cases) EXPECT_EQ(sjisToUtf8(text), iconvToUtf8(text)) << text;
}

}  // namespace
}  // namespace kovalmi::assets
