// Temporary folders for tests: each one fresh and of its own (mkdtemp) under
// the system's temporary folder, removed with everything in it when the
// object goes, whether the test passed or not.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kovalmi::testing {

class TempDir {
 public:
  // The folder is named kovalmi-<name>-XXXXXX.
  explicit TempDir(const std::string& name = "test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("kovalmi-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

  // Writes `bytes` to a file inside, making the folders on the way.
  void write(const std::string& relative, const std::string& bytes) const {
    const auto full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path path_;
};

// A temporary folder that is the current directory while it lives.
class ScratchDir : public TempDir {
 public:
  explicit ScratchDir(const std::string& name = "scratch")
      : TempDir(name), previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  std::filesystem::path previous_;
};

}  // namespace kovalmi::testing
