// Standard error (file descriptor 2 of the C library, on Windows too) is
// pointed at a scratch file (openCaptureFile) and back.
#include "platform/sdl/library_lines.h"

#include <unistd.h>

#include "assets/printable.h"

namespace kovalmi::platform::sdl {
namespace {

constexpr std::size_t kMaxCapturedBytes = 64 * 1024;  // a flood is cut short

}  // namespace

LibraryLinesToLog::LibraryLinesToLog(assets::LogSink& log, std::string prefix)
    : log_(log), prefix_(std::move(prefix)) {
  SDL_LogGetOutputFunction(&previousOutput_, &previousUserdata_);
  SDL_LogSetOutputFunction(&LibraryLinesToLog::sdlLine, this);
  // Text still buffered from before goes out to the old target, not into the capture.
  std::fflush(stderr);
  captured_ = openCaptureFile();
  if (!captured_) return;
  savedStderr_ = ::dup(STDERR_FILENO);
  // On failure captured_ returns to null, which tells the destructor that descriptor 2 was never
  // redirected.
  if (savedStderr_ < 0 || ::dup2(::fileno(captured_), STDERR_FILENO) < 0) {
    if (savedStderr_ >= 0) ::close(savedStderr_);
    savedStderr_ = -1;
    std::fclose(captured_);
    captured_ = nullptr;
  }
}

LibraryLinesToLog::~LibraryLinesToLog() {
  SDL_LogSetOutputFunction(previousOutput_, previousUserdata_);
  if (!captured_) return;
  // Buffered lines must reach the scratch file before descriptor 2 is pointed back.
  std::fflush(stderr);
  ::dup2(savedStderr_, STDERR_FILENO);
  ::close(savedStderr_);
  std::string text(kMaxCapturedBytes, '\0');
  // The duplicated descriptor shares this file's offset, which the writes moved to the end;
  // without rewinding nothing would be read.
  std::rewind(captured_);
  text.resize(std::fread(text.data(), 1, text.size(), captured_));
  std::fclose(captured_);
  std::string_view rest = text;
  while (!rest.empty()) {
    // "a\n\nb" gives "a", "" and "b": a last line without a newline still counts.
    const std::size_t end = rest.find('\n');
    logLine(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
}

// SDL's lines are logged at once, the captured ones only on destruction, so the log may not keep
// their mutual order.
void LibraryLinesToLog::sdlLine(void* self, int, SDL_LogPriority, const char* message) {
  static_cast<LibraryLinesToLog*>(self)->logLine(message ? message : "");
}

void LibraryLinesToLog::logLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty()) log_.write(prefix_ + ": " + assets::escapeControls(line) + "\n");
}

}  // namespace kovalmi::platform::sdl
