// kovalmi-pack driven as a program: its commands, output and errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/archive_reader.h"
#include "support/archive_test_util.h"

namespace kovalmi::assets::archive {
namespace {

using namespace testing;

// Drives the kovalmi-pack program through the shell and checks its exit code, output, messages and
// the files it leaves. The pack function reads standard output through a pipe and standard error
// through a file in the test's TempDir, and returns both in a Result. The PackTool fixture writes
// a small source tree that most tests pack first, then list, print or extract. Where the command
// line cannot make the wanted archive, a test builds one in memory and edits its bytes. Exit code
// 1 stands for a fault in the files or names given, 2 for wrong usage.
struct Result {
  int code;
  std::string out, err;
};

// Inside single quotes the shell leaves everything alone except a single quote, so that one is
// written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `prefix` runs the tool under another command (timeout ...).
Result pack(const std::string& args, const TempDir& tmp, const std::string& prefix = "") {
  // The file is shared by all calls with the same TempDir; each run overwrites it, so it is read
  // before returning.
  const std::string errFile = (tmp / "stderr.txt").string();
  std::string cmd =
      prefix + std::string(KOVALMI_PACK_PATH) + " " + args + " 2>" + shellQuote(errFile);
  FILE* p = ::popen(cmd.c_str(), "r");
  Result r{-1, {}, {}};
  // Without a process the code stays -1, which no test accepts.
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // Called after the pipe has been read to its end: waiting first could hang both sides once the
  // output filled the pipe. It also makes sure the error file is complete before it is read.
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = textOf(readFile(errFile));
  return r;
}

class PackTool : public ::testing::Test {
 protected:
  // The text is 100 lines of 15 bytes, 1500 in all, with just five different lines, so it packs
  // well; the tests rely on its packed size differing from 1500. The five-byte file, the empty
  // file and the empty folder cover the entries that gain nothing from packing.
  void SetUp() override {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "Material \"m" + std::to_string(i % 5) + "\"\r\n";
    writeFile(tmp_ / "src/push1/Dai.mqo", text);
    writeFile(tmp_ / "src/Savedata2.dat", "plain");
    writeFile(tmp_ / "src/empty.bin", "");
    std::filesystem::create_directories(tmp_ / "src/emptydir");
    text_ = text;
  }
  // Gives the full path below the scratch folder, quoted for the command line.
  std::string q(const std::string& rel) { return shellQuote((tmp_ / rel).string()); }

