// The three small files of the folder "save" that outlive a run: the player's
// settings ("system.dat", a fixed 1292-byte record), the persistent global
// script variables ("global.dat") and the read-already marks ("readal.dat").
//
// Every file is written whole in one write by the saved-file access rule
// (no sharing, write-through, the written bytes locked, flushed, the end set
// where the image ends) and read whole before it is interpreted. Readers are
// bounded by what was read: a record that does not lie whole inside the file
// ends the reading, and the records before it are kept (a damaged end of the
// file counts as missing).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/display.h"
#include "base/globals.h"
#include "platform/win.h"
#include "scene/message_text.h"
#include "scene/saved_file.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"

int g_nWindowOpacity = 70;

namespace {

// "system.dat" is always this long: 323 words.
constexpr size_t kSystemDataSize = 1292;
constexpr int kSystemDataWords = static_cast<int>(kSystemDataSize / 4);
// The first word of the font face in "system.dat".
constexpr int kFaceWord = 11;
// Added (modulo 256) to every name byte of "global.dat", and the stored form
// of the name's end. Files written with it can only be read with it: it never
// changes. With 0x80 a record's first byte can never read back as the "R" of
// the end marker (it would be the name byte 0xD2, which starts no identifier).
constexpr uint8_t kGlobalNameKey = 0x80;
// The longest "global.dat" or "readal.dat" that is read; a longer one is
// taken as far as this.
constexpr size_t kMaxListFileSize = 16u << 20;

const char kConfirm[] = "確認";
const char kError[] = "エラー";

void ShowPersistBox(const char* text, const char* caption) { MessageBoxA(g_hWnd, text, caption, MB_OK); }

std::string SavePath(const char* name) {
  std::string path;
  path.reserve(strlen(g_szBaseDir) + 6 + strlen(name));
  path.append(g_szBaseDir).append("\\save\\").append(name);
  return path;
}

// ---- file access -------------------------------------------------------------------------

bool WriteSavedFile(const std::string& path, const std::vector<uint8_t>& image) {
  return ::WriteSavedFile(path, image.data(), image.size());
}

enum class ReadResult { kRead, kMissing, kFailed };

// Reads at most `limit` bytes of the file with its whole length locked.
ReadResult ReadSavedFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes) {
  bytes->clear();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::kMissing
                                                                          : ReadResult::kFailed;
  }
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    CloseHandle(file);
    return ReadResult::kFailed;
  }
  uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
  bool locked = size > 0;
  if (locked && !LockFile(file, 0, 0, low, high)) {
    CloseHandle(file);
    return ReadResult::kFailed;
  }
  DWORD take = static_cast<DWORD>(size < limit ? size : limit);
  bytes->assign(take, 0);
  DWORD got = 0;
  bool ok = take == 0 || ReadFile(file, bytes->data(), take, &got, nullptr);
  bytes->resize(ok ? got : 0);
  CloseHandle(file);  // and with it its lock
  return ok ? ReadResult::kRead : ReadResult::kFailed;
}

// ---- images --------------------------------------------------------------------------------

