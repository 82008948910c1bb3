// Where the game's files live on Windows: the program from
// GetModuleFileNameW, the game folder "game" beside kovalmi.exe, the
// player's save in %APPDATA%\Kovalmi. Paths stay wide (UTF-16) from the
// system to std::filesystem, never through the ANSI code page.
#include <windows.h>

#include <cwchar>
#include <string>
#include <system_error>

#include "shell/game_paths.h"

namespace kovalmi {
namespace fs = std::filesystem;

const char* const kInstalledGameFolder = "game";
const char* const kUserDataFolderName = "Kovalmi";
const char* const kNoUserDataFolder = "APPDATA is not an absolute path";

namespace {

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

Surroundings currentSurroundings() {
  Surroundings s;
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) break;
    if (n < self.size()) {
      self.resize(n);
      s.executable = fs::path(self);
      break;
    }
    self.resize(self.size() * 2);
  }
  if (const wchar_t* appData = ::_wgetenv(L"APPDATA")) s.appData = fs::path(appData);
  return s;
}

std::optional<fs::path> userDataFolder(const Surroundings& s) {
  if (s.appData && !s.appData->empty() && s.appData->is_absolute()) return *s.appData;
  return std::nullopt;
}

bool makeSaveFolder(const fs::path& folder, std::string& error) {
  // The folder inherits the access list of %APPDATA%, which is the player's.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make the save folder " + utf8(folder) + ": " + ec.message();
    return false;
  }
  if (!fs::is_directory(folder, ec)) {
    error = "the save folder " + utf8(folder) + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace kovalmi
