// The asset file layer.
//
// [SECTION] directory listings: case-insensitive name resolution on disk
// [SECTION] lookup: absolute name, remembered archive, candidate walk, plain file
// [SECTION] handles: read, seek, tell, close
//
// A name is made absolute from the current directory and upper-cased into a
// key path ("\WORK\GAME\DATA\PUSH1\DAI.MQO"); the key path decides which
// archive covers a name and what the inside name is. Next to it we keep the
// names as given, which are resolved against the disk without regard to
// ASCII letter case (an exact-case match wins).
#include "assets/asset_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <new>
#include <optional>
#include <unordered_map>

#include "assets/archive_reader.h"
#include "files/files.h"

namespace kovalmi::assets {

namespace {

constexpr std::size_t kMaxOpenFiles = 512;
constexpr std::size_t kMaxHeldArchives = 512;
constexpr std::size_t kMaxNameBytes = 4096;
constexpr std::size_t kMaxCachedDirectories = 256;
// A listing is reused only when the directory was last changed this long
// before the listing was read: file-system time stamps are coarse, so a
// change made in the same tick as the listing would otherwise go unseen.
constexpr int64_t kSettledNs = 2'000'000'000;

constexpr const char* kTooManyFiles = "同時に開けるファイルの数が限界を超えました\n";
constexpr const char* kNoMemoryForFile = "ファイルの情報を格納するメモリの確保に失敗しました\n";

std::string foldAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ---------------------------------------------------------------------------
// [SECTION] directory listings

enum class Kind { Directory, File };

struct DirectoryListing {
  files::FolderStamp stamp;
  int64_t readAt = 0;
  struct Item {
    std::string name;
    bool isDirectory = false, isFile = false;
  };
  std::vector<Item> items;
  std::unordered_multimap<std::string, std::size_t> byFolded;
};

class DirectoryCache {
 public:
  const DirectoryListing* get(const std::string& path) {
    files::FolderStamp stamp;
    if (!files::folderStamp(path, stamp)) return nullptr;
    auto it = cache_.find(path);
    if (it != cache_.end()) {
      const DirectoryListing& l = it->second;
      if (l.stamp.id == stamp.id && l.stamp.modifiedNs == stamp.modifiedNs &&
          l.stamp.changedNs == stamp.changedNs &&
          l.readAt - std::max(l.stamp.modifiedNs, l.stamp.changedNs) > kSettledNs)
        return &l;
      cache_.erase(it);
    }
    if (cache_.size() >= kMaxCachedDirectories) cache_.clear();
    DirectoryListing l;
    l.readAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    l.stamp = stamp;
    std::vector<files::FolderEntry> entries;
    if (!files::listFolder(path, entries)) return nullptr;
    for (files::FolderEntry& entry : entries) {
      DirectoryListing::Item item{std::move(entry.name)};
      item.isDirectory = entry.kind == files::Kind::Folder;
      item.isFile = entry.kind == files::Kind::Regular;
      l.byFolded.emplace(foldAscii(item.name), l.items.size());
      l.items.push_back(std::move(item));
    }
    return &(cache_[path] = std::move(l));
  }

  // The on-disk name in `directory` for `given`: an exact-case match of the
  // right kind, else the smallest (by bytes) case-insensitive one.
  std::optional<std::string> resolve(const std::string& directory, std::string_view given,
                                     Kind kind) {
    const DirectoryListing* l = get(directory);
    if (!l) return std::nullopt;
    std::optional<std::string> best;
    auto range = l->byFolded.equal_range(foldAscii(given));
    for (auto it = range.first; it != range.second; ++it) {
      const auto& item = l->items[it->second];
      if (kind == Kind::Directory ? !item.isDirectory : !item.isFile) continue;
      if (item.name == given) return item.name;
      if (!best || item.name < *best) best = item.name;
    }
    return best;
  }

