// The save file: the raw little-endian byte image of GameState.
//
// Load reads "data/Savedata.dat", or, only when there is no such file (or a
// folder stands at that name), the factory file "data/push1/Savedata2.dat";
// at most 28,128 bytes are read and a short file leaves the rest of the record
// zero. A save that is there but cannot be read (no permission, a symbolic
// link, a FIFO or device, a read error) is an error: the player's machine is
// never replaced by the factory machine behind their back.
//
// Save replaces "data/Savedata.dat" atomically: the record goes to a new
// temporary file ".Savedata.dat.<pid>.<random>.tmp" in the same folder,
// created exclusively and never through a symbolic link, which is flushed,
// synced and renamed over the old save (the rename replaces a link at the
// final name instead of following it), so a failed write leaves the last good
// save as it was. Temporary files left by a run that was killed while saving
// are removed at the next load. Paths are relative to a root folder, and every
// name is found regardless of letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/game_state.h"
#include "files/files.h"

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

// Puts the factory machine back: the save (found as SaveFiles finds it) is
// renamed to the same name with ".bak" added, beside it, replacing an older
// backup, so that the next start reads the factory file. True with `message`
// saying what was done (also when there was no save to move); false with the
// reason, and nothing changed.
bool resetToFactory(const SaveLocation& where, std::string& message);

// True for the name of one of our temporary save files.
bool isTemporarySaveName(std::string_view name);

enum class LoadResult {
  Loaded,
  NoFile,      // neither the save nor the factory file is there
  Unreadable,  // the save is there but cannot be read; it must not be replaced
};

// Where the machine is loaded from and saved to.
class GameStore {
 public:
  virtual ~GameStore() = default;
  virtual LoadResult load(GameState& state) = 0;
  // false when nothing was saved; the previous save is then unchanged.
  virtual bool save(const GameState& state) = 0;
  // After a failed load or save: one line naming the file and the reason.
  virtual std::string error() const { return {}; }
};

class SaveFiles final : public GameStore {
 public:
  // Writes up to `size` bytes of the record to `out`: the count written, or
  // -1 (with out.error() or errno telling why). Tests put in one that fails.
  using WriteFn = std::function<long(files::OutputFile& out, const void*, std::size_t)>;
  // Both files below `root`, as the game's folder lays them out.
  explicit SaveFiles(std::filesystem::path root, WriteFn write = {});
  explicit SaveFiles(SaveLocation where, WriteFn write = {});
  LoadResult load(GameState& state) override;
  // false when nothing was saved (the folder is missing, a write failed...).
  bool save(const GameState& state) override;
  std::string error() const override { return error_; }
  // Which file the last load read ("" when none).
  const std::filesystem::path& loadedFrom() const { return loadedFrom_; }
  // Removes the temporary files of earlier runs that died while saving:
  // regular files named ".Savedata.dat.<pid>[.<anything>].tmp" in the data
  // folder whose process is gone. Called by load. Returns how many went.
  int removeStaleTemporaries();

 private:
  // The save's folder and file name, as found below saveRoot (the folder
  // empty when it does not exist).
  std::filesystem::path saveFolder() const;
  std::string saveFileName() const;
  std::filesystem::path saveTarget() const;  // for messages: saveRoot/saveName

  SaveLocation where_;
  WriteFn write_;
  std::filesystem::path loadedFrom_;
  std::string error_;
};

}  // namespace kovalmi
