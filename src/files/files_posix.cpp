// The file layer on POSIX systems: open(2) with O_NONBLOCK and fstat for
// reading, lstat/readlink/realpath to follow links to their targets,
// O_CREAT|O_EXCL|O_NOFOLLOW temporary files renamed over the name, and
// flock(2) for the save's lock.
//
// [SECTION] helpers
// [SECTION] targets
// [SECTION] reading
// [SECTION] folders
// [SECTION] writing
// [SECTION] the save's lock
// [SECTION] processes
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "files/files.h"
#include "files/files_system.h"
#include "files/printable.h"

namespace kovalmi::files {

// [SECTION] helpers ------------------------------------------------------------

namespace {

std::string errorText(int error) { return std::strerror(error); }

// The answer depends on which call filled the mode: lstat and AT_SYMLINK_NOFOLLOW can give
// Kind::Link, while stat has already gone through the link and gives the kind of what it points
// at.
Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return Kind::Regular;
  if (S_ISDIR(mode)) return Kind::Folder;
  if (S_ISLNK(mode)) return Kind::Link;
  if (S_ISFIFO(mode)) return Kind::Fifo;
  if (S_ISCHR(mode)) return Kind::CharDevice;
  if (S_ISBLK(mode)) return Kind::BlockDevice;
  if (S_ISSOCK(mode)) return Kind::Socket;
  return Kind::Other;
}

// Device and inode number together name a file, whatever path leads to it, so two hard links to
// one file give equal ids. The inode number alone would not do, since each file system counts its
// own.
FileId idOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// "dir/name" split at the last "/": ("." , name) without one, ("/", name)
// for a name in the root.
std::pair<std::string, std::string> splitLast(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  // "/a/b" gives ("/a", "b"), "/b" gives ("/", "b") and "a/" gives ("a", ""). The root case is
  // kept apart because the text before its slash is empty, and an empty folder name would not
  // resolve.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// On failure errno holds the cause, which resolveTarget puts into its message; text is then left
// as it was.
bool readLink(const std::string& path, std::string& text) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink cuts a long text without saying so and adds no terminating zero. A result that
    // fills the buffer may therefore be cut, and is read again with twice the room; one that
    // leaves a byte over is whole.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    // The buffer doubles from 256 up to 65536 bytes. When even that is filled, errno is set by
    // hand, because the last readlink succeeded and left no error for the caller to report.
    if (buffer.size() >= 1 << 16) {
      errno = ENAMETOOLONG;
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Gives the absolute path with links, "." and ".." resolved, or an empty string when the path
// cannot be resolved. realpath allocates the result when its second argument is null, hence the
// free.
std::string canonicalFolder(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// ".<name>.<pid>.tmp" first, then ".<name>.<pid>.<random>.tmp": for the save
// ("Savedata.dat") the names its stale-temporary sweep knows. Anything
// planted at one of them only makes that attempt fail.
std::string temporaryName(const std::string& name, int attempt) {
  // One generator per thread, seeded once, so threads can make names at the same time without a
  // lock.
  static thread_local std::mt19937 random{std::random_device{}()};
  // Long names are cut so the temporary name stays within NAME_MAX.
  std::string out = "." + name.substr(0, 160) + "." + std::to_string(::getpid());
  if (attempt > 0) {
    // Ten bytes are exactly the dot, eight hex digits and the terminating zero.
    char suffix[10];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    out += suffix;
  }
  return out + ".tmp";
}

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// [SECTION] targets ------------------------------------------------------------

std::optional<Kind> kindAt(const std::string& path) {
  // lstat looks at the entry itself, so a dangling link is a Link and not Missing. No value means
  // the question could not be answered, for example for want of permission on a folder in the
  // path; callers must not take that for Missing.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return kindOf(st.st_mode);
  if (errno == ENOENT || errno == ENOTDIR) return Kind::Missing;
  return std::nullopt;
}

// Follows links by hand, one per turn, until the name is something else or nothing at all. A
// missing last name is a success, so a dangling link leads to the place where its file would be
// created. target is written just before the successful return; on failure reason is set instead.
bool resolveTarget(const std::string& path, Target& target, std::string& reason) {
  if (path.empty()) {
    reason = "empty file name";
    return false;
  }
  std::string at = path;
  for (int hops = 0;; ++hops) {
    // The kernel gives up after 40 links; so do we.
    if (hops > 40) {
      reason = "its symbolic links form a loop or a chain too long";
      return false;
    }
    // back() needs a non-empty string: the test above ensures it for the path, and the test for an
    // empty link below for the later turns.
    if (at.back() == '/') {
      reason = "it names a folder";
      return false;
    }
    struct stat st {};
    const bool exists = ::lstat(at.c_str(), &st) == 0;
    // ENOENT is let through, as the file may be about to be created. Other errors, such as a file
    // standing where a folder should be, end the search.
    if (!exists && errno != ENOENT) {
      reason = "cannot reach " + escapeControls(at) + ": " + errorText(errno);
      return false;
    }
    if (exists && S_ISLNK(st.st_mode)) {
      std::string link;
      if (!readLink(at, link)) {
        reason = "cannot read the link " + escapeControls(at) + ": " + errorText(errno);
        return false;
      }
      if (link.empty()) {
        reason = "the link " + escapeControls(at) + " is empty";
        return false;
      }
      // A relative link counts from the folder that holds it, not from the current one: "a/b"
      // pointing to "../c" becomes "a/../c". The ".." stays in the text and is resolved by
      // canonicalFolder once the chain ends.
      at = link.front() == '/' ? link : splitLast(at).first + "/" + link;
      continue;
    }
    const auto [dir, name] = splitLast(at);
    // These pass the lstat like any folder but are no entry names a file could be renamed over.
    if (name == "." || name == "..") {
      reason = "it names a folder";
      return false;
    }
    // Just the folder is made canonical. The last name has been shown not to be a link and may not
    // exist, in which case realpath on the full path would fail.
    const std::string folder = canonicalFolder(dir);
    struct stat folderStat {};
    if (folder.empty() || ::stat(folder.c_str(), &folderStat) != 0 ||
        !S_ISDIR(folderStat.st_mode)) {
      reason = "the folder " + escapeControls(dir) + " does not exist";
      return false;
    }
    // Starting from a fresh Target keeps values of an earlier call from showing through when the
    // name is missing and the block below is skipped.
    target = Target{};
    target.folder = idOf(folderStat);
    target.folderPath = folder;
    target.name = name;
    if (exists) {
      target.kind = kindOf(st.st_mode);
      target.file = idOf(st);
      target.links = static_cast<uint64_t>(st.st_nlink);
      // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast comes
      // first so the product is computed in 64 bits.
      target.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return true;
  }
}

namespace system {

bool folderId(const std::string& path, FileId& id) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as that folder. id is left alone on failure.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  id = idOf(st);
  return true;
}

// "/a/b" yields the ids of "/a/b", "/a" and "/", nearest first; a folder that cannot be looked at
// is left out. The path must be absolute, as Target's folderPath is: the walk ends at "/", which a
// relative path does not reach.
std::vector<FileId> folderAndAncestors(const std::string& folderPath) {
  std::vector<FileId> out;
  std::string at = folderPath;
  for (;;) {
    FileId id;
    if (folderId(at, id)) out.push_back(id);
    if (at == "/" || at.empty()) break;
    at = splitLast(at).first;
  }
  return out;
}

namespace {

// Depth and count bounds keep a hostile tree from stalling the check.
bool treeHoldsAt(int dirFd, FileId id, int depth, int& budget) {
  // Takes over dirFd: it is closed here if fdopendir fails, and otherwise by closedir, so the
  // caller must not close it.
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    return false;
  }
  bool found = false;
  while (const dirent* de = ::readdir(d)) {
    // The budget is shared by reference through the whole recursion and counts "." and ".." too.
    // Once it is below zero each level above stops at its next entry, so the search ends as a
    // whole.
    if (--budget < 0) break;
    const std::string_view name = de->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Compared before the folder test, so id may be that of a file or of a folder. Links are not
    // followed, so a link matches by its own id and not by its target's.
    if (idOf(st) == id) {
      found = true;
      break;
    }
    if (S_ISDIR(st.st_mode) && depth < 32) {
      // Opened relative to the open folder and with O_NOFOLLOW, so an entry swapped for a link
      // after the fstatat is not entered. The starting folder has depth 0, and folders down to
      // depth 32 are read.
      const int sub =
          ::openat(::dirfd(d), de->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0 && treeHoldsAt(sub, id, depth + 1, budget)) {
        found = true;
        break;
      }
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

// Tells whether something with this id lies below the folder; the folder's own id is not compared.
// False also covers a folder that cannot be opened and a search that ran into its bounds.
bool treeHolds(const std::string& folder, FileId id) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int budget = 200000;
  return treeHoldsAt(fd, id, 0, budget);
}

// An empty answer means no obstacle was found. The file's own permissions are not asked for unless
// it is a character device: a read-only file can still be replaced, because a rename needs rights
// on the folder and not on the file.
std::string whyNotWritable(const Target& target) {
  if (target.kind == Kind::CharDevice) {
    if (::access(target.path().c_str(), W_OK) != 0) return "cannot write it: " + errorText(errno);
    return {};
  }
  // A new file is created in the folder and renamed over the name.
  if (::access(target.folderPath.c_str(), W_OK | X_OK) != 0)
    return "cannot create a file in " + escapeControls(target.folderPath) + ": " + errorText(errno);
  return {};
}

}  // namespace system

// [SECTION] reading ------------------------------------------------------------

void InputFile::close() {
  // May be called again at will: the handle becomes -1, so a descriptor number the system has
  // since given to another file is not closed by mistake.
  if (handle_ >= 0) ::close(fdOf(handle_));
  handle_ = -1;
}

OpenResult InputFile::open(const std::string& path, ReadOptions options) {
  // Clears what an earlier open left, so one InputFile can serve several files in turn. handle_ is
  // set at the very end; each failure leaves the object closed, with error_ telling why.
  close();
  path_ = path;
  error_.clear();
  kind_ = Kind::Missing;
  auto failed = [&](OpenResult result, const std::string& reason) {
    error_ = escapeControls(path) + ": " + reason;
    return result;
  };
  if (path.empty()) return failed(OpenResult::Missing, "empty file name");
  // What stands there is looked at before it is opened: opening a device can
  // do something by itself (a tape rewinds, a terminal becomes ours).
  struct stat st {};
  const int looked = options.followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (looked != 0) {
    if (errno == ENOENT) return failed(OpenResult::Missing, "no such file");
    return failed(OpenResult::Failed, "cannot open it: " + errorText(errno));
  }
  kind_ = kindOf(st.st_mode);
  if (kind_ != Kind::Regular)
    return failed(OpenResult::Refused,
                  std::string("it is ") + describe(kind_) + ", not a regular file");
  // O_NONBLOCK: should a FIFO be put at the name after the look, opening it
  // returns at once and fstat refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                          (options.followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENOENT) return failed(OpenResult::Missing, "no such file");
    // With O_NOFOLLOW, ELOOP means that a link now stands at the name, put there since the lstat.
    // When links are followed the same error means a loop, and falls through to the general
    // message.
    if (errno == ELOOP && !options.followLinks) {
      kind_ = Kind::Link;
      return failed(OpenResult::Refused, "it is a symbolic link, not a regular file");
    }
    return failed(OpenResult::Failed, "cannot open it: " + errorText(errno));
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    kind_ = kindOf(st.st_mode);
    ::close(fd);
    return failed(OpenResult::Refused,
                  std::string("it is ") + describe(kind_) + ", not a regular file");
  }
  handle_ = fd;
  // Id and size come from the fstat on the open descriptor, so they belong to the file that will
  // be read even if the name was given to another one after the first look.
  id_ = idOf(st);
  size_ = static_cast<uint64_t>(st.st_size);
  return OpenResult::Opened;
}

// May give fewer bytes than asked; 0 is the end of the file and -1 a failure told in error_.
// Callers that want the whole file must loop, as readFile does.
long InputFile::read(void* buffer, std::size_t size) {
  if (handle_ < 0) {
    error_ = escapeControls(path_) + ": not open";
    return -1;
  }
  for (;;) {
    const ssize_t n = ::read(fdOf(handle_), buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    error_ = escapeControls(path_) + ": cannot read it: " + errorText(errno);
    return -1;
  }
}

// pread leaves the file position alone, so calls can be mixed with read() without disturbing where
// that one goes on.
long InputFile::readAt(uint64_t offset, void* buffer, std::size_t size) {
  if (handle_ < 0) {
    error_ = escapeControls(path_) + ": not open";
    return -1;
  }
  for (;;) {
    const ssize_t n = ::pread(fdOf(handle_), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    error_ = escapeControls(path_) + ": cannot read it: " + errorText(errno);
    return -1;
  }
}

uint64_t InputFile::currentSize() const {
  struct stat st {};
  // Without a usable answer from the system, the size seen at open is given.
  if (handle_ < 0 || ::fstat(fdOf(handle_), &st) != 0) return size_;
  return static_cast<uint64_t>(st.st_size);
}

// [SECTION] folders ------------------------------------------------------------

namespace {

int64_t nanos(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

bool folderStamp(const std::string& path, FolderStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  stamp.id = idOf(st);
  stamp.modifiedNs = nanos(st.st_mtim);
  // The change time is kept beside the modification time because a program can set the latter back
  // to an old value, and doing so itself moves the change time on.
  stamp.changedNs = nanos(st.st_ctim);
  return true;
}

bool listFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  while (const dirent* de = ::readdir(d)) {
    const std::string_view name = de->d_name;
    // Every folder has these two; a caller descending into the entries would otherwise go round in
    // circles.
    if (name == "." || name == "..") continue;
    FolderEntry entry{std::string(name)};
    // The entry's type when the folder tells it; a link, or a file system
    // that does not tell, is looked at (through the link).
    if (de->d_type == DT_DIR) {
      entry.kind = Kind::Folder;
    } else if (de->d_type == DT_REG) {
      entry.kind = Kind::Regular;
    } else {
      struct stat st {};
      // Flag 0 goes through links, so a link to a folder is listed as a Folder. When the look
      // fails, as for a dangling link, the entry is still listed, with the kind a new FolderEntry
      // has.
      if (::fstatat(::dirfd(d), de->d_name, &st, 0) == 0) entry.kind = kindOf(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  return true;
}

// Splits the path at its slashes: "/home/user" gives root "/" and the names "home" and "user"; "/"
// gives no names. root is left as it was on failure, while names is emptied.
bool currentFolder(std::string& root, std::vector<std::string>& names) {
  names.clear();
  std::string cwd(4096, '\0');
  if (!::getcwd(cwd.data(), cwd.size())) return false;
  // getcwd ends its text with a zero inside the larger buffer; without the cut the zeros behind it
  // would become part of the last name.
  cwd.resize(std::strlen(cwd.c_str()));
  root = "/";
  std::size_t from = 1;
  while (from < cwd.size()) {
    std::size_t slash = cwd.find('/', from);
    // The last name has no slash after it, so the end of the text stands in for one; from then
    // goes past the end and the loop stops.
    if (slash == std::string::npos) slash = cwd.size();
    if (slash > from) names.push_back(cwd.substr(from, slash - from));
    from = slash + 1;
  }
  return true;
}

// [SECTION] writing ------------------------------------------------------------

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(fdOf(handle_));
    // Leaving -1 in the other object makes this one the sole owner, so the two destructors do not
    // close the same descriptor twice.
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

Folder::~Folder() {
  if (handle_ >= 0) ::close(fdOf(handle_));
}

bool Folder::open(const std::string& path) {
  if (handle_ >= 0) ::close(fdOf(std::exchange(handle_, -1)));
  path_ = path;
  error_.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = escapeControls(path) + ": cannot open the folder: " + errorText(errno);
    return false;
  }
  handle_ = fd;
  return true;
}

// Opens a folder inside parent, creating it if needed. parent must be a different object, since
// this one's handle is given up first. Working from the parent's handle keeps to the same folder
// even if its path is renamed meanwhile.
bool Folder::openChild(const Folder& parent, const std::string& name) {
  if (handle_ >= 0) ::close(fdOf(std::exchange(handle_, -1)));
  path_ = parent.path_ + "/" + name;
  error_.clear();
  const int at = fdOf(parent.handle_);
  // An existing entry is no error yet: the open below decides whether it is a folder. The umask
  // takes its bits from 0777.
  if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) {
    error_ = escapeControls(path_) + ": cannot create the folder: " + errorText(errno);
    return false;
  }
  const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error_ = escapeControls(path_) + ": " +
             (errno == ELOOP || errno == ENOTDIR ? "it is there and is not a folder"
                                                 : "cannot open the folder: " + errorText(errno));
    return false;
  }
  handle_ = fd;
  return true;
}

// A link is reported as a Link. Any failed look counts as Missing, and *id is then not written.
Kind Folder::look(const std::string& name, FileId* id) const {
  struct stat st {};
  if (::fstatat(fdOf(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
  if (id) *id = idOf(st);
  return kindOf(st.st_mode);
}

bool Folder::rename(const std::string& from, const std::string& to) {
  error_.clear();
  // The system would let a folder replace an empty folder; this look refuses a folder at the new
  // name whatever is being renamed. Other entries at that name are replaced.
  if (look(to) == Kind::Folder) {
    error_ = escapeControls(path_ + "/" + to) + ": it is a folder";
    return false;
  }
  if (::renameat(fdOf(handle_), from.c_str(), fdOf(handle_), to.c_str()) != 0) {
    error_ = escapeControls(path_ + "/" + from) + ": cannot rename it: " + errorText(errno);
    return false;
  }
  system::syncFolder(fdOf(handle_));
  return true;
}

// Takes away files and links, a link without its target. With flag 0 a folder is refused, and a
// name that is not there is a failure too.
bool Folder::remove(const std::string& name) {
  error_.clear();
  if (::unlinkat(fdOf(handle_), name.c_str(), 0) != 0) {
    error_ = escapeControls(path_ + "/" + name) + ": cannot remove it: " + errorText(errno);
    return false;
  }
  return true;
}

// Links in path are followed first, so the file at the end of a link is replaced and the link
// stays. openIn does not do this: there, a link at the name is itself replaced.
bool OutputFile::open(const std::string& path, WriteMode mode) {
  abandon();
  path_ = path;
  error_.clear();
  Target t;
  std::string reason;
  if (!resolveTarget(path, t, reason)) return fail(reason);
  if (t.kind == Kind::CharDevice) {
    // /dev/null, /dev/full: written in place, they hold nothing to replace.
    const int fd = ::open(t.path().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open it: " + errorText(errno));
    handle_ = fd;
    mode_ = mode;
    inPlace_ = true;
    target_ = t.path();
    return true;
  }
  if (t.kind != Kind::Regular && t.kind != Kind::Missing)
    return fail(std::string("it is ") + describe(t.kind) + ", not a regular file");
  Folder folder;
  if (!folder.open(t.folderPath)) return fail(folder.error());
  return openEntry(folder, t.name, mode);
}

bool OutputFile::openIn(const Folder& folder, const std::string& name, WriteMode mode) {
  abandon();
  path_ = folder.path() + "/" + name;
  error_.clear();
  return openEntry(folder, name, mode);
}

bool OutputFile::openEntry(const Folder& folder, const std::string& name, WriteMode mode) {
  mode_ = mode;
  inPlace_ = false;
  name_ = name;
  target_ = folder.path() + "/" + name;
  if (!folder.isOpen()) return fail("its folder is not open");
  // A duplicate of its own, because the Folder passed in may go away first: the one in open() is
  // closed as soon as that function returns. The temporary file is created, renamed and removed
  // through this handle.
  folderHandle_ = ::fcntl(fdOf(folder.handle_), F_DUPFD_CLOEXEC, 0);
  if (folderHandle_ < 0) return fail("cannot open its folder: " + errorText(errno));
  const int dir = fdOf(folderHandle_);
  FileId old;
  const Kind there = folder.look(name, &old);
  if (there == Kind::Folder) return fail("it is a folder, not a regular file");

  // A name nobody can have prepared, created exclusively: a link or a file
  // planted at it makes the attempt fail and another name is tried.
  int fd = -1;
  int lastError = 0;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary_ = temporaryName(name, attempt);
    fd = ::openat(dir, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
    // Saved at once, since later calls may change errno before the message is built. EEXIST alone
    // leads to another attempt; a full disk or a missing right would fail the same way under each
    // name.
    lastError = errno;
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    // The last name tried was not created here. Left in temporary_, it would make abandon() delete
    // someone else's file.
    temporary_.clear();
    return fail("cannot create a file in " + escapeControls(folder.path()) + ": " +
                errorText(lastError));
  }
  handle_ = fd;
  // The replacement keeps the permissions of the file it replaces.
  struct stat st {};
  if (there == Kind::Regular && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    ::fchmod(fd, st.st_mode & 07777);
  // A stream takes its name now rather than at commit, so others can read it while it grows. With
  // temporary_ emptied, abandon() removes nothing and what was written stays at the name, even
  // after a later failure.
  if (mode == WriteMode::Stream) {
    if (::renameat(dir, temporary_.c_str(), dir, name.c_str()) != 0) {
      // abandon() closes and unlinks, either of which may change errno.
      const int error = errno;
      abandon();
      return fail("cannot replace it: " + errorText(error));
    }
    temporary_.clear();
  }
  return true;
}

bool OutputFile::write(const void* data, std::size_t size) {
  // The first error sticks: after a failed write, later ones do nothing and commit() refuses, so a
  // file with a gap in it does not replace the old one.
  if (!error_.empty()) return false;
  if (handle_ < 0) return fail("not open");
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fdOf(handle_), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write it: " + errorText(errno));
    if (n == 0) return fail("cannot write it: the system took no bytes");
    // The system may take part of the data: if it takes 4096 of 10000 bytes, the next turn offers
    // the remaining 5904.
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Sync, close and rename must keep this order. Renaming before the sync could leave the name on a
// file with missing content after a crash. In Replace mode the old file stays in place until the
// rename, so a failure before it costs just the temporary file.
bool OutputFile::commit() {
  if (handle_ < 0) return error_.empty() ? fail("not open") : false;
  // Taken out of the object first, so the abandon() calls below do not close the same descriptor
  // again.
  const int fd = fdOf(std::exchange(handle_, -1));
  // A full disk or a quota can show only at the sync or the close.
  if (error_.empty() && !inPlace_ && !system::syncFile(fd))
    fail("cannot write it: " + errorText(errno));
  // Run even when an error is already known, to give the descriptor back; fail() keeps the first
  // reason.
  if (::close(fd) != 0) fail("cannot write it: " + errorText(errno));
  if (!error_.empty()) {
    abandon();
    return false;
  }
  if (!inPlace_) {
    const int dir = fdOf(folderHandle_);
    // renameat replaces the entry at the name, a link included, and never
    // writes through it.
    if (mode_ == WriteMode::Replace &&
        ::renameat(dir, temporary_.c_str(), dir, name_.c_str()) != 0) {
      const int error = errno;
      abandon();
      return fail("cannot replace it: " + errorText(error));
    }
    // The temporary name has become the real one, so the abandon() below has just the folder
    // handle left to close.
    temporary_.clear();
    system::syncFolder(dir);
  }
  abandon();
  return true;
}

void OutputFile::abandon() {
  // Serves as cleanup after success and failure alike and may be repeated. error_ is not touched,
  // so the reason can still be read afterwards. The unlink comes before the folder handle is
  // closed because it works through it.
  if (handle_ >= 0) ::close(fdOf(std::exchange(handle_, -1)));
  if (folderHandle_ >= 0) {
    if (!temporary_.empty()) ::unlinkat(fdOf(folderHandle_), temporary_.c_str(), 0);
    ::close(fdOf(std::exchange(folderHandle_, -1)));
  }
  temporary_.clear();
}

// [SECTION] the save's lock ----------------------------------------------------

SaveLock::Result SaveLock::take(const std::string& lockPath, const std::string& program) {
  // A lock this object already holds is given up first, even if the new one then cannot be had.
  release();
  path_ = lockPath;
  holder_.clear();
  error_.clear();
  const std::string shown = escapeControls(lockPath);
  // A holder removes the file when it lets go: a file locked after it was
  // removed is a stale name, and the lock is taken again on the new one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      error_ = "cannot lock " + shown + ": " + errorText(errno);
      return Result::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      error_ = "cannot lock " + shown + ": it is not a regular file";
      return Result::Failed;
    }
    // LOCK_NB answers at once instead of waiting. The lock belongs to the open file and ends when
    // the process dies, so a lock file left by a crash does not block the next start.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error != EWOULDBLOCK) {
        ::close(fd);
        error_ = "cannot lock " + shown + ": " + errorText(error);
        return Result::Failed;
      }
      // One byte is kept back so the text stays zero-terminated for sscanf.
      char text[256] = {};
      const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
      ::close(fd);
      long pid = 0;
      char name[200] = {};
      // A record "4321 game" gives "game (process 4321)". The name ends at its first blank, and
      // 199 characters plus the zero fill the array. A holder that has locked but not yet written
      // its record leaves nothing to parse, and is called another program.
      if (n > 0 && std::sscanf(text, "%ld %199s", &pid, name) == 2)
        holder_ = escapeControls(name) + " (process " + std::to_string(pid) + ")";
      else
        holder_ = "another program";
      error_ = "the save is in use by " + holder_ + " (lock file " + shown + ")";
      return Result::Held;
    }
    struct stat now {};
    // The lock counts only if the path still leads to the locked file. Otherwise another process
    // could create and lock a new file at the name, and both would believe they hold the save.
    if (::stat(lockPath.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    const std::string record = std::to_string(::getpid()) + " " + program + "\n";
    // Emptied first, or a shorter record would leave the tail of an older one behind it.
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size())) {
      const int error = errno;
      ::close(fd);
      error_ = "cannot lock " + shown + ": " + errorText(error);
      return Result::Failed;
    }
    // Set once all is done, so release() does not remove a lock file that belongs to another
    // holder after a failed take.
    handle_ = fd;
    return Result::Taken;
  }
  error_ = "cannot lock " + shown + ": the lock file keeps being replaced";
  return Result::Failed;
}

void SaveLock::release() {
  if (handle_ < 0) return;
  // Removed while still locked, so no one can lock the old file after it is
  // gone from the folder.
  ::unlink(path_.c_str());
  ::close(fdOf(std::exchange(handle_, -1)));
}

// [SECTION] processes ----------------------------------------------------------

long currentProcessId() { return static_cast<long>(::getpid()); }

bool processIsRunning(long pid) {
  // For kill, 0 means the caller's own process group and negative numbers mean groups or all
  // processes, so neither would ask about one process. A true answer tells that the number is in
  // use, and numbers are reused.
  if (pid <= 0) return false;
  // Signal 0 only asks: EPERM means it runs as someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace kovalmi::files
