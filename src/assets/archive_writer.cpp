// Layout we write: header at 0, data area from 24, table block after the
// data. Table block: name table, file table (record 0 is the root itself),
// directory table (root at 0); directories are laid out breadth first, each
// directory's entries consecutive and sorted by name bytes.
#include "assets/archive_writer.h"

#include <algorithm>
#include <map>
#include <memory>

#include "assets/archive_codec.h"

namespace kovalmi::assets::archive {

// A FILETIME counts 100 ns ticks from 1601, so second 0 of 1970 becomes 116444736000000000.
// Nanoseconds below a full 100 are dropped, and times before 1601 clamp to 0.
uint64_t fileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kEpochDifference = 11644473600;  // 1601-01-01 to 1970-01-01
  int64_t ticks = (seconds + kEpochDifference) * 10000000 + nanoseconds / 100;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

namespace {

// One path component in the tree. `source` points into the caller's entries and stays null for a
// folder known only as a parent. The map's order becomes the record order on disk; both offsets
// are set by the layout pass and read by writeRecord.
struct Node {
  std::string name;
  bool isDirectory = true;
  const WriteEntry* source = nullptr;
  std::map<std::string, std::unique_ptr<Node>> children;  // ordered by name bytes
  uint32_t recordOffset = 0, directoryOffset = 0;
};

// The empty check also catches a leading, trailing or doubled "/", since "a//b" yields an empty
// part. "." and ".." are refused because the asset layer resolves them before it searches an
// archive, so such entries could not be reached.
bool validName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && !hasSeparator(name) &&
         name.find('\0') == std::string::npos;
}

void append(std::vector<uint8_t>& v, const std::string& s) {
  v.insert(v.end(), s.begin(), s.end());
}

}  // namespace

