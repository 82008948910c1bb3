// In the browser (Emscripten) the files are in memory; there is no disk to
// wait for. Emscripten's fsync would write an IndexedDB-backed folder out
// from inside the running frame, which the game's way of yielding to the
// browser (ASYNCIFY) cannot resume from; instead a changed folder tells the
// page (src/platform/web/page.js), which writes the save's folder to
// IndexedDB once the frame has given the browser its turn. Under node
// (the tests' program, on the machine's real files) there is no page.
#include <emscripten.h>

#include "files/files_system.h"

namespace kovalmi::files::system {

bool syncFile(int) { return true; }

void syncFolder(int) {
  // clang-format off
  EM_ASM({ if (Module.onFolderChanged) Module.onFolderChanged(); });
  // clang-format on
}

}  // namespace kovalmi::files::system
