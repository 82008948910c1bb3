// Writing "pack" archives (kovalmi-pack create, tests, benchmarks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assets/archive_format.h"

namespace kovalmi::assets::archive {

struct WriteEntry {
  std::string path;  // relative, components joined with "/", case as stored
  bool isDirectory = false;
  std::vector<uint8_t> data;
  uint64_t lastWriteTime = 0;  // Windows FILETIME
  bool storePlain = false;     // never compress this entry
  // A ready PackedBlock stored as is, with this dataSize (versions 2 and 3).
  std::optional<std::vector<uint8_t>> rawBlock;
  uint32_t rawDataSize = 0;
};

struct WriteOptions {
  uint16_t version = 3;
  bool storeOnly = false;  // no entry compressed
  Key key = defaultKey();
  int effort = 256;  // match search effort of the compressor
};

// Folders named only as parents of other entries are added. Entries of one
// folder are ordered by name bytes. False with `fault` on a name that cannot
// be stored or an archive past the format's 4 GiB offsets.
bool writeArchive(const std::vector<WriteEntry>& entries, const WriteOptions& options,
                  std::vector<uint8_t>& out, std::string* fault);

// Seconds since 1970 to a Windows FILETIME.
uint64_t fileTimeFromUnix(int64_t seconds, int64_t nanoseconds = 0);

}  // namespace kovalmi::assets::archive
