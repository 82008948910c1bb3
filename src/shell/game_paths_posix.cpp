// Where the game's files live on POSIX systems: the program from
// /proc/self/exe, the player's data folder from the XDG base directories,
// save folders made private to the player.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "shell/game_paths.h"

namespace kovalmi {
namespace fs = std::filesystem;

const char* const kInstalledGameFolder = "../share/kovalmi";
const char* const kUserDataFolderName = "kovalmi";
const char* const kNoUserDataFolder = "neither XDG_DATA_HOME nor HOME is an absolute path";

namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool isAbsoluteFolderName(const std::optional<std::string>& name) {
  return name && !name->empty() && fs::path(*name).is_absolute();
}

}  // namespace

Surroundings currentSurroundings() {
  Surroundings s;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) s.executable = self;
  s.xdgDataHome = environment("XDG_DATA_HOME");
  s.home = environment("HOME");
  if (!isAbsoluteFolderName(s.home)) {
    // No usable $HOME (a service, `env -i`): the account's home folder.
    if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
      s.home = std::string(pw->pw_dir);
  }
  return s;
}

std::optional<fs::path> userDataFolder(const Surroundings& s) {
  // A relative $XDG_DATA_HOME is invalid and ignored, as the XDG base
  // directory rules ask.
  if (isAbsoluteFolderName(s.xdgDataHome)) return fs::path(*s.xdgDataHome);
  if (isAbsoluteFolderName(s.home)) return fs::path(*s.home) / ".local" / "share";
  return std::nullopt;
}

bool makeSaveFolder(const fs::path& folder, std::string& error) {
  fs::path at;
  for (const fs::path& part : folder) {
    at /= part;
    // A folder that is there already is fine, whatever mkdir says of it
    // (Emscripten's file system answers EINVAL for "/").
    if (::mkdir(at.c_str(), 0700) == 0) continue;
    const int mkdirError = errno;
    std::error_code there;
    if (mkdirError != EEXIST && !fs::is_directory(at, there)) {
      error = "cannot make the save folder " + at.string() + ": " + std::strerror(mkdirError);
      return false;
    }
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = "the save folder " + folder.string() + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace kovalmi