 private:
  std::unordered_map<std::string, DirectoryListing> cache_;
};

// A root ("/", "C:/") ends with its separator; other folders do not.
std::string joinPath(const std::string& directory, const std::string& name) {
  return !directory.empty() && directory.back() == '/' ? directory + name : directory + "/" + name;
}

// ---------------------------------------------------------------------------

struct HeldArchive {
  std::string keyName;    // key path of the archive file, e.g. \WORK\GAME\DATA.pack
  std::string folderKey;  // key path of the folder it stands for, e.g. \WORK\GAME\DATA
  std::string rootKey;    // key path of the game's folder it was found in, e.g. \WORK\GAME
  std::unique_ptr<archive::Archive> archive;
  int useCount = 0;
};

struct OpenFile {
  HeldArchive* held = nullptr;  // archived entry
  const archive::Entry* entry = nullptr;
  std::vector<uint8_t> memory;  // decompressed entry
  bool inMemory = false;
  files::InputFile file;  // plain file
  uint64_t size = 0, position = 0;
};

struct Component {
  std::string key;    // upper-cased
  std::string given;  // as given (or as the current directory names it)
  bool fromCwd = false;
};

}  // namespace

struct AssetFileLayer::Impl {
  LogSink* log = nullptr;
  std::string extension;  // empty: kDefaultArchiveExtension
  std::optional<std::string> keyString;
  std::list<HeldArchive> archives;
  HeldArchive* remembered = nullptr;
  std::vector<std::optional<OpenFile>> files = std::vector<std::optional<OpenFile>>(kMaxOpenFiles);
  DirectoryCache directories;

  void logLine(const char* text) {
    if (log) log->write(text);
  }
  std::string ext() const { return extension.empty() ? kDefaultArchiveExtension : extension; }

  HeldArchive* findHeld(const std::string& keyName) {
    for (HeldArchive& h : archives)
      if (h.keyName == keyName) return &h;
    return nullptr;
  }

  // Opening an archive candidate; nullptr when it is no valid archive.
  HeldArchive* openArchive(const std::string& keyName, const std::string& folderKey,
                           const std::string& realPath) {
    if (archives.size() >= kMaxHeldArchives) {
      archives.remove_if([&](const HeldArchive& h) {
        if (h.useCount != 0) return false;
        if (remembered == &h) remembered = nullptr;
        return true;
      });
      if (archives.size() >= kMaxHeldArchives) return nullptr;
    }
    auto source = archive::openFileSource(realPath, nullptr);
    if (!source) return nullptr;
    archive::Key key = archive::buildKey(keyString ? keyString->c_str() : nullptr);
    auto opened = archive::Archive::open(std::move(source), key, nullptr);
    if (!opened) return nullptr;
    archives.push_back(HeldArchive{keyName, folderKey, std::string(), std::move(opened), 0});
    return &archives.back();
  }

