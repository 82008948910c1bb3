// The file layer on Windows: what it opens, which outputs it refuses, how it
// replaces files and how it keeps one game per save. Run under Wine on the
// build machine; symbolic links (which need a privilege on Windows) are left
// to the POSIX tests.
#include <windows.h>
// windows.h first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/files.h"

namespace kovalmi::files {
namespace {

namespace fs = std::filesystem;

// Copies the text out of std::u8string because C++20 makes it a type of its own, which neither
// std::string nor the layer's functions take directly. The generic form turns '\' into '/', so
// paths compare equal as text.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// Goes through char8_t on purpose: on Windows a path built from plain char text is read in the
// ANSI code page, which would garble names such as "データ.dat".
fs::path pathOf(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// Gives a test its own folder under the temporary one and removes it at the end. Declare it before
// the files, folders and locks opened inside it: locals are destroyed in reverse order, so those
// handles are closed before the tree is removed, and Windows may refuse to delete what is still
// open.
class Scratch {
 public:
  Scratch() {
    static int count = 0;
    // The process id keeps two runs at the same time apart and the counter keeps objects of one
    // run apart: the second Scratch of process 1234 gets "kovalmi-files-1234-2".
    root_ =
        fs::temp_directory_path() / ("kovalmi-files-" + std::to_string(::GetCurrentProcessId()) +
                                     "-" + std::to_string(++count));
    fs::create_directories(root_);
  }
  ~Scratch() {
    // The error_code overload reports failure without throwing, which a destructor must not do; a
    // leftover folder does not fail the test.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // UTF-8, with '/' between the names.
  std::string at(const std::string& relative) const { return utf8(root_ / pathOf(relative)); }
  void write(const std::string& relative, const std::string& bytes) const {
    // Missing parent folders are made too, so writing "game/DATA/push1/dai.mqo" also builds the
    // three folders above the file.
    fs::create_directories(pathOf(at(relative)).parent_path());
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // bytes are in the file and no handle is left when the next step opens it.
    std::ofstream(pathOf(at(relative)), std::ios::binary) << bytes;
  }
  std::string read(const std::string& relative) const {
    // Reads past the layer, as an independent check of what it wrote. A file that cannot be opened
    // gives "", the same as an empty one.
    std::ifstream in(pathOf(at(relative)), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Through the layer, which shares the file with a lock that holds it.
  std::string readShared(const std::string& relative) const {
    std::vector<uint8_t> bytes;
    std::string error;
    // The result is dropped: a failed read shows only as a mismatch in the caller's comparison.
    readFile(at(relative), bytes, error);
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<std::string> names(const std::string& relative) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(pathOf(at(relative))))
      out.push_back(utf8(e.path().filename()));
    // The order of a directory_iterator is unspecified; sorting lets tests compare with a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path root_;
};

// A named pipe with a server waiting for a writer that never comes: reading
// it would block for ever.
class WaitingPipe {
 public:
  WaitingPipe()
      : name_("\\\\.\\pipe\\kovalmi-files-" + std::to_string(::GetCurrentProcessId())),
        handle_(::CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4,
                                   512, 512, 0, nullptr)) {}
  ~WaitingPipe() {
    // CreateNamedPipe reports failure with INVALID_HANDLE_VALUE, not null, so a null test would
    // miss it.
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  WaitingPipe(const WaitingPipe&) = delete;
  WaitingPipe& operator=(const WaitingPipe&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  const std::string& name() const { return name_; }

 private:
  // Must stay declared before handle_: members are initialized in this order, and the pipe is
  // created from name_.
  std::string name_;
  HANDLE handle_;
};

// --- reading ------------------------------------------------------------------

TEST(InputFile, OpensOnlyRegularFilesAndNeverBlocks) {
  Scratch s;
  s.write("plain.txt", "hello");
  fs::create_directory(pathOf(s.at("folder")));
  WaitingPipe pipe;
  // Without a live pipe its case below would test a missing name instead of one that could block.
  ASSERT_TRUE(pipe.ok());
  struct Case {
    std::string path;
    OpenResult result;
    Kind kind;
    const char* message;
  };
  // Both missing cases must give the same answer, whether the file or its folder is absent. A
  // wrongly opened pipe could hang the test here instead of failing it.
  const Case cases[] = {
      {s.at("plain.txt"), OpenResult::Opened, Kind::Regular, ""},
      {s.at("folder"), OpenResult::Refused, Kind::Folder, "it is a folder, not a regular file"},
      {"NUL", OpenResult::Refused, Kind::CharDevice, "a character device"},
      {pipe.name(), OpenResult::Refused, Kind::Fifo, "it is a FIFO, not a regular file"},
      {s.at("missing.txt"), OpenResult::Missing, Kind::Missing, "no such file"},
      {s.at("no-folder/missing.txt"), OpenResult::Missing, Kind::Missing, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    InputFile in;
    EXPECT_EQ(in.open(c.path), c.result) << in.error();
    EXPECT_EQ(in.kind(), c.kind);
    // Looks for a part of the text, as the full message may hold more. The "" of the opened file
    // is found in every string, so that case checks no text.
    EXPECT_NE(in.error().find(c.message), std::string::npos) << in.error();
  }
}

TEST(InputFile, ReadsAndWritesBytesAsTheyAre) {
  // Line ends, ^Z and NUL bytes: a text-mode file would turn or stop at them.
  const std::string bytes(
      "a\r\nb\nc\x1a"
      "d\0e\r",
      10);
  Scratch s;
  std::string error;
  ASSERT_TRUE(replaceFile(s.at("save.dat"), bytes, error)) << error;
  EXPECT_EQ(s.read("save.dat"), bytes);
  std::vector<uint8_t> read;
  ASSERT_EQ(readFile(s.at("save.dat"), read, error), OpenResult::Opened) << error;
  EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
  // The last argument is a limit in bytes. The content is ten bytes long, one over the limit of
  // nine, so the read fails as a whole.
  EXPECT_EQ(readFile(s.at("save.dat"), read, error, 9), OpenResult::Failed);
  EXPECT_NE(error.find("it is longer than 9 bytes"), std::string::npos) << error;
}

TEST(InputFile, NamesAreUnicodeWhateverTheCodePage) {
  // Japanese, accented Latin and a character outside the BMP (a surrogate
  // pair in UTF-16): the ANSI code page holds none of them together.
  for (const std::string name : {"セーブ/データ.dat", "café/été.txt", "\xF0\x9F\x8E\xB0.bin"}) {
    SCOPED_TRACE(name);
    Scratch s;
    // For a name without a folder part this is the scratch folder itself, which exists already,
    // and nothing is made.
    fs::create_directories(pathOf(s.at(name)).parent_path());
    std::string error;
    ASSERT_TRUE(replaceFile(s.at(name), "coins", error)) << error;
    // The system sees the very name given, not a stand-in for it.
    EXPECT_TRUE(fs::exists(pathOf(s.at(name))));
    std::vector<uint8_t> read;
    EXPECT_EQ(readFile(s.at(name), read, error), OpenResult::Opened) << error;
    Target t;
    ASSERT_TRUE(resolveTarget(s.at(name), t, error)) << error;
    // The target's name is the last part only: "データ.dat" for "セーブ/データ.dat".
    EXPECT_EQ(t.name, utf8(pathOf(name).filename()));
    EXPECT_EQ(t.kind, Kind::Regular);
  }
}

TEST(FileId, IsTheFileNotTheName) {
  Scratch s;
  s.write("a.txt", "a");
  s.write("b.txt", "b");
  // A hard link is a second entry for the same file, not a copy, so both names must lead to one
  // id.
  fs::create_hard_link(pathOf(s.at("a.txt")), pathOf(s.at("also-a.txt")));
  InputFile a, alsoA, b;
  ASSERT_EQ(a.open(s.at("a.txt")), OpenResult::Opened);
  ASSERT_EQ(alsoA.open(s.at("also-a.txt")), OpenResult::Opened);
  ASSERT_EQ(b.open(s.at("b.txt")), OpenResult::Opened);
  EXPECT_EQ(a.id(), alsoA.id());
  EXPECT_NE(a.id(), b.id());
  // Two files of one folder differ in their index, not only in their volume.
  EXPECT_NE(a.id().inode, b.id().inode);
  Target t;
  std::string error;
  ASSERT_TRUE(resolveTarget(s.at("also-a.txt"), t, error)) << error;
  // The count covers both names, a.txt and also-a.txt.
  EXPECT_EQ(t.links, 2u);
}

TEST(InputFile, ReadsAtAnOffsetWithoutMovingOn) {
  Scratch s;
  s.write("data.pack", "0123456789");
  InputFile in;
  ASSERT_EQ(in.open(s.at("data.pack")), OpenResult::Opened);
  char buffer[4] = {};
  // Offset 6 of ten bytes leaves exactly the last four, "6789".
  ASSERT_EQ(in.readAt(6, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Offset 10 is the end of the file: nothing to read is 0, not an error.
  EXPECT_EQ(in.readAt(10, buffer, 4), 0);
  ASSERT_EQ(in.read(buffer, 3), 3);  // still at the start
  EXPECT_EQ(std::string(buffer, 3), "012");
  // Writing here works only if the open InputFile shares the file for writing; Windows would
  // otherwise refuse the second handle.
  s.write("data.pack", "0123456789abc");  // grown while open
  // size() keeps the ten bytes seen at opening, while currentSize() asks again and finds thirteen.
  EXPECT_EQ(in.size(), 10u);
  EXPECT_EQ(in.currentSize(), 13u);
}

// --- folders ------------------------------------------------------------------

TEST(Folders, ListsNamesWithTheirKindsAndTellsWhenTheyChanged) {
  Scratch s;
  s.write("game/DATA/push1/dai.mqo", "dai");
  s.write("game/データ.pack", "pack");
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(listFolder(s.at("game"), entries));
  // Sorted by bytes, "DATA" comes first: 'D' is 0x44, and the UTF-8 of "データ" starts at 0xE3.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  // Only the folder's direct entries count: push1 and dai.mqo below DATA are not listed.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "DATA");
  EXPECT_EQ(entries[0].kind, Kind::Folder);
  EXPECT_EQ(entries[1].name, "データ.pack");
  EXPECT_EQ(entries[1].kind, Kind::Regular);
  EXPECT_FALSE(listFolder(s.at("missing"), entries));

  FolderStamp before, after;
  ASSERT_TRUE(folderStamp(s.at("game"), before));
  EXPECT_FALSE(folderStamp(s.at("game/データ.pack"), after));  // a file
  ::Sleep(20);
  // The new entry changes the folder's time. Without the pause before it, both stamps could fall
  // into one clock tick and be equal.
  s.write("game/new.txt", "x");
  ASSERT_TRUE(folderStamp(s.at("game"), after));
  // The id names the folder and must outlast changes to its content; only the time tells of them.
  EXPECT_EQ(before.id, after.id);
  EXPECT_GT(after.modifiedNs, before.modifiedNs);
}

TEST(Folders, TheCurrentFolderFromItsDriveDown) {
  Scratch s;
  fs::create_directories(pathOf(s.at("ゲーム/game")));
  // The current folder belongs to the whole process. It is put back before the first ASSERT that
  // could leave the test early, so later tests do not inherit it and Scratch can remove the tree,
  // which Windows refuses for a current folder.
  const fs::path was = fs::current_path();
  fs::current_path(pathOf(s.at("ゲーム/game")));
  std::string root;
  std::vector<std::string> names;
  const bool found = currentFolder(root, names);
  fs::current_path(was);
  ASSERT_TRUE(found);
  // "C:/" (Wine: the drive of its temporary folder), then every folder.
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root.substr(1), ":/");
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "ゲーム");
  EXPECT_EQ(names.back(), "game");
  // Joins the parts to one path, "C:/" then "Temp/" and so on, to show that root and names
  // together lead back to the folder.
  std::string rebuilt = root;
  for (const std::string& name : names) rebuilt += name + "/";
  FolderStamp there, expected;
  ASSERT_TRUE(folderStamp(rebuilt, there)) << rebuilt;
  ASSERT_TRUE(folderStamp(s.at("ゲーム/game"), expected));
  // Compared by id and not as text, since the temporary folder may be spelled in more than one
  // way.
  EXPECT_EQ(there.id, expected.id) << rebuilt;
}

// --- checking outputs ---------------------------------------------------------

TEST(OutputPlan, KnowsOneFileByEverySpellingOfItsName) {
  Scratch s;
  s.write("dir/in.rec", "keys");
  // This name shares no text with the input's, so comparing paths, however normalized, could not
  // find it; only the file's identity does.
  fs::create_hard_link(pathOf(s.at("dir/in.rec")), pathOf(s.at("dir/other-name.rec")));
  s.write("game/data.arc", "data");
  std::string backslashed = s.at("dir/in.rec");
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  // Only the part below the scratch folder changes case. Windows normally matches names without
  // regard to case, so this is still the input.
  std::string upper = s.at("DIR/IN.REC");
  struct Case {
    std::string output;
    const char* refusal;  // "" when allowed
  };
  // game/new.png and dir/out.rec do not exist yet, so they must be judged by the folder they would
  // go into. NUL is allowed here though InputFile refuses it: output may be thrown away, but input
  // must come from a regular file.
  const Case cases[] = {
      {backslashed, "it is also an input of this run (--replay)"},
      {upper, "it is also an input of this run (--replay)"},
      {s.at("dir/other-name.rec"), "it is also an input of this run (--replay)"},
      {s.at("dir/./in.rec"), "it is also an input of this run (--replay)"},
      {s.at("game/new.png"), "it lies inside the game's data folder"},
      {s.at("dir"), "it is a folder, not a regular file"},
      {s.at("missing/out.rec"), "does not exist"},
      {s.at("dir/out.rec"), ""},
      {"NUL", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // A fresh plan for each case, so that no output is judged against the ones before it.
    OutputPlan plan;
    plan.addInput(s.at("dir/in.rec"), "--replay");
    plan.protectTree(s.at("game"), "the game's data folder");
    plan.addOutput(c.output, "--trace");
    const std::string why = plan.check();
    // The allowed cases need an exact comparison: find("") succeeds in any text and would let a
    // refusal pass.
    if (*c.refusal == '\0')
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
  }
}

// --- writing ------------------------------------------------------------------

TEST(OutputFile, ReplacesWithANewFileAndLeavesNothingBehind) {
  for (WriteMode mode : {WriteMode::Replace, WriteMode::Stream}) {
    SCOPED_TRACE(mode == WriteMode::Replace ? "replace" : "stream");
    Scratch s;
    s.write("dir/out.txt", "old");
    // The second name lies outside dir, so the listing at the end still expects out.txt alone.
    fs::create_hard_link(pathOf(s.at("dir/out.txt")), pathOf(s.at("elsewhere")));
    OutputFile out;
    ASSERT_TRUE(out.open(s.at("dir/out.txt"), mode)) << out.error();
    // The modes differ here: Replace shows the old content until commit, while Stream puts an
    // empty new file under the name at once.
    EXPECT_EQ(s.read("dir/out.txt"), mode == WriteMode::Replace ? "old" : "");
    ASSERT_TRUE(out.write("new"));
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(s.read("dir/out.txt"), "new");
    // Never written through the existing file: its other name keeps it.
    EXPECT_EQ(s.read("elsewhere"), "old");
    // Any temporary file left after the commit would show up as a second name.
    EXPECT_EQ(s.names("dir"), std::vector<std::string>{"out.txt"});
  }
}

TEST(OutputFile, AnAbandonedReplacementLeavesTheOldFile) {
  Scratch s;
  s.write("dir/Savedata.dat", "old");
  {
    // The inner block destroys the file without a commit, which is what abandons the replacement;
    // the checks must come after it.
    OutputFile out;
    ASSERT_TRUE(out.open(s.at("dir/Savedata.dat"), WriteMode::Replace)) << out.error();
    ASSERT_TRUE(out.write("half of the new"));
  }
  EXPECT_EQ(s.read("dir/Savedata.dat"), "old");
  // The unfinished temporary file has to be gone too, not only kept from replacing the old one.
  EXPECT_EQ(s.names("dir"), std::vector<std::string>{"Savedata.dat"});
}

TEST(OutputFile, NeverWritesThroughAFilePlantedAtTheTemporaryName) {
  Scratch s;
  s.write("dir/settings.ini", "old");
  // For process 1234 this is ".settings.ini.1234.tmp". It has to match the way the layer names its
  // temporary files: if that changes, the planted file is never met and the test passes without
  // proving anything.
  const std::string planted = ".settings.ini." + std::to_string(::GetCurrentProcessId()) + ".tmp";
  s.write("dir/" + planted, "precious");
  std::string error;
  ASSERT_TRUE(replaceFile(s.at("dir/settings.ini"), "new", error)) << error;
  EXPECT_EQ(s.read("dir/settings.ini"), "new");
  // The planted file must be neither overwritten nor moved over the target: it keeps its name and
  // its bytes.
  EXPECT_EQ(s.read("dir/" + planted), "precious");
}

TEST(OutputFile, WritesDevicesInPlaceAndRefusesFolders) {
  OutputFile nul;
  // A device has no old file to replace, so bytes go straight to it and commit has nothing to
  // rename.
  ASSERT_TRUE(nul.open("NUL", WriteMode::Stream)) << nul.error();
  EXPECT_TRUE(nul.write("trace record"));
  EXPECT_TRUE(nul.commit()) << nul.error();

  Scratch s;
  fs::create_directory(pathOf(s.at("folder")));
  OutputFile out;
  EXPECT_FALSE(out.open(s.at("folder"), WriteMode::Stream));
  EXPECT_NE(out.error().find("not a regular file"), std::string::npos) << out.error();
}

TEST(Folder, OpensChildFoldersAndRefusesFilesInTheirPlace) {
  Scratch s;
  // Also creates root itself, which the open below needs.
  s.write("root/taken", "a file");
  Folder root, child, notAFolder;
  ASSERT_TRUE(root.open(s.at("root"))) << root.error();
  // Nothing has made "Kovalmi" before, so openChild creates it when it is missing.
  ASSERT_TRUE(child.openChild(root, "Kovalmi")) << child.error();
  EXPECT_EQ(root.look("Kovalmi"), Kind::Folder);
  EXPECT_FALSE(notAFolder.openChild(root, "taken"));
  EXPECT_NE(notAFolder.error().find("is not a folder"), std::string::npos) << notAFolder.error();
  OutputFile out;
  ASSERT_TRUE(out.openIn(child, "Savedata.dat", WriteMode::Replace)) << out.error();
  // The && stops at a failed write, so a half-written file is never committed.
  ASSERT_TRUE(out.write("coins") && out.commit()) << out.error();
  EXPECT_EQ(s.read("root/Kovalmi/Savedata.dat"), "coins");
}

// --- one game per save and processes ------------------------------------------

// A second run of this program that takes the lock named in the variable,
// says so on its standard output and waits to be ended.
constexpr char kHoldVariable[] = "KOVALMI_FILES_TEST_HOLD";
// The initializer runs while the program starts, before the tests. In the child the variable is
// set, so it takes the lock, answers and sleeps for good, never reaching a test; in a normal run
// it returns false at once.
const bool holderStarted = [] {
  const char* lockPath = std::getenv(kHoldVariable);
  if (!lockPath) return false;
  // Static, so the lock is not released by leaving the lambda but lasts as long as the process.
  static SaveLock lock;
  // The answer is written only after take() has returned, so whoever reads 'y' knows that the lock
  // is already held.
  const char taken = lock.take(lockPath, "kovalmi") == SaveLock::Result::Taken ? 'y' : 'n';
  DWORD wrote = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &taken, 1, &wrote, nullptr);
  ::Sleep(INFINITE);
  return true;
}();

// Starts this same program as a second process that holds a lock, as a lock must be tried across
// processes. The constructor starts it, answer() waits for its word, and end() or the destructor
// kills it.
class Holder {
 public:
  explicit Holder(const std::string& lockPath) {
    // TRUE makes both pipe ends inheritable. The read end is then taken out again, so that the
    // child gets only the end it writes to.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    // With no pipe the handles stay null: answer() then gives 0 and the destructor closes nothing.
    if (!::CreatePipe(&read_, &write, &inherit, 0)) return;
    ::SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // CreateProcessW may write into its command line, so it needs a buffer of its own and not a
    // literal. The quotes keep a program path with spaces in one piece.
    std::wstring command = L"\"" + std::wstring(self) + L"\"";
    ::SetEnvironmentVariableA(kHoldVariable, lockPath.c_str());
    PROCESS_INFORMATION process{};
    // The variable is set just before the start and removed right after, so only this child sees
    // it. The parent's write end is closed afterwards too: otherwise a child that died without
    // answering would leave the pipe open and answer() would wait for ever.
    if (::CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process)) {
      process_ = process.hProcess;
      ::CloseHandle(process.hThread);
      pid_ = process.dwProcessId;
    }
    ::SetEnvironmentVariableA(kHoldVariable, nullptr);
    ::CloseHandle(write);
  }
  ~Holder() {
    // Also runs when an ASSERT leaves the test early; the child sleeps without limit and would
    // otherwise outlive the run.
    end();
    if (read_) ::CloseHandle(read_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  // 'y' once it holds the lock.
  char answer() {
    char c = 0;
    DWORD n = 0;
    // Blocks until the child writes its byte. The result is 'n' if the lock was refused, and 0 if
    // the child never started or ended without a word.
    return process_ && ::ReadFile(read_, &c, 1, &n, nullptr) && n == 1 ? c : 0;
  }
  long pid() const { return static_cast<long>(pid_); }
  // Ended from outside, as the task manager ends a program: nothing of it
  // runs to let the lock go.
  void end() {
    // Makes a second call harmless, as the destructor calls end() again after a test has.
    // TerminateProcess returns before the process is gone, so the wait is needed before anyone
    // checks the id or takes the lock.
    if (!process_) return;
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
    ::CloseHandle(process_);
    process_ = nullptr;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Renaming and removing in a folder: an existing entry is replaced (the
// save's backup), a folder never is; names are Unicode.
TEST(Folder, RenamesOverAnEntryAndRemovesFiles) {
  Scratch s;
  s.write("dir/セーブ.dat", "machine");
  s.write("dir/セーブ.dat.bak", "older");
  fs::create_directories(pathOf(s.at("dir/sub")));
  EXPECT_EQ(kindAt(s.at("dir/セーブ.dat")), Kind::Regular);
  EXPECT_EQ(kindAt(s.at("dir/sub")), Kind::Folder);
  EXPECT_EQ(kindAt(s.at("dir/none")), Kind::Missing);
  Folder folder;
  ASSERT_TRUE(folder.open(s.at("dir"))) << folder.error();
  // The older backup is replaced in one step: its name now gives "machine" and the source name is
  // gone.
  ASSERT_TRUE(folder.rename("セーブ.dat", "セーブ.dat.bak")) << folder.error();
  EXPECT_EQ(s.read("dir/セーブ.dat.bak"), "machine");
  EXPECT_EQ(kindAt(s.at("dir/セーブ.dat")), Kind::Missing);
  // The target is the folder made above. The refused rename must leave the source in place, as the
  // remove below relies on it.
  EXPECT_FALSE(folder.rename("セーブ.dat.bak", "sub"));
  EXPECT_FALSE(folder.rename("none", "other"));
  EXPECT_FALSE(folder.remove("none"));
  ASSERT_TRUE(folder.remove("セーブ.dat.bak")) << folder.error();
  EXPECT_EQ(s.names("dir"), std::vector<std::string>{"sub"});
  // Qualified and given a string_view, this calls the layer's own pathOf and not the helper of the
  // same name above.
  EXPECT_EQ(pathText(files::pathOf(std::string_view("C:/ユーザー/a b"))), "C:/ユーザー/a b");
}

TEST(SaveLock, AHeldLockNamesItsHolderAndDiesWithIt) {
  Scratch s;
  const std::string lockPath = s.at("Savedata.dat.lock");
  Holder holder(lockPath);
  // Waits for the child. Without it the lock could still be free when the second one tries, and
  // the test would depend on timing.
  ASSERT_EQ(holder.answer(), 'y');
  EXPECT_TRUE(processIsRunning(holder.pid()));

  SaveLock second;
  EXPECT_EQ(second.take(lockPath, "kovalmi"), SaveLock::Result::Held);
  // The holder's name and process id reach this process through the lock file, which stores them
  // as "1234 kovalmi" and a line end.
  EXPECT_EQ(second.holder(), "kovalmi (process " + std::to_string(holder.pid()) + ")");
  EXPECT_NE(second.error().find("in use by kovalmi (process"), std::string::npos);
  EXPECT_FALSE(second.isHeld());

  const long pid = holder.pid();
  holder.end();
  EXPECT_FALSE(processIsRunning(pid));
  // The killed holder ran no clean-up, yet the lock is free at once: it rests on something the
  // system gives back when a process ends.
  EXPECT_EQ(second.take(lockPath, "kovalmi-test"), SaveLock::Result::Taken) << second.error();
  // The new holder's line replaces the old one completely. It is read through the layer because
  // the lock is still held.
  EXPECT_EQ(s.readShared("Savedata.dat.lock"),
            std::to_string(currentProcessId()) + " kovalmi-test\n");
  second.release();
  // A proper release removes the file as well, so none is left beside the save.
  EXPECT_FALSE(fs::exists(pathOf(lockPath)));
}

TEST(SaveLock, AStaleLockFileDoesNotBlock) {
  Scratch s;
  // A lock file that nobody holds, as a crash might leave it. Its mere presence must not count as
  // a lock.
  s.write("Savedata.dat.lock", "999999999 kovalmi\n");
  SaveLock lock;
  EXPECT_EQ(lock.take(s.at("Savedata.dat.lock"), "kovalmi"), SaveLock::Result::Taken)
      << lock.error();
  EXPECT_EQ(s.readShared("Savedata.dat.lock"), std::to_string(currentProcessId()) + " kovalmi\n");
  SaveLock again;
  // Refused although it is the same process: the lock belongs to one SaveLock object, so a second
  // one cannot share it.
  EXPECT_EQ(again.take(s.at("Savedata.dat.lock"), "kovalmi"), SaveLock::Result::Held);
}

TEST(Processes, ThisOneRunsAndNoneHasIdZero) {
  EXPECT_TRUE(processIsRunning(currentProcessId()));
  // Zero is the id Windows gives its idle process, and ids are passed as signed long, so a
  // negative one can arrive too. Neither may count as a running holder.
  EXPECT_FALSE(processIsRunning(0));
  EXPECT_FALSE(processIsRunning(-5));
}

}  // namespace
}  // namespace kovalmi::files
