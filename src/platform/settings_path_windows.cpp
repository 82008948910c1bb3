// Where the settings are kept on Windows: %APPDATA%\Kovalmi\settings, beside
// the installed game's save. The variable is read wide and the path returned
// in UTF-8, never through the ANSI code page.
#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "platform/settings.h"

namespace kovalmi::platform {

std::string settingsPath() {
  const wchar_t* appData = ::_wgetenv(L"APPDATA");
  if (!appData || !appData[0] || !std::filesystem::path(appData).is_absolute()) return "";
  const std::u8string folder = std::filesystem::path(appData).u8string();
  return std::string(folder.begin(), folder.end()) + "\\Kovalmi\\settings";
}

}  // namespace kovalmi::platform
