// Trace records: the game's flight recorder. One record per game frame
// (frame 2 on), written after the frame-rate text and before the flip:
// the GameState in its save-file layout, then 32 little-endian 4-byte fields
// of the transient records (unused ones 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/files.h"
#include "shell/frame_loop.h"

namespace kovalmi {

constexpr std::size_t kTraceFieldCount = 32;
constexpr std::size_t kTraceRecordBytes = kGameStateBytes + kTraceFieldCount * 4;
static_assert(kTraceRecordBytes == 28256);

// The fields after the GameState, by index; int32 or float32 as noted.
enum TraceField : int {
  kTraceFrame = 0,            // i: the frame number (1 is the loading-text frame)
  kTraceFrameStart = 1,       // i: the frame's start time, ms
  kTraceLauncherX = 2,        // f
  kTraceLaunchCooldown = 3,   // i
  kTracePocketOffset = 4,     // f
  kTracePocketVelocity = 5,   // f
  kTracePocketDirection = 6,  // i
  kTraceCameraY = 7,          // f
  kTraceCameraZ = 8,          // f
  kTraceCameraShake = 9,      // f
  kTraceBarOffset = 10,       // f
  kTraceBarVelocity = 11,     // f
  kTraceBarDirection = 12,    // i
  kTraceDispenserState = 13,  // i
  kTraceDropCounter = 14,     // i
  kTraceSlotState = 15,       // i
  kTraceSlotTimer = 16,       // i
  kTraceLotteryOutcome = 17,  // i
  kTraceReelLeft = 18,        // i
  kTraceReelCentre = 19,      // i
  kTraceReelRight = 20,       // i
  kTraceIdleSince = 21,       // i
  kTraceNamedFields = 22,     // the rest, up to kTraceFieldCount, are 0
};

void encodeTraceRecord(const Machine& m, int frame, uint8_t out[kTraceRecordBytes]);

class TraceWriter final : public FrameObserver {
 public:
  TraceWriter() = default;
  ~TraceWriter() override;
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;
  // A new file at `path` (files::WriteMode::Stream); false when it cannot be
  // made.
  bool open(const std::string& path);
  void afterFrameRate(const Machine& m, int frame) override;
  // Syncs and closes the file; false when any record could not be written.
  bool close();
  // False once any record failed to be written; error() says why.
  bool ok() const { return file_.error().empty(); }
  const std::string& error() const { return file_.error(); }

 private:
  files::OutputFile file_;
  bool open_ = false;
  uint8_t record_[kTraceRecordBytes] = {};
};

}  // namespace kovalmi
