// Runs the real program on a copy of the sample game, headless, with a
// scenario, and collects its event log and its standard error stream.
#pragma once

#include <map>
#include <string>
#include <vector>

struct KivRun {
  int exitCode = -1;
  std::string log;      // the event log
  std::string errors;   // what the program wrote to its standard error stream
  std::string gameDir;  // the copy of the game the program ran in
  std::string workDir;  // scenario, log, captures
};

struct KivOptions {
  std::map<std::string, std::string> env;  // added to (or replacing) the defaults
  std::string gameDir;                     // empty: a fresh copy of the sample game
  int timeoutSeconds = 120;
  std::vector<std::string> unset = {};     // taken out of the environment
  // Signals the program starts with ignored (as "nohup" starts it); the
  // others of SIGHUP, SIGINT, SIGQUIT and SIGTERM at their defaults, however
  // the tests themselves were started.
  std::vector<int> ignored = {};
  // Another user to run the program as (root tests only), who is given the
  // run's own folder; -1: the tests' own user.
  int uid = -1;
};

// A fresh copy of the sample game (files hard-linked where possible) in a
// folder of its own under the build tree.
std::string CopyGame(const std::string& name);
// A copy whose files are hard links to the sample game's, for a test that
// only adds files or replaces whole ones (WriteScript removes a script before
// it writes it): nothing is written through a link, and a copy costs no disk.
std::string LinkGame(const std::string& name);
// A folder for one test's own files.
std::string WorkDir(const std::string& name);

// Starts the program and returns at once; Wait collects it.
struct KivProcess {
  int pid = -1;
  std::string logPath;
  std::string errorsPath;
  std::string gameDir;
  std::string workDir;
};
KivProcess StartKiv(const std::string& name, const std::string& scenario, const KivOptions& options = {});
KivRun WaitKiv(const KivProcess& p, int timeoutSeconds = 120);
KivRun RunKiv(const std::string& name, const std::string& scenario, const KivOptions& options = {});

// Scenario lines of a click as a player makes it: the pointer moves there
// first, and the program sees it rest there before the button goes down.
std::string Click(int x, int y);

std::vector<std::string> Lines(const std::string& text);
std::string ReadFile(const std::string& path);
