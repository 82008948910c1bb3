// The report as a program among files and signals: what it reads and writes,
// its exit codes and messages, and how it ends on Ctrl+C or a hang-up.
//
// The refusals are asked of runs that would take minutes (--minutes 600):
// a check made only after the runs shows up as a run killed by the time
// bound, not as a slow test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "tools/report/report_test_support.h"

namespace kovalmi::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
  int code = -1;  // the exit code; 1000 + the signal when killed
  std::string err;
  bool timedOut = false;
};

// The report started from the test's folder, as a script would start it.
class Report {
 public:
  Report(const fs::path& dir, std::vector<std::string> args,
         std::vector<std::pair<std::string, std::string>> env = {})
      : errFile_(dir / ("stderr-" + std::to_string(++count_) + ".txt")) {
    args.insert(args.begin(), {"-C", "game", "--no-progress", "-q"});
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) _exit(120);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = ::open("/dev/null", O_RDWR);
      if (err < 0 || null < 0) _exit(122);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err, 2);
      std::vector<char*> argv;
      std::string binary = KOVALMI_REPORT_BINARY;
      argv.push_back(binary.data());
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      _exit(121);
    }
  }
  ~Report() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void signal(int number) { ::kill(pid_, number); }
  // Waits at most `bound` for the end; a report still running then is killed.
  Outcome wait(std::chrono::duration<double> bound) {
    Outcome out;
    const auto until = Clock::now() + bound;
    int status = 0;
    for (;;) {
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) break;
      if (got < 0) return out;
      if (Clock::now() > until) {
        out.timedOut = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done_ = true;
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    out.err = readAll(errFile_);
    return out;
  }

 private:
  static inline int count_ = 0;
  fs::path errFile_;
  pid_t pid_ = -1;
  bool done_ = false;
};

constexpr auto kBound = std::chrono::seconds(20);

Outcome runReport(const fs::path& dir, std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
  return Report(dir, std::move(args), std::move(env)).wait(kBound);
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Command lines that are not a report: exit 2 before anything runs, one line
// naming the fault, then the usage.
TEST_F(ReportTest, BadOptionsEndWithStatusTwoAndTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--no-such-option"},
      {"--runs"},
      {"--runs", "many"},
      {"--runs", "0"},
      {"--frames", "1"},
      {"--threads", "0"},
      {"--samples", "1"},
      {"--seeds", "1,two"},
      {"--frames", "100", "--minutes", "1"},
      {"--seeds", "1,2", "--runs", "3"},
      {"--minutes", "nan"},
      {"--minutes", "NaN"},
      {"--minutes", "inf"},
      {"--minutes", "-inf"},
      {"--minutes", "infinity"},
      {"--minutes", "1e400"},
      {"--minutes", "0"},
      {"-p", "sideways"},
      {"-p", "fixed:nan"},
      {"stray"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c) shown += a + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = c;
    for (const char* a : {"--json", "out.json"}) args.push_back(a);
    const Outcome r = runReport(dir_, args);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(firstLine(r.err).rfind("kovalmi-report: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.json"));
  }
  // Help is no fault.
  EXPECT_EQ(runReport(dir_, {"--help"}).code, 0);
}

