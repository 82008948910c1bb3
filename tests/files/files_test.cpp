// The file layer: what it opens, which outputs it refuses, how it replaces
// files and how it keeps one game per save.
#include "files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kovalmi::files {
namespace {

namespace fs = std::filesystem;

// Gives a test a temporary folder of its own, built by the constructor and removed with everything
// in it by the destructor. The helpers take names relative to that folder, so tests share no files
// and need no clean-up code.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "kovalmi-files-XXXXXX").string();
    // mkdtemp replaces the six X in place and creates the folder, which is why it gets the
    // writable buffer of a local string. It returns that same buffer, and root_ copies the text
    // before the string goes away.
    root_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    // The overload with an error code doesn't report a failed removal by throwing; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A copy would name the same folder, and the first of the two to be destroyed would delete it
  // under the other.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Joins with the path operator, so an absolute argument would replace the root instead of being
  // placed below it. Tests therefore pass paths such as /dev/null directly and not through here.
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }
  // Creates missing parent folders first and replaces earlier content. The stream is a temporary,
  // closed at the end of its statement, so the bytes can be read back on the next line.
  void write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(fs::path(at(relative)).parent_path());
    std::ofstream(at(relative), std::ios::binary) << bytes;
  }
  // A file that can't be opened reads as an empty string, just like an empty file. Where that
  // difference matters, a test has to check for existence separately.
  std::string read(const std::string& relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The target comes first and is stored as given. A relative target is resolved from the link's
  // own folder: link("real.bin", "out/link") leads to out/real.bin. A target elsewhere is passed
  // as a full path from at().
  void link(const std::string& target, const std::string& relative) const {
    fs::create_symlink(target, at(relative));
  }
  // Everything in a folder, for "nothing was left behind".
  std::vector<std::string> names(const std::string& relative) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(at(relative)))
      out.push_back(e.path().filename().string());
    // Folder iteration has no fixed order; sorting lets tests compare the result with a literal
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path root_;
};

// --- reading ------------------------------------------------------------------

TEST(InputFile, OpensOnlyRegularFilesAndNeverBlocks) {
  Scratch s;
  s.write("file.txt", "bytes");
  ASSERT_EQ(::mkfifo(s.at("fifo").c_str(), 0600), 0);  // no writer: opening it would block
  fs::create_directory(s.at("folder"));
  s.link(s.at("file.txt"), "link");
  // Nothing ever creates this target, so following the link must end in Missing, the same answer
  // as for a name that doesn't exist.
  s.link(s.at("nowhere"), "dangling");
  struct Case {
    std::string path;
    bool followLinks;
    OpenResult result;
    Kind kind;
    const char* message;  // part of error()
  };
  // The two rows for "link" differ just in followLinks: followed, the kind is that of the target,
  // Regular; not followed, it is Link and the open is refused.
  const Case cases[] = {
      {s.at("file.txt"), true, OpenResult::Opened, Kind::Regular, ""},
      {s.at("fifo"), true, OpenResult::Refused, Kind::Fifo, "it is a FIFO, not a regular file"},
      {"/dev/null", true, OpenResult::Refused, Kind::CharDevice, "a character device"},
      {s.at("folder"), true, OpenResult::Refused, Kind::Folder, "it is a folder"},
      {s.at("missing"), true, OpenResult::Missing, Kind::Missing, "no such file"},
      {s.at("link"), true, OpenResult::Opened, Kind::Regular, ""},
      {s.at("link"), false, OpenResult::Refused, Kind::Link, "symbolic link"},
      {s.at("dangling"), true, OpenResult::Missing, Kind::Missing, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.followLinks ? "" : " (links not followed)"));
    // A new object for each row, so that a kind, error or open file from the row before can't
    // satisfy the checks.
    InputFile in;
    EXPECT_EQ(in.open(c.path, {c.followLinks}), c.result);
    EXPECT_EQ(in.kind(), c.kind);
    EXPECT_NE(in.error().find(c.message), std::string::npos) << in.error();
    EXPECT_EQ(in.isOpen(), c.result == OpenResult::Opened);
  }
}

