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

// Puts a written file (`fd` open on it) and a folder whose entries changed
// on the disk before going on; false (errno set) when the file's could not.
// POSIX: fsync (files_sync_posix.cpp). In the browser the files live in
// memory and the page keeps the save's folder in IndexedDB: a changed folder
// tells the page to write it there (files_sync_web.cpp).
bool syncFile(int fd);
void syncFolder(int fd);

}  // namespace kovalmi::files::system
