#include "platform/key_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace kovalmi::platform {
namespace {

TEST(KeyScript, SpansCommentsBlankLinesAndHexCodes) {
  const char* text =
      "# ESC late, X twice\n"
      "\n"
      "   5 7 0x2d   # X, hex\n"
      "6\t6\t45\r\n"
      "10 10 1\n"
      "1 3 205";  // no final newline
  KeyScript script;
  std::string error;
  ASSERT_TRUE(KeyScript::parse(text, "keys.txt", script, error)) << error;

  uint8_t keys[256];
  script.keysForFrame(1, keys);
  EXPECT_EQ(keys[205], 1);
  EXPECT_EQ(keys[45], 0);
  script.keysForFrame(4, keys);
  EXPECT_EQ(keys[205], 0);
  for (int f : {5, 6, 7}) EXPECT_TRUE(script.isDown(f, 45)) << f;
  EXPECT_FALSE(script.isDown(8, 45));
  EXPECT_TRUE(script.isDown(10, 1));
  EXPECT_FALSE(script.isDown(9, 1));
  EXPECT_FALSE(script.isDown(11, 1));
  script.keysForFrame(6, keys);
  int down = 0;
  for (int k = 0; k < 256; ++k) down += keys[k];
  EXPECT_EQ(down, 1);
}

TEST(KeyScript, MalformedLinesNameFileLineAndFault) {
  struct Case {
    const char* text;
    const char* expected;  // substring of the message
  };
  const Case cases[] = {
      {"1 2\n", "keys.txt:1: expected \"FIRST LAST CODE\", found 2 fields"},
      {"# ok\n1 2 3 4\n", "keys.txt:2: expected"},
      {"\n\n0 2 1\n", "keys.txt:3: FIRST \"0\""},
      {"1 x 1\n", "keys.txt:1: LAST \"x\""},
      {"5 4 1\n", "keys.txt:1: LAST 4 is before FIRST 5"},
      {"1 2 256\n", "keys.txt:1: CODE \"256\""},
      {"1 2 -1\n", "keys.txt:1: CODE \"-1\""},
      {"1 2 0x\n", "keys.txt:1: CODE \"0x\""},
      {"1 2 12abc\n", "keys.txt:1: CODE \"12abc\""},
      {"0x1 2 1\n", "keys.txt:1: FIRST \"0x1\""},
      {"1 99999999999 1\n", "keys.txt:1: LAST \"99999999999\""},
  };
  for (const Case& c : cases) {
    KeyScript script;
    std::string error;
    EXPECT_FALSE(KeyScript::parse(c.text, "keys.txt", script, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
  }
}

TEST(KeyScript, LoadReportsUnreadableFiles) {
  KeyScript script;
  std::string error;
  EXPECT_FALSE(KeyScript::load("/nonexistent/keys.txt", script, error));
  EXPECT_NE(error.find("/nonexistent/keys.txt"), std::string::npos);
  EXPECT_FALSE(KeyScript::load("/", script, error));  // a folder is not a script

  const kovalmi::testing::TempDir dir("keys");
  const std::string path = (dir / "keys_ok.txt").string();
  std::ofstream(path) << "2 2 1\n";
  ASSERT_TRUE(KeyScript::load(path, script, error)) << error;
  EXPECT_TRUE(script.isDown(2, 1));
}

// Each file that is no key script gets the message that fits it: a file of
// /proc (whose size reads as 0) is read and parsed like any other, a FIFO is
// named as one and never waited on, and a missing file says why.
TEST(KeyScript, LoadNamesWhatIsWrongWithTheFile) {
  ::alarm(20);  // a wait on the FIFO ends the test instead of hanging it
  const kovalmi::testing::TempDir dir("keys");
  const std::string fifo = (dir / "keys_fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string big = (dir / "keys_big.txt").string();
  {
    std::ofstream out(big);
    const std::string line(1023, '#');
    for (int i = 0; i < 16 * 1024 + 1; ++i) out << line << "\n";
  }
  struct Case {
    std::string path;
    std::string expected;
    std::string unexpected;
  };
  const std::vector<Case> cases = {
      {"/proc/self/status", "/proc/self/status:1: expected \"FIRST LAST CODE\"", "16 MiB"},
      {fifo, "FIFO, not a regular file", "cannot open"},
      {"/nonexistent/keys.txt", "cannot open the key script: No such file or directory", "16 MiB"},
      {big, "larger than 16 MiB", "cannot"},
      {"/", "a folder", "16 MiB"},
  };
  for (const Case& c : cases) {
    KeyScript script;
    std::string error;
    EXPECT_FALSE(KeyScript::load(c.path, script, error)) << c.path;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.path << ": " << error;
    EXPECT_EQ(error.find(c.unexpected), std::string::npos) << c.path << ": " << error;
  }
  ::alarm(0);
}

// A field holding control bytes (an ESC sequence, a bare CR) is shown
// escaped in the message, so it cannot act on the terminal.
TEST(KeyScript, ControlBytesInMessagesAreEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"1 2 \x1b[2J\n", "CODE \"\\x1b[2J\""},
      {"\x07 2 3\n", "FIRST \"\\x07\""},
      {"1 \x7f 3\n", "LAST \"\\x7f\""},
  };
  for (const Case& c : cases) {
    KeyScript script;
    std::string error;
    EXPECT_FALSE(KeyScript::parse(c.text, "k\x1b.txt", script, error));
    EXPECT_NE(error.find(c.shown), std::string::npos) << error;
    EXPECT_NE(error.find("k\\x1b.txt:1:"), std::string::npos) << error;
    for (char ch : error)
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << error;
  }
}

}  // namespace
}  // namespace kovalmi::platform