TEST(InputFile, ReadsTheWholeFileWithinItsBound) {
  Scratch s;
  s.write("ten", "0123456789");
  std::vector<uint8_t> bytes;
  std::string error;
  // The bound is inclusive: ten bytes fit a bound of 10, while a bound of 9 is a failure and not a
  // shortened read.
  EXPECT_EQ(readFile(s.at("ten"), bytes, error, 10), OpenResult::Opened);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
  EXPECT_EQ(readFile(s.at("ten"), bytes, error, 9), OpenResult::Failed);
  EXPECT_NE(error.find("longer than 9 bytes"), std::string::npos) << error;
  // The vector still held the ten digits of the first call, so this shows that a failed read
  // clears it and a caller can't mistake old bytes for new ones.
  EXPECT_TRUE(bytes.empty());
}

TEST(InputFile, MessagesEscapeControlBytes) {
  Scratch s;
  const std::string name = "evil\n\x1b[31mname";
  // A FIFO is refused, which yields an error message containing the path. That makes it a simple
  // way to get this name into error().
  ASSERT_EQ(::mkfifo(s.at(name).c_str(), 0600), 0);
  InputFile in;
  EXPECT_EQ(in.open(s.at(name)), OpenResult::Refused);
  EXPECT_EQ(in.error().find_first_of("\n\x1b"), std::string::npos);
  // The doubled backslashes stand for literal ones: the message shows a backslash and an n in
  // place of the line break, and \x1b as four printable characters.
  EXPECT_NE(in.error().find("evil\\n\\x1b[31mname"), std::string::npos) << in.error();
}

// --- checking outputs ---------------------------------------------------------

// The two layouts the game runs in. Portable: one game folder (-C) holding
// data/Savedata.dat and the factory file. Installed: the game's files in a
// shared folder, the player's save in a folder of its own elsewhere. Outputs
// go to out/, the run reads in/replay.rec.
struct Layout {
  const char* name;
  const char* gameFolder;
  const char* saveFolder;  // "" in the portable layout: the save is in the game folder
  // Relative to the scratch folder, like the two folders above. In the portable layout it lies
  // below gameFolder, so the file rule and the folder rule both cover it; the installed save is
  // covered by saveFolder instead.
  const char* save;
};
const Layout kLayouts[] = {
    {"portable", "game", "", "game/data/Savedata.dat"},
    {"installed", "share/kovalmi", "home/.local/share/kovalmi",
     "home/.local/share/kovalmi/Savedata.dat"},
};

struct OutputCase {
  const char* name;
  // Prepares the scratch folder and returns the outputs to check, in order.
  std::function<std::vector<std::string>(const Scratch&, const Layout&)> setup;
  const char* refusal;  // part of check()'s message; "" when every output may be written
};

// Gives the short lambdas below a return type to deduce. A bare braced list in a return statement
// has none, which is why the setups that return two paths spell out the vector.
std::vector<std::string> one(std::string path) { return {std::move(path)}; }

