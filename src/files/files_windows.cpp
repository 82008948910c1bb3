// The file layer on Windows: the wide (UTF-16) API throughout, every path
// converted from and to UTF-8 here and nowhere through the ANSI code page.
// Handles opened with query access first to see what stands at a name
// (GetFileType, GetFileInformationByHandle: the volume serial number and file
// index are a file's identity), temporary files created with CREATE_NEW and
// renamed over the name with MoveFileExW after FlushFileBuffers, and the
// save's lock held by a lock file opened without write sharing and removed
// when its handle closes.
//
// Paths are given and shown with '/' or '\' alike; the paths this file makes
// (a target's folder) use '/', which every Windows API takes.
//
// [SECTION] helpers
// [SECTION] targets
// [SECTION] reading
// [SECTION] folders
// [SECTION] writing
// [SECTION] the save's lock
// [SECTION] processes
#include <windows.h>
// windows.h first: winioctl.h needs its types.
#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "files/files.h"
#include "files/files_system.h"
#include "files/printable.h"

namespace kovalmi::files {

// [SECTION] helpers ------------------------------------------------------------

namespace {

// UTF-8 to UTF-16; false for text that is not UTF-8.
bool widen(const std::string& text, std::wstring& out) {
  out.clear();
  if (text.empty()) return true;
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), out.data(), n) == n;
}

std::string narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                          nullptr);
  return out;
}

// The system's text for an error code, one line without the final period.
std::string errorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string out = n > 0 ? narrow(text, n) : std::string();
  if (text) ::LocalFree(text);
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  if (out.empty()) out = "system error " + std::to_string(error);
  return out;
}

bool isMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAbsolute(const std::string& path) {
  return (!path.empty() && isSeparator(path[0])) || (path.size() >= 3 && path[1] == ':');
}

// "dir/name" split at the last separator: (".", name) without one; a name in
// a root keeps the root ("/", "C:/") as its folder.
std::pair<std::string, std::string> splitLast(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
    return {".", path};
  }
  if (slash == 0) return {"/", path.substr(1)};
  if (slash == 2 && path[1] == ':') return {path.substr(0, 3), path.substr(3)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && isSeparator(folder.back())) return folder + name;
  return folder + "/" + name;
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openPath(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  std::wstring wide;
  if (!widen(path, wide)) {
    ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Only symbolic links and junctions count as links; other reparse points
// (cloud placeholders, deduplicated files) are what they hold.
bool isLinkTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

struct Look {
  Kind kind = Kind::Missing;
  FileId id;
  uint64_t links = 0;
  uint64_t size = 0;
};

// What an open handle is.
bool lookAtHandle(HANDLE h, bool linksFollowed, Look& look, DWORD& error) {
  switch (::GetFileType(h)) {
    case FILE_TYPE_CHAR:
      look.kind = Kind::CharDevice;
      return true;
    case FILE_TYPE_PIPE:
      look.kind = Kind::Fifo;
      return true;
    case FILE_TYPE_DISK:
      break;
    default:
      look.kind = Kind::Other;
      return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    error = ::GetLastError();
    return false;
  }
  look.id = idOf(info);
  look.links = info.nNumberOfLinks;
  look.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  look.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::Regular;
  if (!linksFollowed && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        isLinkTag(tag.ReparseTag))
      look.kind = Kind::Link;
  }
  return true;
}

// What stands at `path`, looked at through a handle that may only read
// attributes: opening it reads and writes nothing, whatever it is. Missing
// when nothing is there; false with `error` when it cannot be looked at.
bool lookAt(const std::string& path, bool followLinks, Look& look, DWORD& error) {
  look = Look{};
  Handle h(openPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT)));
  if (!h.valid()) {
    error = ::GetLastError();
    if (isMissingError(error)) return true;
    // A named pipe whose every instance is taken is still a pipe.
    if (error == ERROR_PIPE_BUSY) {
      look.kind = Kind::Fifo;
      return true;
    }
    return false;
  }
  return lookAtHandle(h.get(), followLinks, look, error);
}

