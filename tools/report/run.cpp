/*
 * Plays one policy from a fixed starting machine and returns what the recorder measured.
 * loadStartMachine decodes that machine from a file, the Runner keeps its own copy, and each run()
 * feeds the copy to the game loop through a store that never writes. Driver, kit and recorder are
 * local to the call. Apart from the caller's progress counter, runs change only the model cache in
 * common, and a mutex guards it.
 */
#include "run.h"

#include <map>
#include <mutex>
#include <vector>

#include "assets/model_data.h"
#include "core/machine.h"
#include "files/files.h"
#include "platform/game_kit.h"
#include "shell/frame_loop.h"
#include "shell/save_file.h"

namespace kovalmi::report {
namespace {

// The machine a run starts with; a run saves nothing.
class StartStore final : public GameStore {
 public:
  explicit StartStore(const GameState& start) : start_(start) {}
  LoadResult load(GameState& state) override {
    state = start_;
    return LoadResult::Loaded;
  }
  // Reports success without writing, so the caller sees no failed save and the next run still
  // starts from the same state.
  bool save(const GameState&) override { return true; }

 private:
  // A reference, not a copy: the state must outlive the store. run() passes the Runner's own
  // member, which does.
  const GameState& start_;
};

}  // namespace

// Every run loads the same models; they are read once and shared (a model is
// never changed after loading).
class ModelCache {
 public:
  std::shared_ptr<const assets::ModelData> load(assets::AssetFileLayer& files,
                                                const std::string& path, assets::LogSink& log) {
    // Held through the load as well, so two runs asking for one path read it once: the second
    // waits, then finds the entry.
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = models_.find(path);
    if (found != models_.end()) return found->second;
    auto model = assets::loadModelFile(files, path, log);
    models_.emplace(path, model);
    return model;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const assets::ModelData>> models_;
};

Runner::Runner(const GameState& start) : start_(start), models_(std::make_unique<ModelCache>()) {}
// Defined here, where ModelCache is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
Runner::~Runner() = default;

// plan.policy must not be null. If the loop returns a nonzero code, ok stays false, error is set
// and the result keeps its defaults.
RunOutput Runner::run(const RunPlan& plan, std::atomic<int64_t>* framesDone) const {
  RunOutput out;
  PolicyDriver driver(*plan.policy, plan.seed, plan.recordKeys);
  driver.prepareFrame(1, 320.0f);

  platform::KitOptions options;
  options.headless = true;
  options.keys = driver.keys();
  options.seed = plan.seed;
  options.frameLimit = plan.loopFrames;
  platform::KitBackends backends;
  ModelCache* cache = models_.get();
  backends.model = [cache](assets::AssetFileLayer& files, const std::string& path,
                           assets::LogSink& log) { return cache->load(files, path, log); };
  platform::GameKit kit(std::move(options), std::move(backends));

  auto machine = std::make_unique<Machine>();
  StartStore store(start_);
  // Takes the driver's address; declared later, it is destroyed first, so the pointer cannot
  // dangle.
  Recorder recorder(start_, plan.sampleEvery, &driver, framesDone);
  const int exitCode = runGame(*machine, kit, store, &recorder);
  recorder.flushProgress();
  if (exitCode != 0) {
    out.error = "the kit cannot start: " + kit.startupError();
    return out;
  }
  out.result = std::move(recorder.result());
  // Set after the move, which replaces the whole result.
  out.result.seed = plan.seed;
  if (plan.recordKeys) out.keyScript = driver.keyScriptText(plan.loopFrames);
  out.ok = true;
  return out;
}

// A non-empty savePath wins and root is then not looked at. `out` is written only on success.
bool loadStartMachine(const std::string& root, const std::string& savePath, GameState& out,
                      std::string& error) {
  std::filesystem::path path;
  if (savePath.empty()) {
    path = findPathIgnoringCase(root, kFactorySavePath);
    if (path.empty()) {
      error = "no factory machine (data/push1/Savedata2.dat) in the game folder " + root;
      return false;
    }
  } else {
    path = savePath;
  }
  // Only a regular file, never waited on: a FIFO or a device is refused at once.
  files::InputFile in;
  if (in.open(path.string()) != files::OpenResult::Opened) {
    error = "cannot read the machine: " + in.error();
    return false;
  }
  std::vector<uint8_t> bytes(kGameStateBytes);
  // As the game reads it: at most the record's size; a short file leaves the rest zero.
  std::size_t got = 0;
  // One read may return fewer bytes than asked for, so reading goes on until the record is full or
  // the file ends.
  while (got < bytes.size()) {
    const long n = in.read(bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      error = "cannot read the machine: " + in.error();
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  decodeGameState(bytes.data(), got, out);
  return true;
}

}  // namespace kovalmi::report
