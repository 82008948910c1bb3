/*
 * Turns the command line into an Options value in two passes. CLI11 first splits the words, fills
 * the plain fields and checks folders and ranges. parseOptions then converts by hand the values
 * kept as text in RawOptions and tests which options may stand together. Everything lands in local
 * copies, handed to the caller only when all checks have passed. usageText builds the same set of
 * options just to print its help, so the help and the parser cannot drift apart.
 */
#include "shell/options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

#include "assets/printable.h"
#include "files/files.h"
#include "shell/save_file.h"

namespace kovalmi {
namespace {

// -C's folder, looked at through the file layer (UTF-8 on every system; a
// narrow std::filesystem path goes through the ANSI code page on Windows),
// with CLI11's own messages.
const CLI::Validator kExistingFolder(
    [](std::string& dir) -> std::string {
      files::FolderStamp stamp;
      // To CLI11 an empty string means the value passes; any other text is the reason it was
      // refused.
      if (files::folderStamp(dir, stamp)) return {};
      // Asked only after the folder test has failed, to choose the wording. A path whose kind
      // cannot be told is reported as not existing.
      const auto kind = files::kindAt(dir);
      return (kind && *kind != files::Kind::Missing ? "Directory is actually a file: "
                                                    : "Directory does not exist: ") +
             dir;
    },
    "DIR");

// Option values kept as typed, because parseOptions converts them itself and quotes them in its
// messages.
struct RawOptions {
  std::vector<std::string> screenshots;
  std::string seed;
  std::string volume;
  std::string language;
};

#ifndef KOVALMI_VERSION
// Has to be a string literal: the version text below is joined to it at compile time.
#define KOVALMI_VERSION "0"
#endif

// The returned app holds references to the fields of `o` and `raw` and writes to them while
// parsing, so both must outlive it. Callers declare them before the app.
std::unique_ptr<CLI::App> makeApp(Options& o, RawOptions& raw) {
  auto app = std::make_unique<CLI::App>(
      "Kovalmi: a 3D coin-pusher arcade machine. Without options: a 640 x 480 window, real "
      "time, sound and keyboard, and the game folder and save file below.",
      "kovalmi");
  app->set_version_flag("--version", "kovalmi " KOVALMI_VERSION);
  // "/name" is a path on every system, never an option (CLI11's Windows style).
  app->allow_windows_style_options(false);
  app->add_option("-C,--root", o.root,
                  "Change to DIR before the game starts; the save file and assets are relative "
                  "to it (files named in other options stay relative to where kovalmi started)")
      ->type_name("DIR")
      ->check(kExistingFolder);
  app->add_flag("--headless", o.headless,
                "No window and no audio device: virtual clock and sound; drawing only for "
                "screenshots");
  // 0 is a valid limit; a negative value, which cannot be typed here, stands for no limit. The
  // upper end matches the largest frame number --screenshot accepts.
  app->add_option("--frames", o.frames,
                  "Leave after frame N (frame 1 shows the loading text), as if the window was "
                  "closed: a normal exit, which saves")
      ->type_name("N")
      ->check(CLI::Range(int64_t{0}, int64_t{std::numeric_limits<int32_t>::max()}));
  app->add_option("--keys", o.keysPath,
                  "Keyboard from a key script (lines \"FIRST LAST CODE\"); the real keyboard "
                  "is then ignored")
      ->type_name("FILE");
  app->add_option("--seed", raw.seed,
                  "Seed of the random generator (0..4294967295; default: the time)")
      ->type_name("N");
  app->add_option("--trace", o.tracePath, "Write one trace record per game frame to FILE")
      ->type_name("FILE");
  // One value per occurrence keeps the option from swallowing the words after it, and TakeAll
  // keeps every repeat: `--screenshot 5:a.png --screenshot 9:b.png` gives two entries.
  app->add_option("--screenshot", raw.screenshots,
                  "After frame F is drawn, write the picture to PATH as PNG; may be repeated")
      ->type_name("F:PATH")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app->add_option("--log", o.logPath,
                  "Write the kit's log (load failures, assets loaded) to FILE; - = standard error")
      ->type_name("FILE");
  // The player's comforts and session replays.
  app->add_flag("--mute", o.mute, "No sound in this run (M mutes and unmutes while playing)");
  app->add_option("--volume", raw.volume,
                  "Master volume in percent for this run, 0..100 (- and + step it by 10 while "
                  "playing; the setting is kept in $XDG_CONFIG_HOME/kovalmi/settings)")
      ->type_name("N");
  app->add_option("--lang", raw.language,
                  "The texts' language in this run: ja (Japanese, the machine's own) or en "
                  "(English). Without it a window shows the language kept in the settings (L "
                  "switches it), and every other run Japanese")
      ->type_name("ja|en");
  app->add_option("--record", o.recordPath,
                  "Record the session to FILE: the machine as loaded and, per frame, every "
                  "answer of the outside world (keys, clock, sound, random numbers)")
      ->type_name("FILE");
  app->add_option("--replay", o.replayPath,
                  "Replay a session recorded with --record, windowed or --headless, whatever "
                  "the game folder's save holds; the save is left alone")
      ->type_name("FILE");
  app->add_flag("--save-after-replay", o.saveAfterReplay,
                "With --replay: save the machine as the replay leaves it, as quitting does");
  app->add_flag("--reset", o.reset,
                "Put the factory machine back and leave: the save is kept beside it as "
                "Savedata.dat.bak (replacing an older one); only -C goes with it");
  // Fixed text: a change to the keys, the folder layout or the exit codes in main has to be
  // repeated here. The 255 is main's -1 for a kit that cannot start, as a POSIX shell shows it.
  app->footer(
      "Keys in the window (gamepad in brackets): Left/Right aim (D-pad, left stick); X launches\n"
      "  one coin (A); Z held launches every fifth frame (right trigger, B held); ESC saves and\n"
      "  quits (Back twice within 2 s); P or H pauses and shows the help page (Start); M mutes;\n"
      "  - and + step the volume by 10% (shoulders); L switches English / Japanese; F11 full\n"
      "  screen; F1..F6 the operator's keys.\n"
      "Game folder and save file:\n"
      "  With -C DIR: everything below DIR: the assets, the save file DIR/data/Savedata.dat and\n"
      "  the factory file DIR/data/push1/Savedata2.dat (read while there is no save).\n"
      "  Installed (the program is PREFIX/games/kovalmi and PREFIX/share/kovalmi/installed.txt\n"
      "  exists): the assets and the factory file from PREFIX/share/kovalmi; the player's\n"
      "  machine in $XDG_DATA_HOME/kovalmi/Savedata.dat (default ~/.local/share/kovalmi/),\n"
      "  made on the first run.\n"
      "  Otherwise: the current directory, as with -C .\n"
      "Exit status: 0; 2 for a bad option, output path, key script or a recording that cannot be\n"
      "  replayed; 1 when the save cannot be read or written, the save folder cannot be made, a\n"
      "  replay stops at damage or a recording cannot be written; 255 when the window or the "
      "video\n"
      "  device cannot start.");
  return app;
}

// Accepts only a text that is a decimal number from end to end. std::from_chars takes no sign or
// leading space for an unsigned type, and "12x" fails because reading stops before the x. Twenty
// characters are enough for the largest uint64_t. Use `value` only after true: "101" with a
// maximum of 100 returns false but has already stored 101.
bool parseUnsigned(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

}  // namespace

// The two records are never parsed into; they only give makeApp something to bind to.
std::string usageText() {
  Options o;
  RawOptions raw;
  return makeApp(o, raw)->help();
}

// Returns nothing when the program should go on, 0 after help or version text, and 2 for a bad
// command line. `options` is written only in the first case.
std::optional<int> parseOptions(int argc, const char* const* argv, Options& options,
                                std::ostream& out, std::ostream& err) {
  Options parsed;
  RawOptions raw;
  auto app = makeApp(parsed, raw);
  // The line may quote what the user typed, so control characters are escaped before it reaches
  // the terminal.
  auto bad = [&](const std::string& line) {
    err << "kovalmi: " << assets::escapeControls(line) << "\n" << app->help();
    return std::optional<int>(2);
  };
  try {
    app->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help and --version, with exit code 0; those print to `out`. Real
    // errors all end with 2, whatever code CLI11 gives them.
    if (e.get_exit_code() == 0) {
      app->exit(e, out, err);
      return 0;
    }
    return bad(e.what());
  }

  // The count catches `--seed ""`, which leaves the text empty: it is refused rather than taken as
  // no seed given.
  if (!raw.seed.empty() || app->count("--seed") > 0) {
    uint64_t seed = 0;
    if (!parseUnsigned(raw.seed, std::numeric_limits<uint32_t>::max(), seed))
      return bad("--seed: \"" + raw.seed + "\" is not a number 0..4294967295");
    parsed.seed = static_cast<uint32_t>(seed);
  }
  for (const std::string& s : raw.screenshots) {
    // Split at the first colon, so the path may hold more: "12:C:/a.png" is frame 12 and path
    // "C:/a.png". The test for a missing colon must come first, since the later ones calculate
    // with its position. "12:", ":a.png" and "0:a.png" are all refused.
    const std::size_t colon = s.find(':');
    uint64_t frame = 0;
    if (colon == std::string::npos ||
        !parseUnsigned(s.substr(0, colon), std::numeric_limits<int32_t>::max(), frame) ||
        frame < 1 || colon + 1 >= s.size())
      return bad("--screenshot: \"" + s + "\" is not F:PATH with a frame number F >= 1 and a path");
    parsed.screenshots.push_back({static_cast<int64_t>(frame), s.substr(colon + 1)});
  }
  if (parsed.reset) {
    // get_name gives the long name, so -C shows up here as --root.
    for (const CLI::Option* option : app->get_options())
      if (option->count() > 0 && option->get_name() != "--reset" && option->get_name() != "--root")
        return bad("--reset goes with no other option than -C (" + option->get_name() + " given)");
  }
  // Elsewhere an empty path means the option was not given, so an empty name let through would
  // silently switch the option off.
  if (app->count("--keys") > 0 && parsed.keysPath.empty()) return bad("--keys: empty file name");
  if (app->count("--trace") > 0 && parsed.tracePath.empty()) return bad("--trace: empty file name");
  if (app->count("--log") > 0 && parsed.logPath.empty()) return bad("--log: empty file name");
  // A picture asked for after the last frame would never be written.
  if (parsed.frames >= 0)
    for (const ScreenshotRequest& s : parsed.screenshots)
      if (s.frame > parsed.frames)
        return bad("--screenshot: frame " + std::to_string(s.frame) +
                   " comes after the last frame " + std::to_string(parsed.frames) + " (--frames)");
  if (!raw.volume.empty() || app->count("--volume") > 0) {
    uint64_t volume = 0;
    if (!parseUnsigned(raw.volume, 100, volume))
      return bad("--volume: \"" + raw.volume + "\" is not a number 0..100");
    parsed.volume = static_cast<int>(volume);
  }
  // Without --lang the language stays unset, which lets main choose it by the kind of run. The
  // match is exact: "EN" is refused.
  if (!raw.language.empty() || app->count("--lang") > 0) {
    if (raw.language == "ja")
      parsed.language = Language::Japanese;
    else if (raw.language == "en")
      parsed.language = Language::English;
    else
      return bad("--lang: \"" + raw.language + "\" is not ja or en");
  }
  if (app->count("--record") > 0 && parsed.recordPath.empty())
    return bad("--record: empty file name");
  if (app->count("--replay") > 0 && parsed.replayPath.empty())
    return bad("--replay: empty file name");
  if (!parsed.replayPath.empty()) {
    // A replay brings its own keys, seed and clock.
    if (!parsed.keysPath.empty()) return bad("--replay cannot be used with --keys");
    // Tests whether a seed is present, not its value, so `--seed 0` is refused too.
    if (parsed.seed) return bad("--replay cannot be used with --seed");
    if (!parsed.recordPath.empty()) return bad("--replay cannot be used with --record");
  } else if (parsed.saveAfterReplay) {
    // The flag is read only when a replay is set up, so alone it would do nothing.
    return bad("--save-after-replay needs --replay");
  }
  // Last step on purpose: each refusal above leaves the caller's options as they were.
  options = std::move(parsed);
  return std::nullopt;
}

}  // namespace kovalmi
