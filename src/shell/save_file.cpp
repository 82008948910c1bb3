#include "shell/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace kovalmi {
namespace fs = std::filesystem;

namespace {

// Every field of the record is 4 bytes, so the file layout is the host's
// image with each 4-byte word in little-endian order.
void swapWordsOnBigEndian([[maybe_unused]] uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < kGameStateBytes; i += 4) {
      std::swap(bytes[i], bytes[i + 3]);
      std::swap(bytes[i + 1], bytes[i + 2]);
    }
  }
}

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
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// The entry of `dir` named `name` exactly, else the first (by name) that
// matches regardless of case; empty when none.
fs::path findEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path exact = dir / name;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  std::vector<std::string> matches;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (equalIgnoringCase(entry, name)) matches.push_back(entry);
  }
  if (matches.empty()) return {};
  std::sort(matches.begin(), matches.end());
  return dir / matches.front();
}

// Reads at most the record's size from a regular file; false when it cannot be opened.
bool readRecord(const fs::path& path, GameState& state) {
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t bytes[kGameStateBytes];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  decodeGameState(bytes, got, state);
  return true;
}

long posixWrite(int fd, const void* data, std::size_t size) {
  return static_cast<long>(::write(fd, data, size));
}

}  // namespace

void encodeGameState(const GameState& state, uint8_t out[kGameStateBytes]) {
  std::memcpy(out, &state, kGameStateBytes);
  swapWordsOnBigEndian(out);
}

void decodeGameState(const uint8_t* bytes, std::size_t size, GameState& state) {
  uint8_t image[kGameStateBytes] = {};
  std::memcpy(image, bytes, std::min(size, kGameStateBytes));
  swapWordsOnBigEndian(image);
  std::memcpy(&state, image, kGameStateBytes);
}

fs::path findPathIgnoringCase(const fs::path& root, const std::string& relative) {
  fs::path at = root;
  for (const std::string& part : splitPath(relative)) {
    at = findEntry(at, part);
    if (at.empty()) return {};
  }
  return at;
}

SaveFiles::SaveFiles(fs::path root, WriteFn write)
    : SaveFiles(SaveLocation{root, kSaveFilePath, root, kFactorySavePath}, std::move(write)) {}

SaveFiles::SaveFiles(SaveLocation where, WriteFn write)
    : where_(std::move(where)), write_(write ? std::move(write) : WriteFn(posixWrite)) {}

bool SaveFiles::load(GameState& state) {
  loadedFrom_.clear();
  for (const auto& [root, name] : {std::pair(where_.saveRoot, where_.saveName),
                                   std::pair(where_.factoryRoot, where_.factoryName)}) {
    const fs::path path = findPathIgnoringCase(root, name);
    if (readRecord(path, state)) {
      loadedFrom_ = path;
      return true;
    }
  }
  return false;
}

bool SaveFiles::save(const GameState& state) {
  const std::size_t slash = where_.saveName.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : where_.saveName.substr(0, slash);
  const std::string name = where_.saveName.substr(slash == std::string::npos ? 0 : slash + 1);
  const fs::path dir = findPathIgnoringCase(where_.saveRoot, folder);
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return false;
  fs::path target = findEntry(dir, name);
  if (target.empty()) target = dir / name;

  uint8_t bytes[kGameStateBytes];
  encodeGameState(state, bytes);

  const fs::path temp = dir / ("." + name + "." + std::to_string(::getpid()) + ".tmp");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < sizeof bytes) {
    const long n = write_(fd, bytes + done, sizeof bytes - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (!(n < 0 && errno == EINTR))
      ok = false;
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace kovalmi