  TempDir tmp_;
  std::string text_;
};

TEST_F(PackTool, CreateListCatExtract) {
  Result c = pack("create " + q("a.pack") + " " + q("src"), tmp_);
  ASSERT_EQ(c.code, 0) << c.err;

  Result l = pack("list " + q("a.pack"), tmp_);
  ASSERT_EQ(l.code, 0) << l.err;
  // The packed size depends on the compressor, so it is taken from the archive through the library
  // instead of being written into the expected listing.
  auto archive =
      Archive::open(openFileSource((tmp_ / "a.pack").string(), nullptr), defaultKey(), nullptr);
  ASSERT_TRUE(archive);
  // The lower-case name finds Dai.mqo, so the lookup ignores case. The reference points into the
  // archive, which must outlive it.
  const Entry& dai = archive->entries()[*archive->findFile("push1/dai.mqo")];
  ASSERT_TRUE(archive->isPacked(dai));
  // Each line holds the kind, the full size, the stored size and the name. The whole text is
  // compared, so the order of the entries counts as well.
  EXPECT_EQ(l.out,
            "f 5 5 Savedata2.dat\n"
            "f 0 0 empty.bin\n"
            "d 0 0 emptydir\n"
            "d 0 0 push1\n"
            "f " +
                std::to_string(text_.size()) + " " + std::to_string(dai.packedSize) +
                " push1/Dai.mqo\n");

  // Upper case and a backslash still reach push1/Dai.mqo; the single quotes keep the shell from
  // taking the backslash.
  Result cat = pack("cat " + q("a.pack") + " 'PUSH1\\DAI.MQO'", tmp_);
  EXPECT_EQ(cat.code, 0);
  EXPECT_EQ(cat.out, text_);

  // Neither out nor out/new exists yet, so extract has to create the parent folder too.
  Result x = pack("extract " + q("a.pack") + " " + q("out/new"), tmp_);
  ASSERT_EQ(x.code, 0) << x.err;
  EXPECT_EQ(textOf(readFile(tmp_ / "out/new/push1/Dai.mqo")), text_);
  EXPECT_EQ(textOf(readFile(tmp_ / "out/new/Savedata2.dat")), "plain");
  EXPECT_TRUE(std::filesystem::is_directory(tmp_ / "out/new/emptydir"));
  EXPECT_EQ(std::filesystem::file_size(tmp_ / "out/new/empty.bin"), 0u);
}

TEST_F(PackTool, FormatsStoreAndKeys) {
  struct Case {
    std::string options;
    bool packed;
  };
  // Every round writes the same f.pack, so create must also replace an existing archive.
  for (const Case& c : std::vector<Case>{{"--format 0", false},
                                         {"--format 1", false},
                                         {"--format 2", true},
                                         {"--store", false},
                                         {"--key-string hush", true}}) {
    ASSERT_EQ(pack("create " + q("f.pack") + " " + q("src") + " " + c.options, tmp_).code, 0)
        << c.options;
    const bool custom = c.options.find("key-string") != std::string::npos;
    Result l = pack("list " + q("f.pack") + (custom ? " --key-string hush" : ""), tmp_);
    ASSERT_EQ(l.code, 0) << c.options << l.err;
    // With 1500 bytes of text this is "f 1500 1500 ", which can match only Dai.mqo stored at full
    // size, as the other files have 5 and 0 bytes. Finding it means the entry was not packed.
    const std::string plainLine =
        "f " + std::to_string(text_.size()) + " " + std::to_string(text_.size()) + " ";
    EXPECT_EQ(l.out.find(plainLine) == std::string::npos, c.packed) << c.options << "\n" << l.out;
    // Reading without the key string falls back to another key, which must fail with the archive's
    // name and not print a garbled listing.
    if (custom) {
      Result wrongKey = pack("list " + q("f.pack"), tmp_);
      EXPECT_EQ(wrongKey.code, 1);
      EXPECT_NE(wrongKey.err.find("f.pack"), std::string::npos) << wrongKey.err;
    }
  }

  auto hex = [](const Key& k) {
    // Twelve bytes make 24 digits plus the terminator. Each snprintf writes two digits and a
    // terminator, which the next pair overwrites.
    char s[25];
    for (int i = 0; i < 12; ++i)
      std::snprintf(s + 2 * i, 3, "%02x", k[static_cast<std::size_t>(i)]);
    return std::string(s) + "\n";
  };
  EXPECT_EQ(pack("key", tmp_).out, hex(defaultKey()));
  EXPECT_EQ(pack("key --second", tmp_).out, hex(kSecondKey));
  EXPECT_EQ(pack("key --key-string hush", tmp_).out, hex(buildKey("hush")));
}

TEST_F(PackTool, ErrorsNameTheFileAndFault) {
  ASSERT_EQ(pack("create " + q("a.pack") + " " + q("src"), tmp_).code, 0);
  writeFile(tmp_ / "junk.pack", "not an archive, only some text");
  struct Case {
    std::string args;
    int code;
    std::string mention;
  };
  // Faults in files or names give 1 and must mention the item; wrong options or missing arguments
  // give 2.
  const std::vector<Case> cases = {
      {"list " + q("missing.pack"), 1, "missing.pack"},
      {"list " + q("junk.pack"), 1, "junk.pack"},
      {"cat " + q("a.pack") + " push1/nothing.mqo", 1, "push1/nothing.mqo"},
      {"cat " + q("a.pack") + " push1", 1, "push1"},  // a folder is no entry
      {"create " + q("b.pack") + " " + q("nowhere"), 1, "nowhere"},
      {"create " + q("b.pack") + " " + q("src/Savedata2.dat"), 1, "Savedata2.dat"},
      {"", 2, "kovalmi-pack"},
      {"list", 2, "ARCHIVE"},
      {"list " + q("a.pack") + " --bogus", 2, "bogus"},
      {"create " + q("b.pack") + " " + q("src") + " --format 4", 2, "format"},
      {"key --second --key-string x", 2, "second"},
  };
  for (const Case& c : cases) {
    Result r = pack(c.args, tmp_);
    EXPECT_EQ(r.code, c.code) << c.args;
    // Only the first line is searched, so a usage text printed further down cannot supply the word
    // by chance. Without a line break the whole message is taken.
    std::string firstLine = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(firstLine.find(c.mention), std::string::npos) << c.args << ": " << r.err;
  }
  // Three of the cases try to create b.pack, and none may leave a file behind, not even a partial
  // one.
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "b.pack"));
}