// Each setup runs after the test has written the game files, the save and the recording and has
// created out/, so it may link to them or delete them. The paths it returns become the outputs of
// --trace and --log, in that order.
const OutputCase kOutputCases[] = {
    {"a new file", [](const Scratch& s, const Layout&) { return one(s.at("out/new.bin")); }, ""},
    {"an existing file",
     [](const Scratch& s, const Layout&) {
       s.write("out/old.bin", "old");
       return one(s.at("out/old.bin"));
     },
     ""},
    {"a character device", [](const Scratch&, const Layout&) { return one("/dev/null"); }, ""},
    {"a FIFO",
     [](const Scratch& s, const Layout&) {
       ::mkfifo(s.at("out/fifo").c_str(), 0600);
       return one(s.at("out/fifo"));
     },
     "it is a FIFO, not a regular file"},
    {"a folder",
     [](const Scratch& s, const Layout&) {
       fs::create_directory(s.at("out/sub"));
       return one(s.at("out/sub"));
     },
     "it is a folder"},
    {"a missing folder", [](const Scratch& s, const Layout&) { return one(s.at("out/none/file")); },
     "does not exist"},
    {"a link to a file of its own",
     [](const Scratch& s, const Layout&) {
       s.write("out/real.bin", "x");
       // The link is relative and stays within out/. Its target is neither an input nor protected,
       // so being a link is no reason for refusal.
       s.link("real.bin", "out/link");
       return one(s.at("out/link"));
     },
     ""},
    {"the input itself", [](const Scratch& s, const Layout&) { return one(s.at("in/replay.rec")); },
     "it is also an input of this run (--replay)"},
    {"a link to the input",
     [](const Scratch& s, const Layout&) {
       s.link(s.at("in/replay.rec"), "out/link");
       return one(s.at("out/link"));
     },
     "it is also an input of this run (--replay)"},
    {"the save", [](const Scratch& s, const Layout& l) { return one(s.at(l.save)); },
     "it is the save file"},
    {"a hard link to the save outside its folder",
     [](const Scratch& s, const Layout& l) {
       // A hard link is the same file under an unrelated name. Its path gives no hint of the save,
       // so a comparison of paths alone would let it through.
       fs::create_hard_link(s.at(l.save), s.at("out/hard"));
       return one(s.at("out/hard"));
     },
     "it is the save file"},
    {"a hard link to a model of the game",
     [](const Scratch& s, const Layout& l) {
       // The model isn't registered as a protected file of its own; it is covered just by the
       // protected game folder. Its second name lies outside that folder, hence a different
       // message from the one for the save.
       fs::create_hard_link(s.at(std::string(l.gameFolder) + "/data/model.mqo"), s.at("out/hard"));
       return one(s.at("out/hard"));
     },
     "it is a hard link of a file inside the game folder"},
    {"the factory file",
     [](const Scratch& s, const Layout& l) {
       // This file is also inside the game folder. The expected text shows that the more specific
       // reason, the protected file, is reported before the folder around it.
       return one(s.at(std::string(l.gameFolder) + "/data/push1/Savedata2.dat"));
     },
     "it is the factory save file"},
    {"a new file inside the game folder",
     [](const Scratch& s, const Layout& l) {
       return one(s.at(std::string(l.gameFolder) + "/trace.bin"));
     },
     "it lies inside the game folder"},
    {"a dangling link into the game's data",
     [](const Scratch& s, const Layout& l) {
       // The target doesn't exist yet, but opening the link for writing would create it inside the
       // game folder. The check must work out where the link leads without relying on the target
       // being there.
       s.link(s.at(std::string(l.gameFolder) + "/data/new.bin"), "out/dangling");
       return one(s.at("out/dangling"));
     },
     "it lies inside the game folder"},
    {"a dangling link at the missing save",
     [](const Scratch& s, const Layout& l) {
       // With the save gone there is no file identity to compare, so the match has to come from
       // the resolved path. Writing through the link would otherwise create a save.
       fs::remove(s.at(l.save));
       s.link(s.at(l.save), "out/dangling");
       return one(s.at("out/dangling"));
     },
     "it is the save file"},
    {"a chain of links ending at the save",
     [](const Scratch& s, const Layout& l) {
       // Mixes link forms: c1 holds a full path to c2, c2 the relative name c3, and c3 a full path
       // to the save. Each step must be resolved from the folder of the link that holds it.
       s.link(s.at(l.save), "out/c3");
       s.link("c3", "out/c2");
       s.link(s.at("out/c2"), "out/c1");
       return one(s.at("out/c1"));
     },
     "it is the save file"},
    {"a loop of links",
     [](const Scratch& s, const Layout&) {
       // a leads to b and b back to a, so following them has no end; the check must give up with a
       // message and not hang.
       s.link("b", "out/a");
       s.link("a", "out/b");
       return one(s.at("out/a"));
     },
     "form a loop"},
    {"a link through a linked folder into the save folder",
     [](const Scratch& s, const Layout& l) {
       s.link(fs::path(s.at(l.save)).parent_path().string(), "out/folder");
       // The file is new and its own name is no link; the folder above it is. It resolves to
       // game/data in one layout and to the save folder in the other, so the expected text stops
       // before the folder's name.
       return one(s.at("out/folder/Other.dat"));
     },
     "it lies inside the"},
    {"the same output twice",
     [](const Scratch& s, const Layout&) {
       // The first path is accepted for --trace; the clash is reported against the later option,
       // --log.
       return std::vector<std::string>{s.at("out/a.bin"), s.at("out/a.bin")};
     },
     "--log " /* the second */},
    {"one new file by two names",
     [](const Scratch& s, const Layout&) {
       // Neither name exists as a file: b.bin is a link to the a.bin still to be created. The two
       // outputs are found equal after the link is resolved.
       s.link("a.bin", "out/b.bin");
       return std::vector<std::string>{s.at("out/a.bin"), s.at("out/b.bin")};
     },
     "it is also the output of --trace"},
    {"two character devices",
     [](const Scratch&, const Layout&) {
       // The rule against sharing an output doesn't extend to character devices, so the same
       // device may be named twice.
       return std::vector<std::string>{"/dev/null", "/dev/null"};
     },
     ""},
    {"a name with control bytes inside the game folder",
     [](const Scratch& s, const Layout& l) {
       return one(s.at(std::string(l.gameFolder) + "/data/\x1b[2J\nx"));
     },
     "\\x1b[2J\\nx: it lies inside"},
};