// Builds a tree, fixes every record offset, then fills the tables and the data area. `out` is not
// touched until the last check has passed, so a failed call leaves its old contents.
bool writeArchive(const std::vector<WriteEntry>& entries, const WriteOptions& options,
                  std::vector<uint8_t>& out, std::string* fault) {
  std::string ignored;
  if (!fault) fault = &ignored;
  if (options.version > kMaxVersion) {
    *fault = "version must be 0 to 3";
    return false;
  }

  // The tree.
  Node root;
  for (const WriteEntry& e : entries) {
    Node* dir = &root;
    std::size_t from = 0;
    while (true) {
      std::size_t slash = e.path.find('/', from);
      std::string part =
          e.path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      if (!validName(part)) {
        *fault = "entry name '" + e.path + "' cannot be stored";
        return false;
      }
      auto& child = dir->children[part];
      const bool last = slash == std::string::npos;
      if (!child) {
        child = std::make_unique<Node>();
        child->name = part;
      }
      if (last) {
        // Naming a folder after its contents is fine: "a/b" and then directory "a" only attaches
        // the source. A file "a" in that place is refused, as is a second entry for the same path.
        if (child->source || (!e.isDirectory && !child->children.empty())) {
          *fault = "entry '" + e.path + "' is given twice";
          return false;
        }
        child->isDirectory = e.isDirectory;
        child->source = &e;
        break;
      }
      if (!child->isDirectory) {
        *fault = "entry '" + e.path + "' lies below a file";
        return false;
      }
      dir = child.get();
      from = slash + 1;
    }
  }

  const std::size_t recordSize = fileRecordSize(options.version);
  std::vector<uint8_t> names, files, directories, data;

  // Breadth-first order of directories; record offsets.
  std::vector<Node*> order{&root};
  root.recordOffset = 0;
  // Record 0 is reserved for the root. The resize fills with zeros, so fields that writeRecord
  // skips, such as a directory's data size, stay 0.
  files.resize(recordSize);
  // `order` grows inside the loop, hence the index: push_back may invalidate iterators. All
  // children of one directory get their records in a single run, which lets a first offset and a
  // count describe them.
  for (std::size_t i = 0; i < order.size(); ++i) {
    Node* dir = order[i];
    dir->directoryOffset = static_cast<uint32_t>(i * kDirectoryRecordSize);
    for (auto& [name, child] : dir->children) {
      child->recordOffset = static_cast<uint32_t>(files.size());
      files.resize(files.size() + recordSize);
      if (child->isDirectory) order.push_back(child.get());
    }
  }
  directories.resize(order.size() * kDirectoryRecordSize);

  // Needs all offsets assigned and `files` and `directories` at full size, because it writes
  // through raw pointers into them. Only `names` and `data` grow here.
  auto writeRecord = [&](Node& n, uint32_t parentDirectory, bool isRoot) -> bool {
    uint8_t* r = files.data() + n.recordOffset;
    // The name's offset is the table size before the append, so it must be stored first.
    storeU32(r + filerec::kNameOffset, static_cast<uint32_t>(names.size()));
    append(names, nameRecord(isRoot ? std::string() : n.name));
    const uint64_t time = n.source ? n.source->lastWriteTime : 0;
    storeU32(r + filerec::kAttributes, n.isDirectory ? kAttrDirectory : kAttrArchive);
    storeU64(r + filerec::kCreationTime, time);
    storeU64(r + filerec::kAccessTime, time);
    storeU64(r + filerec::kLastWriteTime, time);
    // Shorter record layouts have no such field, and writing it would spill past the record. The
    // plain marker stands unless a packed block replaces it below.
    if (recordSize > filerec::kPackedSize) storeU32(r + filerec::kPackedSize, kStoredPlain);
    if (n.isDirectory) {
      storeU32(r + filerec::kDataOffset, n.directoryOffset);
      uint8_t* d = directories.data() + n.directoryOffset;
      storeU32(d + dirrec::kOwnEntry, n.recordOffset);
      storeU32(d + dirrec::kParent, isRoot ? kNoParent : parentDirectory);
      storeU32(d + dirrec::kEntryCount, static_cast<uint32_t>(n.children.size()));
      // The first child in map order has the lowest record offset; the others follow it directly.
      storeU32(d + dirrec::kFirstEntry,
               n.children.empty() ? 0 : n.children.begin()->second->recordOffset);
      return true;
    }
    const WriteEntry& e = *n.source;
    // The start offset and the plain size are narrowed to 32 bits below; the total is checked once
    // the tables are complete.
    if (data.size() > 0xFFFFFFFFu || e.data.size() > 0xFFFFFFFFu) {
      *fault = "entry '" + e.path + "' does not fit: archives hold at most 4 GiB";
      return false;
    }
    storeU32(r + filerec::kDataOffset, static_cast<uint32_t>(data.size()));
    // A ready block takes precedence over `storeOnly` and `storePlain`. In versions without
    // compression it is ignored and `data` is stored.
    if (e.rawBlock && versionCompresses(options.version)) {
      storeU32(r + filerec::kDataSize, e.rawDataSize);
      storeU32(r + filerec::kPackedSize, static_cast<uint32_t>(e.rawBlock->size()));
      data.insert(data.end(), e.rawBlock->begin(), e.rawBlock->end());
      return true;
    }
    storeU32(r + filerec::kDataSize, static_cast<uint32_t>(e.data.size()));
    if (versionCompresses(options.version) && !options.storeOnly && !e.storePlain &&
        !e.data.empty() && e.data.size() <= kMaxPackedEntry) {
      std::vector<uint8_t> block = compressBlock(e.data, options.effort);
      // A block must be strictly smaller to be used: 1000 bytes that pack to 1000 are stored
      // plain.
      if (block.size() < e.data.size()) {
        storeU32(r + filerec::kPackedSize, static_cast<uint32_t>(block.size()));
        data.insert(data.end(), block.begin(), block.end());
        return true;
      }
    }
    data.insert(data.end(), e.data.begin(), e.data.end());
    return true;
  };

  if (!writeRecord(root, 0, true)) return false;
  // Same order as the layout pass, so names and data follow the order of the file records.
  for (Node* dir : order)
    for (auto& [name, child] : dir->children)
      if (!writeRecord(*child, dir->directoryOffset, false)) return false;

  const uint64_t tableStart = kHeaderSize + data.size();
  const uint64_t tableSize = names.size() + files.size() + directories.size();
  // Summed in 64 bits so that it cannot wrap; passing this makes the 32-bit casts below lossless.
  if (tableStart + tableSize > 0xFFFFFFFFu) {
    *fault = "archive would exceed 4 GiB";
    return false;
  }
  out.assign(kHeaderSize, 0);
  storeU16(out.data() + header::kMagic, kMagic);
  storeU16(out.data() + header::kVersion, options.version);
  storeU32(out.data() + header::kTableSize, static_cast<uint32_t>(tableSize));
  storeU32(out.data() + header::kDataStart, kHeaderSize);
  storeU32(out.data() + header::kTableStart, static_cast<uint32_t>(tableStart));
  // Both table offsets count from the table start, not from the file start: 300 bytes of names and
  // 440 of file records give 300 and 740. The inserts below must keep this order.
  storeU32(out.data() + header::kFileTableOffset, static_cast<uint32_t>(names.size()));
  storeU32(out.data() + header::kDirectoryTableOffset,
           static_cast<uint32_t>(names.size() + files.size()));
  out.reserve(tableStart + tableSize);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), names.begin(), names.end());
  out.insert(out.end(), files.begin(), files.end());
  out.insert(out.end(), directories.begin(), directories.end());
  // Comes last because it covers the whole output from position 0, header included.
  scramble(options.key, 0, out.data(), out.size());
  return true;
}

}  // namespace kovalmi::assets::archive
