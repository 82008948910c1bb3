// Reading "pack" archives (format in archive_format.h).
//
// [SECTION] sources: a file read at offsets, or bytes in memory
// [SECTION] opening and checking: header, table block, the walk over every
//           directory that checks each record and builds the name index
// [SECTION] lookup and reading: paths, findFile, an entry's plain or packed bytes
#include "assets/archive_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>

#include "assets/archive_codec.h"
#include "files/files.h"

namespace kovalmi::assets::archive {

// ---------------------------------------------------------------------------
// [SECTION] sources

namespace {

class FileSource final : public Source {
 public:
  explicit FileSource(files::InputFile file) : file_(std::move(file)) {}
  uint64_t size() const override { return file_.size(); }
  bool readAt(uint64_t offset, uint8_t* out, std::size_t n) const override {
    // Comparing n with the bytes left, rather than adding it to offset, cannot wrap for a huge
    // offset.
    if (offset > file_.size() || n > file_.size() - offset) return false;
    // A read may return fewer bytes than asked for, so this repeats until n bytes have arrived. An
    // error or an early end of file fails the whole call, and out may then be partly filled.
    while (n > 0) {
      const long got = file_.readAt(offset, out, n);
      if (got <= 0) return false;
      out += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  // Reading at an offset changes nothing a reader of the archive sees.
  mutable files::InputFile file_;
};

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool readAt(uint64_t offset, uint8_t* out, std::size_t n) const override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n != 0) std::memcpy(out, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::unique_ptr<Source> openFileSource(const std::string& path, std::string* fault) {
  // Opening never waits on a FIFO: anything that is not a regular file is
  // refused at once.
  files::InputFile file;
  const files::OpenResult opened = file.open(path);
  if (opened != files::OpenResult::Opened) {
    if (fault) *fault = opened == files::OpenResult::Refused ? "not a regular file" : file.reason();
    return nullptr;
  }
  return std::make_unique<FileSource>(std::move(file));
}

std::unique_ptr<Source> memorySource(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

// ---------------------------------------------------------------------------
// [SECTION] opening and checking

std::unique_ptr<Archive> Archive::open(std::unique_ptr<Source> source, const Key& key,
                                       std::string* fault) {
  std::string ignored;
  // From here on fault can be written without a null check, also inside load and walk.
  if (!fault) fault = &ignored;
  if (!source) {
    *fault = "no file";
    return nullptr;
  }
  std::unique_ptr<Archive> a(new Archive());
  a->source_ = std::move(source);
  try {
    if (!a->load(key, fault)) return nullptr;
  } catch (const std::bad_alloc&) {
    *fault = "not enough memory for the table block";
    return nullptr;
  }
  return a;
}

// Checks the header in the order its values are needed, then reads and unscrambles the table block
// and hands it to walk. No header field is used before the magic has matched under one of the
// keys.
bool Archive::load(const Key& key, std::string* fault) {
  const uint64_t fileSize = source_->size();
  uint8_t raw[kHeaderSize];
  if (fileSize < kHeaderSize || !source_->readAt(0, raw, kHeaderSize)) {
    *fault = "too short for an archive header";
    return false;
  }
  uint8_t head[kHeaderSize];
  bool found = false;
  // Each try starts again from the raw bytes, because scramble works in place. The caller's key
  // goes first and wins if both give the magic; the one that matched is kept in key_ for all later
  // reads.
  for (const Key& k : {key, kSecondKey}) {
    std::memcpy(head, raw, kHeaderSize);
    scramble(k, 0, head, kHeaderSize);
    if (loadU16(head + header::kMagic) == kMagic) {
      key_ = k;
      found = true;
      break;
    }
  }
  if (!found) {
    *fault = "not an archive (no magic under the key or the second key)";
    return false;
  }
  version_ = loadU16(head + header::kVersion);
  if (version_ > kMaxVersion) {
    *fault = "archive version " + std::to_string(version_) + " is not supported";
    return false;
  }
  const uint64_t tableSize = loadU32(head + header::kTableSize);
  dataStart_ = loadU32(head + header::kDataStart);
  tableStart_ = loadU32(head + header::kTableStart);
  fileTableOffset_ = loadU32(head + header::kFileTableOffset);
  directoryTableOffset_ = loadU32(head + header::kDirectoryTableOffset);
  if (tableStart_ + tableSize > fileSize) {
    *fault = "table block (at " + hex(tableStart_) + ", " + std::to_string(tableSize) +
             " bytes) runs past the end of the file";
    return false;
  }
  if (dataStart_ > fileSize) {
    *fault = "data area starts past the end of the file";
    return false;
  }
  // The file table may be empty and start right at the end of the block, but the directory table
  // needs room for at least the root's record.
  if (fileTableOffset_ > tableSize ||
      uint64_t{directoryTableOffset_} + kDirectoryRecordSize > tableSize) {
    *fault = "file or directory table lies outside the table block";
    return false;
  }
  // tableSize is known to fit in the file by now, so a damaged header cannot ask for more memory
  // than the file is long.
  table_.resize(tableSize);
  if (!source_->readAt(tableStart_, table_.data(), table_.size())) {
    *fault = "cannot read the table block";
    return false;
  }
  // The key position follows the absolute archive offset, so the block is unscrambled from
  // tableStart_ and not from 0.
  scramble(key_, tableStart_, table_.data(), table_.size());
  return walk(fault);
}

// Visits every directory from the root once, checking each record, and
// builds the entry list and the name index.
bool Archive::walk(std::string* fault) {
  const uint64_t tableSize = table_.size();
  const uint64_t fileSize = source_->size();
  const std::size_t recordSize = fileRecordSize(version_);
  const uint8_t* t = table_.data();

  // Offset 0 is the root, entered up front so that an entry pointing back to it is refused like
  // any other repeat.
  std::unordered_set<uint32_t> seenDirectories{0};
  std::unordered_set<uint32_t> seenRecords;
  // A directory still to be visited: its record's offset in the directory table, and the index in
  // found of the entry that names it, or -1 for the root.
  struct Pending {
    uint32_t directoryOffset;
    int32_t entryIndex;
  };
  std::vector<Pending> pending{{0, -1}};
  std::vector<Entry> found;

  for (std::size_t next = 0; next < pending.size(); ++next) {
    // Copied, not referenced: the push_back below can reallocate pending while this directory is
    // still being worked on.
    const Pending dir = pending[next];
    const uint64_t dirAt = uint64_t{directoryTableOffset_} + dir.directoryOffset;
    if (dirAt + kDirectoryRecordSize > tableSize) {
      *fault = "directory record " + hex(dir.directoryOffset) + " lies outside the table block";
      return false;
    }
    const uint64_t count = loadU32(t + dirAt + dirrec::kEntryCount);
    const uint64_t first = loadU32(t + dirAt + dirrec::kFirstEntry);
    // Done in 64 bits, so a large count cannot wrap past the check. It also keeps each record
    // offset below within the 32 bits it is cast to.
    if (uint64_t{fileTableOffset_} + first + count * recordSize > tableSize) {
      *fault = "directory " + hex(dir.directoryOffset) + " lists records outside the table block";
      return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
      const auto recordOffset = static_cast<uint32_t>(first + i * recordSize);
      if (!seenRecords.insert(recordOffset).second) {
        *fault = "file record " + hex(recordOffset) + " belongs to two directories";
        return false;
      }
      const uint8_t* r = t + fileTableOffset_ + recordOffset;
      Entry e;
      e.recordOffset = recordOffset;
      // This is an index into found, in visiting order; it is renumbered once the entries are
      // sorted.
      e.parent = dir.entryIndex;
      e.directoryOffset = dir.directoryOffset;
      e.attributes = loadU32(r + filerec::kAttributes);
      e.isDirectory = (e.attributes & kAttrDirectory) != 0;
      e.creationTime = loadU64(r + filerec::kCreationTime);
      e.lastWriteTime = loadU64(r + filerec::kLastWriteTime);
      e.dataOffset = loadU32(r + filerec::kDataOffset);
      e.dataSize = loadU32(r + filerec::kDataSize);
      if (versionCompresses(version_)) e.packedSize = loadU32(r + filerec::kPackedSize);

      const uint64_t nameAt = loadU32(r + filerec::kNameOffset);
      // The first test makes the word count readable before the second uses it to check that the
      // whole key head fits.
      if (nameAt + 4 > tableSize || nameAt + 4 + 4 * uint64_t{loadU16(t + nameAt)} > tableSize) {
        *fault = "file record " + hex(recordOffset) + " has its name outside the table block";
        return false;
      }
      // The exact name follows the key head: a word count of 2 puts it 12 bytes after nameAt.
      const uint64_t exactAt = nameAt + 4 + 4 * uint64_t{loadU16(t + nameAt)};
      // The search stops at the end of the table block, so a name without its zero is reported and
      // not read past the end.
      const void* nul = std::memchr(t + exactAt, 0, tableSize - exactAt);
      if (!nul) {
        *fault = "file record " + hex(recordOffset) + " has an unterminated name";
        return false;
      }
      e.name.assign(reinterpret_cast<const char*>(t + exactAt),
                    static_cast<const uint8_t*>(nul) - (t + exactAt));

      if (e.isDirectory) {
        // For a directory, dataOffset is the offset of its own record in the directory table.
        // Allowing each offset once rules out loops, so the walk ends and parent chains lead to
        // the root.
        if (!seenDirectories.insert(e.dataOffset).second) {
          *fault = "directory " + e.name + " appears twice in the tree";
          return false;
        }
        // Replaces the containing directory's offset set above: a directory entry carries its own,
        // which findFile and the index use to step into it.
        e.directoryOffset = e.dataOffset;
        pending.push_back({e.dataOffset, static_cast<int32_t>(found.size())});
      } else if (isPacked(e)) {
        const uint64_t at = dataStart_ + e.dataOffset;
        if (e.packedSize < kPackedHeadSize || at + e.packedSize > fileSize) {
          *fault = "entry " + e.name + ": packed block runs past the end of the file";
          return false;
        }
        // The size test above keeps this subtraction from wrapping. A 13-byte block has a 4-byte
        // body and so may claim at most 4 * 2049 = 8196 bytes; readEntry allocates dataSize bytes
        // on the strength of this check.
        if (e.dataSize > (e.packedSize - kPackedHeadSize) * kMaxExpansion ||
            e.dataSize > kMaxPackedEntry) {
          *fault = "entry " + e.name + ": size " + std::to_string(e.dataSize) +
                   " cannot come from a block of " + std::to_string(e.packedSize) + " bytes";
          return false;
        }
      } else if (dataStart_ + e.dataOffset + e.dataSize > fileSize) {
        *fault = "entry " + e.name + ": stored bytes run past the end of the file";
        return false;
      }
      found.push_back(std::move(e));
    }
  }

  // Table order, then the name index: the first record of a name wins.
  std::vector<std::size_t> order(found.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Record offsets are unique by now, so the order does not depend on how the sort treats equal
  // elements.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return found[a].recordOffset < found[b].recordOffset;
  });
  // The inverse of order, from visiting index to table index. With record offsets 88, 0, 44 in
  // found, order is 1, 2, 0 and newIndex is 2, 0, 1.
  std::vector<int32_t> newIndex(found.size());
  for (std::size_t i = 0; i < order.size(); ++i) newIndex[order[i]] = static_cast<int32_t>(i);
  entries_.clear();
  entries_.reserve(found.size());
  for (std::size_t i : order) {
    Entry e = std::move(found[i]);
    // Entries directly under the root keep -1.
    if (e.parent >= 0) e.parent = newIndex[static_cast<std::size_t>(e.parent)];
    entries_.push_back(std::move(e));
  }
  index_.reserve(entries_.size());
  // A separate pass, since a parent may come later in the table than its child and its entry must
  // be in place before its directoryOffset is read.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const uint8_t* r = t + fileTableOffset_ + e.recordOffset;
    const uint64_t nameAt = loadU32(r + filerec::kNameOffset);
    // The head is taken as stored, parity included, and not rebuilt from the exact name. A lookup
    // therefore succeeds only where these bytes equal what nameKey makes of the searched name.
    std::string_view head(reinterpret_cast<const char*>(t + nameAt),
                          4 + 4 * std::size_t{loadU16(t + nameAt)});
    uint32_t parentDirectory =
        e.parent < 0 ? 0 : entries_[static_cast<std::size_t>(e.parent)].directoryOffset;
    index_.emplace(indexKey(parentDirectory, e.isDirectory, head), static_cast<uint32_t>(i));
  }
  return true;
}

// The offset and kind take a fixed 5 bytes before the head, so different combinations cannot run
// together into the same key. The kind byte lets a file and a directory of one name sit side by
// side.
std::string Archive::indexKey(uint32_t directoryOffset, bool isDirectory,
                              std::string_view head) const {
  std::string key(5, '\0');
  storeU32(reinterpret_cast<uint8_t*>(key.data()), directoryOffset);
  key[4] = isDirectory ? 'd' : 'f';
  key.append(head);
  return key;
}

// ---------------------------------------------------------------------------
// [SECTION] lookup and reading

std::string Archive::path(std::size_t index) const {
  // Climbs from the entry to the root, putting each parent's name in front. The index must be
  // below the number of entries, as it is not checked here.
  std::string out = entries_[index].name;
  for (int32_t p = entries_[index].parent; p >= 0; p = entries_[static_cast<std::size_t>(p)].parent)
    out = entries_[static_cast<std::size_t>(p)].name + "/" + out;
  return out;
}

// Goes down from the root with one index lookup per component. Every component but the last must
// be a directory and the last a file, so the path of a directory finds nothing. Case is ignored
// for a-z because nameKey upper-cases each part.
std::optional<std::size_t> Archive::findFile(std::string_view insideName) const {
  const std::vector<std::string_view> parts = splitName(insideName);
  if (parts.empty()) return std::nullopt;
  uint32_t directory = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string head = nameKey(parts[i]);
    if (head.empty()) return std::nullopt;
    ++probes_;
    auto it = index_.find(indexKey(directory, !last, head));
    if (it == index_.end()) return std::nullopt;
    if (last) return it->second;
    // For a directory entry this is its own offset, under which its children were indexed.
    directory = entries_[it->second].directoryOffset;
  }
  return std::nullopt;
}

bool Archive::readPlain(const Entry& e, uint64_t pos, uint8_t* out, std::size_t n) const {
  // Written so that pos + n cannot wrap. Reading zero bytes at exactly dataSize is allowed.
  if (pos > e.dataSize || n > e.dataSize - pos) return false;
  const uint64_t at = storedOffset(e) + pos;
  if (!source_->readAt(at, out, n)) return false;
  // Unscrambling by the absolute offset lets a read begin anywhere in the entry without the bytes
  // before it.
  scramble(key_, at, out, n);
  return true;
}

bool Archive::readEntry(const Entry& e, std::vector<uint8_t>& out, std::string* fault) const {
  std::string ignored;
  if (!fault) fault = &ignored;
  // Covers the allocation of both the output and the packed block, so running out of memory
  // becomes a fault text and not an exception for the caller.
  try {
    if (e.isDirectory) {
      *fault = "is a directory";
      return false;
    }
    // Sized before decoding because decompressBlock takes the expected length from out.size(), and
    // fails if the block's head disagrees with the table's dataSize. After a failure out keeps
    // this size, and its contents are not the entry.
    out.resize(e.dataSize);
    if (!isPacked(e)) {
      if (!readPlain(e, 0, out.data(), out.size())) {
        *fault = "cannot read the stored bytes";
        return false;
      }
      return true;
    }
    std::vector<uint8_t> block(e.packedSize);
    if (!source_->readAt(storedOffset(e), block.data(), block.size())) {
      *fault = "cannot read the packed block";
      return false;
    }
    // The block's head is scrambled along with its body, so the whole block is restored before
    // decoding.
    scramble(key_, storedOffset(e), block.data(), block.size());
    UnpackFault f = decompressBlock(block, out);
    if (f != UnpackFault::None) {
      *fault = describe(f);
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    *fault = "not enough memory";
    return false;
  }
}

}  // namespace kovalmi::assets::archive
