// libFuzzer target: an archive image is opened, every entry is looked up by
// its own path and read (decompressed when packed); the same bytes are also
// decoded as one PackedBlock. The image is taken unscrambled (a key of
// zeros), so the fuzzer sees the layout directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/archive_codec.h"
#include "assets/archive_format.h"
#include "assets/archive_reader.h"

using namespace kovalmi::assets::archive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string fault;
  auto archive =
      Archive::open(memorySource(std::vector<uint8_t>(data, data + size)), Key{}, &fault);
  if (archive) {
    const auto& entries = archive->entries();
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < entries.size() && i < 256; ++i) {
      const std::string path = archive->path(i);
      // A damaged record's exact name need not agree with its searchable
      // name, so the path may find another entry or none.
      archive->findFile(path);
      archive->findFile(upperName(path));
      // Claims up to 2049 times the block are legal; large ones only slow
      // the fuzzer down.
      if (entries[i].isDirectory || entries[i].dataSize > (1u << 18)) continue;
      if (archive->readEntry(entries[i], bytes, &fault) && bytes.size() != entries[i].dataSize)
        __builtin_trap();
      if (!archive->isPacked(entries[i]) && entries[i].dataSize > 0) {
        uint8_t tail;
        if (!archive->readPlain(entries[i], entries[i].dataSize - 1, &tail, 1)) __builtin_trap();
      }
    }
  }

  if (size >= kPackedHeadSize) {
    const uint64_t claimed = loadU32(data);
    if (claimed <= (size - kPackedHeadSize) * kMaxExpansion && claimed <= (1u << 16)) {
      std::vector<uint8_t> out(claimed);
      decompressBlock({data, size}, out);
    }
  }
  return 0;
}
