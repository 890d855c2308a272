// The save screen's reading of a slot file and its thumbnail on arbitrary
// bytes: the slot's caption, memo and comment from its header (the slot
// alone: the other slots of its page have no files, and each would only
// cost a look-up of a missing name), the slot's texts drawn, its thumbnail
// in the preview.
// The first byte chooses: bit 0 the slot file is there, bit 1 its thumbnail
// is there, bits 2-3 the slot (0, 9, 99 or the quick-save slot). Bytes 1-2
// are the length of the slot file, bytes 3-5 that of the thumbnail (the
// bytes after the slot file, repeated to that length); the rest is the
// data.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  // The slot files, and which of them the last run left in the folder (the
  // screen writes none).
  std::string files[4];
  bool present[4] = {};
  // What the slot file there holds (one at the most is there). A run that
  // would write the same bytes leaves it.
  std::vector<uint8_t> slotFile;
  // The names of the thumbnails, and where the one file is that serves as
  // each: it moves from name to name, and out of the save folder to the
  // spare name when a run has none, so that its pages are written over
  // rather than given back and taken anew (-1 the spare name, -2 not made
  // yet).
  std::string thumbnails[4], spare;
  int thumbnailAt = -2;
  // What the thumbnail file holds once written: the period repeated to
  // thumbnailLength bytes. A run that would write the same bytes leaves it.
  std::vector<uint8_t> thumbnailPeriod;
  size_t thumbnailLength = SIZE_MAX;
  Game() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    dir = MakeScratchDir("slots");
    mkdir((dir + "/save").c_str(), 0700);
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir.c_str());
    for (int i = 0; i < 4; i++) files[i] = File(kSlots[i], 0), thumbnails[i] = File(kSlots[i], 1);
    spare = dir + "/spare";
    slotFile.reserve(1 << 16);
    thumbnailPeriod.reserve(1 << 16);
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
    // The pointer leaving a slot: the preview goes back to the background.
    // That reads no file and draws the same pixels over whatever a run drew
    // (the whole preview, from the background), so it is drawn here once
    // rather than after every run.
    screen.m_nHovered = kNoButton;
    screen.m_nLastDrawn = 0;
    screen.DrawButton(kNoButton, 0);
  }
  static std::string File(int slot, int thumbnail) {
    char path[1100];
    SaveSlotFilePath(slot, thumbnail, path, sizeof path);
    std::string s = path;
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }
  const std::string& Thumbnail(int at) const { return at < 0 ? spare : thumbnails[at]; }
  // The slot file of `index` (which Keep kept) as these bytes; `there`: it
  // was there before this run, as the last one written.
  void WriteSlotFile(int index, bool there, const uint8_t* data, size_t bytes);
  // The thumbnail as the period bytes at from repeated to `bytes` bytes.
  void WriteThumbnail(const std::string& path, const uint8_t* from, size_t period, size_t bytes);
  // Only the chosen files in the folder: the slot files of the last run go,
  // the thumbnail moves.
  void Keep(int index, bool file, bool thumbnail) {
    for (int i = 0; i < 4; i++) {
      const bool keep = i == index && file;
      if (present[i] && !keep) unlink(files[i].c_str());
      present[i] = keep;
    }
    const int to = thumbnail ? index : -1;
    if (thumbnailAt == -2) {
      if (thumbnail) thumbnailAt = to;  // the write makes it
    } else if (thumbnailAt != to) {
      if (rename(Thumbnail(thumbnailAt).c_str(), Thumbnail(to).c_str()) != 0) abort();
      thumbnailAt = to;
    }
  }
  ~Game() {
    Keep(-1, false, false);
    if (thumbnailAt != -2) unlink(Thumbnail(thumbnailAt).c_str());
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

// The period bytes at from repeated to `bytes` bytes (bytes of 0 when the
// period is empty) as the whole file, written over what it held and cut to
// that length. One write gathers them from a block of whole periods, so
// that no run copies the whole thumbnail.
void WriteRepeated(const std::string& path, const uint8_t* from, size_t period, size_t bytes) {
  constexpr size_t kBlock = 16384;
  // One block of the largest size for the whole process: a block grown in
  // a run is memory that run kept, and each such run is followed by a leak
  // check.
  static std::vector<uint8_t> block(2 * kBlock);
  const uint8_t* chunk = from;
  size_t chunkBytes = period;
  if (!period) {
    memset(block.data(), 0, kBlock);
    chunk = block.data();
    chunkBytes = kBlock;
  } else if (period < kBlock && period < bytes) {
    // The bytes repeated: one copy, then the filled part doubled, to the
    // first whole period past kBlock.
    chunkBytes = (kBlock + period - 1) / period * period;
    memcpy(block.data(), from, period);
    for (size_t filled = period; filled < chunkBytes;) {
      const size_t n = std::min(filled, chunkBytes - filled);
      memcpy(block.data() + filled, block.data(), n);
      filled += n;
    }
    chunk = block.data();
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) abort();
  for (size_t done = 0; done < bytes;) {
    iovec parts[64];
    int count = 0;
    for (size_t at = done; at < bytes && count < 64; count++) {
      const size_t offset = at % chunkBytes, n = std::min(chunkBytes - offset, bytes - at);
      parts[count].iov_base = const_cast<uint8_t*>(chunk + offset);
      parts[count].iov_len = n;
      at += n;
    }
    const ssize_t n = writev(fd, parts, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) abort();
    done += (size_t)n;
  }
  if (ftruncate(fd, (off_t)bytes) != 0) abort();
  close(fd);
}

void Game::WriteSlotFile(int index, bool there, const uint8_t* data, size_t bytes) {
  if (there && bytes == slotFile.size() && std::equal(data, data + bytes, slotFile.begin())) return;
  WriteScratchFile(files[index], data, bytes);
  slotFile.assign(data, data + bytes);  // within the room made at the start
}

void Game::WriteThumbnail(const std::string& path, const uint8_t* from, size_t period, size_t bytes) {
  if (bytes == thumbnailLength && period == thumbnailPeriod.size() &&
      std::equal(from, from + period, thumbnailPeriod.begin()))
    return;
  WriteRepeated(path, from, period, bytes);
  // Within the room made at the start (inputs are far smaller): a block
  // grown in a run would be memory that run kept.
  thumbnailPeriod.assign(from, from + period);
  thumbnailLength = bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  if (size < 6) return 0;
  const int flags = data[0];
  const int index = (flags >> 2) & 3, slot = kSlots[index];
  size_t fileBytes = data[1] | (size_t)data[2] << 8;
  size_t thumbnailBytes = (data[3] | (size_t)data[4] << 8 | (size_t)data[5] << 16) % (kThumbnailBytes + 4096);
  data += 6;
  size -= 6;
  if (fileBytes > size) fileBytes = size;
  const bool fileThere = game.present[index];
  game.Keep(index, flags & 1, flags & 2);
  if (flags & 1) game.WriteSlotFile(index, fileThere, data, fileBytes);
  if (flags & 2) game.WriteThumbnail(game.thumbnails[index], data + fileBytes, size - fileBytes, thumbnailBytes);

  // The slot on its page (the search for the newest save reads no byte of
  // the files, only their times).
  CSaveMode& m = game.screen;
  const bool quick = slot == kQuickSaveSlot;
  m.m_nNewest = kNoButton;
  m.m_nPage = quick ? 0 : slot / 10;
  m.ReadSlotText(slot);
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
  return 0;
}
