/*
 * Writes and reads session recordings as compressed blocks with checksums. The writer gathers
 * events in raw_ until endFrame() finds enough for a block, and close() writes the rest. The
 * reader unpacks one block at a time into its own raw_ and hands out bytes from position_, loading
 * the next block when they run out. Block headers carry frame numbers, so the reader's caller must
 * keep setFrame() in step or a good block is refused as out of order. The reader's first error
 * stays and makes later reads fail.
 */
#include "platform/replay_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/little_endian.h"
#include "files/printable.h"

namespace kovalmi::platform {
namespace {

constexpr char kMagic[8] = {'K', 'O', 'V', 'A', 'L', 'R', 'E', 'C'};

}  // namespace

// zlib takes the length as a uInt, so longer input goes through in parts of at most 1 GiB, each
// continuing the CRC so far. Empty input gives 0.
uint32_t replayCrc32(const uint8_t* bytes, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt part = static_cast<uInt>(size > (1u << 30) ? (1u << 30) : size);
    crc = crc32(crc, bytes, part);
    bytes += part;
    size -= part;
  }
  return static_cast<uint32_t>(crc);
}

const char* replayEventName(ReplayEvent event) {
  switch (event) {
    case ReplayEvent::KitInit:
      return "the kit's start";
    case ReplayEvent::DrawTarget:
      return "the draw target";
    case ReplayEvent::Machine:
      return "the machine";
    case ReplayEvent::NoMachine:
      return "the missing machine";
    case ReplayEvent::Messages:
      return "the window messages";
    case ReplayEvent::Clear:
      return "the screen clear";
    case ReplayEvent::Keys:
      return "the keyboard";
    case ReplayEvent::Clock:
      return "the clock";
    case ReplayEvent::Random:
      return "a random number";
    case ReplayEvent::SoundPlaying:
      return "a sound's state";
    case ReplayEvent::Load:
      return "an asset load";
    case ReplayEvent::End:
      return "the end of the session";
  }
  return "an unknown event";
}

// --- writer -------------------------------------------------------------------------

ReplayWriter::~ReplayWriter() { close(); }

