// The file layer: every program opens, checks and replaces files through it.
//
// The rules it keeps, whatever the program and the layout:
// - Reading opens only regular files and never blocks: a FIFO, a device, a
//   socket or a folder is refused at once with a clear message.
// - Outputs are planned before anything is opened (OutputPlan): each is
//   compared, by identity and after following links (dangling ones and chains
//   too, to where the file would be created), with every input of the run,
//   every protected file and folder and every other output.
// - Nothing is ever written through an existing file: an output is a new file
//   created exclusively (never through a link planted at its temporary name)
//   that takes the name by a rename; a symbolic link at the name is kept and
//   its final target replaced. Character devices (/dev/null) are the only
//   outputs written in place.
// - One game per save: SaveLock, an advisory lock file that names its holder
//   and does not outlive its process.
// - Every message names the file with its control bytes escaped.
//
// This header is the whole interface; files_posix.cpp implements it for POSIX
// systems and another system gets a file of its own beside it (CMake picks
// one), so nothing above this layer ever asks which system it runs on. What
// is the same on every system (reading a whole file, replacing one, moving
// the handles) is in files_common.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovalmi::files {

// What stands at a name.
enum class Kind { Missing, Regular, Folder, Link, Fifo, CharDevice, BlockDevice, Socket, Other };

// "a folder", "a FIFO", ...: for messages.
const char* describe(Kind kind);

// A file's identity on its system (device and inode on POSIX): two names of
// one file, hard links included, have the same identity.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// Where writing a path would land: links at the name followed, dangling ones
// and chains of them too, to the entry that would be written or created.
struct Target {
  Kind kind = Kind::Missing;  // of the final entry (never Link)
  FileId file;                // when it exists
  uint64_t links = 0;         // its count of hard links, when it exists
  FileId folder;              // the folder holding the final entry
  std::string folderPath;     // that folder, absolute, without links
  std::string name;           // the final entry's name in it
  std::string path() const { return folderPath == "/" ? "/" + name : folderPath + "/" + name; }
};

// What stands at `path` itself, a link not followed (Kind::Link); nullopt
// when it cannot be looked at (a folder on the way that may not be searched).
std::optional<Kind> kindAt(const std::string& path);

// A path as UTF-8 text, and UTF-8 text as a path: on every system the same
// bytes (Windows' wide paths are converted, never through a code page).
std::string pathText(const std::filesystem::path& path);
std::filesystem::path pathOf(std::string_view text);

// Follows `path` to its target; false with `reason` ("its folder ... does
// not exist", "its links form a loop", ...) when there is none.
bool resolveTarget(const std::string& path, Target& target, std::string& reason);

// --- Reading ------------------------------------------------------------------

enum class OpenResult {
  Opened,
  Missing,  // nothing at the name
  Refused,  // not a regular file (kind() tells what), or a link when links are not followed
  Failed,   // there, but cannot be opened or read
};

struct ReadOptions {
  bool followLinks = true;  // false: a symbolic link at the name is refused
};

// A regular file opened for reading. Move-only; closed when destroyed.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens `path` without blocking and without opening anything that is not a
  // regular file; error() tells why not.
  OpenResult open(const std::string& path, ReadOptions options = {});
  bool isOpen() const { return handle_ >= 0; }
  // What stood at the name at the last open.
  Kind kind() const { return kind_; }
  FileId id() const { return id_; }
  uint64_t size() const { return size_; }  // at open
  // Up to `size` bytes; the count read (0 at the end), or -1 with error() set.
  long read(void* buffer, std::size_t size);
  // The same from `offset`, without moving the position: for files read in
  // pieces (archives, assets).
  long readAt(uint64_t offset, void* buffer, std::size_t size);
  // The size now: a file may grow while it is open.
  uint64_t currentSize() const;
  void close();
  // One line: the path, escaped, and the reason.
  const std::string& error() const { return error_; }
  // The reason alone ("no such file", "it is a FIFO, not a regular file").
  std::string reason() const;

 private:
  std::intptr_t handle_ = -1;
  Kind kind_ = Kind::Missing;
  FileId id_;
  uint64_t size_ = 0;
  std::string path_;
  std::string error_;
};

// Reads all of the regular file `path`, refused when longer than `maxBytes`.
OpenResult readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                    uint64_t maxBytes = UINT64_MAX, ReadOptions options = {});

// --- Folders ------------------------------------------------------------------

// A folder's identity and the times it was last modified (an entry added,
// removed or renamed) and changed, in nanoseconds since 1970: a listing read
// before them is out of date.
struct FolderStamp {
  FileId id;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
};
// False when there is no folder at `path` (links followed).
bool folderStamp(const std::string& path, FolderStamp& stamp);

// One name in a folder and what it is, links followed (Missing for a
// dangling one).
struct FolderEntry {
  std::string name;
  Kind kind = Kind::Missing;
};
// The names in the folder at `path`, without "." and ".."; false when it
// cannot be read.
bool listFolder(const std::string& path, std::vector<FolderEntry>& entries);

// The current folder: its root ("/"; "C:/" or "//server/share/" on Windows)
// and the names of the folders below the root down to it.
bool currentFolder(std::string& root, std::vector<std::string>& names);

