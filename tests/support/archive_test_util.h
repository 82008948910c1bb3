// Helpers for the archive and pack tool tests: temporary folders, files,
// archives built in memory and edited after unscrambling.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "assets/archive_format.h"
#include "assets/archive_writer.h"
#include "support/temp_dir.h"

namespace kovalmi::assets::archive::testing {

inline std::vector<uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }
inline std::string textOf(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

using kovalmi::testing::TempDir;

// Changes the current directory for one test and restores it.
class CurrentDir {
 public:
  // The old directory is saved before the change; if the change throws, the destructor does not
  // run and the directory is still the old one.
  explicit CurrentDir(const std::filesystem::path& to) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~CurrentDir() { std::filesystem::current_path(saved_); }
  // A copy would restore the directory a second time, at the end of its own life.
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::filesystem::path saved_;
};

inline void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
inline void writeFile(const std::filesystem::path& p, std::string_view text) {
  writeFile(p, bytesOf(text));
}

// A file that cannot be opened gives an empty vector, the same result as an empty file.
inline std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline WriteEntry fileEntry(std::string path, std::string_view text) {
  WriteEntry e;
  e.path = std::move(path);
  e.data = bytesOf(text);
  return e;
}

// A failed write marks the test as failed with the fault text, but the test goes on with whatever
// bytes `out` holds.
inline std::vector<uint8_t> makeArchive(const std::vector<WriteEntry>& entries,
                                        WriteOptions options = {}) {
  std::vector<uint8_t> out;
  std::string fault;
  EXPECT_TRUE(writeArchive(entries, options, out, &fault)) << fault;
  return out;
}

// Edits an archive image in its unscrambled form.
inline void editPlain(std::vector<uint8_t>& image, const Key& key,
                      const std::function<void(std::vector<uint8_t>&)>& edit) {
  // The same call with the same arguments both unscrambles and scrambles again, so this relies on
  // scramble undoing itself. Pointer and size are read afresh after the edit, which may therefore
  // resize the image.
  scramble(key, 0, image.data(), image.size());
  edit(image);
  scramble(key, 0, image.data(), image.size());
}

struct Layout {
  uint16_t version;
  uint32_t tableSize, dataStart, tableStart, fileTable, directoryTable;
};
// Takes an unscrambled image of at least 24 bytes, since the last load covers bytes 20 to 23; the
// size is not checked. The loads follow the member order of Layout, so reordering the members
// means reordering them too.
inline Layout layoutOf(const std::vector<uint8_t>& plain) {
  return {loadU16(plain.data() + 2),  loadU32(plain.data() + 4),  loadU32(plain.data() + 8),
          loadU32(plain.data() + 12), loadU32(plain.data() + 16), loadU32(plain.data() + 20)};
}

}  // namespace kovalmi::assets::archive::testing