// The absolute path of the folder behind `h`, links resolved, with '/'.
std::string finalPath(HANDLE h) {
  std::wstring buffer(512, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n + 1);
  }
  std::string out = narrow(buffer.data(), buffer.size());
  if (out.rfind("\\\\?\\UNC\\", 0) == 0)
    out = "\\\\" + out.substr(8);
  else if (out.rfind("\\\\?\\", 0) == 0)
    out = out.substr(4);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// The folder at `path`, links followed: its identity and absolute path.
bool canonicalFolder(const std::string& path, FileId& id, std::string& absolute) {
  Handle h(
      openPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (!h.valid()) return false;
  Look look;
  DWORD error = 0;
  if (!lookAtHandle(h.get(), true, look, error) || look.kind != Kind::Folder) return false;
  id = look.id;
  absolute = finalPath(h.get());
  return !absolute.empty();
}

// The reparse data of a symbolic link or junction, as the system stores it.
struct ReparseBuffer {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
};
constexpr DWORD kSymlinkRelative = 1;

// Where the link at `path` points, as written in it.
bool readLink(const std::string& path, std::string& text, DWORD& error) {
  Handle h(openPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!h.valid()) {
    error = ::GetLastError();
    return false;
  }
  std::vector<uint8_t> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!::DeviceIoControl(h.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                         static_cast<DWORD>(data.size()), &got, nullptr)) {
    error = ::GetLastError();
    return false;
  }
  ReparseBuffer head{};
  if (got < sizeof head) {
    error = ERROR_INVALID_DATA;
    return false;
  }
  std::memcpy(&head, data.data(), sizeof head);
  // A symbolic link has a flags word before its names; a junction does not.
  std::size_t names = sizeof head;
  if (head.tag == IO_REPARSE_TAG_SYMLINK) names += sizeof(DWORD);
  if (names + head.substituteOffset + head.substituteLength > got) {
    error = ERROR_INVALID_DATA;
    return false;
  }
  std::wstring target(head.substituteLength / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), data.data() + names + head.substituteOffset, head.substituteLength);
  // "\??\C:\x" is the system's spelling of "C:\x".
  if (target.rfind(L"\\??\\", 0) == 0) target = target.substr(4);
  text = narrow(target.data(), target.size());
  DWORD flags = 0;
  if (head.tag == IO_REPARSE_TAG_SYMLINK)
    std::memcpy(&flags, data.data() + sizeof head, sizeof flags);
  if (head.tag == IO_REPARSE_TAG_SYMLINK && (flags & kSymlinkRelative) == 0 && !isAbsolute(text))
    text = "/" + text;
  return true;
}

// ".<name>.<pid>.tmp" first, then ".<name>.<pid>.<random>.tmp": for the save
// ("Savedata.dat") the names its stale-temporary sweep knows. Anything
// planted at one of them only makes that attempt fail.
std::string temporaryName(const std::string& name, int attempt) {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::string out = "." + name.substr(0, 160) + "." + std::to_string(::GetCurrentProcessId());
  if (attempt > 0) {
    char suffix[10];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    out += suffix;
  }
  return out + ".tmp";
}

bool removeFile(const std::string& path) {
  std::wstring wide;
  return widen(path, wide) && ::DeleteFileW(wide.c_str());
}

bool moveOver(const std::string& from, const std::string& to, DWORD& error) {
  std::wstring wideFrom, wideTo;
  if (!widen(from, wideFrom) || !widen(to, wideTo)) {
    error = ERROR_NO_UNICODE_TRANSLATION;
    return false;
  }
  if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = ::GetLastError();
  return false;
}

}  // namespace

// [SECTION] targets ------------------------------------------------------------

std::optional<Kind> kindAt(const std::string& path) {
  Look look;
  DWORD error = 0;
  if (!lookAt(path, false, look, error)) return std::nullopt;
  return look.kind;
}

