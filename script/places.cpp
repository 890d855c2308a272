// The places of the stored lines, kept for the author's reports.
#include "script/places.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/report.h"
#include "script/frame.h"
#include "script/macros.h"
#include "script/script.h"

namespace {

typedef unsigned char uchar;

// A text as read, kept while a line of it may still be named: the loaded
// file's, and those that defined macros.
struct Source {
  std::string file;  // empty: the built-in text
  std::string text;
  std::string note;      // what is wrong with the file as a whole, or empty
  std::string encoding;  // the part of the note that says it is no CP932 text
  bool utf8 = false;     // the file is UTF-8 text
};
typedef std::shared_ptr<const Source> SourcePtr;

struct Spot {
  SourcePtr source;
  size_t offset = 0;
};

struct Lines {
  SourcePtr source;
  std::vector<size_t> starts;  // [n]: the offset of line n
};

// The text being read by a load: where it lies while it is read, the lines
// met so far, and the reader's position (npos: none).
struct Reading {
  SourcePtr source;
  const char* base = nullptr;
  Lines lines;
  Lines macro;
  size_t at = std::string::npos;
};

Reading s_read;
Lines s_file;                                     // the loaded file's lines
std::map<const NamedValue*, Lines> s_macroLines;  // by the body's first line
uint32_t s_macroListClears = 0;                   // the macro list's clears they know of
Spot s_run;                                       // the line last run
int s_runningLines = 0;
std::set<std::string> s_noted;  // files whose note was said
// The markup faults whose box was shown, by file and kind (the files that
// are no CP932 text under kind -1: the box of the whole file).
std::set<std::pair<std::string, int>> s_boxed;

// ---- what is wrong with a whole file ----

// UTF-8 with at least one character of more than one byte (CP932 text of
// Japanese characters almost never is valid UTF-8).
bool LooksUtf8(const std::string& t) {
  bool wide = false;
  for (size_t i = 0; i < t.size();) {
    const uchar c = static_cast<uchar>(t[i]);
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || (len == 2 && c < 0xC2) || i + len > t.size()) return false;
    for (size_t k = 1; k < len; k++)
      if ((static_cast<uchar>(t[i + k]) & 0xC0) != 0x80) return false;
    wide = wide || len > 1;
    i += len;
  }
  return wide;
}

// CP932: single bytes below 0x80 (no NUL) and 0xA1 to 0xDF, or a lead byte
// with a trail byte.
bool IsCp932(const std::string& t) {
  for (size_t i = 0; i < t.size(); i++) {
    const uchar c = static_cast<uchar>(t[i]);
    if (c == 0) return false;
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
    if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) || i + 1 >= t.size()) return false;
    const uchar d = static_cast<uchar>(t[++i]);
    if (d < 0x40 || d == 0x7F || d > 0xFC) return false;
  }
  return true;
}

bool HasLfLineEnds(const std::string& t) {
  for (size_t i = 0; i < t.size(); i++)
    if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) return true;
  return false;
}

// What is wrong with the file's text encoding, or empty: it is CP932.
std::string EncodingNoteOf(const Source& s) {
  const bool bom = s.text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const bool utf16 = s.text.compare(0, 2, "\xFF\xFE") == 0 || s.text.compare(0, 2, "\xFE\xFF") == 0;
  if (utf16)
    return s.file +
           " is UTF-16 text, but scripts are read as CP932 (Shift_JIS): save it as CP932 (scriptconv converts UTF-8 "
           "text)";
  if (bom || s.utf8)
    return s.file +
           " is UTF-8 text, but scripts are read as CP932 (Shift_JIS): save it as CP932 (scriptconv converts it)";
  if (!IsCp932(s.text)) return s.file + " is not CP932 (Shift_JIS) text, which scripts are read as";
  return "";
}

std::string NoteOf(const Source& s) {
  std::string note = s.encoding;
  // UTF-16 by its byte order mark; its line ends are CR LF as 0D 00 0A 00 (or
  // 00 0D 00 0A), which are not said to be LF ones.
  const bool utf16 = s.text.compare(0, 2, "\xFF\xFE") == 0 || s.text.compare(0, 2, "\xFE\xFF") == 0;
  if (!utf16 && HasLfLineEnds(s.text)) {
    if (!note.empty()) note += "; ";
    note += s.file + " has LF line ends, but script lines end only at CR LF: save it with CR LF line ends";
  }
  return note;
}

// ---- places ----

void PlaceAt(const Source& s, size_t offset, FaultPlace* place) {
  const std::string& t = s.text;
  if (offset > t.size()) offset = t.size();
  const size_t before = offset == 0 ? std::string::npos : t.rfind('\n', offset - 1);
  const size_t start = before == std::string::npos ? 0 : before + 1;
  size_t end = t.find('\n', start);
  if (end == std::string::npos) end = t.size();
  if (end > start && t[end - 1] == '\r') end--;
  const size_t from = start == 0 && t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : start;
  place->file = s.file;
  place->text = t.substr(from, end > from ? end - from : 0);
  place->utf8 = s.utf8;
  place->line = 1;
  for (size_t i = 0; i < start; i++) place->line += t[i] == '\n';
}