// The archive may not be among what it packs: inside the folder, reached
// through a link (a chain, a dangling one, a link to the folder) or a hard
// link of one of its files. Before, a link to a file inside had that file
// replaced by the archive, and a hard link left the file out of it. Exit 2,
// nothing written.
TEST_F(PackTool, CreateRefusesAnArchiveAmongWhatItPacks) {
  namespace fs = std::filesystem;
  struct Case {
    const char* archive;
    std::function<void()> plant;
    const char* why;
  };
  const Case cases[] = {
      {"src/new.pack", [] {}, "lies inside the folder being packed"},
      {"src/push1/new.pack", [] {}, "lies inside the folder being packed"},
      {"link.pack", [&] { fs::create_symlink(tmp_ / "src/Savedata2.dat", tmp_ / "link.pack"); },
       "lies inside the folder being packed"},
      {"chain.pack",
       [&] {
         fs::create_symlink(tmp_ / "src/Savedata2.dat", tmp_ / "link2");
         fs::create_symlink(tmp_ / "link2", tmp_ / "chain.pack");
       },
       "lies inside the folder being packed"},
      {"dangling.pack",
       [&] { fs::create_symlink(tmp_ / "src/push1/none.pack", tmp_ / "dangling.pack"); },
       "lies inside the folder being packed"},
      {"srclink/new.pack", [&] { fs::create_directory_symlink(tmp_ / "src", tmp_ / "srclink"); },
       "lies inside the folder being packed"},
      {"hard.pack", [&] { fs::create_hard_link(tmp_ / "src/Savedata2.dat", tmp_ / "hard.pack"); },
       "is a hard link of a file inside the folder being packed"},
  };
  auto tree = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(tmp_ / "src"))
      names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    for (const char* planted :
         {"link.pack", "link2", "chain.pack", "dangling.pack", "srclink", "hard.pack"})
      fs::remove(tmp_ / planted);
    c.plant();
    const Result r = pack("create " + q(c.archive) + " " + q("src"), tmp_);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err, "kovalmi-pack: archive " + (tmp_ / c.archive).string() + ": it " + c.why +
                         " " + (tmp_ / "src").string() + "\n");
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(textOf(readFile(tmp_ / "src/Savedata2.dat")), "plain");
    EXPECT_EQ(textOf(readFile(tmp_ / "src/push1/Dai.mqo")), text_);
  }
  // Beside the folder it is written as ever.
  EXPECT_EQ(pack("create " + q("beside.pack") + " " + q("src"), tmp_).code, 0);
}

