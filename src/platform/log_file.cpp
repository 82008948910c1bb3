#include "platform/log_file.h"

#include <cstdio>

#include "assets/printable.h"

namespace kovalmi::platform {

FileLog::FileLog(const std::string& path) {
  if (path == "-")
    toStderr_ = true;
  else
    opened_ = file_.open(path, files::WriteMode::Stream);
}

FileLog::~FileLog() { close(); }

bool FileLog::close() {
  if (toStderr_ || !opened_ || closed_) return !failed();
  closed_ = true;
  return file_.commit();
}

void FileLog::write(std::string_view text) {
  if (closed_) return;
  // Names in messages come from files (models name their textures); their
  // control bytes are shown escaped, and only the message's own line end is
  // written as it is.
  const bool endsLine = !text.empty() && text.back() == '\n';
  std::string shown = assets::escapeControls(endsLine ? text.substr(0, text.size() - 1) : text);
  if (endsLine) shown += '\n';
  if (toStderr_) {
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fflush(stderr);
    return;
  }
  // Written at once, unbuffered: a log is read after a crash or while the
  // game hangs. A failed write fails every later one (failed()).
  file_.write(shown);
}

}  // namespace kovalmi::platform