TEST(OutputPlan, RefusesEveryOutputThatWouldReachAnInputOrAProtectedFile) {
  for (const Layout& layout : kLayouts) {
    for (const OutputCase& c : kOutputCases) {
      SCOPED_TRACE(std::string(layout.name) + " layout: " + c.name);
      // A new folder for each pair of layout and case, because setups add links and one of them
      // deletes the save.
      Scratch s;
      const std::string game = layout.gameFolder;
      s.write(game + "/data/push1/Savedata2.dat", "factory");
      s.write(game + "/data/model.mqo", "model");
      s.write(layout.save, "save");
      s.write("in/replay.rec", "recording");
      fs::create_directories(s.at("out"));
      // Must come after the writes above: a hard link can't be made to a file that doesn't exist
      // yet.
      const std::vector<std::string> outputs = c.setup(s, layout);

      OutputPlan plan;
      plan.addInput(s.at("in/replay.rec"), "--replay");
      plan.protectFile(s.at(layout.save), "the save file");
      plan.protectFile(s.at(game + "/data/push1/Savedata2.dat"), "the factory save file");
      plan.protectTree(s.at(game), "the game folder");
      // The portable layout has no separate save folder. Without this test, at() would return the
      // scratch folder itself, and protecting that would refuse the outputs in out/ too.
      if (*layout.saveFolder) plan.protectTree(s.at(layout.saveFolder), "the save folder");
      // Paired with the outputs by position, so a setup may return at most three paths.
      const char* options[] = {"--trace", "--log", "--record"};
      for (std::size_t i = 0; i < outputs.size(); ++i) plan.addOutput(outputs[i], options[i]);

      const std::string message = plan.check();
      if (*c.refusal == '\0') {
        EXPECT_EQ(message, "");
      } else {
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        // Checked for each refusal, not just the case with control bytes in its name: a message
        // must be printable as one line.
        EXPECT_EQ(message.find_first_of("\n\x1b"), std::string::npos) << message;
      }
      // Checking touches nothing.
      EXPECT_EQ(s.read("in/replay.rec"), "recording");
      EXPECT_EQ(s.read(game + "/data/push1/Savedata2.dat"), "factory");
      // One setup deletes the save on purpose; for that case there is no content left to compare.
      if (fs::exists(s.at(layout.save))) {
        EXPECT_EQ(s.read(layout.save), "save");
      }
      // Target of the dangling link case. A check that probed the output by opening it for writing
      // would have created it.
      EXPECT_FALSE(fs::exists(s.at(game + "/data/new.bin")));
    }
  }
}

TEST(OutputPlan, NamesTheOptionAndThePath) {
  Scratch s;
  s.write("in.rec", "r");
  OutputPlan plan;
  plan.addInput(s.at("in.rec"), "--replay");
  plan.addOutput(s.at("in.rec"), "--trace");
  // Compares the whole message, fixing its form: option, path, colon, then the reason with the
  // other option in brackets.
  EXPECT_EQ(plan.check(),
            "--trace " + s.at("in.rec") + ": it is also an input of this run (--replay)");
  OutputPlan empty;
  empty.addOutput("", "--log");
  // With no path to show, the colon follows the option directly.
  EXPECT_EQ(empty.check(), "--log: empty file name");
}

