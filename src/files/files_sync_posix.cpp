// Files and folders put on the disk with fsync(2).
#include <unistd.h>

#include "files/files_system.h"

namespace kovalmi::files::system {

bool syncFile(int fd) { return ::fsync(fd) == 0; }

void syncFolder(int fd) { ::fsync(fd); }

}  // namespace kovalmi::files::system
