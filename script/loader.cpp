// The script loader and its line normaliser.
#include "script/loader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "base/report.h"
#include "gfx/huffman.h"
#include "platform/win.h"
#include "script/frame.h"
#include "script/places.h"
#include "script/script.h"

const char ScriptFallbackText[] = "::START\r\n^ret\r\n::END\r\n";

namespace {

typedef unsigned char uchar;

// The normalised line being written. Once a byte does not fit, every later
// byte is dropped too, so a cut line is a clean start of the full one.
struct LineOut {
  char* buf;
  size_t len = 0;
  size_t limit = kLineBufferSize - 1;
  bool full = false;

  void Put(char c) {
    if (!full && len < limit)
      buf[len++] = c;
    else
      full = true;
  }
  void Put2(char a, char b) {
    if (!full && len + 2 <= limit) {
      buf[len++] = a;
      buf[len++] = b;
    } else {
      full = true;
    }
  }
  // Put for each of the n bytes at s, and Put2 for each of the n / 2 pairs.
  void PutRun(const char* s, size_t n) { Take(s, n, full ? 0 : std::min(n, limit - len)); }
  void PutPairs(const char* s, size_t n) { Take(s, n, full ? 0 : std::min(n, (limit - len) / 2 * 2)); }
  const char* Text() {
    buf[len] = 0;
    return buf;
  }