TEST(InputFile, ReadsAtAnOffsetWithoutMovingOn) {
  Scratch s;
  s.write("data.pack", "0123456789");
  InputFile in;
  ASSERT_EQ(in.open(s.at("data.pack")), OpenResult::Opened);
  char buffer[4] = {};
  ASSERT_EQ(in.readAt(6, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Offset 10 is the end of the ten-byte file: reading there gives 0 bytes, not an error.
  EXPECT_EQ(in.readAt(10, buffer, 4), 0);
  // The readAt calls at 6 and 10 left the reading position alone, so read() still begins with the
  // first digit.
  ASSERT_EQ(in.read(buffer, 3), 3);  // still at the start
  EXPECT_EQ(std::string(buffer, 3), "012");
  std::ofstream(s.at("data.pack"), std::ios::app) << "abc";  // grown while open
  // size() keeps the length found at opening, while currentSize() asks again: 10 bytes plus the 3
  // appended make 13. Comparing the two reveals a file that changed while open.
  EXPECT_EQ(in.size(), 10u);
  EXPECT_EQ(in.currentSize(), 13u);
}

// --- folders ------------------------------------------------------------------

TEST(Folders, ListsNamesWithWhatTheyLeadTo) {
  Scratch s;
  s.write("game/DATA/push1/dai.mqo", "dai");
  s.write("game/data.pack", "pack");
  s.link("data.pack", "game/link.pack");
  s.link("nowhere", "game/dangling");
  ASSERT_EQ(::mkfifo(s.at("game/fifo").c_str(), 0600), 0);
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(listFolder(s.at("game"), entries));
  // The listing promises no order. Sorting by bytes puts the upper-case DATA before the lower-case
  // names, as in the expected list.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  // Kinds are those of the link targets: link.pack counts as a regular file. A dangling link is
  // still listed, with the kind Missing, and not dropped.
  const std::vector<std::pair<std::string, Kind>> expected = {
      {"DATA", Kind::Folder}, {"dangling", Kind::Missing},  {"data.pack", Kind::Regular},
      {"fifo", Kind::Fifo},   {"link.pack", Kind::Regular},
  };
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(entries[i].kind, expected[i].second) << entries[i].name;
  }
  EXPECT_FALSE(listFolder(s.at("missing"), entries));

  FolderStamp stamp;
  EXPECT_TRUE(folderStamp(s.at("game"), stamp));
  // A stamp is taken of folders; a regular file at the path is a failure.
  EXPECT_FALSE(folderStamp(s.at("game/data.pack"), stamp));
}

TEST(Folders, TheCurrentFolderFromTheRootDown) {
  Scratch s;
  fs::create_directories(s.at("a b/game"));
  // The current folder belongs to the whole process, so the old one is kept to be put back for the
  // tests that follow.
  const fs::path was = fs::current_path();
  fs::current_path(s.at("a b/game"));
  std::string root;
  std::vector<std::string> names;
  // The result is stored and asserted after the old folder is restored. A failing ASSERT returns
  // at once and would leave the process inside a folder that Scratch then deletes.
  const bool found = currentFolder(root, names);
  fs::current_path(was);
  ASSERT_TRUE(found);
  EXPECT_EQ(root, "/");
  // The depth of the temporary folder varies between machines, so just the last two names are
  // compared; this guards the size() - 2 index below.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "a b");
  EXPECT_EQ(names.back(), "game");
}

// What stands at a name, and renaming and removing in a folder: links are
// never followed, an existing entry is replaced, a folder never is.
TEST(Folders, LookRenameAndRemoveWithoutFollowingLinks) {
  Scratch s;
  s.write("dir/save", "machine");
  s.write("dir/save.bak", "older");
  s.write("victim", "precious");
  s.link(s.at("victim"), "dir/link");
  fs::create_directories(s.at("dir/sub"));
  // The last name is looked at without following it, so dir/link is a Link although it leads to a
  // regular file. A path going through a file, dir/save/x, is Missing like one through an absent
  // folder.
  const std::vector<std::pair<std::string, std::optional<Kind>>> kinds = {
      {"dir/save", Kind::Regular}, {"dir/link", Kind::Link},      {"dir/sub", Kind::Folder},
      {"dir/none", Kind::Missing}, {"dir/none/x", Kind::Missing}, {"dir/save/x", Kind::Missing},
  };
  for (const auto& [name, kind] : kinds) EXPECT_EQ(kindAt(s.at(name)), kind) << name;
  // Permission bits don't stop root, so the unreadable folder can't be staged when the tests run
  // as root.
  if (::geteuid() != 0) {
    fs::create_directories(s.at("closed/inner"));
    // Read permission without search permission: the inner folder exists but can't be examined.
    // The empty result means "unknown" and must stay distinct from Missing, which would claim that
    // nothing is there.
    fs::permissions(s.at("closed"), fs::perms::owner_read);
    EXPECT_EQ(kindAt(s.at("closed/inner")), std::nullopt) << "a folder that may not be searched";
    // Restored so that the scratch folder can be removed, which needs to descend into this one.
    fs::permissions(s.at("closed"), fs::perms::owner_all);
  }

  Folder folder;
  ASSERT_TRUE(folder.open(s.at("dir"))) << folder.error();
  // Both names are relative to the opened folder. The earlier save.bak is replaced in the same
  // step, as a save being kept as a backup needs.
  ASSERT_TRUE(folder.rename("save", "save.bak")) << folder.error();
  EXPECT_EQ(s.read("dir/save.bak"), "machine");
  EXPECT_EQ(kindAt(s.at("dir/save")), Kind::Missing);
  // A link is moved as a link, its target untouched.
  ASSERT_TRUE(folder.rename("link", "moved")) << folder.error();
  EXPECT_TRUE(fs::is_symlink(s.at("dir/moved")));
  EXPECT_EQ(s.read("victim"), "precious");
  // Nothing replaces a folder; a missing entry cannot be renamed.
  EXPECT_FALSE(folder.rename("save.bak", "sub"));
  EXPECT_NE(folder.error().find("it is a folder"), std::string::npos) << folder.error();
  EXPECT_FALSE(folder.rename("none", "other"));
  EXPECT_NE(folder.error().find("none"), std::string::npos) << folder.error();
  // Removing a link removes the link alone.
  ASSERT_TRUE(folder.remove("moved")) << folder.error();
  EXPECT_EQ(s.read("victim"), "precious");
  EXPECT_FALSE(folder.remove("sub"));
  EXPECT_FALSE(folder.remove("none"));
  // The final listing also covers the failed calls: the refused renames and removals neither lost
  // an entry nor added one.
  EXPECT_EQ(s.names("dir"), (std::vector<std::string>{"save.bak", "sub"}));
}

TEST(Paths, TextAndPathsKeepTheirBytes) {
  // Text to path and back must give the same bytes, including names outside ASCII and with spaces.
  for (const std::string text :
       {"data/Savedata.dat", "/home/プレイヤー/.local/share/kovalmi", "ü é"})
    EXPECT_EQ(pathText(pathOf(text)), text);
}

// --- writing ------------------------------------------------------------------

TEST(OutputFile, ReplacesWithANewFileAndLeavesNothingBehind) {
  for (WriteMode mode : {WriteMode::Replace, WriteMode::Stream}) {
    SCOPED_TRACE(mode == WriteMode::Replace ? "replace" : "stream");
    Scratch s;
    s.write("dir/out.txt", "old");
    // A second name for the old file's data. Truncating and rewriting the existing file would
    // change what this name shows; putting a new file in its place does not.
    fs::create_hard_link(s.at("dir/out.txt"), s.at("elsewhere"));
    OutputFile out;
    ASSERT_TRUE(out.open(s.at("dir/out.txt"), mode)) << out.error();
    // Replace: the old content stays until commit. Stream: the name is a
    // new, empty file at once.
    EXPECT_EQ(s.read("dir/out.txt"), mode == WriteMode::Replace ? "old" : "");
    ASSERT_TRUE(out.write("new"));
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(s.read("dir/out.txt"), "new");
    // Never written through the existing file: its other name keeps it.
    EXPECT_EQ(s.read("elsewhere"), "old");
    // An exact listing, so a temporary file left beside the output would show up here.
    EXPECT_EQ(s.names("dir"), std::vector<std::string>{"out.txt"});
  }
}

TEST(OutputFile, NeverFollowsALinkPlantedAtTheTemporaryName) {
  Scratch s;
  s.write("dir/settings.ini", "old");
  s.write("victim", "precious");
  // The first temporary name is predictable; a link planted there must
  // neither be written through nor stop the replacement.
  const std::string planted = ".settings.ini." + std::to_string(::getpid()) + ".tmp";
  // In process 4711, for example, the planted link is .settings.ini.4711.tmp in the folder of the
  // file being replaced.
  s.link(s.at("victim"), "dir/" + planted);
  std::string error;
  // Success with that name occupied means the new content went through another temporary name.
  ASSERT_TRUE(replaceFile(s.at("dir/settings.ini"), "new", error)) << error;
  EXPECT_EQ(s.read("dir/settings.ini"), "new");
  EXPECT_EQ(s.read("victim"), "precious");
  // The planted entry is left as it was; it isn't the replacement's own file, so it is not removed
  // either.
  EXPECT_TRUE(fs::is_symlink(s.at("dir/" + planted)));
}

TEST(OutputFile, ReplacesALinkedFileAtItsTargetAndKeepsTheLink) {
  Scratch s;
  s.write("dotfiles/settings.ini", "old");
  fs::create_directories(s.at("config"));
  s.link("../dotfiles/settings.ini", "config/settings.ini");
  ::chmod(s.at("dotfiles/settings.ini").c_str(), 0600);
  std::string error;
  // Given the link's path, the replacement has to happen in dotfiles/. A rename onto the link's
  // own name would turn it into a plain file and leave the real settings old.
  ASSERT_TRUE(replaceFile(s.at("config/settings.ini"), "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(s.at("config/settings.ini")));
  EXPECT_EQ(s.read("dotfiles/settings.ini"), "new");
  // The target was set to mode 0600 above. A replacement is a new file, so the mode has to be
  // carried over, or private settings could become readable to others.
  EXPECT_EQ(fs::status(s.at("dotfiles/settings.ini")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(s.names("dotfiles"), std::vector<std::string>{"settings.ini"});
}

TEST(OutputFile, AFailedWriteIsAnError) {
  // A full disk: /dev/full fails every write with ENOSPC.
  OutputFile full;
  // Opening succeeds, since a stream may go to a character device; the failure comes with the
  // first write.
  ASSERT_TRUE(full.open("/dev/full", WriteMode::Stream)) << full.error();
  EXPECT_FALSE(full.write("trace record"));
  // An earlier failed write makes commit fail as well, so a caller that checks just the commit
  // still learns of it.
  EXPECT_FALSE(full.commit());
  EXPECT_NE(full.error().find("/dev/full: cannot write it: No space left on device"),
            std::string::npos)
      << full.error();

  // A replacement that cannot be written whole leaves the old file and no
  // temporary file: the file size limit makes the write fail in a child.
  Scratch s;
  s.write("dir/save.dat", "old");
  // The size limit applies to a whole process and a lowered hard limit can't be raised again
  // without privileges, so a child takes it and the test program stays unaffected.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit of 1024 bytes, against the 4096 written below. With SIGXFSZ ignored, the
    // oversized write returns an error instead of killing the child.
    struct rlimit limit {
      1024, 1024
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    // The child reports through its exit code and leaves with _exit, which runs no destructors;
    // otherwise its copy of Scratch would delete the folder the parent is about to inspect.
    const bool saved = replaceFile(s.at("dir/save.dat"), std::string(4096, 'x'), error);
    ::_exit(!saved && error.find("cannot write it") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning just after a normal exit, so a child killed by a signal must be
  // ruled out first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(s.read("dir/save.dat"), "old");
  EXPECT_EQ(s.names("dir"), std::vector<std::string>{"save.dat"});
}

TEST(OutputFile, RefusesWhatIsNotAFile) {
  Scratch s;
  ASSERT_EQ(::mkfifo(s.at("fifo").c_str(), 0600), 0);
  fs::create_directory(s.at("folder"));
  for (const char* name : {"fifo", "folder"}) {
    OutputFile out;
    // The FIFO has no reader, and a plain open for writing would wait for one. The refusal must
    // come without that wait.
    EXPECT_FALSE(out.open(s.at(name), WriteMode::Stream)) << name;
    EXPECT_NE(out.error().find("not a regular file"), std::string::npos) << out.error();
  }
}

// --- one game per save --------------------------------------------------------

TEST(SaveLock, AHeldLockNamesItsHolderAndDiesWithIt) {
  Scratch s;
  const std::string lockPath = s.at("Savedata.dat.lock");
  // Two pipes set the order: the child reports on ready once it has tried the lock, then holds it
  // until the parent writes to done.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SaveLock lock;
    // Sent as one byte because a failed expectation in the child wouldn't reach the parent's test
    // result.
    const char taken = lock.take(lockPath, "kovalmi") == SaveLock::Result::Taken ? 'y' : 'n';
    (void)!::write(ready[1], &taken, 1);
    // Blocks here so that the child is alive and holding the lock while the parent tries to take
    // it.
    char c;
    (void)!::read(done[0], &c, 1);
    ::_exit(0);  // without release: the lock file stays behind
  }
  char taken = 0;
  // Without this wait the parent could reach the lock before the child and take it itself.
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, 'y');

  SaveLock second;
  EXPECT_EQ(second.take(lockPath, "kovalmi"), SaveLock::Result::Held);
  // The text combines the name the holder passed to take() with its process id, so a player can be
  // told which program to close.
  EXPECT_EQ(second.holder(), "kovalmi (process " + std::to_string(child) + ")");
  EXPECT_NE(second.error().find("in use by kovalmi (process"), std::string::npos);
  EXPECT_FALSE(second.isHeld());

  (void)!::write(done[1], "x", 1);
  int status = 0;
  // Waiting for the child's end makes sure its lock is gone before the next attempt; writing to
  // done alone would leave a race.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);

  // The holder is gone; its lock file is still there and does not block.
  ASSERT_TRUE(fs::exists(lockPath));
  // The same object may try again after Held. Who holds the lock decides, not whether the file
  // exists.
  EXPECT_EQ(second.take(lockPath, "kovalmi-test"), SaveLock::Result::Taken) << second.error();
  second.release();
  // release() removes the lock file, unlike the child's exit above, which left it behind.
  EXPECT_FALSE(fs::exists(lockPath));
}

TEST(SaveLock, AStaleLockFileDoesNotBlock) {
  Scratch s;
  // A leftover file naming a process, with nobody holding a lock on it.
  s.write("Savedata.dat.lock", "999999999 kovalmi\n");
  SaveLock lock;
  EXPECT_EQ(lock.take(s.at("Savedata.dat.lock"), "kovalmi"), SaveLock::Result::Taken);
  // The new holder's line replaces the old one entirely; a shorter process id must not leave old
  // digits or letters behind it.
  EXPECT_EQ(s.read("Savedata.dat.lock"), std::to_string(::getpid()) + " kovalmi\n");
  SaveLock again;
  // A second object in the same process is turned away too. Classic POSIX record locks belong to
  // the process and would let it in, so this restricts which kind of lock can be used.
  EXPECT_EQ(again.take(s.at("Savedata.dat.lock"), "kovalmi"), SaveLock::Result::Held);
}

TEST(SaveLock, NeverFollowsALinkAtTheLockName) {
  Scratch s;
  s.write("victim", "precious");
  s.link(s.at("victim"), "Savedata.dat.lock");
  SaveLock lock;
  // Failed and not Held: a link at this name is an error of its own, not a sign of another running
  // game.
  EXPECT_EQ(lock.take(s.at("Savedata.dat.lock"), "kovalmi"), SaveLock::Result::Failed);
  EXPECT_EQ(s.read("victim"), "precious");
}

TEST(Processes, ARunningProcessAndOneThatIsGone) {
  EXPECT_TRUE(processIsRunning(currentProcessId()));
  EXPECT_EQ(currentProcessId(), static_cast<long>(::getpid()));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  int status = 0;
  // An ended child keeps its process id until its parent has waited for it, so without this call
  // the next check could still find it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(processIsRunning(child));  // reaped: its id is free
  // 0 and -1 are no process ids: kill() takes them as a process group and as every process it may
  // signal, so a plain probe with them could wrongly succeed.
  EXPECT_FALSE(processIsRunning(0));
  EXPECT_FALSE(processIsRunning(-1));
}

}  // namespace
}  // namespace kovalmi::files