// Names that would leave the target folder are refused before anything is
// written; a link inside the target is never followed.
TEST_F(PackTool, ExtractStaysInsideItsFolder) {
  // Builds an archive with a harmless name and then overwrites that name in the plain bytes. The
  // new name must be exactly four bytes, shorter ones filled up with zeros, so that nothing else
  // in the archive moves.
  auto withName = [&](const std::string& name) {
    auto image = makeArchive({fileEntry("ok.txt", "fine"), fileEntry("zzzz", "evil")});
    editPlain(image, defaultKey(), [&](auto& p) {
      // The explicit length keeps the terminating zero in the needle, so the match is the complete
      // name and not part of a longer one.
      std::string needle("zzzz\0", 5);
      auto it = std::search(p.begin(), p.end(), needle.begin(), needle.end());
      ASSERT_NE(it, p.end());
      std::copy(name.begin(), name.end(), it);
    });
    writeFile(tmp_ / "evil.pack", image);
  };
  // "\x81/.." and "\x81/x": a "/" as the second byte of a Shift-JIS character
  // is still a separator to the file system ("\x81/.." folds a folder into its
  // parent).
  for (std::string name : {std::string("..\0\0", 4), std::string("a/b\0", 4),
                           std::string("..\\x", 4), std::string("C:x\0", 4), std::string("/etc", 4),
                           std::string("\x81/..", 4), std::string("\x81/x\0", 4)}) {
    withName(name);
    // Clears what the previous name may have left, so the check for ok.txt speaks for this round
    // alone.
    std::filesystem::remove_all(tmp_ / "target");
    Result r = pack("extract " + q("evil.pack") + " " + q("target"), tmp_);
    EXPECT_EQ(r.code, 1) << name;
    EXPECT_NE(r.err.find("evil.pack"), std::string::npos) << r.err;
    // ok.txt is a good entry added ahead of the bad one; its absence shows that names are checked
    // before the first write.
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "target/ok.txt")) << name;
  }

  std::filesystem::create_directories(tmp_ / "outside");
  std::filesystem::create_directories(tmp_ / "target");
  std::filesystem::create_directory_symlink(tmp_ / "outside", tmp_ / "target/push1");
  // The link's target does not exist, so writing through it would create outside/victim. Together
  // with the folder link above, either way out would leave outside no longer empty.
  std::filesystem::create_symlink(tmp_ / "outside/victim", tmp_ / "target/Savedata2.dat");
  ASSERT_EQ(pack("create " + q("a.pack") + " " + q("src"), tmp_).code, 0);
  Result r = pack("extract " + q("a.pack") + " " + q("target"), tmp_);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(std::filesystem::is_empty(tmp_ / "outside"));
}