// --- Checking outputs ---------------------------------------------------------

// The files one run reads, guards and writes. check() before opening any
// output: it compares every output with every input, protected file,
// protected folder and other output, and says why one may not be written.
class OutputPlan {
 public:
  // A file the run reads; `role` names it in messages ("--replay").
  void addInput(const std::string& path, const std::string& role);
  // A file no output may be, though it may not exist yet ("the save file").
  void protectFile(const std::string& path, const std::string& role);
  // A folder nothing may be written inside, at any depth, and whose files no
  // output may be a hard link of ("the game's data folder").
  void protectTree(const std::string& folder, const std::string& role);
  // A file the run writes, named after its option ("--trace").
  void addOutput(const std::string& path, const std::string& option);

  // "" when every output may be written; else one line naming the option,
  // the path and why: "--trace r.rec: it is also an input of this run
  // (--replay)".
  std::string check() const;

 private:
  struct Named {
    std::string path;
    std::string role;
  };
  std::vector<Named> inputs_, files_, trees_, outputs_;
};

// --- Writing ------------------------------------------------------------------

enum class WriteMode {
  // The new content takes the name at commit(): written to a new temporary
  // file in the target's folder, synced, renamed over the name, and the
  // folder synced. Until then, and when anything fails, the old file stays.
  Replace,
  // A new, empty file takes the name at open() and the content follows: for
  // traces, logs and recordings, which should be there when a run ends badly.
  Stream,
};

// A folder held open, so that the names in it are reached without following
// a link put in place of a folder on the way. Move-only.
class Folder {
 public:
  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // The folder at `path` (links on the way followed).
  bool open(const std::string& path);
  // The folder `name` in `parent`, made when missing; a link or anything
  // else at the name is refused.
  bool openChild(const Folder& parent, const std::string& name);
  bool isOpen() const { return handle_ >= 0; }
  // What stands at `name` in the folder, links not followed.
  Kind look(const std::string& name, FileId* id = nullptr) const;
  // Renames the entry `from` to `to`, replacing what stands at `to` (a link
  // is replaced, never followed; a folder is refused); false with error().
  bool rename(const std::string& from, const std::string& to);
  // Removes the entry `name` (a file or a link, never a folder); false with
  // error().
  bool remove(const std::string& name);
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  friend class OutputFile;
  std::intptr_t handle_ = -1;
  std::string path_;
  std::string error_;
};

// An output file. Move-only; destroyed without commit(), a Replace output
// leaves the old file as it was.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // `path`'s links followed to the entry replaced (Target).
  bool open(const std::string& path, WriteMode mode);
  // The entry `name` in `folder`, which is replaced whatever it is, a link
  // included (never followed); a folder at the name is refused.
  bool openIn(const Folder& folder, const std::string& name, WriteMode mode);
  bool isOpen() const { return handle_ >= 0; }
  // All of `size` bytes, or false with error() set (and every later write
  // and commit fails too).
  bool write(const void* data, std::size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // Syncs and closes; a Replace output takes its name. False with error()
  // set when any of it failed (a full disk can show only here).
  bool commit();
  // Closes; a Replace output's temporary file is removed.
  void abandon();
  // One line: the path, escaped, and the reason.
  const std::string& error() const { return error_; }
  // The reason alone ("cannot write it: No space left on device").
  std::string reason() const;
  // The entry written: the final target of the name's links.
  const std::string& targetPath() const { return target_; }

 private:
  bool fail(const std::string& reason);
  bool openEntry(const Folder& folder, const std::string& name, WriteMode mode);

  std::intptr_t handle_ = -1;
  std::intptr_t folderHandle_ = -1;  // the folder holding the entry
  WriteMode mode_ = WriteMode::Replace;
  bool inPlace_ = false;   // a character device, written directly
  std::string path_;       // as given, for messages
  std::string target_;     // the final entry
  std::string name_;       // its name in the folder
  std::string temporary_;  // the temporary file's name in the folder, until it takes the name
  std::string error_;
};

// Replaces `path` with `bytes` (WriteMode::Replace); false with `error`.
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

// --- One game per save --------------------------------------------------------

// An advisory lock on a lock file (beside the save): held until release() or
// the end of the process, whatever ends it, so a lock file left behind by a
// process that is gone never blocks. The file records the holder's process
// id and program for the message of the one refused.
class SaveLock {
 public:
  enum class Result { Taken, Held, Failed };

  SaveLock() = default;
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  ~SaveLock() { release(); }

  Result take(const std::string& lockPath, const std::string& program);
  bool isHeld() const { return handle_ >= 0; }
  // After Held: "kovalmi (process 1234)", as the holder recorded itself.
  const std::string& holder() const { return holder_; }
  // After Held or Failed: one line naming the lock file.
  const std::string& error() const { return error_; }
  // Removes the lock file and lets the lock go.
  void release();

 private:
  std::intptr_t handle_ = -1;
  std::string path_;
  std::string holder_;
  std::string error_;
};

// --- Processes ----------------------------------------------------------------

// This process's id, as temporary names and the lock file record it.
long currentProcessId();
// Whether a process of that id runs now: a temporary file named after a
// process that is gone was left behind and may be removed.
bool processIsRunning(long pid);

}  // namespace kovalmi::files
