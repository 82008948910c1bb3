#include "shell/save_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "files/files.h"
#include "files/printable.h"

namespace kovalmi {
namespace fs = std::filesystem;

namespace {

// Every field of the record is 4 bytes, so the file layout is the host's
// image with each 4-byte word in little-endian order.
void swapWordsOnBigEndian([[maybe_unused]] uint8_t* bytes) {
  // Reverses each word, so 01 02 03 04 becomes 04 03 02 01. Doing it twice restores the input,
  // which is why encoding and decoding share it. The loop relies on kGameStateBytes being a
  // multiple of 4.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < kGameStateBytes; i += 4) {
      std::swap(bytes[i], bytes[i + 3]);
      std::swap(bytes[i + 1], bytes[i + 2]);
    }
  }
}

// Empty components are dropped, so doubled, leading or trailing separators do no harm:
// "\data//Savedata.dat" gives "data" and "Savedata.dat".
std::vector<std::string> splitPath(const std::string& relative) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : relative) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  // The size comparison must come first: std::equal is given no end for `b` and would read past it
  // if `b` were shorter.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

// The entry of `dir` named `name` exactly, else the first (by name) that
// matches regardless of case; empty when none.
fs::path findEntry(const fs::path& dir, const std::string& name) {
  const fs::path exact = dir / files::pathOf(name);
  // A name that cannot be looked at (a folder without search permission) is
  // given as it is: whoever opens it then says why it cannot be read.
  const std::optional<files::Kind> there = files::kindAt(files::pathText(exact));
  if (!there || *there != files::Kind::Missing) return exact;
  std::vector<files::FolderEntry> entries;
  if (!files::listFolder(files::pathText(dir), entries)) return {};
  std::vector<std::string> matches;
  for (const files::FolderEntry& entry : entries)
    if (equalIgnoringCase(entry.name, name)) matches.push_back(entry.name);
  if (matches.empty()) return {};
  std::sort(matches.begin(), matches.end());
  return dir / files::pathOf(matches.front());
}

// Absent and Failed are kept apart because load goes on to the factory file after the first and
// stops at the second.
enum class ReadOutcome { Read, Absent, Failed };

