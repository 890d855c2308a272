// The script loader on arbitrary files, then the line step over what it
// stored, jumps, loops and macros included. The first byte chooses: bits 0-1
// the script mode, bit 2 a packed ".scr" file instead of a loose ".TXT" one,
// bit 3 the label "L" instead of "START". The rest is the file.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "fuzz/scratch.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "scene/scene.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/loader.h"
#include "script/script.h"

namespace {

BYTE* MapZeroed(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) abort();
  return static_cast<BYTE*>(p);
}

struct Game {
  std::string dir;
  std::string txt;
  std::string scr;
  std::unique_ptr<MappedScratchFile> file;  // at txt, or at scr when packed
  bool packed = false;
  Game() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    // The two work blocks hold bytes, never pointers: mapped outside the
    // allocator, the leak check after a run does not scan their 127 MB.
    g_pFileBuf = MapZeroed(kFileBufSize);
    g_pPackBuf = MapZeroed(kPackBufSize);
    g_pOutputBuffer = static_cast<char*>(calloc(kOutputBufferSize, 1));
    g_pszPageText = static_cast<char*>(calloc(65536, 1));
    g_app.m_pEngine = new CKivBase();
    // The engine's records come from a heap of 4 MB: room for thousands of
    // lines, and for more buttons than a screen has. The program meets a
    // script's count of buttons until its 2 GiB are gone; a run that made
    // half a million of them took seconds, and one of ten thousand as long
    // as dozens of other runs. A count over the bound takes the same way
    // as one over the 2 GiB.
    g_app.m_hHeap = HeapCreate(0, 0, 4 << 20);
    dir = MakeScratchDir("script");
    mkdir((dir + "/txt").c_str(), 0700);
    mkdir((dir + "/SCR").c_str(), 0700);
    txt = dir + "/txt/F.TXT";
    scr = dir + "/SCR/F.scr";
    file = std::make_unique<MappedScratchFile>(txt);
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir.c_str());
    ListAppend("top", &g_ScriptFrame.controlStack, '%', nullptr, nullptr);
    Reset();
  }
  // Every run starts from the same lists: something for window selects to
  // find and nothing a run before added. Lists that grew from run to run
  // made each run slower than the last (the backlog is walked to its end
  // for every message) and left memory that the leak check after each such
  // run had to scan.
  static void Reset() {
    // Where the last run left off is no part of the next one: a run that
    // jumped to another file would otherwise make a later one go back there.
    g_ScriptFrame.fileName[0] = 0;
    g_ScriptFrame.lineNo = 0;
    g_ScriptFrame.labelName[0] = 0;
    g_ScriptFrame.blockTag[0] = 0;
    ResetToOne(&g_ScriptFrame.variables, "w");
    ResetToOne(&g_ScriptFrame.constants, "ALL");
    ClearBacklog();
    g_ScriptFrame.readMark = nullptr;
    ListClear(&g_pReadMarkList);
    ListClear(&g_pGlobalVarList);
    // The messages commands posted, which nothing here dispatches: a queue
    // that grew from run to run looked like a leak to libFuzzer, which checks
    // after every run that kept memory and stops checking after a thousand
    // such runs. A window to repaint is no queued message.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_PAINT) {
    }
  }
  // The list as the one integer node `name` = 1. The node of the run before
  // is kept when the run changed no more than its value.
  static void ResetToOne(NamedValueList* list, const char* name) {
    NamedValue* node = *list;
    if (node && !node->next && node->tag == '%' && node->value && strcmp(node->name, name) == 0) {
      *static_cast<int32_t*>(node->value) = 1;
      return;
    }
    int32_t one = 1;
    ListClear(list);
    ListAppend(name, list, '%', &one, nullptr);
  }
  ~Game() {
    file.reset();
    unlink(txt.c_str());
    unlink(scr.c_str());
    rmdir((dir + "/txt").c_str());
    rmdir((dir + "/SCR").c_str());
    rmdir(dir.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  if (size == 0) return 0;
  const uint8_t control = data[0];
  data++;
  size--;
  g_nScriptMode = control & 3;
  // Only the file of this run exists: the one scratch file moves to the
  // loose or the packed name as the run asks.
  const bool packed = (control & 4) != 0;
  if (packed != game.packed) {
    const std::string& from = packed ? game.txt : game.scr;
    if (rename(from.c_str(), (packed ? game.scr : game.txt).c_str()) != 0) abort();
    game.packed = packed;
  }
  game.file->Write(data, size);

  if (LoadScript("F", (control & 8) ? "L" : "START") != 1) abort();
  int32_t count = 0;
  for (NamedValue* line = g_pLineList; line; line = line->next) {
    if (strlen(NodeText(line)) >= kLineBufferSize) abort();
    if (atoi(line->name) != ++count) abort();
  }
  if (!g_ScriptFrame.curLine) abort();
  // The lines run as the frame procedure runs them: the innermost frame, for
  // a bounded number of steps (jumps and loops may run for ever).
  for (int i = 0; i <= 4 * count + 64; i++) {
    ScriptFrame* frame = &g_ScriptFrame;
    while (frame->child) frame = frame->child;
    if (frame == &g_ScriptFrame && (!frame->curLine || !frame->curLine->next)) break;
    ExecScriptLine(frame);
  }
  if (!g_ScriptFrame.child && (!g_ScriptFrame.curLine || !g_ScriptFrame.curLine->next)) {
    ExecScriptLine(&g_ScriptFrame);  // past the end: nothing runs
    if (g_app.m_pEngine->m_bRepeatFrameProc != 0) abort();
    if (g_ScriptFrame.curLine) abort();
  }

  EndMacroFrames();
  CutControlStackToTop();
  ListClear(&g_pLineList);
  ListClear(&g_pMacroList);
  ListClear(&g_ScriptFrame.labels);
  ListClear(&g_ScriptFrame.localLabels);
  g_ScriptFrame.curLine = nullptr;
  Game::Reset();
  return 0;
}
