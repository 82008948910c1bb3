// The scratch file for captured lines on Windows: a new file in the player's
// temporary folder (GetTempPathW), deleted when closed. msvcrt's tmpfile()
// makes its file in the root of the current drive, where a player may not
// write.
#include <windows.h>

#include <cstdio>

#include "platform/sdl/library_lines.h"

namespace kovalmi::platform::sdl {

std::FILE* openCaptureFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return nullptr;
  wchar_t name[MAX_PATH];
  // Creates the file, under a name not in use.
  if (::GetTempFileNameW(folder, L"kov", 0, name) == 0) return nullptr;
  // D: deleted when closed (or when the process ends); T: kept in memory
  // while it can be.
  std::FILE* file = ::_wfopen(name, L"w+bTD");
  if (!file) ::DeleteFileW(name);
  return file;
}

}  // namespace kovalmi::platform::sdl