// Reads at most the record's size, through the file layer: a regular file
// only, never waited on. Absent: no such file, or a folder stands at the
// name. Failed (with `reason`): the name is there but is not a regular file
// that can be read. With `followLinks` false a symbolic link fails too.
ReadOutcome readRecord(const fs::path& path, bool followLinks, GameState& state,
                       std::string& reason) {
  if (path.empty()) return ReadOutcome::Absent;
  const std::string text = files::pathText(path);
  files::InputFile in;
  files::ReadOptions options;
  options.followLinks = followLinks;
  // The layer's line names the file; the caller names it too.
  auto why = [&] {
    const std::string prefix = files::escapeControls(text) + ": ";
    const std::string& error = in.error();
    return error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
  };
  switch (in.open(text, options)) {
    case files::OpenResult::Opened:
      break;
    case files::OpenResult::Missing:
      return ReadOutcome::Absent;
    case files::OpenResult::Refused:
      if (in.kind() == files::Kind::Folder) return ReadOutcome::Absent;
      reason = in.kind() == files::Kind::Link
                   ? "it is a symbolic link, and the save must be a regular file"
                   : why();
      return ReadOutcome::Failed;
    case files::OpenResult::Failed:
      reason = why();
      return ReadOutcome::Failed;
  }
  uint8_t bytes[kGameStateBytes];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const long n = in.read(bytes + got, sizeof bytes - got);
    if (n < 0) {
      reason = why();
      return ReadOutcome::Failed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  decodeGameState(bytes, got, state);
  return ReadOutcome::Read;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

long writeThrough(files::OutputFile& out, const void* data, std::size_t size) {
  return out.write(data, size) ? static_cast<long>(size) : -1;
}

std::string shown(const fs::path& path) { return files::pathText(path); }

}  // namespace

void encodeGameState(const GameState& state, uint8_t out[kGameStateBytes]) {
  std::memcpy(out, &state, kGameStateBytes);
  swapWordsOnBigEndian(out);
}

// The bytes go into a zeroed image first and are swapped there, so a file that ends inside a word
// still decodes as if zeros followed. Of 6 bytes, the last two become the low half of the second
// word. The min keeps a larger `size` from overrunning the image.
void decodeGameState(const uint8_t* bytes, std::size_t size, GameState& state) {
  uint8_t image[kGameStateBytes] = {};
  std::memcpy(image, bytes, std::min(size, kGameStateBytes));
  swapWordsOnBigEndian(image);
  std::memcpy(&state, image, kGameStateBytes);
}

// Each component is looked up in the folder found so far, in its spelling on disk, so
// "data\Savedata.dat" may come back as root/DATA/savedata.dat. The first component without a match
// ends the search.
fs::path findPathIgnoringCase(const fs::path& root, const std::string& relative) {
  fs::path at = root;
  for (const std::string& part : splitPath(relative)) {
    at = findEntry(at, part);
    if (at.empty()) return {};
  }
  return at;
}

bool resetToFactory(const SaveLocation& where, std::string& message) {
  const fs::path save = findPathIgnoringCase(where.saveRoot, where.saveName);
  std::error_code ec;
  if (save.empty()) {
    message = "there is no save to put aside: the next start is the factory machine";
    return true;
  }
  const fs::path absolute = fs::absolute(save, ec).lexically_normal();
  const std::optional<files::Kind> kind = files::kindAt(files::pathText(save));
  if (!kind || (*kind != files::Kind::Regular && *kind != files::Kind::Link)) {
    message = "the save " + shown(absolute) + " is not a file; nothing changed";
    return false;
  }
  // The rename replaces an older backup, and a link at either name is moved
  // or replaced, never followed.
  const std::string name = files::pathText(save.filename());
  files::Folder folder;
  if (!folder.open(
          files::pathText(save.parent_path().empty() ? fs::path(".") : save.parent_path())) ||
      !folder.rename(name, name + ".bak")) {
    const std::string& error = folder.error();
    const std::size_t cut = error.rfind(": ");
    message = "cannot put the save " + shown(absolute) +
              " aside: " + (cut == std::string::npos ? error : error.substr(cut + 2)) +
              "; nothing changed";
    return false;
  }
  message = "the factory machine is back; the old machine is kept in " + shown(absolute) + ".bak";
  return true;
}

bool isTemporarySaveName(std::string_view name) {
  constexpr std::string_view prefix = ".Savedata.dat.", suffix = ".tmp";
  // The extra 1 asks for at least one character between prefix and suffix, which also keeps the
  // two from overlapping.
  if (name.size() < prefix.size() + suffix.size() + 1 || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix)
    return false;
  const std::string_view middle =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // The part before the first dot must be digits, and a dot must have something after it.
  // ".Savedata.dat.123.0a1b2c3d.tmp" and ".Savedata.dat.123.tmp" pass, ".Savedata.dat.123..tmp"
  // does not. Without a dot, substr takes the whole middle.
  const std::size_t dot = middle.find('.');
  return allDigits(middle.substr(0, dot)) &&
         (dot == std::string_view::npos || dot + 1 < middle.size());
}

SaveFiles::SaveFiles(fs::path root, WriteFn write)
    : SaveFiles(SaveLocation{root, kSaveFilePath, root, kFactorySavePath}, std::move(write)) {}

SaveFiles::SaveFiles(SaveLocation where, WriteFn write)
    : where_(std::move(where)), write_(write ? std::move(write) : WriteFn(writeThrough)) {}

std::string SaveFiles::saveFileName() const {
  const std::size_t slash = where_.saveName.find_last_of("\\/");
  return where_.saveName.substr(slash == std::string::npos ? 0 : slash + 1);
}

// A save name without a separator lies directly in saveRoot. Otherwise the folder part is looked
// up like any path, and the result is empty when it does not exist.
fs::path SaveFiles::saveFolder() const {
  const std::size_t slash = where_.saveName.find_last_of("\\/");
  if (slash == std::string::npos) return where_.saveRoot;
  return findPathIgnoringCase(where_.saveRoot, where_.saveName.substr(0, slash));
}

// Does no lookup, so it can name the place even when the folder is missing.
fs::path SaveFiles::saveTarget() const {
  std::string name = where_.saveName;
  for (char& ch : name)
    if (ch == '\\') ch = '/';
  return where_.saveRoot / name;
}

int SaveFiles::removeStaleTemporaries() {
  const fs::path dir = saveFolder();
  if (dir.empty()) return 0;
  files::Folder folder;
  std::vector<files::FolderEntry> entries;
  if (!folder.open(files::pathText(dir)) || !files::listFolder(folder.path(), entries)) return 0;
  int removed = 0;
  for (const files::FolderEntry& entry : entries) {
    const std::string_view name = entry.name;
    // Only regular files of ours: a link with our name is somebody else's.
    if (!isTemporarySaveName(name) || folder.look(entry.name) != files::Kind::Regular) continue;
    // Only files of runs that are gone: a game saving in the same folder
    // right now keeps its file.
    const std::string_view digits = name.substr(14, name.find('.', 14) - 14);
    const long pid = digits.size() <= 9 ? std::stol(std::string(digits)) : -1;
    const bool gone = pid <= 0 || pid == files::currentProcessId() || !files::processIsRunning(pid);
    if (gone && folder.remove(entry.name)) ++removed;
  }
  return removed;
}

LoadResult SaveFiles::load(GameState& state) {
  loadedFrom_.clear();
  error_.clear();
  removeStaleTemporaries();
  std::string reason;
  const fs::path save = findPathIgnoringCase(where_.saveRoot, where_.saveName);
  switch (readRecord(save, false, state, reason)) {
    case ReadOutcome::Read:
      loadedFrom_ = save;
      return LoadResult::Loaded;
    case ReadOutcome::Failed:
      error_ = "cannot load the save " + shown(save) + ": " + reason +
               "; it is left untouched and the game does not start";
      return LoadResult::Unreadable;
    case ReadOutcome::Absent:
      break;
  }
  // Only a missing save falls back to the factory machine.
  const fs::path factory = findPathIgnoringCase(where_.factoryRoot, where_.factoryName);
  if (readRecord(factory, true, state, reason) == ReadOutcome::Read) {
    loadedFrom_ = factory;
    return LoadResult::Loaded;
  }
  return LoadResult::NoFile;
}

bool SaveFiles::save(const GameState& state) {
  error_.clear();
  const fs::path dir = saveFolder();
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) {
    error_ = "cannot save to " + shown(saveTarget()) + ": the folder " +
             shown(saveTarget().parent_path()) + " is missing; nothing was saved";
    return false;
  }
  const std::string name = saveFileName();
  fs::path target = findEntry(dir, name);
  if (target.empty()) target = dir / files::pathOf(name);
  auto failed = [&](const std::string& reason) {
    error_ = "cannot save to " + shown(target) + ": " + reason + "; the previous save is unchanged";
    return false;
  };

  uint8_t bytes[kGameStateBytes];
  encodeGameState(state, bytes);

  // The record goes to a new file that takes the name by a rename (the file
  // layer's Replace): never written through an existing file, nor through a
  // link planted at the name or at the temporary name; the link at the name
  // itself is replaced, not followed.
  files::Folder folder;
  if (!folder.open(files::pathText(dir))) return failed(folder.error());
  files::OutputFile out;
  if (!out.openIn(folder, files::pathText(target.filename()), files::WriteMode::Replace))
    return failed(out.reason());
  std::string reason;
  std::size_t done = 0;
  while (reason.empty() && done < sizeof bytes) {
    errno = 0;
    const long n = write_(out, bytes + done, sizeof bytes - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else if (n < 0)
      reason = !out.error().empty() ? out.reason()
                                    : std::string("writing failed: ") + std::strerror(errno);
    else
      reason = "writing made no progress";
  }
  if (!reason.empty()) {
    out.abandon();
    return failed(reason);
  }
  // Synced, renamed over the name, the folder synced.
  if (!out.commit()) return failed(out.reason());
  return true;
}

}  // namespace kovalmi
