// The scratch file for captured lines on POSIX systems: the C library's
// temporary file (in $TMPDIR or /tmp, unlinked at once).
#include <cstdio>

#include "platform/sdl/library_lines.h"

namespace kovalmi::platform::sdl {

std::FILE* openCaptureFile() { return std::tmpfile(); }

}  // namespace kovalmi::platform::sdl
