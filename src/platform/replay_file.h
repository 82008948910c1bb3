// Session recordings (--record / --replay): the machine as it was loaded and,
// frame by frame, every answer the outside world gave the game. The format is
// described in docs/running.md ("Session recordings").
//
// File: a 24-byte header (magic "KOVALREC", format version, seed, flags,
// CRC-32 of those 20 bytes), then blocks until the end of the file. A block
// is a 16-byte block header (raw size, stored size, CRC-32 of the stored
// bytes, number of the first frame in it; little-endian uint32 each) and the
// zlib-compressed events. Blocks end at frame boundaries, so a damaged block
// stops a replay before the first frame it holds, and a reader holds one block
// at a time (at most kMaxBlockBytes), whatever the size of the file.
//
// Events: one tag byte, then its values as LEB128 varints (signed ones
// zigzag-coded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"

namespace kovalmi::platform {

// Version 1 also held an answer for every single-key question (tag 8); since
// the game reads its keys only from the frame's one keyboard reading, such
// recordings are refused with a line saying they come from an earlier kovalmi.
constexpr uint32_t kReplayVersion = 2;
constexpr std::size_t kReplayHeaderBytes = 24;
constexpr std::size_t kReplayBlockHeaderBytes = 16;
constexpr std::size_t kMaxBlockBytes = 1 << 20;  // raw events per block, at most

// Tag 8 was version 1's answer to a single-key question; no event has it now.
enum class ReplayEvent : uint8_t {
  KitInit = 1,        // answer
  DrawTarget = 2,     // answer
  Machine = 3,        // the 28,128-byte record as loaded
  NoMachine = 4,      // neither the save nor the factory file could be read
  Messages = 5,       // processMessages: answer (ends a frame)
  Clear = 6,          // clearScreen: answer (starts a frame)
  Keys = 7,           // getKeyStateAll: count, then the codes that changed since the last one
  Clock = 9,          // nowMs: difference to the previous reading
  Random = 10,        // randomUpTo: n, answer
  SoundPlaying = 11,  // isSoundPlaying: handle, answer
  Load = 12,          // loadModel / duplicateModel / loadImage / loadSound: kind, handle
  End = 13,           // the game ended and shut the kit down
};
const char* replayEventName(ReplayEvent event);

class ReplayWriter {
 public:
  ReplayWriter() = default;
  ~ReplayWriter();
  ReplayWriter(const ReplayWriter&) = delete;
  ReplayWriter& operator=(const ReplayWriter&) = delete;

  // A new file at `path` (files::WriteMode::Stream) and its header; false
  // when the file cannot be made. A failed write shows at close().
  bool open(const std::string& path, uint32_t seed);
  void event(ReplayEvent tag) { raw_.push_back(static_cast<uint8_t>(tag)); }
  void putUnsigned(uint64_t value);
  void putSigned(int64_t value);
  void putBytes(const uint8_t* bytes, std::size_t size);
  // After the last event of frame `frame` (0 = start-up): the block is
  // written once it is big enough.
  void endFrame(uint32_t frame);
  // Writes what is left, syncs and closes; false when any write failed.
  bool close();
  bool ok() const { return ok_; }
  // After a failed write: one line naming the file and the reason.
  const std::string& error() const { return file_.error(); }
  uint64_t bytesWritten() const { return written_; }

  static constexpr std::size_t kFlushBytes = 256 * 1024;
  static constexpr uint32_t kFlushFrames = 1200;  // a minute of play

 private:
  void writeBlock();
  files::OutputFile file_;
  bool open_ = false;
  bool ok_ = true;
  std::vector<uint8_t> raw_;
  uint32_t frame_ = 0;       // the last frame ended
  uint32_t blockFirst_ = 1;  // the frame the current block starts with
  uint64_t written_ = 0;
};

class ReplayReader {
 public:
  ReplayReader() = default;
  ~ReplayReader();
  ReplayReader(const ReplayReader&) = delete;
  ReplayReader& operator=(const ReplayReader&) = delete;

  // Opens the file (a regular file only, without waiting on a FIFO or a
  // device), checks its header and reads its first block.
  bool open(const std::string& path);
  uint32_t seed() const { return seed_; }

  // Each false once the recording is damaged or used up; error() then says
  // what is wrong and where.
  bool next(ReplayEvent& tag);
  bool getUnsigned(uint64_t& value);
  bool getSigned(int64_t& value);
  bool getBytes(uint8_t* out, std::size_t size);
  // Loads the next block when this one is used up: called between frames,
  // so a damaged block ends the replay before any frame it holds.
  bool prepareNextFrame();
  // The frame the replay stands in (0 before the first frame).
  void setFrame(int64_t frame) { frame_ = frame; }
  bool atEnd() const;  // the whole file is read
  // After the end mark: true when nothing follows it, else the recording is
  // damaged (error() says so).
  bool expectEndOfFile();
  const std::string& error() const { return error_; }
  bool fail(const std::string& what);

 private:
  bool loadBlock();
  // Up to `size` bytes; fewer only at the end of the file. A read error
  // fails the recording.
  std::size_t readUpTo(uint8_t* out, std::size_t size);
  files::InputFile file_;
  std::string path_;
  uint32_t seed_ = 0;
  std::vector<uint8_t> stored_;
  std::vector<uint8_t> raw_;
  std::size_t position_ = 0;
  bool endOfFile_ = false;
  int64_t frame_ = 0;
  std::string error_;
};

// CRC-32 (zlib's), for tests that damage files on purpose.
uint32_t replayCrc32(const uint8_t* bytes, std::size_t size);

}  // namespace kovalmi::platform