// Extracting over an earlier extraction replaces each file with a new one:
// a hard link planted in the target keeps what its other name holds, and an
// entry that would replace the archive being read (by its name or a hard
// link of it) stops the extraction before anything is written.
TEST_F(PackTool, ExtractNeverWritesThroughAFileAlreadyThere) {
  namespace fs = std::filesystem;
  ASSERT_EQ(pack("create " + q("a.pack") + " " + q("src"), tmp_).code, 0);
  writeFile(tmp_ / "victim", "precious");
  fs::create_directories(tmp_ / "target");
  // Both names now share one file on disk. Opening the target and writing in place would change
  // victim too, so the old name has to be replaced by a new file.
  fs::create_hard_link(tmp_ / "victim", tmp_ / "target/Savedata2.dat");
  Result r = pack("extract " + q("a.pack") + " " + q("target"), tmp_);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(textOf(readFile(tmp_ / "target/Savedata2.dat")), "plain");
  EXPECT_EQ(textOf(readFile(tmp_ / "victim")), "precious");

  // Each case makes out/a.pack from src2/ and plants what it names.
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"an entry of the archive's name", [&] { writeFile(tmp_ / "src2/a.pack", "entry"); }},
      {"a hard link of the archive at an entry's name",
       [&] { writeFile(tmp_ / "src2/copy.pack", "entry"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases use the same folders; leftovers such as copy.pack would turn one case into the
    // other.
    fs::remove_all(tmp_ / "out");
    fs::remove_all(tmp_ / "src2");
    writeFile(tmp_ / "src2/b.txt", "b");
    c.plant();
    fs::create_directories(tmp_ / "out");
    ASSERT_EQ(pack("create " + q("out/a.pack") + " " + q("src2"), tmp_).code, 0);
    // The link can be made only once the archive exists, so this step cannot be part of plant; the
    // source file copy.pack marks the case that needs it.
    if (fs::exists(tmp_ / "src2/copy.pack"))
      fs::create_hard_link(tmp_ / "out/a.pack", tmp_ / "out/copy.pack");
    // The extraction goes into the folder that holds the archive itself, so its bytes are kept
    // here to prove it was left untouched.
    const auto before = readFile(tmp_ / "out/a.pack");
    Result x = pack("extract " + q("out/a.pack") + " " + q("out"), tmp_);
    EXPECT_EQ(x.code, 1) << x.err;
    EXPECT_NE(x.err.find("is the archive being extracted; nothing extracted"), std::string::npos)
        << x.err;
    EXPECT_EQ(readFile(tmp_ / "out/a.pack"), before);
    // b.txt conflicts with nothing, so finding it would mean files were written before the
    // conflict was noticed.
    EXPECT_FALSE(fs::exists(tmp_ / "out/b.txt"));
  }
}

// An entry named "い/evil.txt" in UTF-8 (e3 81 84 2f ...) passes a Shift-JIS
// aware check, but the file system splits it at the "/": with a link "い" in
// the target pointing outside, it must not land outside.
TEST_F(PackTool, ExtractSplitsNamesAsTheFileSystemDoes) {
  const std::string name = "\xe3\x81\x84/evil.txt";
  // Three bytes for the first character and nine for "/evil.txt" give 12, the length of the
  // placeholder it replaces. Another length would leave part of the old name or run over what
  // follows.
  ASSERT_EQ(name.size(), 12u);
  auto image = makeArchive({fileEntry("zzzzzzzzzzzz", "evil")});
  editPlain(image, defaultKey(), [&](auto& p) {
    std::string needle("zzzzzzzzzzzz\0", 13);
    auto it = std::search(p.begin(), p.end(), needle.begin(), needle.end());
    ASSERT_NE(it, p.end());
    std::copy(name.begin(), name.end(), it);
  });
  writeFile(tmp_ / "evil.pack", image);
  std::filesystem::create_directories(tmp_ / "outside");
  std::filesystem::create_directories(tmp_ / "target");
  std::filesystem::create_directory_symlink(tmp_ / "outside", tmp_ / "target/\xe3\x81\x84");
  Result r = pack("extract " + q("evil.pack") + " " + q("target"), tmp_);
  EXPECT_EQ(r.code, 1) << r.err;
  // Ties the failure to the check on the name, since exit code 1 alone could come from a damaged
  // archive.
  EXPECT_NE(r.err.find("would leave"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(tmp_ / "outside"));
}

// A listing line is one entry whatever bytes the name holds, and no message
// sends a raw control byte to the terminal.
TEST_F(PackTool, NamesWithControlBytesAreQuoted) {
  // Printed raw, this name would break into two lines, the second looking like the listing of
  // another file.
  writeFile(tmp_ / "odd/good\nf 6 6 fake_entry", "xy");
  writeFile(tmp_ / "odd/plain.txt", "z");
  ASSERT_EQ(pack("create " + q("odd.pack") + " " + q("odd"), tmp_).code, 0);
  Result list = pack("list " + q("odd.pack"), tmp_);
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out, "f 2 2 \"good\\nf 6 6 fake_entry\"\nf 1 1 plain.txt\n");

  // The name begins with the terminal sequence that clears the screen. The message must show it as
  // the visible text \x1b instead.
  Result cat = pack("cat " + q("odd.pack") + " " + shellQuote("\x1b[2Jgone"), tmp_);
  EXPECT_EQ(cat.code, 1);
  EXPECT_EQ(cat.err.find('\x1b'), std::string::npos) << cat.err;
  EXPECT_NE(cat.err.find("\\x1b[2Jgone"), std::string::npos) << cat.err;
}

// Anything that is not a regular file is refused at once; a FIFO is never
// waited on.
TEST_F(PackTool, OnlyRegularFilesAreOpenedAsArchives) {
  ASSERT_EQ(::mkfifo((tmp_ / "fifo.pack").c_str(), 0666), 0);
  std::filesystem::create_directories(tmp_ / "folder.pack");
  for (const char* name : {"fifo.pack", "folder.pack"}) {
    for (const std::string command : {"list ", "cat "}) {
      // If the tool waited on the FIFO, timeout would end it after 20 seconds with a code other
      // than 1, so the test fails instead of hanging. The extra x gives cat the entry name it
      // needs, so the run does not end as a usage error.
      Result r = pack(command + q(name) + (command == "cat " ? " x" : ""), tmp_, "timeout 20 ");
      EXPECT_EQ(r.code, 1) << command << name << ": " << r.err;
      EXPECT_NE(r.err.find("not a regular file"), std::string::npos)
          << command << name << ": " << r.err;
    }
  }
}

}  // namespace
}  // namespace kovalmi::assets::archive
