/*
 * Gathers the paths one run reads, must not touch and means to write into a single
 * files::OutputPlan, and returns that plan's verdict as text. The helpers first look names up on
 * disk, so a guarded file is registered under the spelling it really has. Registration comes first
 * and the check last, because an output can clash with anything added before or after it.
 */
#include "shell/run_files.h"

#include <filesystem>
#include <system_error>

#include "files/files.h"

namespace kovalmi {
namespace fs = std::filesystem;

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// The game's content in a game folder that is the current directory.
void protectGameContent(const fs::path& gameRoot, files::OutputPlan& plan) {
  std::error_code ec;
  // The error_code overloads report a failed open or increment through `ec` instead of throwing,
  // and the loop then ends.
  for (fs::directory_iterator it(gameRoot, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = files::pathText(it->path().filename());
    const std::string lower = lowerCase(name);
    if (lower == "data" || lower == "image")
      plan.protectTree(files::pathText(it->path()), "the game's " + lower + " folder");
    else if (lower == "data.pack" || lower == "image.pack")
      plan.protectFile(files::pathText(it->path()), "the game's archive " + name);
  }
}

// A file below `root` as the game finds it (any letter case), else where it
// would be made.
std::string pathBelow(const fs::path& root, const std::string& name) {
  const fs::path found = findPathIgnoringCase(root, name);
  if (!found.empty()) return files::pathText(found);
  // Nothing matched, so the name is built instead: "data\Savedata.dat" below "/g" gives
  // "/g/data/Savedata.dat". Unconverted, the backslash would be an ordinary filename character on
  // POSIX systems.
  std::string relative = name;
  for (char& c : relative)
    if (c == '\\') c = '/';
  return files::pathText(root / relative);
}

}  // namespace

std::string checkRunFiles(const RunFiles& run, const GamePaths& paths) {
  std::error_code ec;
  const fs::path gameRoot =
      fs::absolute(paths.gameFolder.empty() ? fs::path(".") : paths.gameFolder, ec);
  if (ec || !fs::is_directory(gameRoot, ec))
    return (paths.mode == RunMode::Portable ? "--root: cannot change to " : "cannot change to ") +
           files::pathText(paths.gameFolder);
  // Relative save roots count from the game folder, not from the start directory, where this check
  // may be running.
  auto below = [&](const fs::path& folder) {
    return folder.is_absolute() ? folder : gameRoot / folder;
  };

  files::OutputPlan plan;
  if (!run.keys.empty()) plan.addInput(run.keys, "--keys");
  if (!run.replay.empty()) plan.addInput(run.replay, "--replay");
  // Registered even when no save exists yet, so an output cannot claim its name first.
  plan.protectFile(pathBelow(below(paths.save.saveRoot), paths.save.saveName), "the save file");
  plan.protectFile(pathBelow(below(paths.save.factoryRoot), paths.save.factoryName),
                   "the factory save file");
  if (!run.settings.empty()) plan.protectFile(run.settings, "the settings file");
  if (paths.mode == RunMode::WorkingDirectory)
    protectGameContent(gameRoot, plan);
  else
    plan.protectTree(files::pathText(gameRoot), "the game folder");
  if (!paths.saveFolder.empty())
    plan.protectTree(files::pathText(paths.saveFolder), "the save folder");

  if (!run.log.empty() && run.log != "-") plan.addOutput(run.log, "--log");
  if (!run.trace.empty()) plan.addOutput(run.trace, "--trace");
  if (!run.record.empty()) plan.addOutput(run.record, "--record");
  for (const std::string& shot : run.screenshots) plan.addOutput(shot, "--screenshot");
  return plan.check();
}

}  // namespace kovalmi
