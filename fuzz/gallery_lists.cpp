// The galleries' list readers on arbitrary bytes. The first byte chooses
// the list: even a CG list "cglist00.dat", odd a scene list "hmlist00.dat";
// the rest is the file, loose beside the program (both files are kept from
// run to run, the chosen one written over). Every item and page of what was
// read is then laid out (with a few names unlocked), which must stay inside
// the list.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "screens/cg_mode.h"
#include "screens/h_mode.h"
#include "script/lists.h"
#include "fuzz/scratch.h"

namespace {

struct Game {
  std::string dir;
  CKivBase* engine = nullptr;
  std::unique_ptr<ScratchFile> cgList, hmList;
  Game() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    dir = MakeScratchDir("lists");
    engine = new CKivBase();
    engine->m_pathRunning.Assign((dir + "/kiv").c_str());
    cgList = std::make_unique<ScratchFile>(dir + "/cglist00.dat");
    hmList = std::make_unique<ScratchFile>(dir + "/hmlist00.dat");
    g_app.m_pEngine = engine;
    const int32_t one = 1;
    for (const char* name : {"a", "B", "hs01"}) ListAppend(name, &g_pGlobalVarList, '%', &one, nullptr);
  }
  ~Game() {
    cgList.reset();
    hmList.reset();
    rmdir(dir.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  if (size == 0) return 0;
  const bool cg = data[0] % 2 == 0;
  (cg ? game.cgList : game.hmList)->Write(data + 1, size - 1);

  if (cg) {
    CCGMode& s = game.engine->m_CGMode;
    if (s.LoadList()) {
      for (int g = 0; g < s.m_nGroups; g++)
        if (s.FindGroupStart(g) < 0) abort();
      s.m_nPageCount = s.m_nGroups / 9 + (s.m_nGroups % 9 ? 1 : 0);
      for (s.m_nPage = 0; s.m_nPage < s.m_nPageCount; s.m_nPage++) s.ScanUnlocked();
      s.FreeList();
    }
  } else {
    CHMode& s = game.engine->m_HMode;
    if (s.LoadList()) {
      if (s.m_nEntries > 255) abort();
      s.m_nPageCount = s.m_nEntries / 9 + (s.m_nEntries % 9 ? 1 : 0);
      for (s.m_nCurrentPage = 0; s.m_nCurrentPage < s.m_nPageCount; s.m_nCurrentPage++) s.ScanUnlocked();
      s.FreeList();
    }
  }
  return 0;
}