  int openArchived(HeldArchive* held, std::string_view insideName, OpenFile& f);
  int lookup(const char* name, OpenFile& f);
};

// ---------------------------------------------------------------------------
// [SECTION] lookup

// Finds the entry and fills `f`; the archive's use count goes up only when
// the entry opens. Returns 1 on success, 0 on failure.
int AssetFileLayer::Impl::openArchived(HeldArchive* held, std::string_view insideName,
                                       OpenFile& f) {
  auto index = held->archive->findFile(insideName);
  if (!index) return 0;
  const archive::Entry& e = held->archive->entries()[*index];
  if (held->archive->isPacked(e)) {
    if (!held->archive->readEntry(e, f.memory, nullptr)) return 0;
    f.inMemory = true;
  }
  f.held = held;
  f.entry = &e;
  f.size = e.dataSize;
  ++held->useCount;
  return 1;
}

int AssetFileLayer::Impl::lookup(const char* name, OpenFile& f) {
  std::string_view n(name);
  if (n.empty() || n.size() > kMaxNameBytes) return 0;
  // A drive letter has no meaning here.
  if (n.size() >= 2 && n[1] == ':' &&
      ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z')))
    return 0;

  // The absolute name. The current directory is the game's folder.
  std::vector<Component> parts;
  std::vector<std::string> cwdParts;
  auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  std::string root;
  if (!files::currentFolder(root, cwdParts)) return 0;
  if (!isSeparator(n[0]))
    for (const std::string& real : cwdParts)
      parts.push_back({archive::upperName(real), real, true});
  for (std::string_view part : archive::splitName(n)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back({archive::upperName(part), std::string(part), false});
  }
  if (parts.empty()) return 0;
  std::vector<std::string> folderKeys(parts.size());  // key path up to and including part i
  std::string absolute;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    absolute += "\\" + parts[i].key;
    folderKeys[i] = absolute;
  }

  // Archives are looked for only for folders inside the game's folder: one
  // placed beside it or above it (in a shared folder such as /tmp) must not
  // stand in for the game's assets. The name must lie inside the game's
  // folder, whose components are its first ones exactly as on disk.
  bool insideRoot = parts.size() > cwdParts.size();
  for (std::size_t i = 0; insideRoot && i < cwdParts.size(); ++i)
    insideRoot = parts[i].given == cwdParts[i];
  const std::size_t firstCandidate = insideRoot ? cwdParts.size() : parts.size();
  const std::string rootKey =
      cwdParts.empty() || !insideRoot ? std::string() : folderKeys[cwdParts.size() - 1];

  // The remembered archive: the one a name was last found in answers first
  // for every name below its folder.
  if (remembered && insideRoot && remembered->rootKey == rootKey &&
      absolute.size() > remembered->folderKey.size() + 1 &&
      absolute.compare(0, remembered->folderKey.size(), remembered->folderKey) == 0 &&
      absolute[remembered->folderKey.size()] == '\\') {
    return openArchived(remembered,
                        std::string_view(absolute).substr(remembered->folderKey.size() + 1), f);
  }

  // The candidate walk, one level per folder: an archive <folder>.<extension>
  // beside a folder stands in for it; else the walk goes on into the folder.
  const std::string extension = ext();
  std::string realDirectory = root;
  bool onDisk = true;  // realDirectory names parts [0, i) on disk
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string keyName = folderKeys[i] + "." + extension;
    HeldArchive* held = i >= firstCandidate ? findHeld(keyName) : nullptr;
    if (!held && onDisk && i >= firstCandidate) {
      if (auto file =
              directories.resolve(realDirectory, parts[i].given + "." + extension, Kind::File))
        held = openArchive(keyName, folderKeys[i], joinPath(realDirectory, *file));
    }
    if (held) {
      held->rootKey = rootKey;
      remembered = held;
      return openArchived(held, std::string_view(absolute).substr(folderKeys[i].size() + 1), f);
    }
    if (onDisk) {
      if (parts[i].fromCwd) {
        realDirectory = joinPath(realDirectory, parts[i].given);
      } else if (auto dir = directories.resolve(realDirectory, parts[i].given, Kind::Directory)) {
        realDirectory = joinPath(realDirectory, *dir);
      } else {
        onDisk = false;
      }
    }
  }

  // A plain file, when every folder on the way exists on disk.
  if (!onDisk) return 0;
  std::string path;
  if (parts.back().fromCwd) {
    path = joinPath(realDirectory, parts.back().given);
  } else if (auto file = directories.resolve(realDirectory, parts.back().given, Kind::File)) {
    path = joinPath(realDirectory, *file);
  } else {
    return 0;
  }
  // Opening never waits: a FIFO put in an asset's place must not stop the game.
  if (f.file.open(path) != files::OpenResult::Opened) return 0;
  f.size = f.file.size();
  return 1;
}

// ---------------------------------------------------------------------------
// [SECTION] handles

AssetFileLayer::AssetFileLayer(LogSink* log) : impl_(std::make_unique<Impl>()) { impl_->log = log; }
AssetFileLayer::~AssetFileLayer() { closeAll(); }
void AssetFileLayer::setLog(LogSink* log) { impl_->log = log; }

int AssetFileLayer::setArchiveExtension(const char* extension) {
  std::size_t len = extension ? std::strlen(extension) : 0;
  if (len > 0 && len < 64)
    impl_->extension = extension;
  else
    impl_->extension.clear();
  return 0;
}

void AssetFileLayer::setArchiveKeyString(const char* keyString) {
  if (keyString && *keyString)
    impl_->keyString = keyString;
  else
    impl_->keyString.reset();
}

int AssetFileLayer::openAssetFile(const char* name) {
  if (!name) return 0;
  auto slot =
      std::find_if(impl_->files.begin(), impl_->files.end(), [](const auto& f) { return !f; });
  if (slot == impl_->files.end()) {
    impl_->logLine(kTooManyFiles);
    return 0;
  }
  try {
    OpenFile f;
    if (!impl_->lookup(name, f)) return 0;
    *slot = std::move(f);
  } catch (const std::bad_alloc&) {
    impl_->logLine(kNoMemoryForFile);
    return 0;
  }
  return static_cast<int>(slot - impl_->files.begin()) + 1;
}