// The file's note, the first time a report concerns the file.
void SayNote(const Source& s, FaultPlace* place) {
  if (place->file.empty()) place->file = s.file;
  if (s.note.empty() || !s_noted.insert(s.file).second) return;
  place->note = place->note.empty() ? s.note : place->note + "; " + s.note;
}

bool PlaceNow(FaultTopic topic, FaultPlace* place) {
  // The built-in text is no file of the author's.
  const Source* reading = s_read.source && !s_read.source->file.empty() ? s_read.source.get() : nullptr;
  if (reading && s_read.at != std::string::npos) {
    PlaceAt(*reading, s_read.at, place);
    SayNote(*reading, place);
    return true;
  }
  if (topic == FaultTopic::kFile && !s_read.source && s_runningLines == 0) return false;
  // A load as a whole (a file or a label that is missing) is about the line
  // that asked for it, and about the file read.
  if (s_run.source) {
    PlaceAt(*s_run.source, s_run.offset, place);
    SayNote(*s_run.source, place);
  }
  if (reading) SayNote(*reading, place);
  return !place->file.empty();
}

size_t OffsetOf(const char* at) {
  if (!s_read.source || !at || at < s_read.base) return std::string::npos;
  const size_t offset = static_cast<size_t>(at - s_read.base);
  return offset <= s_read.source->text.size() ? offset : std::string::npos;
}

void Put(Lines* lines, int32_t no, const char* at) {
  const size_t offset = OffsetOf(at);
  if (no < 0 || offset == std::string::npos) return;
  if (lines->starts.size() <= static_cast<size_t>(no)) lines->starts.resize(static_cast<size_t>(no) + 1, offset);
  lines->starts[static_cast<size_t>(no)] = offset;
}

}  // namespace

void BeginScriptRead(const char* file, const char* text, size_t size) {
  SetFaultPlaceSource(PlaceNow);
  auto source = std::make_shared<Source>();
  source->file = file ? file : "";
  source->text.assign(text ? text : "", text ? size : 0);
  if (!source->file.empty()) {
    source->utf8 = LooksUtf8(source->text);
    source->encoding = EncodingNoteOf(*source);
    source->note = NoteOf(*source);
  }
  s_read = Reading{};
  s_read.source = source;
  s_read.base = text;
  s_read.lines.source = source;
  s_read.macro.source = source;
}

void NoteScriptLine(int32_t no, const char* at) { Put(&s_read.lines, no, at); }

void NoteReadPosition(const char* at) {
  if (s_read.source) s_read.at = OffsetOf(at);
}

void NoteMacroLine(int32_t no, const char* at) {
  if (no == 1) s_read.macro.starts.clear();
  Put(&s_read.macro, no - 1, at);
}

namespace {

// The places of the macros there are: macros go only all together, when
// their list is emptied, and their places with them.
std::map<const NamedValue*, Lines>& MacroLines() {
  if (ListClearCount(&g_pMacroList) != s_macroListClears) {
    s_macroLines.clear();
    s_macroListClears = ListClearCount(&g_pMacroList);
  }
  return s_macroLines;
}

}  // namespace

void KeepMacroLines(const NamedValue* body) {
  if (body && s_read.source) MacroLines()[body] = s_read.macro;
  s_read.macro.starts.clear();
}

void EndScriptRead() {
  if (!s_read.source) return;
  s_file = std::move(s_read.lines);
  s_read = Reading{};
}

void NoteLineRun(ScriptFrame* frame) {
  const Lines* lines = &s_file;
  size_t index = static_cast<size_t>(frame->lineNo);
  if (IsMacroFrame(frame)) {
    auto found = MacroLines().find(FrameLines(frame));
    if (found == MacroLines().end()) return;
    lines = &found->second;
    index -= 1;  // body lines count from 1
  }
  // The built-in text is no file of the author's: its lines are reported as
  // the line that led to it.
  if (!lines->source || lines->source->file.empty() || index >= lines->starts.size()) return;
  s_run = Spot{lines->source, lines->starts[index]};
}

bool TakeMarkupBox(int kind, std::string* fileBox) {
  fileBox->clear();
  const Source* reading = s_read.source && !s_read.source->file.empty() ? s_read.source.get() : nullptr;
  if (!reading) return true;
  if (reading->encoding.empty()) return s_boxed.insert({reading->file, kind}).second;
  // Its text lines are garbled, most of them: one box says so for the file.
  if (s_boxed.insert({reading->file, -1}).second)
    *fileBox = "スクリプト「 " + reading->file +
               " 」は CP932（Shift_JIS）のテキストではありません。\n"
               "CP932 で保存してください（UTF-8 のファイルは scriptconv で変換できます）。\n"
               "読めない行の知らせは、この後は標準エラー出力にだけ書きます。\n" +
               reading->encoding;
  return false;
}

RunningLine::RunningLine() { s_runningLines++; }
RunningLine::~RunningLine() { s_runningLines--; }

bool RunningBuiltInText() { return s_file.source && s_file.source->file.empty(); }