bool resolveTarget(const std::string& path, Target& target, std::string& reason) {
  if (path.empty()) {
    reason = "empty file name";
    return false;
  }
  std::string at = path;
  for (int hops = 0;; ++hops) {
    // Windows gives up after 63 links; the POSIX bound of 40 is kept.
    if (hops > 40) {
      reason = "its symbolic links form a loop or a chain too long";
      return false;
    }
    if (isSeparator(at.back()) || at.back() == ':') {
      reason = "it names a folder";
      return false;
    }
    Look look;
    DWORD error = 0;
    if (!lookAt(at, false, look, error)) {
      reason = "cannot reach " + escapeControls(at) + ": " + errorText(error);
      return false;
    }
    if (look.kind == Kind::Link) {
      std::string link;
      if (!readLink(at, link, error)) {
        reason = "cannot read the link " + escapeControls(at) + ": " + errorText(error);
        return false;
      }
      if (link.empty()) {
        reason = "the link " + escapeControls(at) + " is empty";
        return false;
      }
      at = isAbsolute(link) ? link : join(splitLast(at).first, link);
      continue;
    }
    const auto [dir, name] = splitLast(at);
    if (name == "." || name == ".." || name.empty()) {
      reason = "it names a folder";
      return false;
    }
    target = Target{};
    if (!canonicalFolder(dir, target.folder, target.folderPath)) {
      reason = "the folder " + escapeControls(dir) + " does not exist";
      return false;
    }
    target.name = name;
    target.kind = look.kind;
    if (look.kind != Kind::Missing) {
      target.file = look.id;
      target.links = look.links;
    }
    return true;
  }
}

