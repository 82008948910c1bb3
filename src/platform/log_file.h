// The kit's log as a file (or standard error).
#pragma once

#include <cstdio>
#include <string>

#include "assets/log.h"

namespace kovalmi::platform {

class FileLog final : public assets::LogSink {
 public:
  // "-" writes to standard error. isOpen() tells whether the file could be opened.
  explicit FileLog(const std::string& path);
  ~FileLog() override;
  FileLog(const FileLog&) = delete;
  FileLog& operator=(const FileLog&) = delete;
  bool isOpen() const { return file_ != nullptr; }
  void write(std::string_view text) override;

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

}  // namespace kovalmi::platform
