// What the portable part of the file layer asks of the system's part. Inside
// the layer only.
#pragma once

#include <string>
#include <vector>

#include "files/files.h"

namespace kovalmi::files::system {

// The identity of the folder at `path` (links followed); false when there is
// no folder there.
bool folderId(const std::string& path, FileId& id);
// `folderPath` (absolute, without links) and every folder above it.
std::vector<FileId> folderAndAncestors(const std::string& folderPath);
// True when a file of identity `id` lies anywhere below `folder` (links not
// followed).
bool treeHolds(const std::string& folder, FileId id);
// "" when this process may write the target (create and rename in its folder,
// or write the device); else why not.
std::string whyNotWritable(const Target& target);

}  // namespace kovalmi::files::system
