#include "e2e/run_kiv.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

int Shell(const std::string& cmd) { return system(cmd.c_str()); }

// The folders a test made for its runs go when it passes; a test that fails
// keeps them to be looked at. The suite's copies of the game would otherwise
// stay behind, gigabytes of them.
class RunFolders : public ::testing::EmptyTestEventListener {
 public:
  RunFolders() { ::testing::UnitTest::GetInstance()->listeners().Append(this); }
  void Made(const std::string& dir) {
    if (inTest_) made_.insert(dir);
  }

 private:
  void OnTestStart(const ::testing::TestInfo&) override {
    inTest_ = true;
    made_.clear();
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    inTest_ = false;
    if (info.result()->Passed()) {
      std::error_code ignored;
      for (const std::string& dir : made_) std::filesystem::remove_all(dir, ignored);
    }
    made_.clear();
  }

  bool inTest_ = false;
  std::set<std::string> made_;
};
// Owned by the test framework's listeners from here on.
RunFolders* const g_runFolders = new RunFolders;

// A folder of its own under the runs folder, made afresh.
std::string FreshFolder(const std::string& dir) {
  Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
  g_runFolders->Made(dir);
  return dir;
}

}  // namespace

std::string WorkDir(const std::string& name) { return FreshFolder(std::string(KIV_RUNS_DIR) + "/" + name); }

std::string CopyGame(const std::string& name) {
  std::string dir = FreshFolder(std::string(KIV_RUNS_DIR) + "/" + name + "-game");
  // A real copy, so that a test may change the game's files; only the program
  // itself is linked (tests never write it).
  Shell("cp -a '" KIV_GAME_DIR "/.' '" + dir + "/' && rm -rf '" + dir + "/save' && (ln -f '" KIV_GAME_DIR "/kiv' '" + dir +
        "/kiv' 2>/dev/null || true)");
  return dir;
}

std::string LinkGame(const std::string& name) {
  std::string dir = FreshFolder(std::string(KIV_RUNS_DIR) + "/" + name + "-game");
  Shell("cp -al '" KIV_GAME_DIR "/.' '" + dir + "/' && rm -rf '" + dir + "/save'");
  return dir;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Click(int x, int y) {
  const std::string at = std::to_string(x) + " " + std::to_string(y);
  return "move " + at + "\nwait 100\nclick left " + at + "\n";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

KivProcess StartKiv(const std::string& name, const std::string& scenario, const KivOptions& options) {
  KivProcess p;
  p.workDir = WorkDir(name);
  p.gameDir = options.gameDir.empty() ? CopyGame(name) : options.gameDir;
  p.logPath = p.workDir + "/events.log";
  p.errorsPath = p.workDir + "/stderr.txt";
  std::string scenarioPath = p.workDir + "/scenario.txt";
  std::ofstream(scenarioPath) << scenario;
  std::map<std::string, std::string> env = {
      {"KIV_DRIVER", "headless"},
      {"KIV_SCENARIO", scenarioPath},
      {"KIV_LOG", p.logPath},
      // Each run has its own single-instance namespace, registry and home,
      // and a font cache that starts empty, as on a new machine.
      {"XDG_RUNTIME_DIR", p.workDir},
      {"KIV_REGISTRY", p.workDir + "/registry.ini"},
      {"HOME", p.workDir},
      {"XDG_CONFIG_HOME", p.workDir + "/config"},
      {"XDG_CACHE_HOME", p.workDir + "/cache"},
  };
  for (auto& [k, v] : options.env) env[k] = v;
  pid_t pid = fork();
  if (pid == 0) {
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    for (const std::string& k : options.unset) unsetenv(k.c_str());
    // A test run in the background of a shell has SIGINT and SIGQUIT ignored
    // (under nohup SIGHUP too), which the program would rightly keep.
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(sig, SIG_DFL);
    for (int sig : options.ignored) signal(sig, SIG_IGN);
    if (chdir(p.workDir.c_str()) != 0) _exit(126);
    int errors = open(p.errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors < 0 || dup2(errors, 2) < 0) _exit(126);
    close(errors);
    if (options.uid >= 0 && (chown(p.workDir.c_str(), options.uid, options.uid) != 0 || setgroups(0, nullptr) != 0 ||
                             setgid(options.uid) != 0 || setuid(options.uid) != 0))
      _exit(126);
    std::string exe = p.gameDir + "/kiv";
    execl(exe.c_str(), exe.c_str(), (char*)nullptr);
    _exit(127);
  }
  p.pid = pid;
  return p;
}

KivRun WaitKiv(const KivProcess& p, int timeoutSeconds) {
  KivRun r;
  r.gameDir = p.gameDir;
  r.workDir = p.workDir;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    pid_t got = waitpid(p.pid, &status, WNOHANG);
    if (got == p.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &status, 0);
      r.log = ReadFile(p.logPath);
      r.errors = ReadFile(p.errorsPath);
      r.exitCode = -2;  // timed out
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.log = ReadFile(p.logPath);
  r.errors = ReadFile(p.errorsPath);
  // A crash (a sanitizer's report among them) is shown where the test's own
  // output goes.
  if (r.exitCode >= 128) fprintf(stderr, "%s", r.errors.c_str());
  return r;
}

KivRun RunKiv(const std::string& name, const std::string& scenario, const KivOptions& options) {
  return WaitKiv(StartKiv(name, scenario, options), options.timeoutSeconds);
}
