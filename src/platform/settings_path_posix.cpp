// Where the settings are kept on POSIX systems: the XDG configuration folder.
#include <cstdlib>

#include "platform/settings.h"

namespace kovalmi::platform {

std::string settingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  if (config && config[0] == '/') return std::string(config) + "/kovalmi/settings";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.config/kovalmi/settings";
  return "";
}

}  // namespace kovalmi::platform
