// ShellExecuteA: addresses and documents go to xdg-open, programs are
// started directly; never through a shell. The headless driver starts
// nothing and logs "shell VERB TARGET".
//
// Windows tells a program by its name's extension and opens every other
// file by its type. Programs here have no extension: a file is started only
// when its name has none (by PathFindExtensionA) and it is a native program
// (an ELF image with the execute bit). Everything else is a document: a name
// with an extension ("manual.pdf", "readme.txt", ".txt") whatever its
// content, and a text that begins with "#!". The execute bit alone says nothing: every file on a FAT, exFAT
// or NTFS stick and many unpacked from zip archives carry it.
#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/internal/env.h"
#include "platform/internal/log.h"
#include "platform/internal/program_folder.h"
#include "platform/internal/text.h"
#include "platform/kernel/internal.h"

extern char** environ;

namespace plat::kern {
namespace {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsAddress(std::string_view s) {
  return StartsWithNoCase(s, "http://") || StartsWithNoCase(s, "https://") || StartsWithNoCase(s, "mailto:");
}

HINSTANCE Result(int code) { return (HINSTANCE)(INT_PTR)code; }

// A file named without an extension (`name`, CP932, as given), regular,
// with the execute bit, whose first bytes are an ELF header.
bool IsNativeProgram(const std::string& name, const ResolvedPath& rp) {
  if (*PathFindExtensionA(name.c_str()) != 0) return false;
  if (!S_ISREG(rp.st.st_mode) || access(rp.path.c_str(), X_OK) != 0) return false;
  int fd = OpenRegularFile(rp.path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char magic[4] = {};
  ssize_t n = read(fd, magic, sizeof magic);
  close(fd);
  return n == 4 && memcmp(magic, "\x7f" "ELF", 4) == 0;
}

// Starts argv[0] (searched on PATH when `search`) and reaps it when it ends.
// Set in the environment of every program started as a program.
constexpr const char* kStartedMark = "KIV_STARTED_BY_SHELL";

HINSTANCE Spawn(const std::vector<std::string>& args, bool search, const std::string& workDir,
                bool markProgram = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  std::vector<std::string> envText;
  for (char** e = environ; *e; e++) envText.push_back(*e);
  if (markProgram) envText.push_back(std::string(kStartedMark) + "=" + std::to_string(getpid()));
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  int e = search ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data())
                 : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) {
    switch (e) {
      case ENOENT: return Result(search ? SE_ERR_NOASSOC : SE_ERR_FNF);  // no xdg-open: nothing to open it with
      case EACCES:
      case EPERM: return Result(SE_ERR_ACCESSDENIED);
      case ENOMEM:
      case EAGAIN: return Result(SE_ERR_OOM);
      default: return Result(SE_ERR_NOASSOC);
    }
  }
  // The child is waited for on a thread of its own, so it leaves no zombie.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Result(42);
}

}  // namespace
}  // namespace plat::kern

using namespace plat::kern;

LPSTR PathFindExtensionA(LPCSTR path) {
  if (!path) return nullptr;
  const char* dot = nullptr;
  const char* p = path;
  for (; *p; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && p[1]) {
      p++;  // a two-byte character, whose trail byte may be 0x5C
    } else if (c == '\\' || c == '/' || c == ':') {
      dot = nullptr;  // a folder's name ends here
    } else if (c == '.') {
      dot = p;
    }
  }
  return const_cast<LPSTR>(dot && dot[1] ? dot : p);
}

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT) {
  std::string verb = operation && *operation ? operation : "open";
  if (plat::Settings().driver == plat::Driver::Headless) {
    plat::LogEvent("shell " + plat::Cp932ToUtf8(verb) + " " +
                   plat::WithRealFolderName(plat::Cp932ToUtf8(file ? file : "")));
    return Result(42);
  }
  if (!file || !*file) return Result(SE_ERR_FNF);
  if (!plat::EqualsNoCase(verb, "open")) return Result(SE_ERR_NOASSOC);
  if (IsAddress(file)) return Spawn({"xdg-open", plat::Cp932ToUtf8(file)}, true, "");

  std::string workDir;
  if (directory && *directory) {
    ResolvedPath d;
    if (!ResolvePath(directory, &d) || !d.exists || !d.isDir) return Result(SE_ERR_PNF);
    workDir = d.path;
  }
  // A relative file name is taken in the given folder.
  std::string name = file;
  bool absolute = name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':');
  if (!absolute && directory && *directory) name = std::string(directory) + "\\" + name;
  ResolvedPath rp;
  if (!ResolvePath(name.c_str(), &rp)) return Result(GetLastError() == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF : SE_ERR_FNF);
  if (!rp.exists) return Result(SE_ERR_FNF);
  if (IsNativeProgram(name, rp)) {
    // A program started this way starts no program itself: a chain of
    // copies that each start "the other one" ends after one step.
    if (getenv(kStartedMark)) return Result(SE_ERR_ACCESSDENIED);
    std::vector<std::string> args{rp.path};
    std::string params = parameters ? plat::Cp932ToUtf8(parameters) : "";
    size_t i = 0;
    while (i < params.size()) {
      while (i < params.size() && (params[i] == ' ' || params[i] == '\t')) i++;
      size_t j = i;
      while (j < params.size() && params[j] != ' ' && params[j] != '\t') j++;
      if (j > i) args.push_back(params.substr(i, j - i));
      i = j;
    }
    return Spawn(args, false, workDir, true);
  }
  return Spawn({"xdg-open", rp.path}, true, "");
}
