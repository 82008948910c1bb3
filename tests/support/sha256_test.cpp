/*
 * Checks Sha256 against published digests, feeding each text in pieces of several sizes to
 * exercise the carry-over between update calls.
 */
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace kovalmi::testing {
namespace {

// `piece` must not be zero, or the loop would not advance. An empty text makes no update call at
// all.
std::string sha256Of(const std::string& text, std::size_t piece) {
  Sha256 sha;
  for (std::size_t at = 0; at < text.size(); at += piece)
    sha.update(text.data() + at, std::min(piece, text.size() - at));
  return sha.hexDigest();
}

// The FIPS 180-4 examples, fed whole and in pieces that straddle the blocks.
TEST(Sha256, KnownDigestsWhateverThePieces) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // 63 and 65 sit either side of the 64-byte block, so the million-byte text shifts against it
    // with each piece.
    for (std::size_t piece :
         {std::size_t{1000000}, std::size_t{1}, std::size_t{63}, std::size_t{65}}) {
      if (piece == 1 && c.text.size() > 1000) continue;
      EXPECT_EQ(sha256Of(c.text, piece), c.digest)
          << c.text.size() << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace kovalmi::testing
