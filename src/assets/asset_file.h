// The asset file layer: names resolved to bytes, either plain files below the
// process's current directory or entries of "pack" archives that stand in for
// whole folders. Names use "\" or "/" and match regardless of letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/log.h"

namespace kovalmi::assets {

class AssetFileLayer {
 public:
  explicit AssetFileLayer(LogSink* log = nullptr);
  ~AssetFileLayer();
  AssetFileLayer(const AssetFileLayer&) = delete;
  AssetFileLayer& operator=(const AssetFileLayer&) = delete;

  void setLog(LogSink* log);
  // The archive extension until one is set (the game always sets "pack").
  static constexpr const char* kDefaultArchiveExtension = "ARC";
  // Non-empty and shorter than 64 characters: archives are <folder>.<extension>;
  // anything else restores kDefaultArchiveExtension. Returns 0.
  int setArchiveExtension(const char* extension);
  // nullptr restores the default key.
  void setArchiveKeyString(const char* keyString);

  // 0 when the file cannot be opened, else a handle > 0.
  int openAssetFile(const char* name);
  // Bytes copied (fewer at the end of the file).
  std::size_t readAssetFile(int handle, void* buffer, std::size_t bytes);
  // origin 0 start, 1 current, 2 end. Returns 0 on success, -1 on a bad handle.
  int seekAssetFile(int handle, int64_t offset, int origin);
  int64_t tellAssetFile(int handle);
  int closeAssetFile(int handle);

  // Closes every held archive (kit shutdown).
  void closeAll();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// open, seek to the end, tell, seek to the start, one read, close.
// `extraZero` appends one zero byte after the data (the model reader's buffer).
bool readWholeAssetFile(AssetFileLayer& layer, const std::string& name, std::vector<uint8_t>& out,
                        bool extraZero = false);

enum class WholeRead {
  Read,
  Failed,   // not there, or not read whole
  TooLong,  // longer than the most asked for: refused before anything is allocated or read
};
// The same, with the file's size (a plain file's, or an archive entry's as
// unpacked) checked against `maxBytes` first.
WholeRead readAssetFileUpTo(AssetFileLayer& layer, const std::string& name, uint64_t maxBytes,
                            std::vector<uint8_t>& out, bool extraZero = false);

}  // namespace kovalmi::assets