 private:
  void Take(const char* s, size_t n, size_t take) {
    memcpy(buf + len, s, take);
    len += take;
    if (take < n) full = true;
  }
};

bool AtLineEnd(const char* p) { return p[0] == '\r' && p[1] == '\n'; }
constexpr bool IsBlank(uchar c) { return c == ' ' || c == '\t'; }
bool IsAsciiAlnum(uchar c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// First bytes of a code line. ">" (window select) is one too: its line is
// kept like any other code line.
bool IsCodeStart(uchar c) { return IsAsciiAlnum(c) || (c != 0 && strchr("_^:$%!>", c) != nullptr); }

bool IsTextStart(uchar c) { return IsSjisLeadByte(c) || c == '\\' || c == '@' || c == '['; }

// Past the CR LF that ends the source line at p (or at its NUL).
void SkipSourceLine(const char*& p) {
  SkipToLineEnd(&p);
  if (AtLineEnd(p)) p += 2;
}

// Copies the two-byte characters at p (a lead byte starts them). A lead byte
// whose line or text ends right after it is dropped, so that no stored line
// ends in half a character.
void CopyPairs(LineOut& out, const char*& p) {
  const size_t run = PairSpan(p);
  if (run == 0) {
    p += 1;
    return;
  }
  out.PutPairs(p, run);
  p += run;
}

// The bytes a code line copies as they are: all but NUL, CR, "#", a blank
// and a lead byte. Runs of them are found and copied whole.
constexpr ByteStops kCodeStops("\r# \t", true);

void ReadCodeLine(LineOut& out, const char*& p) {
  while (*p) {
    if (size_t run = SpanBefore(p, kCodeStops)) {
      out.PutRun(p, run);
      p += run;
      continue;
    }
    uchar c = static_cast<uchar>(*p);
    if (AtLineEnd(p)) {
      p += 2;
      return;
    }
    if (c == '#') {
      SkipSourceLine(p);
      return;
    }
    if (IsBlank(c)) {
      p++;
    } else if (IsSjisLeadByte(c)) {
      CopyPairs(out, p);
    } else {
      out.Put(*p);
      p++;
    }
  }
}

// A choice list runs over source lines up to "//"; the list's end always
// fits, even when its items were cut.
void ReadChoiceLine(LineOut& out, const char*& p) {
  out.limit = kLineBufferSize - 3;
  while (*p) {
    uchar c = static_cast<uchar>(*p);
    if (AtLineEnd(p)) {
      p += 2;
    } else if (IsSjisLeadByte(c)) {
      CopyPairs(out, p);
    } else if (c == '#') {
      SkipToLineEnd(&p);
    } else if (c == '/' && p[1] == '/') {
      out.limit = kLineBufferSize - 1;
      out.full = false;
      out.Put2('/', '/');
      p += 2;
      SkipSourceLine(p);
      return;
    } else if (c == '/') {
      out.Put('/');
      p++;
    } else {
      p++;
    }
  }
}

// The single bytes of a voice or variable escape, up to the next two-byte
// character, escape, speaker name, comment or line end.
void CopyEscapeRun(LineOut& out, const char*& p) {
  while (*p && !AtLineEnd(p)) {
    uchar c = static_cast<uchar>(*p);
    if (IsSjisLeadByte(c) || c == '\\' || c == '@' || c == '[' || c == '#') return;
    if (!IsBlank(c)) out.Put(*p);
    p++;
  }
}

bool IsPlainEscape(uchar e) { return (e >= '0' && e <= '9') || (e != 0 && strchr("fFiInNpPhHtTvV", e) != nullptr); }

const char kBadNameText[] = "名前表示指定が不正です。";
const char kNameExpected[] = "a speaker name [NAME] closed on its line and followed by the message or the line end";

// The kinds of faults in the markup of text lines.
enum MarkupFault { kBadName, kBadEscape, kSingleByte };

// A box about the text being read at p, or only its line for the author: a
// file's later faults of the same kind, and the faults of a file that is no
// CP932 text, whose one box says so instead (TakeMarkupBox).
void ShowMarkupBox(const char* p, MarkupFault kind, const char* text, const char* caption, const char* expected) {
  NoteReadPosition(p);
  std::string fileBox;
  if (TakeMarkupBox(kind, &fileBox)) {
    ShowScriptBox(text, caption, expected);
    return;
  }
  ReportFault(FaultTopic::kScript, text, expected);
  if (!fileBox.empty()) MessageBoxA(g_hWnd, fileBox.c_str(), "デバッグ", MB_OK);
}

// The single bytes a speaker name copies as they are: all but NUL, CR, "]",
// a blank and a lead byte.
constexpr ByteStops kNameStops("\r] \t", true);

// The speaker name at p ("[" ... "]"). Returns true when the text line goes
// on, false when it ended with a box.
bool ReadSpeakerName(LineOut& out, const char*& p) {
  out.Put('[');
  p++;
  for (;;) {
    if (size_t run = SpanBefore(p, kNameStops)) {
      out.PutRun(p, run);
      p += run;
    }
    uchar c = static_cast<uchar>(*p);
    if (c == 0 || AtLineEnd(p)) {
      ShowMarkupBox(p, kBadName, kBadNameText, "デバッグ", kNameExpected);
      if (AtLineEnd(p)) p += 2;
      return false;
    }
    if (c == ']') break;
    if (IsSjisLeadByte(c)) {
      CopyPairs(out, p);
    } else {
      if (!IsBlank(c)) out.Put(*p);
      p++;
    }
  }
  out.Put(']');
  p++;
  SkipBlanks(&p);
  if (AtLineEnd(p)) {
    // The message follows on the next source line, without a line break.
    p += 2;
    return true;
  }
  uchar c = static_cast<uchar>(*p);
  if (c == 0 || IsSjisLeadByte(c) || c == '\\' || c == '@') return true;
  // A stray single byte after the name: the line ends with the name and the
  // rest of the source line is dropped.
  ShowMarkupBox(p, kBadName, kBadNameText, "デバッグ", kNameExpected);
  SkipSourceLine(p);
  return false;
}

// How the text lines of the text being read are joined: as the script mode
// says (-1), or as a load asks (0 apart, 1 joined).
int s_joinLinesAs = -1;
// Whether the main script's text lines were joined when it was read.
bool s_mainLinesJoined = true;

bool JoinTextLines() { return s_joinLinesAs >= 0 ? s_joinLinesAs != 0 : g_nScriptMode != 2; }

void ReadTextLine(LineOut& out, const char*& p) {
  bool join = JoinTextLines();
  while (*p) {
    uchar c = static_cast<uchar>(*p);
    if (AtLineEnd(p)) {
      p += 2;
      if (join) {
        const char* q = p;
        SkipBlanks(&q);
        uchar d = static_cast<uchar>(*q);
        if (IsSjisLeadByte(d) || d == '@') {
          out.Put2('\\', 'n');
          p = q;
          continue;
        }
      }
      return;
    }
    if (IsSjisLeadByte(c)) {
      CopyPairs(out, p);
    } else if (IsBlank(c)) {
      p++;
    } else if (c == '#') {
      // The rest of the source line is a comment; its line end still joins.
      SkipToLineEnd(&p);
    } else if (c == '\\' || c == '@') {
      uchar e = static_cast<uchar>(p[1]);
      if (IsPlainEscape(e)) {
        out.Put2(p[0], p[1]);
        p += 2;
      } else if (e == 'c' || e == 'C' || e == 's' || e == 'S') {
        out.Put2(p[0], p[1]);
        p += 2;
        CopyEscapeRun(out, p);
        // A voice escape at the line end runs on into the next source line.
        if ((e == 'c' || e == 'C') && AtLineEnd(p)) p += 2;
      } else {
        ShowMarkupBox(p, kBadEscape, out.Text(), "表示文字列が不正です",
                      "an escape \\0-\\9, \\f, \\i, \\n, \\p, \\c, \\s, \\h, \\t or \\v (or the same after @)");
        SkipSourceLine(p);
        return;
      }
    } else if (c == '[') {
      if (!ReadSpeakerName(out, p)) return;
      join = true;
    } else {
      out.Put(*p);
      ShowMarkupBox(p, kSingleByte, out.Text(), "表示文字列が不正です。",
                    "two-byte (CP932) characters, escapes and speaker names; a single-byte character is no text");
      p++;
      return;
    }
  }
}

}  // namespace

char* ReadScriptLine(char* buffer, const char** cursor, const char** start) {
  const char* p = *cursor;
  LineOut out{buffer};
  for (;;) {
    SkipBlanks(&p);
    if (start) *start = p;
    uchar c = static_cast<uchar>(*p);
    if (c == 0) {
      buffer[0] = 0;
      *cursor = p;
      return nullptr;
    }
    if (AtLineEnd(p)) {
      p += 2;
    } else if (c == '#') {
      SkipSourceLine(p);
      continue;
    } else if (IsCodeStart(c)) {
      ReadCodeLine(out, p);
    } else if (c == '/') {
      ReadChoiceLine(out, p);
    } else if (IsTextStart(c)) {
      ReadTextLine(out, p);
    } else {
      SkipSourceLine(p);
    }
    break;
  }
  out.Text();
  *cursor = p;
  return buffer;
}

void IndexLocalLabels(NamedValue* labelLine, int32_t labelNo) {
  ListClear(&g_ScriptFrame.localLabels);
  NamedValue* last = nullptr;
  int32_t no = labelNo;
  for (NamedValue* line = labelLine ? labelLine->next : nullptr; line && no < kLastLocalLabelLine;
       line = line->next) {
    no++;
    const char* text = NodeText(line);
    if (text[0] == ':' && text[1] == ':') break;
    if (text[0] == ':') {
      if (NamedValue* node = ListAppendAfter(last, text + 1, &g_ScriptFrame.localLabels, '%', &no, nullptr))
        last = node;
    }
  }
}

namespace {

// A name that may become a file name: not empty, at most `max` bytes, no
// separator, drive colon or control byte, not starting with "..".
bool IsPlainName(const char* name, size_t max) {
  size_t len = strlen(name);
  if (len == 0 || len > max || strncmp(name, "..", 2) == 0) return false;
  for (size_t i = 0; i < len; i++) {
    uchar c = static_cast<uchar>(name[i]);
    if (IsSjisLeadByte(c) && name[i + 1]) {
      i++;
      continue;
    }
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

// Reads up to `size` bytes of a file into `buffer`: the count, or -1 when the
// file does not open; `fileSize` receives the whole file's size.
int ReadLooseFile(const char* path, BYTE* buffer, DWORD size, uint64_t* fileSize) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  *fileSize = low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR ? 0 : (uint64_t)high << 32 | low;
  DWORD read = 0;
  if (!ReadFile(file, buffer, size, &read, nullptr)) read = 0;
  CloseHandle(file);
  return static_cast<int>(read);
}

// Where a script was looked for and which of the places had it.
struct ScriptFile {
  std::string shown;               // the file as its author finds it, "txt/NAME.TXT"
  size_t size = 0;                 // the bytes of text read
  std::vector<std::string> tried;  // the places looked at, in order
  // A file larger than the loader holds (its text, or the packed block, is
  // then not read at all): its size and the largest that is held.
  uint64_t tooLarge = 0;
  uint64_t limit = 0;
};

// The unpacked size that a packed block's first word gives.
uint64_t UnpackedSize(const BYTE* packed, int bytes) {
  if (bytes < 4) return 0;
  return (uint64_t)packed[0] | (uint64_t)packed[1] << 8 | (uint64_t)packed[2] << 16 | (uint64_t)packed[3] << 24;
}

// The script's text in g_pPackBuf, NUL-terminated (one byte of the block is
// kept for the NUL), or null when the script is missing or cannot be unpacked.
const char* ReadScriptSource(const char* name, ScriptFile* file) {
  if (!g_pPackBuf || !g_pFileBuf || !IsPlainName(name, kFileNameSize - 1)) return nullptr;
  const DWORD textMax = kPackBufSize - 1;
  char path[sizeof g_szBaseDir + 64];

  snprintf(path, sizeof path, "%s\\txt\\%s.TXT", g_szBaseDir, name);
  file->tried.push_back(ShownPath(path));
  uint64_t fileSize = 0;
  int n = ReadLooseFile(path, g_pPackBuf, textMax, &fileSize);
  if (n >= 0) {
    g_pPackBuf[n] = 0;
    file->shown = std::string("txt/") + name + ".TXT";
    file->size = static_cast<size_t>(n);
    // A text that does not fit is not run cut short.
    if (fileSize > textMax) {
      file->tooLarge = fileSize;
      file->limit = textMax;
      return nullptr;
    }
    return reinterpret_cast<const char*>(g_pPackBuf);
  }

  int packed = -1;
  snprintf(path, sizeof path, "%s\\SCR\\%s.scr", g_szBaseDir, name);
  file->tried.push_back(ShownPath(path));
  file->shown = std::string("SCR/") + name + ".scr";
  packed = ReadLooseFile(path, g_pFileBuf, kPackBufSize, &fileSize);
  if (packed >= 0 && fileSize > kPackBufSize) {
    file->tooLarge = fileSize;
    file->limit = kPackBufSize;
    return nullptr;
  }
  if (packed < 0 && g_app.m_pEngine) {
    char member[kFileNameSize + 8];
    snprintf(member, sizeof member, "%s.SCR", name);
    CArc& archive = g_app.m_pEngine->m_ScrArc;
    file->tried.push_back(ShownMember(archive, member));
    file->shown = std::string("SCR.KVA/") + member;
    packed = archive.Read(member, g_pFileBuf, static_cast<DWORD>(kFileBufSize));
  }
  if (packed < 0) return nullptr;
  if (UnpackedSize(g_pFileBuf, packed) > textMax) {
    file->tooLarge = UnpackedSize(g_pFileBuf, packed);
    file->limit = textMax;
    return nullptr;
  }
  int size = HuffmanDecode(g_pFileBuf, static_cast<size_t>(packed), g_pPackBuf, textMax);
  if (size < 0) {
    // Found, but no packed block: the place is said to be damaged.
    file->tried.back() = DamagedPlace(file->tried.back(), "not a packed block that unpacks");
    return nullptr;
  }
  g_pPackBuf[size] = 0;
  file->size = static_cast<size_t>(size);
  return reinterpret_cast<const char*>(g_pPackBuf);
}

// Names shown in boxes are cut to a readable length.
constexpr size_t kBoxNameMax = 255;

void ShowMissingFile(const char* name, const ScriptFile& file) {
  char shown[kBoxNameMax + 1];
  CopyCut(shown, sizeof shown, name);
  char text[sizeof shown + 128];
  snprintf(text, sizeof text, "「 %s 」スクリプトファイルは存在しません。", shown);
  const std::string expected = file.tried.empty() ? std::string("a script name of 1 to 15 bytes, a plain file name")
                                                  : std::string("a script ") + shown + " at one of the places tried";
  ShowScriptBox(text, "エラー", expected.c_str(), file.tried);
}

// A script larger than the loader holds: refused whole, never run cut short.
void ShowTooLargeFile(const char* name, const ScriptFile& file) {
  char shown[kBoxNameMax + 1];
  CopyCut(shown, sizeof shown, name);
  char text[sizeof shown + 256];
  snprintf(text, sizeof text, "「 %s 」スクリプトファイルが大きすぎます。\n%s は %llu バイトで、読めるのは %llu バイトまでです。",
           shown, file.shown.c_str(), (unsigned long long)file.tooLarge, (unsigned long long)file.limit);
  const std::string expected = "a script of at most " + std::to_string(file.limit) + " bytes (" + file.shown +
                               " holds " + std::to_string(file.tooLarge) + ")";
  ShowScriptBox(text, "エラー", expected.c_str(), {file.tried.back()});
}

void ShowMissingLabel(const char* label, const char* name, const ScriptFile& file) {
  char shownLabel[kBoxNameMax + 1];
  char shownName[kBoxNameMax + 1];
  CopyCut(shownLabel, sizeof shownLabel, label);
  CopyCut(shownName, sizeof shownName, name);
  char text[2 * kBoxNameMax + 128];
  snprintf(text, sizeof text, "「 %s 」ラベルは存在しません。\n「 %s 」ファイルを無効化します。", shownLabel, shownName);
  const std::string expected = std::string("a line ::") + shownLabel + " in " + file.shown;
  ShowScriptBox(text, "エラー", expected.c_str());
}

// Steps 3 and 4 of a load: the line and label lists from the text.
void BuildLines(const char* text, char* line) {
  ListClear(&g_pLineList);
  ListClear(&g_ScriptFrame.labels);
  ListClear(&g_ScriptFrame.localLabels);
  NamedValue* lastLine = nullptr;
  NamedValue* lastLabel = nullptr;
  int32_t no = 0;
  const char* p = text;
  const char* start = p;
  while (ReadScriptLine(line, &p, &start)) {
    if (strncmp(line, "^macro", 6) == 0) {
      NoteReadPosition(start);
      // ^macro("name"): the name starts after the opening quote.
      const char* start = strlen(line) >= 8 ? line + 8 : "";
      char name[kNameMax + 1];
      // Longer names are cut as a list cuts them.
      size_t len = CutLength(start, std::min(strcspn(start, "\")"), kNameMax));
      memcpy(name, start, len);
      name[len] = 0;
      DefineMacro(name, &p, line);
      continue;
    }
    no++;
    NoteScriptLine(no, start);
    char number[16];
    snprintf(number, sizeof number, "%d", no);
    NamedValue* node = ListAppendAfter(lastLine, number, &g_pLineList, '$', line, nullptr);
    if (!node) break;
    lastLine = node;
    if (line[0] == ':' && line[1] == ':') {
      if (NamedValue* label = ListAppendAfter(lastLabel, line + 2, &g_ScriptFrame.labels, '%', &no, nullptr))
        lastLabel = label;
    }
    if (strcmp(line, "::END") == 0) break;
  }
}

}  // namespace

int LoadScript(const char* name, const char* label) {
  if (!name) name = "";
  const char* want = label && *label ? label : "START";
  // Kept from load to load: a load reads the lines of one text at a time,
  // and every line is written before it is read.
  static char line[kLineBufferSize];

  s_mainLinesJoined = JoinTextLines();
  ScriptFile file;
  const char* text = ReadScriptSource(name, &file);
  if (!text) {
    if (file.tooLarge)
      ShowTooLargeFile(name, file);
    else
      ShowMissingFile(name, file);
    text = ScriptFallbackText;
  }
  NamedValue* found = nullptr;
  for (;;) {
    if (text == ScriptFallbackText)
      BeginScriptRead("", text, strlen(text));
    else
      BeginScriptRead(file.shown.c_str(), text, file.size);
    BuildLines(text, line);
    NoteReadPosition(nullptr);
    if (strlen(want) < kLabelNameSize) found = ListFind(g_ScriptFrame.labels, want);
    if (found || (text == ScriptFallbackText && strcmp(want, "START") == 0)) break;
    // Nothing of the file stays reachable; the fallback is entered at its
    // own label, so a missing label cannot send the load round for ever.
    ShowMissingLabel(want, name, file);
    text = ScriptFallbackText;
    want = "START";
  }

  g_ScriptFrame.lineNo = NodeInt(found);
  g_ScriptFrame.curLine = nullptr;
  if (found) {
    char number[16];
    snprintf(number, sizeof number, "%d", g_ScriptFrame.lineNo);
    g_ScriptFrame.curLine = ListFind(g_pLineList, number);
  }
  IndexLocalLabels(g_ScriptFrame.curLine, g_ScriptFrame.lineNo);
  EndScriptRead();
  return 1;
}

int LoadScriptJoiningLines(const char* name, const char* label, bool joinLines) {
  s_joinLinesAs = joinLines ? 1 : 0;
  const int loaded = LoadScript(name, label);
  s_joinLinesAs = -1;
  return loaded;
}

bool ScriptLinesJoined() { return s_mainLinesJoined; }
