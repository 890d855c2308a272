// The save screen's reading of a slot file and its thumbnail on arbitrary
// bytes: the page's captions, memos and comments from the headers, the
// slot's texts drawn, its thumbnail in the preview.
// The first byte chooses: bit 0 the slot file is there, bit 1 its thumbnail
// is there, bits 2-3 the slot (0, 9, 99 or the quick-save slot). Bytes 1-2
// are the length of the slot file, bytes 3-5 that of the thumbnail (the
// bytes after the slot file, repeated to that length); the rest is the
// data.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "fuzz/scratch.h"
#include "gfx/anti_font.h"
#include "gfx/buffer.h"
#include "gfx/virtual_screen.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "scene/scene_entries.h"
#include "screens/save_mode.h"
#include "script/lists.h"

namespace {

constexpr size_t kThumbnailBytes = 400 * 300 * 4;
constexpr int kSlots[4] = {0, 9, 99, kQuickSaveSlot};

struct Game {
  std::string dir;
  CSaveMode screen;
  // The display as a block of exactly its size.
  std::vector<BYTE> display = std::vector<BYTE>(800 * 600 * 4);
  CScreenFont font;
  Game() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    dir = MakeScratchDir("slots");
    mkdir((dir + "/save").c_str(), 0700);
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir.c_str());
    VirtualScreen* vs = VsCreate();
    if (!vs || g_AntiFont.Init(vs->dc, nullptr) != 1) abort();
    font.Create(vs->dc, 12, 0);
    InitImageHeader(&screen.m_DisplayView, 800, 32, 600, display.data());
    if (screen.m_Background.Create(1, 800, 600) || screen.m_Chips.Create(1, 416, 336) ||
        screen.m_Capture.Create(1, 400, 300))
      abort();
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        uint32_t v = 0xFF000000u | (uint32_t)(x * 7 + y);
        memcpy(screen.m_Background.m_pPixels + (size_t)y * screen.m_Background.m_nStride + x * 4, &v, 4);
      }
  }
  std::string File(int slot, int thumbnail) const {
    char path[1100];
    SaveSlotFilePath(slot, thumbnail, path, sizeof path);
    std::string s = path;
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }
  ~Game() {
    for (int slot : kSlots)
      for (int t = 0; t < 2; t++) unlink(File(slot, t).c_str());
    rmdir((dir + "/save").c_str());
    rmdir(dir.c_str());
  }
};

// Whole two-byte characters, the lead bytes the screen's cut knows.
bool WholeCharacters(const char* text) {
  size_t n = strlen(text), i = 0;
  while (i < n) {
    i += IsSjisLeadByte((uint8_t)text[i]) ? 2 : 1;
  }
  return i == n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  if (size < 6) return 0;
  const int flags = data[0];
  const int slot = kSlots[(flags >> 2) & 3];
  size_t fileBytes = data[1] | (size_t)data[2] << 8;
  size_t thumbnailBytes = (data[3] | (size_t)data[4] << 8 | (size_t)data[5] << 16) % (kThumbnailBytes + 4096);
  data += 6;
  size -= 6;
  if (fileBytes > size) fileBytes = size;
  const std::string file = game.File(slot, 0), thumbnail = game.File(slot, 1);
  for (int other : kSlots)
    for (int t = 0; t < 2; t++) unlink(game.File(other, t).c_str());
  if (flags & 1) WriteScratchFile(file, data, fileBytes);
  if (flags & 2) {
    // One block of the largest size for the whole process: a block grown
    // in a run is memory that run kept, and each such run is followed by a
    // leak check.
    static std::vector<uint8_t> pixels(kThumbnailBytes + 4096);
    const uint8_t* from = data + fileBytes;
    const size_t period = size - fileBytes;
    // The bytes repeated: one copy, then the filled part doubled.
    size_t filled = std::min(period, thumbnailBytes);
    if (filled) memcpy(pixels.data(), from, filled);
    if (!filled) memset(pixels.data(), 0, thumbnailBytes);
    while (filled && filled < thumbnailBytes) {
      const size_t n = std::min(filled, thumbnailBytes - filled);
      memcpy(pixels.data() + filled, pixels.data(), n);
      filled += n;
    }
    WriteScratchFile(thumbnail, pixels.data(), thumbnailBytes);
  }

  // The page of the slot (the search for the newest save reads no byte of
  // the files, only their times).
  CSaveMode& m = game.screen;
  const bool quick = slot == kQuickSaveSlot;
  m.m_nNewest = kNoButton;
  m.m_nPage = quick ? 0 : slot / 10;
  m.ReadPageHeaders();
  const CSaveMode::SlotText& text = quick ? m.m_Quick : m.m_aSlots[slot % 10];
  if (text.exists != (flags & 1)) abort();
  if (strlen(text.memo) > 63 || strlen(text.comment) > 31) abort();
  if (!WholeCharacters(text.memo) || !WholeCharacters(text.comment)) abort();

  // Drawn as the hovered slot: its look, its texts and its thumbnail.
  m.m_nMode = quick ? 1 : 0;
  const int row = quick ? kQuickSaveRow : slot % 10;
  m.m_nHovered = row;
  m.m_nLastDrawn = kNoButton;
  m.DrawButton(row, 0);
  m.m_nHovered = kNoButton;
  m.m_nLastDrawn = row;
  m.DrawButton(kNoButton, 0);
  return 0;
}
