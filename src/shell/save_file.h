// The save file: the raw little-endian byte image of GameState.
//
// Load reads "data/Savedata.dat", or, when that cannot be opened, the factory
// file "data/push1/Savedata2.dat"; at most 28,128 bytes are read and a short
// file leaves the rest of the record zero. Save replaces "data/Savedata.dat"
// atomically: the record goes to a temporary file in the same folder, which
// is flushed, synced and renamed over the old save, so a failed write leaves
// the last good save as it was. Paths are relative to a root folder, and every
// name is found regardless of letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/game_state.h"

namespace kovalmi {

constexpr const char* kSaveFilePath = "data\\Savedata.dat";
constexpr const char* kFactorySavePath = "data\\push1\\Savedata2.dat";

// The record's file layout, independent of the host's byte order.
void encodeGameState(const GameState& state, uint8_t out[kGameStateBytes]);
// `size` <= kGameStateBytes bytes; the rest of the record becomes zero.
void decodeGameState(const uint8_t* bytes, std::size_t size, GameState& state);

// `relative` uses "\" or "/"; each component is matched exactly first, then
// regardless of ASCII letter case. Empty when nothing matches.
std::filesystem::path findPathIgnoringCase(const std::filesystem::path& root,
                                           const std::string& relative);

// Where the two files are: `saveName` below `saveRoot`, `factoryName` below
// `factoryRoot` (names with "\\" or "/", found regardless of letter case).
// The save file's folder must exist for a save to succeed.
struct SaveLocation {
  std::filesystem::path saveRoot;
  std::string saveName = kSaveFilePath;
  std::filesystem::path factoryRoot;
  std::string factoryName = kFactorySavePath;
};

// Where the machine is loaded from and saved to.
class GameStore {
 public:
  virtual ~GameStore() = default;
  virtual bool load(GameState& state) = 0;  // false: no save and no factory file
  virtual bool save(const GameState& state) = 0;
};

class SaveFiles final : public GameStore {
 public:
  // write(fd, data, size) as POSIX write; tests put in one that fails.
  using WriteFn = std::function<long(int, const void*, std::size_t)>;
  // Both files below `root`, as the game's folder lays them out.
  explicit SaveFiles(std::filesystem::path root, WriteFn write = {});
  explicit SaveFiles(SaveLocation where, WriteFn write = {});
  bool load(GameState& state) override;
  // false when nothing was saved (the folder is missing, a write failed...).
  bool save(const GameState& state) override;
  // Which file the last load read ("" when none).
  const std::filesystem::path& loadedFrom() const { return loadedFrom_; }

 private:
  SaveLocation where_;
  WriteFn write_;
  std::filesystem::path loadedFrom_;
};

}  // namespace kovalmi
