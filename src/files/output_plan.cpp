// OutputPlan and the parts of the layer every system shares.
#include <algorithm>

#include "files/files.h"
#include "files/files_system.h"
#include "files/printable.h"

namespace kovalmi::files {

const char* describe(Kind kind) {
  switch (kind) {
    case Kind::Missing:
      return "missing";
    case Kind::Regular:
      return "a regular file";
    case Kind::Folder:
      return "a folder";
    case Kind::Link:
      return "a symbolic link";
    case Kind::Fifo:
      return "a FIFO";
    case Kind::CharDevice:
      return "a character device";
    case Kind::BlockDevice:
      return "a block device";
    case Kind::Socket:
      return "a socket";
    case Kind::Other:
      break;
  }
  return "not a regular file";
}

std::string InputFile::reason() const {
  const std::size_t shown = escapeControls(path_).size() + 2;  // "<path>: "
  return error_.size() > shown ? error_.substr(shown) : error_;
}

namespace {

// Two targets are one file when both exist with one identity (hard links
// included) or when they are one name in one folder (what a dangling link
// would create is the file it points at).
bool sameTarget(const Target& a, const Target& b) {
  if (a.kind != Kind::Missing && b.kind != Kind::Missing && a.file == b.file) return true;
  return a.folder == b.folder && a.name == b.name;
}

}  // namespace

void OutputPlan::addInput(const std::string& path, const std::string& role) {
  inputs_.push_back({path, role});
}

void OutputPlan::protectFile(const std::string& path, const std::string& role) {
  files_.push_back({path, role});
}

void OutputPlan::protectTree(const std::string& folder, const std::string& role) {
  trees_.push_back({folder, role});
}

void OutputPlan::addOutput(const std::string& path, const std::string& option) {
  outputs_.push_back({path, option});
}

std::string OutputPlan::check() const {
  // What each input and protected file is; one that cannot be resolved
  // (its folder is missing) cannot be reached by an output either.
  auto resolveAll = [](const std::vector<Named>& named) {
    std::vector<std::pair<Target, const Named*>> out;
    for (const Named& n : named) {
      Target t;
      std::string ignored;
      if (!n.path.empty() && resolveTarget(n.path, t, ignored)) out.emplace_back(t, &n);
    }
    return out;
  };
  const auto inputs = resolveAll(inputs_);
  const auto files = resolveAll(files_);
  struct Tree {
    FileId id;
    const Named* named;
  };
  std::vector<Tree> trees;
  for (const Named& n : trees_) {
    FileId id;
    if (!n.path.empty() && system::folderId(n.path, id)) trees.push_back({id, &n});
  }

  std::vector<std::pair<Target, const Named*>> outputs;
  for (const Named& out : outputs_) {
    auto refuse = [&](const std::string& why) {
      return out.role + " " + escapeControls(out.path) + ": " + why;
    };
    if (out.path.empty()) return out.role + ": empty file name";
    Target t;
    std::string reason;
    if (!resolveTarget(out.path, t, reason)) return refuse(reason);
    if (t.kind == Kind::CharDevice) {
      // /dev/null and friends are written in place and hold nothing.
      const std::string why = system::whyNotWritable(t);
      if (!why.empty()) return refuse(why);
      continue;
    }
    if (t.kind != Kind::Regular && t.kind != Kind::Missing)
      return refuse(std::string("it is ") + describe(t.kind) + ", not a regular file");
    for (const auto& [input, named] : inputs)
      if (sameTarget(t, input))
        return refuse("it is also an input of this run (" + named->role + ")");
    for (const auto& [file, named] : files)
      if (sameTarget(t, file)) return refuse("it is " + named->role);
    if (!trees.empty()) {
      const std::vector<FileId> above = system::folderAndAncestors(t.folderPath);
      for (const Tree& tree : trees) {
        if (std::find(above.begin(), above.end(), tree.id) != above.end())
          return refuse("it lies inside " + tree.named->role + " " +
                        escapeControls(tree.named->path));
        if (t.kind == Kind::Regular && t.links > 1 && system::treeHolds(tree.named->path, t.file))
          return refuse("it is a hard link of a file inside " + tree.named->role + " " +
                        escapeControls(tree.named->path));
      }
    }
    for (const auto& [other, named] : outputs)
      if (sameTarget(t, other)) return refuse("it is also the output of " + named->role);
    const std::string why = system::whyNotWritable(t);
    if (!why.empty()) return refuse(why);
    outputs.emplace_back(t, &out);
  }
  return {};
}

}  // namespace kovalmi::files