namespace {
OpenFile* fileOf(std::vector<std::optional<OpenFile>>& files, int handle) {
  if (handle < 1 || static_cast<std::size_t>(handle) > files.size()) return nullptr;
  auto& f = files[static_cast<std::size_t>(handle) - 1];
  return f ? &*f : nullptr;
}

uint64_t currentSize(const OpenFile& f) { return f.file.isOpen() ? f.file.currentSize() : f.size; }
}  // namespace

std::size_t AssetFileLayer::readAssetFile(int handle, void* buffer, std::size_t bytes) {
  OpenFile* f = fileOf(impl_->files, handle);
  if (!f || !buffer || bytes == 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (f->file.isOpen()) {
    std::size_t done = 0;
    while (done < bytes) {
      const long got = f->file.readAt(f->position, out + done, bytes - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
      f->position += static_cast<uint64_t>(got);
    }
    return done;
  }
  if (f->position >= f->size) return 0;
  std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(bytes, f->size - f->position));
  if (f->inMemory) {
    std::memcpy(out, f->memory.data() + f->position, n);
  } else if (!f->held->archive->readPlain(*f->entry, f->position, out, n)) {
    return 0;
  }
  f->position += n;
  return n;
}

int AssetFileLayer::seekAssetFile(int handle, int64_t offset, int origin) {
  OpenFile* f = fileOf(impl_->files, handle);
  if (!f) return -1;
  const auto size = static_cast<int64_t>(currentSize(*f));
  int64_t base = origin == 0   ? 0
                 : origin == 1 ? static_cast<int64_t>(f->position)
                 : origin == 2 ? size
                               : -1;
  if (base < 0) return -1;
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : size;
  f->position = static_cast<uint64_t>(std::clamp<int64_t>(target, 0, size));
  return 0;
}

int64_t AssetFileLayer::tellAssetFile(int handle) {
  OpenFile* f = fileOf(impl_->files, handle);
  return f ? static_cast<int64_t>(f->position) : -1;
}

int AssetFileLayer::closeAssetFile(int handle) {
  OpenFile* f = fileOf(impl_->files, handle);
  if (!f) return -1;
  f->file.close();
  if (f->held) --f->held->useCount;
  impl_->files[static_cast<std::size_t>(handle) - 1].reset();
  return 0;
}

void AssetFileLayer::closeAll() {
  for (std::size_t i = 0; i < impl_->files.size(); ++i)
    if (impl_->files[i]) closeAssetFile(static_cast<int>(i) + 1);
  impl_->remembered = nullptr;
  impl_->archives.clear();
}

bool readWholeAssetFile(AssetFileLayer& layer, const std::string& name, std::vector<uint8_t>& out,
                        bool extraZero) {
  return readAssetFileUpTo(layer, name, UINT64_MAX, out, extraZero) == WholeRead::Read;
}

WholeRead readAssetFileUpTo(AssetFileLayer& layer, const std::string& name, uint64_t maxBytes,
                            std::vector<uint8_t>& out, bool extraZero) {
  int h = layer.openAssetFile(name.c_str());
  if (h == 0) return WholeRead::Failed;
  layer.seekAssetFile(h, 0, 2);
  int64_t size = layer.tellAssetFile(h);
  layer.seekAssetFile(h, 0, 0);
  if (size < 0) {
    layer.closeAssetFile(h);
    return WholeRead::Failed;
  }
  if (static_cast<uint64_t>(size) > maxBytes) {
    layer.closeAssetFile(h);
    return WholeRead::TooLong;
  }
  try {
    out.assign(static_cast<std::size_t>(size) + (extraZero ? 1 : 0), 0);
  } catch (const std::bad_alloc&) {
    layer.closeAssetFile(h);
    return WholeRead::Failed;
  }
  std::size_t got = layer.readAssetFile(h, out.data(), static_cast<std::size_t>(size));
  layer.closeAssetFile(h);
  return got == static_cast<std::size_t>(size) ? WholeRead::Read : WholeRead::Failed;
}

}  // namespace kovalmi::assets
