// Reading "pack" archives: opening and checking one archive, finding entries
// by name, reading their bytes. Used by the asset file layer and kovalmi-pack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/archive_format.h"

namespace kovalmi::assets::archive {

// The raw (scrambled) bytes of an archive file.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Exactly `n` bytes at `offset`; false when they cannot all be read.
  virtual bool readAt(uint64_t offset, uint8_t* out, std::size_t n) const = 0;
};

// A file opened read-only; its size is taken at open.
std::unique_ptr<Source> openFileSource(const std::string& path, std::string* fault);
std::unique_ptr<Source> memorySource(std::vector<uint8_t> bytes);

struct Entry {
  uint32_t recordOffset = 0;     // in the file table
  int32_t parent = -1;           // index of the directory entry, -1 for the root
  uint32_t directoryOffset = 0;  // directories: their DirectoryRecord; files: their directory's
  bool isDirectory = false;
  uint32_t attributes = 0;
  uint64_t creationTime = 0, lastWriteTime = 0;
  uint32_t dataOffset = 0, dataSize = 0;
  uint32_t packedSize = kStoredPlain;
  std::string name;  // as written
};

class Archive {
 public:
  // Opens under `key`, then under the second fixed key. Every header field,
  // table record and stored range is checked here; nullptr with `fault`
  // describing the first problem when the archive is not valid.
  static std::unique_ptr<Archive> open(std::unique_ptr<Source> source, const Key& key,
                                       std::string* fault);

  uint16_t version() const { return version_; }
  const Key& key() const { return key_; }
  // Every entry reachable from the root, in table order.
  const std::vector<Entry>& entries() const { return entries_; }
  // The entry's path from the root, exact names joined with "/".
  std::string path(std::size_t index) const;

  // The file named by `insideName` ("\" or "/" separators, any ASCII case);
  // nullopt when a component is missing, a folder component is a file, or
  // the last component is a directory.
  std::optional<std::size_t> findFile(std::string_view insideName) const;

  bool isPacked(const Entry& e) const {
    return versionCompresses(version_) && e.packedSize != kStoredPlain;
  }
  uint64_t storedOffset(const Entry& e) const { return dataStart_ + e.dataOffset; }
  uint32_t storedSize(const Entry& e) const { return isPacked(e) ? e.packedSize : e.dataSize; }

  // Bytes [pos, pos + n) of an entry stored plain, unscrambled.
  bool readPlain(const Entry& e, uint64_t pos, uint8_t* out, std::size_t n) const;
  // The whole entry, decompressed when packed.
  bool readEntry(const Entry& e, std::vector<uint8_t>& out, std::string* fault) const;

  // Hash-table probes made by findFile so far (for measurements).
  uint64_t probes() const { return probes_; }

 private:
  Archive() = default;
  bool load(const Key& key, std::string* fault);
  bool walk(std::string* fault);
  std::string indexKey(uint32_t directoryOffset, bool isDirectory, std::string_view nameKey) const;

  std::unique_ptr<Source> source_;
  Key key_{};
  uint16_t version_ = 0;
  uint64_t dataStart_ = 0, tableStart_ = 0;
  uint32_t fileTableOffset_ = 0, directoryTableOffset_ = 0;
  std::vector<uint8_t> table_;
  std::vector<Entry> entries_;
  // (directory, kind, NameRecord head) -> first entry in table order.
  std::unordered_map<std::string, uint32_t> index_;
  mutable uint64_t probes_ = 0;
};

}  // namespace kovalmi::assets::archive
