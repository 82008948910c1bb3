/*
 * Packs one frame of a Machine into a fixed-size byte record and appends it to a file.
 * encodeTraceRecord does the packing and keeps no state, while TraceWriter holds the file, an open
 * flag and a record buffer reused for each frame. Frames that arrive before a successful open or
 * after close are dropped.
 */
#include "shell/trace.h"

#include <cstring>

#include "core/little_endian.h"

namespace kovalmi {
namespace {

void putInt(uint8_t* fields, int index, int32_t v) {
  storeU32(fields + 4 * index, static_cast<uint32_t>(v));
}
void putFloat(uint8_t* fields, int index, float v) {
  uint32_t bits;
  // Copies the bit pattern, since a cast would convert the number: 1.0f is stored as 0x3F800000,
  // not as 1.
  std::memcpy(&bits, &v, 4);
  storeU32(fields + 4 * index, bits);
}

}  // namespace

void encodeTraceRecord(const Machine& m, int frame, uint8_t out[kTraceRecordBytes]) {
  encodeGameState(m.state, out);
  uint8_t* f = out + kGameStateBytes;
  // The caller's buffer may hold old bytes, so clearing it keeps fields 22 to 31 at 0.
  std::memset(f, 0, kTraceFieldCount * 4);
  putInt(f, kTraceFrame, frame);
  putInt(f, kTraceFrameStart, m.loop.frameStartMs);
  putFloat(f, kTraceLauncherX, m.input.launcherX);
  putInt(f, kTraceLaunchCooldown, m.field.launchCooldownFrames);
  putFloat(f, kTracePocketOffset, m.field.pocketOffset);
  putFloat(f, kTracePocketVelocity, m.field.pocketVelocity);
  putInt(f, kTracePocketDirection, m.field.pocketDirection);
  putFloat(f, kTraceCameraY, m.field.cameraY);
  putFloat(f, kTraceCameraZ, m.field.cameraZ);
  putFloat(f, kTraceCameraShake, m.bonus.cameraShake);
  putFloat(f, kTraceBarOffset, m.dispenser.barOffset);
  putFloat(f, kTraceBarVelocity, m.dispenser.barVelocity);
  putInt(f, kTraceBarDirection, m.dispenser.barDirection);
  putInt(f, kTraceDispenserState, static_cast<int32_t>(m.dispenser.dispenserState));
  putInt(f, kTraceDropCounter, m.dispenser.dropCounter);
  putInt(f, kTraceSlotState, static_cast<int32_t>(m.slot.slotState));
  putInt(f, kTraceSlotTimer, m.slot.slotTimer);
  putInt(f, kTraceLotteryOutcome, m.slot.lotteryOutcome);
  putInt(f, kTraceReelLeft, m.slot.reelPosition[0]);
  putInt(f, kTraceReelCentre, m.slot.reelPosition[1]);
  putInt(f, kTraceReelRight, m.slot.reelPosition[2]);
  putInt(f, kTraceIdleSince, m.slot.idleSinceMs);
}

TraceWriter::~TraceWriter() { close(); }

bool TraceWriter::open(const std::string& path) {
  // Commits a file still open from an earlier call; its result is dropped here.
  close();
  open_ = file_.open(path, files::WriteMode::Stream);
  return open_;
}

bool TraceWriter::close() {
  if (!open_) return ok();
  // Cleared before the commit, so the destructor does not commit again after an explicit close,
  // even a failed one.
  open_ = false;
  return file_.commit();
}

void TraceWriter::afterFrameRate(const Machine& m, int frame) {
  if (!open_) return;
  encodeTraceRecord(m, frame, record_);
  // Written at once, unbuffered: the trace is most useful when a run ends
  // badly. A failed write fails every later one.
  file_.write(record_, sizeof record_);
}

}  // namespace kovalmi
