// The kit's log as a file (or standard error).
#pragma once

#include <string>

#include "assets/log.h"
#include "files/files.h"

namespace kovalmi::platform {

class FileLog final : public assets::LogSink {
 public:
  // "-" writes to standard error. isOpen() tells whether the file could be
  // made; it is a new file from the start (files::WriteMode::Stream).
  explicit FileLog(const std::string& path);
  ~FileLog() override;
  FileLog(const FileLog&) = delete;
  FileLog& operator=(const FileLog&) = delete;
  bool isOpen() const { return toStderr_ || opened_; }
  void write(std::string_view text) override;
  // Syncs and closes the file; false when any of it could not be written
  // (error() says why). Standard error is never closed.
  bool close();
  bool failed() const { return !file_.error().empty(); }
  const std::string& error() const { return file_.error(); }

 private:
  files::OutputFile file_;
  bool toStderr_ = false;
  bool opened_ = false;
  bool closed_ = false;
};

}  // namespace kovalmi::platform
