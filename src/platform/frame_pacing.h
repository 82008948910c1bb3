// Frame pacing on the real clock, summed up in the log when the kit ends:
// how many frames reached their wait only after their time was up, and the
// longest frame.
#pragma once

#include <string>

namespace kovalmi::platform {

class FramePacing {
 public:
  // One frame that used `usedMs` of its `minMs` before its wait.
  void record(int usedMs, int minMs);
  // The log line for the frames recorded since the last summary ("" for
  // none); starts counting afresh.
  std::string takeSummary();

 private:
  int frames_ = 0, late_ = 0, longestMs_ = 0;
};

}  // namespace kovalmi::platform
