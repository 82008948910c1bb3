#include "shell/trace.h"

#include <cstring>

namespace kovalmi {
namespace {

void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void putInt(uint8_t* fields, int index, int32_t v) {
  putU32(fields + 4 * index, static_cast<uint32_t>(v));
}
void putFloat(uint8_t* fields, int index, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  putU32(fields + 4 * index, bits);
}

}  // namespace

void encodeTraceRecord(const Machine& m, int frame, uint8_t out[kTraceRecordBytes]) {
  encodeGameState(m.state, out);
  uint8_t* f = out + kGameStateBytes;
  std::memset(f, 0, kTraceFieldCount * 4);
  putInt(f, 0, frame);
  putInt(f, 1, m.loop.frameStart);
  putFloat(f, 2, m.input.launcherX);
  putInt(f, 3, m.field.launchCooldown);
  putFloat(f, 4, m.field.pocketOffset);
  putFloat(f, 5, m.field.pocketVelocity);
  putInt(f, 6, m.field.pocketDirection);
  putFloat(f, 7, m.field.cameraY);
  putFloat(f, 8, m.field.cameraZ);
  putFloat(f, 9, m.bonus.cameraShake);
  putFloat(f, 10, m.dispenser.barOffset);
  putFloat(f, 11, m.dispenser.barVelocity);
  putInt(f, 12, m.dispenser.barDirection);
  putInt(f, 13, m.dispenser.dispenserState);
  putInt(f, 14, m.dispenser.dropCounter);
  putInt(f, 15, m.slot.slotState);
  putInt(f, 16, m.slot.slotTimer);
  putInt(f, 17, m.slot.lotteryOutcome);
  putInt(f, 18, m.slot.reelPosition[0]);
  putInt(f, 19, m.slot.reelPosition[1]);
  putInt(f, 20, m.slot.reelPosition[2]);
  putInt(f, 21, m.slot.idleSince);
}

TraceWriter::~TraceWriter() {
  if (file_) std::fclose(file_);
}

bool TraceWriter::open(const std::string& path) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "wb");
  ok_ = file_ != nullptr;
  return ok_;
}

void TraceWriter::afterFrameRate(const Machine& m, int frame) {
  if (!file_) return;
  encodeTraceRecord(m, frame, record_);
  // Flushed every frame: the trace is most useful when a run ends badly.
  if (std::fwrite(record_, 1, sizeof record_, file_) != sizeof record_ || std::fflush(file_) != 0)
    ok_ = false;
}

}  // namespace kovalmi
