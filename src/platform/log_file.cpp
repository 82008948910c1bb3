#include "platform/log_file.h"

namespace kovalmi::platform {

FileLog::FileLog(const std::string& path) {
  if (path == "-") {
    file_ = stderr;
  } else {
    file_ = std::fopen(path.c_str(), "wb");
    owned_ = file_ != nullptr;
  }
}

FileLog::~FileLog() {
  if (owned_) std::fclose(file_);
}

void FileLog::write(std::string_view text) {
  if (!file_) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  // A log is read after a crash or while the game hangs; keep it current.
  std::fflush(file_);
}

}  // namespace kovalmi::platform
