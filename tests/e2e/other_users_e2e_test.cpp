// Other users of the same machine: what they leave in shared places (a
// registry store, the folder of the single-instance lock) neither starts
// their program as the player nor keeps the game from starting unsaid.
// Another user's files are made as root makes them for another uid; where
// the tests do not run as root they are skipped with a line.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

constexpr uid_t kOther = 65534;

int Shell(const std::string& cmd) { return system(cmd.c_str()); }

// Whether a process of ours can become that user (a user namespace may
// have no such user).
bool CanBecome(uid_t uid) {
  pid_t child = fork();
  if (child == 0) _exit(setgid(uid) == 0 && setuid(uid) == 0 ? 0 : 1);
  int status = -1;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A registry store that another user put where the game looks for it,
// naming a program of theirs as the installed game: the game does not hand
// over to it, shows its title, and says on its standard error stream that
// the store is kept in memory.
TEST(OtherUsers, AStorePlantedByAnotherUserStartsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make files for another user";
  const std::string planted = WorkDir("planted-store-theirs");
  const std::string theirs = planted + "/theirs/", store = planted + "/config/kiv/registry.ini";
  ASSERT_EQ(Shell("mkdir -p '" + theirs + "' '" + planted + "/config/kiv' && cp '" KIV_GAME_DIR "/kiv' '" + theirs +
                  "their' && chmod 0755 '" + planted + "/config'"),
            0);
  std::ofstream(store) << "[HKEY_CURRENT_USER\\Software\\Tavik\\TidewalkLumora]\nPath=sz:" << theirs
                       << "\nExe=sz:their\n";
  if (Shell("chown -R " + std::to_string(kOther) + ":" + std::to_string(kOther) + " '" + planted + "/config'") != 0)
    GTEST_SKIP() << "no user " << kOther << " to give files to";
  ASSERT_EQ(chmod(store.c_str(), 0644), 0);
  KivOptions o;
  o.env["KIV_REGISTRY"] = store;
  KivRun r = RunKiv("planted-store", "wait 300\nend\n", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "caption TidewalkLumora")) << r.log;
  EXPECT_TRUE(WithPrefix(r.log, "shell ").empty()) << r.log;
  EXPECT_NE(r.errors.find("kept in memory"), std::string::npos) << r.errors;
}

// The single-instance lock lies in the runtime folder, else in /tmp/kiv-UID.
// A folder that another user made there is not used; when neither is the
// player's own, the lock cannot be made: that is said on standard error and
// in the start-up's warning box, and never taken for another copy running
// (which ends at once without a word). The program runs as a user of its
// own with no home in the user database, as a process started under a bare
// numeric uid does.
TEST(OtherUsers, ALockFolderMadeByAnotherUserIsNotUsedAndALockNotMadeIsSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
  uid_t player = 40000 + getpid() % 20000;
  while (getpwuid(player)) player++;
  if (!CanBecome(player)) GTEST_SKIP() << "cannot run a process as uid " << player;
  const std::string fallback = "/tmp/kiv-" + std::to_string(player);
  struct Cleanup {
    std::string dir;
    ~Cleanup() { Shell("rm -rf '" + dir + "'"); }
  } cleanup{fallback};
  const std::string theirs = WorkDir("lock-folder-theirs");
  ASSERT_EQ(Shell("rm -rf '" + fallback + "' && chmod 0777 '" + theirs + "'"), 0);
  const struct {
    const char* what;
    bool runtimeDirIsTheirs;  // else there is none
    bool fallbackIsTheirs;
    bool starts;
  } cases[] = {
      {"a runtime folder of another user's", true, false, true},
      {"no runtime folder, and /tmp/kiv-UID another user's", false, true, false},
      {"both another user's", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Shell("rm -rf '" + fallback + "'" + (c.fallbackIsTheirs ? " && mkdir -m 0777 '" + fallback + "'" : "")),
              0);
    KivOptions o;
    o.uid = (int)player;
    o.gameDir = CopyGame("lock-folder");
    ASSERT_EQ(chown(o.gameDir.c_str(), player, player), 0);  // for its folder "save"
    if (c.runtimeDirIsTheirs) o.env["XDG_RUNTIME_DIR"] = theirs;
    else o.unset = {"XDG_RUNTIME_DIR"};
    KivRun r = RunKiv("lock-folder", "wait 300\nend\n", o);
    EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;
    if (c.starts) {
      EXPECT_TRUE(Has(r.log, "caption TidewalkLumora")) << r.log;
      EXPECT_TRUE(Boxes(r.log).empty()) << r.log;
      struct stat st {};
      EXPECT_TRUE(stat(fallback.c_str(), &st) == 0 && st.st_uid == player && (st.st_mode & 07777) == 0700);
    } else {
      EXPECT_EQ(Lines(r.log), (std::vector<std::string>{"box KIV | ミューテックスの作成に失敗しました。 -> IDOK", "exit 0"}));
      EXPECT_NE(r.errors.find("kiv: no folder of the user's own for the locks of named mutexes: "), std::string::npos)
          << r.errors;
      EXPECT_NE(r.errors.find(fallback + " is not the user's own and private folder (owner uid 0, mode 0777)"),
                std::string::npos)
          << r.errors;
    }
    // Nothing of the player's in the other user's folder.
    EXPECT_EQ(Shell("test -z \"$(ls -A '" + theirs + "')\""), 0);
  }
}

}  // namespace
