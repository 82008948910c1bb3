// Where loaders report failures: the kit's log. A null sink drops everything.
#pragma once

#include <string_view>

namespace kovalmi::assets {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // One message, UTF-8; a message that should end a line carries its own "\n".
  virtual void write(std::string_view text) = 0;
};

class NullLog final : public LogSink {
 public:
  void write(std::string_view) override {}
};

}  // namespace kovalmi::assets