namespace system {

bool folderId(const std::string& path, FileId& id) {
  Look look;
  DWORD error = 0;
  if (!lookAt(path, true, look, error) || look.kind != Kind::Folder) return false;
  id = look.id;
  return true;
}

std::vector<FileId> folderAndAncestors(const std::string& folderPath) {
  std::vector<FileId> out;
  std::string at = folderPath;
  for (;;) {
    FileId id;
    if (folderId(at, id)) out.push_back(id);
    const std::string parent = splitLast(at).first;
    if (parent == at || at.empty() || parent == ".") break;
    at = parent;
  }
  return out;
}

namespace {

// Depth and count bounds keep a hostile tree from stalling the check.
bool treeHoldsAt(const std::string& folder, FileId id, int depth, int& budget) {
  std::wstring pattern;
  if (!widen(join(folder, "*"), pattern)) return false;
  WIN32_FIND_DATAW entry{};
  const HANDLE find = ::FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    if (--budget < 0) break;
    const std::wstring_view wideName = entry.cFileName;
    if (wideName == L"." || wideName == L"..") continue;
    const std::string path = join(folder, narrow(wideName.data(), wideName.size()));
    const bool link =
        (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(entry.dwReserved0);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link) {
      if (depth < 32 && treeHoldsAt(path, id, depth + 1, budget)) {
        found = true;
        break;
      }
      continue;
    }
    Look look;
    DWORD error = 0;
    if (lookAt(path, false, look, error) && look.kind != Kind::Missing && look.id == id) {
      found = true;
      break;
    }
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return found;
}

}  // namespace

bool treeHolds(const std::string& folder, FileId id) {
  int budget = 200000;
  return treeHoldsAt(folder, id, 0, budget);
}

std::string whyNotWritable(const Target& target) {
  if (target.kind == Kind::CharDevice) {
    Handle h(openPath(target.path(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      OPEN_EXISTING, 0));
    if (!h.valid()) return "cannot write it: " + errorText(::GetLastError());
    return {};
  }
  // Whether a file may be created in the folder shows only when one is: the
  // folder's access list decides, not its read-only attribute.
  return {};
}

}  // namespace system

// [SECTION] reading ------------------------------------------------------------

void InputFile::close() {
  if (handle_ >= 0) ::CloseHandle(handleOf(handle_));
  handle_ = -1;
}

OpenResult InputFile::open(const std::string& path, ReadOptions options) {
  close();
  path_ = path;
  error_.clear();
  kind_ = Kind::Missing;
  auto failed = [&](OpenResult result, const std::string& reason) {
    error_ = escapeControls(path) + ": " + reason;
    return result;
  };
  if (path.empty()) return failed(OpenResult::Missing, "empty file name");
  // What stands there is looked at before it is opened for reading: a pipe
  // or a device is never read (reading a pipe blocks until its writer
  // writes).
  Look look;
  DWORD error = 0;
  if (!lookAt(path, options.followLinks, look, error))
    return failed(OpenResult::Failed, "cannot open it: " + errorText(error));
  kind_ = look.kind;
  if (kind_ == Kind::Missing) return failed(OpenResult::Missing, "no such file");
  if (kind_ != Kind::Regular)
    return failed(OpenResult::Refused,
                  std::string("it is ") + describe(kind_) + ", not a regular file");
  Handle h(openPath(
      path, GENERIC_READ, kShareAll, OPEN_EXISTING,
      FILE_FLAG_SEQUENTIAL_SCAN | (options.followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT)));
  if (!h.valid()) {
    error = ::GetLastError();
    if (isMissingError(error)) return failed(OpenResult::Missing, "no such file");
    return failed(OpenResult::Failed, "cannot open it: " + errorText(error));
  }
  // Something else may have been put at the name since the look.
  if (!lookAtHandle(h.get(), options.followLinks, look, error))
    return failed(OpenResult::Failed, "cannot open it: " + errorText(error));
  kind_ = look.kind;
  if (kind_ != Kind::Regular)
    return failed(OpenResult::Refused,
                  std::string("it is ") + describe(kind_) + ", not a regular file");
  handle_ = fromHandle(h.release());
  id_ = look.id;
  size_ = look.size;
  return OpenResult::Opened;
}

long InputFile::read(void* buffer, std::size_t size) {
  if (handle_ < 0) {
    error_ = escapeControls(path_) + ": not open";
    return -1;
  }
  // long is 32 bits here: at most 1 GiB a call.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD got = 0;
  if (!::ReadFile(handleOf(handle_), buffer, want, &got, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    error_ = escapeControls(path_) + ": cannot read it: " + errorText(error);
    return -1;
  }
  return static_cast<long>(got);
}

long InputFile::readAt(uint64_t offset, void* buffer, std::size_t size) {
  if (handle_ < 0) {
    error_ = escapeControls(path_) + ": not open";
    return -1;
  }
  // The offset rides in an OVERLAPPED: on a handle opened for synchronous
  // reading it is where this read starts. Such a read moves the position,
  // which is put back.
  const HANDLE h = handleOf(handle_);
  LARGE_INTEGER position{}, zero{};
  ::SetFilePointerEx(h, zero, &position, FILE_CURRENT);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD got = 0;
  const bool read = ::ReadFile(h, buffer, want, &got, &at);
  const DWORD error = ::GetLastError();
  ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
  if (!read) {
    if (error == ERROR_HANDLE_EOF) return 0;
    error_ = escapeControls(path_) + ": cannot read it: " + errorText(error);
    return -1;
  }
  return static_cast<long>(got);
}

uint64_t InputFile::currentSize() const {
  LARGE_INTEGER size{};
  if (handle_ < 0 || !::GetFileSizeEx(handleOf(handle_), &size)) return size_;
  return static_cast<uint64_t>(size.QuadPart);
}

// [SECTION] folders ------------------------------------------------------------

namespace {

// FILETIME counts 100 ns from 1601; the layer counts nanoseconds from 1970.
int64_t nanosSince1970(LARGE_INTEGER fileTime) {
  constexpr int64_t k1601To1970 = 116444736000000000;  // in 100 ns
  return (fileTime.QuadPart - k1601To1970) * 100;
}

}  // namespace

bool folderStamp(const std::string& path, FolderStamp& stamp) {
  Handle h(
      openPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  Look look;
  DWORD error = 0;
  FILE_BASIC_INFO times{};
  if (!h.valid() || !lookAtHandle(h.get(), true, look, error) || look.kind != Kind::Folder ||
      !::GetFileInformationByHandleEx(h.get(), FileBasicInfo, &times, sizeof times))
    return false;
  stamp.id = look.id;
  stamp.modifiedNs = nanosSince1970(times.LastWriteTime);
  stamp.changedNs = nanosSince1970(times.ChangeTime);
  return true;
}

bool listFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::wstring pattern;
  if (!widen(join(path, "*"), pattern)) return false;
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring_view wideName = found.cFileName;
    if (wideName == L"." || wideName == L"..") continue;
    FolderEntry entry{narrow(wideName.data(), wideName.size())};
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link: what it points at.
      Look look;
      DWORD error = 0;
      if (lookAt(join(path, entry.name), true, look, error)) entry.kind = look.kind;
    } else {
      entry.kind =
          (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::Regular;
    }
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return true;
}

bool currentFolder(std::string& root, std::vector<std::string>& names) {
  names.clear();
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
    if (n == 0) return false;
    if (n < wide.size()) {
      wide.resize(n);
      break;
    }
    wide.resize(n);
  }
  std::string cwd = narrow(wide.data(), wide.size());
  for (char& c : cwd)
    if (c == '\\') c = '/';
  std::size_t from = 0;
  if (cwd.size() >= 2 && cwd[1] == ':') {
    root = cwd.substr(0, 2) + "/";  // C:/
    from = 3;
  } else if (cwd.rfind("//", 0) == 0) {
    // //server/share/
    const std::size_t server = cwd.find('/', 2);
    const std::size_t share = server == std::string::npos ? server : cwd.find('/', server + 1);
    root = share == std::string::npos ? cwd + "/" : cwd.substr(0, share + 1);
    from = share == std::string::npos ? cwd.size() : share + 1;
  } else {
    return false;
  }
  while (from < cwd.size()) {
    std::size_t slash = cwd.find('/', from);
    if (slash == std::string::npos) slash = cwd.size();
    if (slash > from) names.push_back(cwd.substr(from, slash - from));
    from = slash + 1;
  }
  return true;
}

// [SECTION] writing ------------------------------------------------------------

namespace {

// A folder held open without delete sharing cannot be renamed or removed
// while it is held, so the names reached through its path stay in it.
HANDLE openFolder(const std::string& path, bool followLinks) {
  return openPath(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT));
}

}  // namespace

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::CloseHandle(handleOf(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

Folder::~Folder() {
  if (handle_ >= 0) ::CloseHandle(handleOf(handle_));
}

bool Folder::open(const std::string& path) {
  if (handle_ >= 0) ::CloseHandle(handleOf(std::exchange(handle_, -1)));
  path_ = path;
  error_.clear();
  Handle h(openFolder(path, true));
  Look look;
  DWORD error = 0;
  if (!h.valid()) {
    error_ = escapeControls(path) + ": cannot open the folder: " + errorText(::GetLastError());
    return false;
  }
  if (!lookAtHandle(h.get(), true, look, error) || look.kind != Kind::Folder) {
    error_ = escapeControls(path) + ": cannot open the folder: it is not a folder";
    return false;
  }
  handle_ = fromHandle(h.release());
  return true;
}

bool Folder::openChild(const Folder& parent, const std::string& name) {
  if (handle_ >= 0) ::CloseHandle(handleOf(std::exchange(handle_, -1)));
  path_ = join(parent.path_, name);
  error_.clear();
  std::wstring wide;
  if (!widen(path_, wide)) {
    error_ = escapeControls(path_) +
             ": cannot create the folder: " + errorText(ERROR_NO_UNICODE_TRANSLATION);
    return false;
  }
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    error_ = escapeControls(path_) + ": cannot create the folder: " + errorText(::GetLastError());
    return false;
  }
  Handle h(openFolder(path_, false));
  if (!h.valid()) {
    error_ = escapeControls(path_) + ": cannot open the folder: " + errorText(::GetLastError());
    return false;
  }
  Look look;
  DWORD error = 0;
  if (!lookAtHandle(h.get(), false, look, error) || look.kind != Kind::Folder) {
    error_ = escapeControls(path_) + ": it is there and is not a folder";
    return false;
  }
  handle_ = fromHandle(h.release());
  return true;
}

Kind Folder::look(const std::string& name, FileId* id) const {
  Look look;
  DWORD error = 0;
  if (!lookAt(join(path_, name), false, look, error)) return Kind::Missing;
  if (id && look.kind != Kind::Missing) *id = look.id;
  return look.kind;
}

bool Folder::rename(const std::string& from, const std::string& to) {
  error_.clear();
  if (look(to) == Kind::Folder) {
    error_ = escapeControls(join(path_, to)) + ": it is a folder";
    return false;
  }
  DWORD error = 0;
  if (!moveOver(join(path_, from), join(path_, to), error)) {
    error_ = escapeControls(join(path_, from)) + ": cannot rename it: " + errorText(error);
    return false;
  }
  return true;
}

bool Folder::remove(const std::string& name) {
  error_.clear();
  if (!removeFile(join(path_, name))) {
    error_ =
        escapeControls(join(path_, name)) + ": cannot remove it: " + errorText(::GetLastError());
    return false;
  }
  return true;
}

bool OutputFile::open(const std::string& path, WriteMode mode) {
  abandon();
  path_ = path;
  error_.clear();
  Target t;
  std::string reason;
  if (!resolveTarget(path, t, reason)) return fail(reason);
  if (t.kind == Kind::CharDevice) {
    // NUL and the like: written in place, they hold nothing to replace.
    const HANDLE h =
        openPath(t.path(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return fail("cannot open it: " + errorText(::GetLastError()));
    handle_ = fromHandle(h);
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
  path_ = join(folder.path(), name);
  error_.clear();
  return openEntry(folder, name, mode);
}

bool OutputFile::openEntry(const Folder& folder, const std::string& name, WriteMode mode) {
  mode_ = mode;
  inPlace_ = false;
  name_ = name;
  target_ = join(folder.path(), name);
  if (!folder.isOpen()) return fail("its folder is not open");
  HANDLE held = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(::GetCurrentProcess(), handleOf(folder.handle_), ::GetCurrentProcess(),
                         &held, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return fail("cannot open its folder: " + errorText(::GetLastError()));
  folderHandle_ = fromHandle(held);
  if (folder.look(name) == Kind::Folder) return fail("it is a folder, not a regular file");

  // A name nobody can have prepared, created exclusively: a file or a link
  // planted at it (never followed) makes the attempt fail and another name
  // is tried. Delete sharing lets the name move while the file is open.
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD lastError = 0;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temporary_ = temporaryName(name, attempt);
    h = openPath(join(folder.path(), temporary_), GENERIC_WRITE,
                 FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    lastError = ::GetLastError();
    if (h == INVALID_HANDLE_VALUE && lastError != ERROR_FILE_EXISTS &&
        lastError != ERROR_ALREADY_EXISTS && lastError != ERROR_ACCESS_DENIED)
      break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    temporary_.clear();
    return fail("cannot create a file in " + escapeControls(folder.path()) + ": " +
                errorText(lastError));
  }
  handle_ = fromHandle(h);
  if (mode == WriteMode::Stream) {
    DWORD error = 0;
    if (!moveOver(join(folder.path(), temporary_), target_, error)) {
      abandon();
      return fail("cannot replace it: " + errorText(error));
    }
    temporary_.clear();
  }
  return true;
}

bool OutputFile::write(const void* data, std::size_t size) {
  if (!error_.empty()) return false;
  if (handle_ < 0) return fail("not open");
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(handleOf(handle_), bytes, want, &wrote, nullptr))
      return fail("cannot write it: " + errorText(::GetLastError()));
    if (wrote == 0) return fail("cannot write it: the system took no bytes");
    bytes += wrote;
    size -= wrote;
  }
  return true;
}

bool OutputFile::commit() {
  if (handle_ < 0) return error_.empty() ? fail("not open") : false;
  const HANDLE h = handleOf(std::exchange(handle_, -1));
  // A full disk or a quota can show only at the flush or the close.
  if (error_.empty() && !inPlace_ && !::FlushFileBuffers(h))
    fail("cannot write it: " + errorText(::GetLastError()));
  if (!::CloseHandle(h)) fail("cannot write it: " + errorText(::GetLastError()));
  if (!error_.empty()) {
    abandon();
    return false;
  }
  if (!inPlace_ && mode_ == WriteMode::Replace) {
    // The entry at the name, a link included, is replaced and never written
    // through; write-through returns only once the move is on the disk.
    const std::string folder = target_.substr(0, target_.size() - name_.size());
    DWORD error = 0;
    if (!moveOver(folder + temporary_, target_, error)) {
      abandon();
      return fail("cannot replace it: " + errorText(error));
    }
    temporary_.clear();
  }
  abandon();
  return true;
}

void OutputFile::abandon() {
  if (handle_ >= 0) ::CloseHandle(handleOf(std::exchange(handle_, -1)));
  if (folderHandle_ >= 0) {
    if (!temporary_.empty())
      removeFile(target_.substr(0, target_.size() - name_.size()) + temporary_);
    ::CloseHandle(handleOf(std::exchange(folderHandle_, -1)));
  }
  temporary_.clear();
}

// [SECTION] the save's lock ----------------------------------------------------

// The lock is the lock file held open for writing with only read sharing:
// nobody else can open it for writing while it is held, and the system
// removes it when its handle closes (delete on close), whatever ends the
// process. Readers open it with every sharing to read the holder's record.
SaveLock::Result SaveLock::take(const std::string& lockPath, const std::string& program) {
  release();
  path_ = lockPath;
  holder_.clear();
  error_.clear();
  const std::string shown = escapeControls(lockPath);
  for (int attempt = 0;; ++attempt) {
    const HANDLE h =
        openPath(lockPath, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, OPEN_ALWAYS,
                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT);
    if (h != INVALID_HANDLE_VALUE) {
      Look look;
      DWORD error = 0;
      if (!lookAtHandle(h, false, look, error) || look.kind != Kind::Regular) {
        // Not ours to remove: the handle lets go of it without deleting it.
        FILE_DISPOSITION_INFO keep{FALSE};
        ::SetFileInformationByHandle(h, FileDispositionInfo, &keep, sizeof keep);
        ::CloseHandle(h);
        error_ = "cannot lock " + shown + ": it is not a regular file";
        return Result::Failed;
      }
      const std::string record = std::to_string(::GetCurrentProcessId()) + " " + program + "\n";
      DWORD wrote = 0;
      if (!::SetEndOfFile(h) ||
          !::WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &wrote, nullptr) ||
          wrote != record.size()) {
        error_ = "cannot lock " + shown + ": " + errorText(::GetLastError());
        ::CloseHandle(h);
        return Result::Failed;
      }
      handle_ = fromHandle(h);
      return Result::Taken;
    }
    const DWORD error = ::GetLastError();
    // A holder letting go leaves the name refusing opens until its handle
    // is gone: a moment.
    if (error == ERROR_ACCESS_DENIED && attempt < 20) {
      ::Sleep(10);
      continue;
    }
    if (error != ERROR_SHARING_VIOLATION) {
      error_ = "cannot lock " + shown + ": " + errorText(error);
      return Result::Failed;
    }
    Handle reader(
        openPath(lockPath, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
    char text[256] = {};
    DWORD n = 0;
    if (!reader.valid() || !::ReadFile(reader.get(), text, sizeof text - 1, &n, nullptr)) n = 0;
    long pid = 0;
    char name[200] = {};
    if (n > 0 && std::sscanf(text, "%ld %199s", &pid, name) == 2)
      holder_ = escapeControls(name) + " (process " + std::to_string(pid) + ")";
    else
      holder_ = "another program";
    error_ = "the save is in use by " + holder_ + " (lock file " + shown + ")";
    return Result::Held;
  }
}

void SaveLock::release() {
  if (handle_ < 0) return;
  // Closing the handle removes the file.
  ::CloseHandle(handleOf(std::exchange(handle_, -1)));
}

// [SECTION] processes ----------------------------------------------------------

long currentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

bool processIsRunning(long pid) {
  if (pid <= 0) return false;
  const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // denied: someone else's, running
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  ::CloseHandle(h);
  return running;
}

}  // namespace kovalmi::files
