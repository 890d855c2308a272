// Other users of the same machine: what they leave in shared places (a
// registry store, the folder of the single-instance lock) neither starts
// their program as the player nor keeps the game from starting unsaid.
// Another user's files are made as root makes them for another uid; where
// the tests do not run as root they are skipped with a line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

constexpr uid_t kOther = 65534;

int Shell(const std::string& cmd) { return system(cmd.c_str()); }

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
  ASSERT_EQ(Shell("chown -R " + std::to_string(kOther) + ":" + std::to_string(kOther) + " '" + planted +
                  "/config' && chmod 0644 '" + store + "'"),
            0);
  KivOptions o;
  o.env["KIV_REGISTRY"] = store;
  KivRun r = RunKiv("planted-store", "wait 300\nend\n", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "caption TidewalkLumora")) << r.log;
  EXPECT_TRUE(WithPrefix(r.log, "shell ").empty()) << r.log;
  EXPECT_NE(r.errors.find("kept in memory"), std::string::npos) << r.errors;
}

}  // namespace