bool ReplayWriter::open(const std::string& path, uint32_t seed) {
  open_ = file_.open(path, files::WriteMode::Stream);
  if (!open_) return ok_ = false;
  uint8_t header[kReplayHeaderBytes];
  std::memcpy(header, kMagic, 8);
  storeU32(header + 8, kReplayVersion);
  storeU32(header + 12, seed);
  storeU32(header + 16, 0);  // flags: none yet
  storeU32(header + 20, replayCrc32(header, 20));
  // A failed write is found at close(), as for the blocks.
  ok_ = file_.write(header, sizeof header);
  written_ = sizeof header;
  // The flush size is checked only when a frame ends, so the frame that crosses it needs room
  // beyond it.
  raw_.reserve(kFlushBytes + 64 * 1024);
  return true;
}

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC 0x02.
void ReplayWriter::putUnsigned(uint64_t value) {
  while (value >= 0x80) {
    raw_.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  raw_.push_back(static_cast<uint8_t>(value));
}

// Zigzag keeps small negative numbers short: -1 becomes 1, 1 becomes 2, -2 becomes 3. Put as plain
// unsigned, -1 would take ten bytes.
void ReplayWriter::putSigned(int64_t value) {
  putUnsigned((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void ReplayWriter::putBytes(const uint8_t* bytes, std::size_t size) {
  raw_.insert(raw_.end(), bytes, bytes + size);
}

void ReplayWriter::endFrame(uint32_t frame) {
  frame_ = frame;
  // Start-up is frame 0 and gives 0 + 1 - 1 = 0, so the unsigned difference does not wrap. In the
  // first block frame 1200 gives 1200 and waits; frame 1201 writes the block.
  if (raw_.size() >= kFlushBytes || frame_ + 1 - blockFirst_ > kFlushFrames) writeBlock();
}

void ReplayWriter::writeBlock() {
  // An empty block is never written; the reader would refuse its raw size of 0.
  if (raw_.empty() || !open_) return;
  // The worst case for the buffer; compress2 lowers storedSize to the bytes really used, and only
  // those are checksummed and written.
  uLongf storedSize = compressBound(static_cast<uLong>(raw_.size()));
  std::vector<uint8_t> block(kReplayBlockHeaderBytes + storedSize);
  if (compress2(block.data() + kReplayBlockHeaderBytes, &storedSize, raw_.data(),
                static_cast<uLong>(raw_.size()), 6) != Z_OK) {
    ok_ = false;
    return;
  }
  storeU32(block.data(), static_cast<uint32_t>(raw_.size()));
  storeU32(block.data() + 4, static_cast<uint32_t>(storedSize));
  storeU32(block.data() + 8, replayCrc32(block.data() + kReplayBlockHeaderBytes, storedSize));
  storeU32(block.data() + 12, blockFirst_);
  const std::size_t total = kReplayBlockHeaderBytes + storedSize;
  if (!file_.write(block.data(), total)) ok_ = false;
  written_ += total;
  raw_.clear();
  blockFirst_ = frame_ + 1;
}

// A second call, such as the destructor's, only repeats the first result. The last block has to go
// out before the commit.
bool ReplayWriter::close() {
  if (!open_) return ok_;
  writeBlock();
  open_ = false;
  if (!file_.commit()) ok_ = false;
  return ok_;
}

// --- reader -------------------------------------------------------------------------

ReplayReader::~ReplayReader() = default;

// One read may bring fewer bytes than asked, so it repeats until `size`, the end (0) or an error
// (negative). Callers tell the last two apart by error_.
std::size_t ReplayReader::readUpTo(uint8_t* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const long n = file_.read(out + got, size - got);
    if (n < 0) {
      if (error_.empty()) error_ = file_.error();
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool ReplayReader::fail(const std::string& what) {
  // Only the first failure is kept: a read error that leaves a block short is still reported as
  // the read error.
  if (error_.empty()) {
    error_ = path_ + ": ";
    if (frame_ > 0) error_ += "frame " + std::to_string(frame_) + ": ";
    error_ += what;
  }
  return false;
}

bool ReplayReader::open(const std::string& path) {
  path_ = files::escapeControls(path);
  if (file_.open(path) != files::OpenResult::Opened) {
    error_ = file_.error();
    return false;
  }
  uint8_t header[kReplayHeaderBytes];
  const std::size_t got = readUpTo(header, sizeof header);
  if (!error_.empty()) return false;
  // Tested before the length, so a short file of another kind is not called a cut recording.
  if (got < 8 || std::memcmp(header, kMagic, 8) != 0)
    return fail("not a kovalmi session recording");
  if (got < sizeof header) return fail("the recording's header is cut short");
  // Checked before the fields are used, so a damaged version number is reported as damage and not
  // as another format.
  if (loadU32(header + 20) != replayCrc32(header, 20))
    return fail("the recording's header is damaged");
  const uint32_t version = loadU32(header + 8);
  if (version == 1)
    return fail(
        "the recording was made by an earlier kovalmi (format version 1, which "
        "asked for single keys); this kovalmi replays version " +
        std::to_string(kReplayVersion) + " only");
  if (version != kReplayVersion)
    return fail("the recording has format version " + std::to_string(version) +
                "; this kovalmi reads version " + std::to_string(kReplayVersion));
  if (loadU32(header + 16) != 0)
    return fail("the recording uses features this kovalmi does not know");
  seed_ = loadU32(header + 12);
  if (!loadBlock()) return false;
  if (endOfFile_) return fail("the recording is cut short (nothing after its header)");
  return true;
}

// Also returns true at a clean end of the file, with raw_ empty and endOfFile_ set, so callers
// must look at that flag before they read on.
bool ReplayReader::loadBlock() {
  raw_.clear();
  position_ = 0;
  uint8_t header[kReplayBlockHeaderBytes];
  const std::size_t got = readUpTo(header, sizeof header);
  if (!error_.empty()) return false;
  if (got == 0) {
    endOfFile_ = true;
    return true;
  }
  // Errors name the frame the block was to start with.
  frame_ = frame_ + 1;
  if (got < sizeof header) return fail("the recording is cut short (in a block header)");
  const uint32_t rawSize = loadU32(header);
  const uint32_t storedSize = loadU32(header + 4);
  const uint32_t crc = loadU32(header + 8);
  const uint32_t firstFrame = loadU32(header + 12);
  // Checked before the buffers are sized: a damaged length cannot ask for more than 1 MiB raw, or
  // more stored bytes than zlib's worst case for that raw size.
  if (rawSize == 0 || rawSize > kMaxBlockBytes || storedSize == 0 ||
      storedSize > compressBound(static_cast<uLong>(rawSize)))
    return fail("the recording is damaged (a block of impossible size)");
  if (static_cast<int64_t>(firstFrame) != frame_)
    return fail("the recording is damaged (a block out of order)");
  stored_.resize(storedSize);
  if (readUpTo(stored_.data(), storedSize) != storedSize) return fail("the recording is cut short");
  if (replayCrc32(stored_.data(), storedSize) != crc)
    return fail("the recording is damaged (checksum mismatch)");
  raw_.resize(rawSize);
  uLongf size = rawSize;
  if (uncompress(raw_.data(), &size, stored_.data(), storedSize) != Z_OK || size != rawSize)
    return fail("the recording is damaged (cannot be decompressed)");
  // The block is loaded ahead of its first frame; the replay still stands in the frame before it.
  frame_ = frame_ - 1;
  return true;
}

// The game goes on to another frame, so the recording must hold one.
bool ReplayReader::prepareNextFrame() {
  if (!error_.empty()) return false;
  // Bytes left over belong to the coming frame, since blocks end between frames.
  if (position_ < raw_.size()) return true;
  if (!endOfFile_ && !loadBlock()) return false;
  // Covers an end known before and one that loadBlock() has just met.
  if (endOfFile_) {
    frame_ = frame_ + 1;
    return fail("the recording is cut short (it ends here without its end mark)");
  }
  return true;
}

// The end shows only when a load finds nothing more, so this stays false after the last byte until
// another load is tried.
bool ReplayReader::atEnd() const { return endOfFile_ && position_ >= raw_.size(); }

bool ReplayReader::expectEndOfFile() {
  if (!error_.empty()) return false;
  // Another load is tried because only that reveals the end. If it fails, its own error stands and
  // the last line returns false.
  if (position_ < raw_.size() || (!endOfFile_ && loadBlock() && !endOfFile_))
    return fail("the recording is damaged (it goes on after its end mark)");
  return error_.empty();
}

// Version 1's isKeyDown answer: no version since writes it.
constexpr uint8_t kRetiredKeyDownTag = 8;

bool ReplayReader::next(ReplayEvent& tag) {
  uint8_t byte = 0;
  if (!getBytes(&byte, 1)) return false;
  // The retired tag lies inside the range, so it needs its own test.
  if (byte < static_cast<uint8_t>(ReplayEvent::KitInit) ||
      byte > static_cast<uint8_t>(ReplayEvent::End) || byte == kRetiredKeyDownTag)
    return fail("the recording is damaged (unknown event " + std::to_string(byte) + ")");
  tag = static_cast<ReplayEvent>(byte);
  return true;
}

// Takes what the block still has and goes on in the next, so one value may span blocks. On failure
// `out` may be partly filled.
bool ReplayReader::getBytes(uint8_t* out, std::size_t size) {
  while (size > 0) {
    if (!error_.empty()) return false;
    if (position_ >= raw_.size()) {
      // If loadBlock() failed, fail() keeps that error and drops this text.
      if (endOfFile_ || !loadBlock())
        return fail("the recording is cut short (it ends here without its end mark)");
      if (endOfFile_) return fail("the recording is cut short (it ends here without its end mark)");
      continue;
    }
    const std::size_t n = std::min(size, raw_.size() - position_);
    std::memcpy(out, raw_.data() + position_, n);
    position_ += n;
    out += n;
    size -= n;
  }
  return true;
}

bool ReplayReader::getUnsigned(uint64_t& value) {
  value = 0;
  // Shifts 0 to 63 allow ten bytes, enough for 64 bits. 0xAC 0x02 gives 44 + (2 << 7) = 300.
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t byte = 0;
    if (!getBytes(&byte, 1)) return false;
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return true;
  }
  return fail("the recording is damaged (a number too long)");
}

bool ReplayReader::getSigned(int64_t& value) {
  uint64_t u = 0;
  if (!getUnsigned(u)) return false;
  // Undoes the zigzag, the low bit being the sign: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
  value = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  return true;
}

}  // namespace kovalmi::platform
