#include "platform/log_file.h"

#include "assets/printable.h"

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
  // Names in messages come from files (models name their textures); their
  // control bytes are shown escaped, and only the message's own line end is
  // written as it is.
  const bool endsLine = !text.empty() && text.back() == '\n';
  const std::string shown =
      assets::escapeControls(endsLine ? text.substr(0, text.size() - 1) : text);
  std::fwrite(shown.data(), 1, shown.size(), file_);
  if (endsLine) std::fputc('\n', file_);
  // A log is read after a crash or while the game hangs; keep it current.
  std::fflush(file_);
}

}  // namespace kovalmi::platform