// Words of 32 bits, little-endian, and strings by the saved-file rule: the
// bytes, a zero byte and zero bytes up to a whole word.
class ImageWriter {
 public:
  // Room for a small file at once, so that its bytes are not moved from
  // block to block as they grow.
  ImageWriter() { bytes.reserve(256); }
  void Word(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Float(float value) {
    int32_t bits;
    memcpy(&bits, &value, 4);
    Word(bits);
  }
  void String(const char* text) {
    size_t len = strlen(text);
    bytes.insert(bytes.end(), text, text + len);
    bytes.resize(bytes.size() + (len + 4) / 4 * 4 - len, 0);
  }

  std::vector<uint8_t> bytes;
};

// Reads words and strings inside the bytes read; each read that would leave
// them fails and moves nothing.
class ImageReader {
 public:
  ImageReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ >= size_; }
  // True when the next bytes are these.
  bool Holds(const char* bytes, size_t n) const { return n <= size_ - pos_ && memcmp(data_ + pos_, bytes, n) == 0; }
  bool Word(int32_t* value) {
    if (size_ - pos_ < 4) return false;
    *value = WordAt(pos_);
    pos_ += 4;
    return true;
  }
  bool PeekWord(int32_t* value) const {
    if (size_ - pos_ < 4) return false;
    *value = WordAt(pos_);
    return true;
  }
  // A string of at most maxLen bytes (its zero byte inside the data, its
  // padding too).
  bool String(std::string* text, size_t maxLen) {
    size_t len;
    if (!FindByte(0, maxLen, &len) || !Fits((len + 4) / 4 * 4)) return false;
    text->assign(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += (len + 4) / 4 * 4;
    return true;
  }
  // The name field of "global.dat": bytes up to the end mark, each less the
  // key; the field takes floor((L + 5) / 4) words.
  bool ScrambledName(std::string* name) {
    size_t len;
    if (!FindByte(kGlobalNameKey, kNameMax, &len) || !Fits((len + 5) / 4 * 4)) return false;
    name->resize(len);
    for (size_t i = 0; i < len; i++) (*name)[i] = static_cast<char>(data_[pos_ + i] - kGlobalNameKey);
    pos_ += (len + 5) / 4 * 4;
    return true;
  }

 private:
  int32_t WordAt(size_t at) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(data_[at + i]) << (8 * i);
    return static_cast<int32_t>(v);
  }
  bool Fits(size_t n) const { return n <= size_ - pos_; }
  // The offset from the position of the first `byte` within maxLen bytes.
  bool FindByte(uint8_t byte, size_t maxLen, size_t* len) const {
    size_t avail = size_ - pos_;
    size_t n = avail < maxLen + 1 ? avail : maxLen + 1;
    const void* hit = memchr(data_ + pos_, byte, n);
    if (!hit) return false;
    *len = static_cast<size_t>(static_cast<const uint8_t*>(hit) - (data_ + pos_));
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// ---- system.dat --------------------------------------------------------------------------

void PutWord(std::vector<uint8_t>& image, int word, int32_t value) {
  if (word < 0 || word >= kSystemDataWords) return;
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) image[static_cast<size_t>(word) * 4 + i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetWord(const std::vector<uint8_t>& image, size_t word) {
  if (word >= kSystemDataWords) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(image[word * 4 + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// The words of the fields behind the face, from word 11 + n.
enum : int {
  kFontSizeAt = 0,
  kSoundFadeOutAt,
  kDuckOnVoiceAt,
  kClickStopsVoiceAt,
  kVoiceGroupBitsAt,
  kAutoModeAt,
  kAutoCharMsAt,
  kAutoBaseSecAt,
  kAutoMinSecAt,
  kAutoNoDeadlineAt,
  kWindowOpacityAt,
  kCursorGlideAt,
  kContentFlagAt,
  kCharaAttenAt,
  kCharaOnAt = kCharaAttenAt + 128,
};

std::vector<uint8_t> BuildSystemImage() {
  std::vector<uint8_t> image(kSystemDataSize, 0);
  const int32_t head[kFaceWord] = {g_nDisplayMode, g_bBgmOn,    g_bVoiceOn,   g_bSeOn,
                                   g_bEffectCut,   g_nBgmAtten, g_nVoiceAtten, g_nSeAtten,
                                   g_nTextSpeed,   g_bSmoothText, g_bSkipReadOnly};
  for (int i = 0; i < kFaceWord; i++) PutWord(image, i, head[i]);
  size_t len = strnlen(g_szFontFace, sizeof g_szFontFace - 1);
  memcpy(image.data() + kFaceWord * 4, g_szFontFace, len);
  int base = kFaceWord + static_cast<int>((len + 4) / 4);
  const int32_t tail[kCharaAttenAt] = {g_nFontSize,     g_bSoundFadeOut, g_bDuckOnVoice,    g_bClickStopsVoice,
                                       g_nVoiceGroupBits, g_bAutoMode,   g_nAutoCharMs,     g_nAutoBaseSec,
                                       g_nAutoMinSec,   g_bAutoNoDeadline, g_nWindowOpacity, g_bCursorGlide,
                                       g_bContentFlag};
  for (int i = 0; i < kCharaAttenAt; i++) PutWord(image, base + i, tail[i]);
  for (int i = 0; i < 128; i++) {
    PutWord(image, base + kCharaAttenAt + i, g_anCharaVoiceAtten[i]);
    PutWord(image, base + kCharaOnAt + i, g_abCharaVoiceOn[i]);
  }
  return image;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

// The live settings from a 1292-byte image. Values that the engine cannot
// use are brought into range: a display mode other than 0-2 becomes the
// window, attenuations and the window opacity are held to 0-100 (volumes and
// blend levels are tables of those ranges), a font size outside 1-64 becomes 20.
void ApplySystemImage(const std::vector<uint8_t>& image) {
  g_nDisplayMode = GetWord(image, 0);
  g_bBgmOn = GetWord(image, 1);
  g_bVoiceOn = GetWord(image, 2);
  g_bSeOn = GetWord(image, 3);
  g_bEffectCut = GetWord(image, 4);
  g_nBgmAtten = GetWord(image, 5);
  g_nVoiceAtten = GetWord(image, 6);
  g_nSeAtten = GetWord(image, 7);
  g_nTextSpeed = GetWord(image, 8);
  g_bSmoothText = GetWord(image, 9);
  g_bSkipReadOnly = GetWord(image, 10);
  // The face as stored decides where the later fields lie; only what the
  // live face holds is kept of it.
  const char* face = reinterpret_cast<const char*>(image.data() + kFaceWord * 4);
  size_t len = strnlen(face, kSystemDataSize - kFaceWord * 4);
  CopyCut(g_szFontFace, sizeof g_szFontFace, std::string(face, len).c_str());
  size_t base = kFaceWord + (len + 4) / 4;
  auto at = [&](int field) { return GetWord(image, base + static_cast<size_t>(field)); };
  g_nFontSize = at(kFontSizeAt);
  g_bSoundFadeOut = at(kSoundFadeOutAt);
  g_bDuckOnVoice = at(kDuckOnVoiceAt);
  g_bClickStopsVoice = at(kClickStopsVoiceAt);
  g_nVoiceGroupBits = at(kVoiceGroupBitsAt);
  g_bAutoMode = at(kAutoModeAt);
  g_nAutoCharMs = at(kAutoCharMsAt);
  g_nAutoBaseSec = at(kAutoBaseSecAt);
  g_nAutoMinSec = at(kAutoMinSecAt);
  g_bAutoNoDeadline = at(kAutoNoDeadlineAt);
  g_nWindowOpacity = at(kWindowOpacityAt);
  g_bCursorGlide = at(kCursorGlideAt);
  g_bContentFlag = at(kContentFlagAt);
  for (int i = 0; i < 128; i++) {
    g_anCharaVoiceAtten[i] = Clamp(at(kCharaAttenAt + i), 0, 100);
    g_abCharaVoiceOn[i] = at(kCharaOnAt + i);
  }
  if (g_nDisplayMode < 0 || g_nDisplayMode > 2) g_nDisplayMode = 0;
  g_nBgmAtten = Clamp(g_nBgmAtten, 0, 100);
  g_nVoiceAtten = Clamp(g_nVoiceAtten, 0, 100);
  g_nSeAtten = Clamp(g_nSeAtten, 0, 100);
  g_nWindowOpacity = Clamp(g_nWindowOpacity, 0, 100);
  if (g_nFontSize < 1 || g_nFontSize > 64) g_nFontSize = 20;
  g_nGlyphWidth = g_nFontSize;
}

// ---- global.dat and readal.dat -------------------------------------------------------------

std::vector<uint8_t> BuildGlobalImage() {
  ImageWriter out;
  for (const NamedValue* node = g_pGlobalVarList; node; node = node->next) {
    size_t len = strlen(node->name);
    for (size_t i = 0; i < len; i++) out.bytes.push_back(static_cast<uint8_t>(node->name[i] + kGlobalNameKey));
    out.bytes.push_back(kGlobalNameKey);
    out.bytes.resize(out.bytes.size() + (len + 5) / 4 * 4 - (len + 1), 0);
    out.Word(static_cast<signed char>(node->tag));
    if (node->tag == '!')
      out.Float(NodeFloat(node));
    else if (node->tag == '%')
      out.Word(NodeInt(node));
    else if (node->tag == '$')
      out.String(NodeText(node));
  }
  out.bytes.insert(out.bytes.end(), {'R', 'F', 0, 0});
  return out.bytes;
}

void ReadGlobalImage(const std::vector<uint8_t>& bytes) {
  ImageReader in(bytes.data(), bytes.size());
  NamedValue* last = nullptr;
  // One name and one text for all the records, each keeping the room the
  // longest took.
  std::string name, text;
  while (!in.AtEnd() && !in.Holds("RF\0", 3)) {
    int32_t type;
    if (!in.ScrambledName(&name) || !in.Word(&type)) return;
    char tag = static_cast<char>(type & 0xFF);
    NamedValue* node = nullptr;
    if (tag == '%') {
      int32_t value;
      if (!in.Word(&value)) return;
      node = ListAppendAfter(last, name.c_str(), &g_pGlobalVarList, '%', &value, nullptr);
    } else if (tag == '!') {
      int32_t bits;
      if (!in.Word(&bits)) return;
      float value;
      memcpy(&value, &bits, 4);
      node = ListAppendAfter(last, name.c_str(), &g_pGlobalVarList, '!', &value, nullptr);
    } else if (tag == '$') {
      if (!in.String(&text, bytes.size())) return;
      node = ListAppendAfter(last, name.c_str(), &g_pGlobalVarList, '$', text.c_str(), nullptr);
    }
    if (node) last = node;
  }
}

std::vector<uint8_t> BuildReadMarkImage() {
  ImageWriter out;
  for (const NamedValue* node = g_pReadMarkList; node; node = node->next) {
    out.String(node->name);
    out.Word(static_cast<signed char>(node->tag));
    out.Word(NodeInt(node));
  }
  out.Word(0);
  return out.bytes;
}

void ReadReadMarkImage(const std::vector<uint8_t>& bytes) {
  ImageReader in(bytes.data(), bytes.size());
  NamedValue* last = nullptr;
  int32_t word;
  std::string key;  // for all the marks
  while (in.PeekWord(&word) && word != 0) {
    int32_t type, value;
    // The writer never writes an empty key: one ends the marks like the zero word.
    if (!in.String(&key, kNameMax) || key.empty() || !in.Word(&type) || !in.Word(&value)) return;
    NamedValue* node = ListAppendAfter(last, key.c_str(), &g_pReadMarkList, '%', &value, nullptr);
    if (node) last = node;
  }
}

}  // namespace

// ---- the operations ---------------------------------------------------------------------------

void SaveSystemData() {
  if (!WriteSavedFile(SavePath("system.dat"), BuildSystemImage()))
    ShowPersistBox("システム情報のセーブに失敗しました。", kConfirm);
}

void LoadSystemData() {
  std::string path = SavePath("system.dat");
  std::vector<uint8_t> image;
  ReadResult result = ReadSavedFile(path, kSystemDataSize, &image);
  if (result == ReadResult::kFailed) {
    ShowPersistBox("システム情報のロードに失敗しました。", kError);
    return;
  }
  if (result == ReadResult::kRead) {
    image.resize(kSystemDataSize, 0);
    ApplySystemImage(image);
    return;
  }
  // A missing file means the defaults; they hold for this run even when the
  // file cannot be made. The glyph advance stays as the message font measured it.
  ApplyConfigRecord(g_ConfigDefault);
  g_bSmoothText = 1;
  g_nFontSize = 20;
  g_bAutoMode = 0;
  g_bAutoNoDeadline = 0;
  g_nWindowOpacity = 70;
  g_bContentFlag = 1;
  if (!WriteSavedFile(path, BuildSystemImage())) ShowPersistBox("システム情報のロードに失敗しました。", kError);
}

void SaveGlobalVars() {
  if (!WriteSavedFile(SavePath("global.dat"), BuildGlobalImage()))
    ShowPersistBox("グローバル変数のセーブに失敗しました。", kConfirm);
}

void LoadGlobalVars() {
  std::string path = SavePath("global.dat");
  std::vector<uint8_t> bytes;
  ReadResult result = ReadSavedFile(path, kMaxListFileSize, &bytes);
  if (result == ReadResult::kMissing) {
    // Only the end marker; the list stays as it is.
    if (!WriteSavedFile(path, {'R', 'F', 0, 0})) ShowPersistBox("グローバル変数のロードに失敗しました。", kError);
    return;
  }
  if (result == ReadResult::kFailed) {
    ShowPersistBox("グローバル変数のロードに失敗しました。", kError);
    return;
  }
  ListClear(&g_pGlobalVarList);
  ReadGlobalImage(bytes);
}

void MarkTextRead() {
  ScriptFrame& frame = g_ScriptFrame;
  char key[kFileNameSize + kLabelNameSize + kBlockTagSize + 3];
  snprintf(key, sizeof key, "%.*s,%.*s,%.*s", static_cast<int>(strnlen(frame.fileName, kFileNameSize)), frame.fileName,
           static_cast<int>(strnlen(frame.labelName, kLabelNameSize)), frame.labelName,
           static_cast<int>(strnlen(frame.blockTag, kBlockTagSize)), frame.blockTag);
  NamedValue* mark = static_cast<NamedValue*>(frame.readMark);
  if (!mark || strcmp(mark->name, key) != 0) {
    mark = ListFind(g_pReadMarkList, key);
    if (!mark) {
      // The first visit of a block: its mark is the current line.
      frame.readMark = ListAppend(key, &g_pReadMarkList, '%', &frame.lineNo, nullptr);
      return;
    }
    frame.readMark = mark;
  }
  if (mark->tag == '%' && mark->value && *static_cast<int32_t*>(mark->value) < frame.lineNo)
    *static_cast<int32_t*>(mark->value) = frame.lineNo;
}

void SaveReadFlags() {
  MarkTextRead();
  if (!WriteSavedFile(SavePath("readal.dat"), BuildReadMarkImage()))
    ShowPersistBox("既読情報のセーブに失敗しました。", kConfirm);
}

void LoadReadFlags() {
  std::string path = SavePath("readal.dat");
  std::vector<uint8_t> bytes;
  ReadResult result = ReadSavedFile(path, kMaxListFileSize, &bytes);
  if (result == ReadResult::kMissing) {
    // Made empty; nothing is written until the marks are saved.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return;
  }
  if (result == ReadResult::kFailed) {
    ShowPersistBox("既読情報のロードに失敗しました。", kError);
    return;
  }
  // The frame's mark refers into the list that is replaced.
  g_ScriptFrame.readMark = nullptr;
  ListClear(&g_pReadMarkList);
  ReadReadMarkImage(bytes);
}