// Every output is compared with every input, the game folder, the installed
// game's save folder and the other outputs before any run: a refused one
// ends with status 2 and one line, and no file is created or changed.
TEST_F(ReportTest, OutputsAreCheckedBeforeAnyRunAndNothingIsTouched) {
  const fs::path factory = dir_ / "game/data/push1/Savedata2.dat";
  const std::string factoryBytes = readAll(factory);
  ASSERT_FALSE(factoryBytes.empty());
  {
    std::ofstream(dir_ / "s.dat", std::ios::binary) << factoryBytes;
    std::ofstream(dir_ / "k.keys") << "2 2 45\n";
    std::ofstream(dir_ / "plain.txt") << "plain";
    fs::create_directories(dir_ / "xdg/kovalmi");
    std::ofstream(dir_ / "xdg/kovalmi/Savedata.dat") << "player";
    fs::create_directories(dir_ / "pics");
  }
  const std::vector<std::string> longRuns = {"--minutes", "600", "--runs", "1000"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* mention;
    std::function<void()> plant = [] {};
  };
  const std::vector<Case> cases = {
      {"the save it starts from", {"--save", "s.dat", "--json", "s.dat"}, "input"},
      {"a key script it plays",
       {"-p", "keys:k.keys", "--runs", "1", "--write-keys", "k.keys"},
       "input"},
      {"the factory file", {"--json", "game/data/push1/Savedata2.dat"}, "factory"},
      {"the factory file in another letter case",
       {"--json", "game/data/push1/SAVEDATA2.dat"},
       "game folder"},
      {"a link to the factory file",
       {"--json", "link"},
       "factory",
       [&] { fs::create_symlink(factory, dir_ / "link"); }},
      {"a hard link to the factory file",
       {"--json", "hard"},
       "factory",
       [&] { fs::create_hard_link(factory, dir_ / "hard"); }},
      {"a dangling link into the game folder",
       {"--json", "dangling"},
       "game folder",
       [&] { fs::create_symlink(dir_ / "game/data/new.json", dir_ / "dangling"); }},
      {"a new file in the game folder", {"--json", "game/report.json"}, "game folder"},
      {"pictures in the game folder", {"--plot", "game/pictures"}, "game folder"},
      {"pictures below a missing folder in the game folder", {"--plot", "game/a/b"}, "game folder"},
      {"the installed game's save", {"--json", "xdg/kovalmi/Savedata.dat"}, "save folder"},
      {"one file named twice",
       {"--runs", "1", "--json", "out.json", "--write-keys", "out.json"},
       "also the output"},
      {"the JSON among the pictures",
       {"--json", "pics/payout.png", "--plot", "pics"},
       "also the output"},
      {"a picture that is a hard link of the save",
       {"--save", "s.dat", "--plot", "pics"},
       "input",
       [&] { fs::create_hard_link(dir_ / "s.dat", dir_ / "pics/slot.svg"); }},
      {"a JSON in a missing folder", {"--json", "missing/out.json"}, "does not exist"},
      {"a JSON below a file", {"--json", "plain.txt/out.json"}, "Not a directory"},
      {"a JSON where a folder is", {"--json", "pics"}, "folder"},
      {"pictures where a file is", {"--plot", "plain.txt"}, "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    std::vector<std::string> args = longRuns;
    if (std::find(c.args.begin(), c.args.end(), "--runs") != c.args.end()) args = {"--frames", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = runReport(dir_, args, {{"XDG_DATA_HOME", (dir_ / "xdg").string()}});
    EXPECT_FALSE(r.timedOut) << "the check came after the runs";
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
    EXPECT_EQ(readAll(factory), factoryBytes);
    EXPECT_EQ(readAll(dir_ / "s.dat"), factoryBytes);
    EXPECT_EQ(readAll(dir_ / "k.keys"), "2 2 45\n");
    EXPECT_EQ(readAll(dir_ / "xdg/kovalmi/Savedata.dat"), "player");
    for (const char* made : {"out.json", "game/report.json", "game/data/new.json", "game/pictures",
                             "game/a", "missing", "pics/payout.png"})
      EXPECT_FALSE(fs::exists(dir_ / made)) << made;
    EXPECT_EQ(fs::is_directory(dir_ / "pics")
                  ? std::distance(fs::directory_iterator(dir_ / "pics"), fs::directory_iterator())
                  : -1,
              fs::exists(dir_ / "pics/slot.svg") ? 1 : 0);
  }
}

// The outputs that pass the checks are new files renamed over their names:
// a hard link at an output's name keeps what it held, a symbolic link keeps
// pointing at the (replaced) target.
TEST_F(ReportTest, OutputsReplaceTheirNamesWithoutWritingThroughThem) {
  std::ofstream(dir_ / "kept.txt") << "kept";
  std::ofstream(dir_ / "kept2.txt") << "kept2";
  fs::create_directories(dir_ / "pics");
  fs::create_hard_link(dir_ / "kept.txt", dir_ / "out.json");
  fs::create_hard_link(dir_ / "kept2.txt", dir_ / "pics/payout.png");
  std::ofstream(dir_ / "target.keys") << "old";
  fs::create_symlink("target.keys", dir_ / "keys.link");
  const Outcome r = runReport(dir_, {"--frames", "40", "--runs", "1", "--json", "out.json",
                                     "--plot", "pics", "--write-keys", "keys.link"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readAll(dir_ / "kept.txt"), "kept");
  EXPECT_EQ(readAll(dir_ / "kept2.txt"), "kept2");
  EXPECT_EQ(readAll(dir_ / "out.json").rfind("{", 0), 0u);
  EXPECT_EQ(readAll(dir_ / "pics/payout.png").substr(1, 3), "PNG");
  EXPECT_TRUE(fs::is_symlink(dir_ / "keys.link"));
  EXPECT_NE(readAll(dir_ / "target.keys"), "old");
  for (const auto& entry : fs::directory_iterator(dir_ / "pics"))
    EXPECT_EQ(entry.path().filename().string().rfind(".", 0), std::string::npos)
        << "a temporary file was left: " << entry.path();
}

// A save that is a FIFO is refused at once, never waited on; so is one that
// is a folder. Names are shown with their control bytes escaped.
TEST_F(ReportTest, OnlyARegularFileIsReadAsTheSave) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.dat").c_str(), 0644), 0);
  fs::create_directories(dir_ / "folder.dat");
  for (const char* save : {"fifo.dat", "folder.dat"}) {
    SCOPED_TRACE(save);
    const Outcome r = runReport(dir_, {"--save", save, "--frames", "2", "--runs", "1"});
    EXPECT_FALSE(r.timedOut) << "the report waited on the save";
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_NE(runReport(dir_, {"--save", "fifo.dat"}).err.find("FIFO"), std::string::npos);

  const std::string odd = "odd\x1b[2J\nname";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--save", odd},
                                               {"--json", odd + "/x.json"},
                                               {"-p", "keys:" + odd}}) {
    const Outcome r = runReport(dir_, args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("odd\\x1b[2J\\nname"), std::string::npos) << r.err;
  }
}

// Ctrl+C, SIGTERM and a hang-up end the report alike, at once however many
// runs are queued: the line "interrupted; nothing written", status 130, and
// no output. A generous bound: this is about ending at all, not speed.
TEST_F(ReportTest, SignalsEndTheReportAtOnceWithNothingWritten) {
  std::string firstErr;
  for (int number : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(number));
    Report running(dir_, {"--runs", "1000000", "--frames", "2", "-j", "2", "--json", "out.json",
                          "--plot", "pics"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    running.signal(number);
    const Outcome r = running.wait(std::chrono::seconds(5));
    EXPECT_FALSE(r.timedOut) << "still running 5 s after the signal";
    EXPECT_EQ(r.code, 130) << r.err;
    EXPECT_EQ(r.err, "kovalmi-report: interrupted; nothing written\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.json"));
    EXPECT_FALSE(fs::exists(dir_ / "pics"));
  }
}

}  // namespace
}  // namespace kovalmi::testing
