/*
 * Builds a fault report as one line of UTF-16 text and hands it to OutputDebugStringW. ReportFault
 * asks the installed source where the script stands, then appends the parts it has in a fixed
 * order, converting each from its own code page. ShownPath, ShownMember and DamagedPlace word the
 * places that a caller passes in as tried. The source pointer is the only state kept between
 * calls.
 */
#include "base/report.h"

#include <cstring>

#include "base/arc.h"
#include "platform/win.h"

namespace {

FaultPlaceSource s_placeSource = nullptr;

// Lead bytes of two-byte CP932 characters.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Lines as written are cut to this many bytes (never within a character).
constexpr size_t kLineShownMax = 240;

void Append(std::u16string* out, const std::string& text, UINT codePage) {
  if (text.empty()) return;
  // The first call only measures, in UTF-16 units, and the second fills the space added for it.
  // The byte count is passed, so no NUL is counted or written. Text that gives no length adds
  // nothing to the line.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return;
  const size_t at = out->size();
  out->resize(at + static_cast<size_t>(n));
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out->data() + at, n);
}

void Append(std::u16string* out, const char* ascii) {
  // Each byte becomes one unit, which is right for ASCII only; other text needs the overload with
  // a code page.
  for (const char* p = ascii; *p; p++) out->push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
}

// A box's lines joined into one: each line break, with the blanks that
// indent the next line, becomes one blank.
std::string OneLine(const char* text) {
  std::string out;
  for (const char* p = text; *p; p++) {
    if (*p == '\r' || *p == '\n') {
      while (p[1] == '\r' || p[1] == '\n' || p[1] == ' ' || p[1] == '\t') p++;
      out.push_back(' ');
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

// The line as written, cut after kLineShownMax bytes at a character's start.
std::string Shown(const std::string& line, bool utf8) {
  if (line.size() <= kLineShownMax) return line;
  size_t cut = 0;
  // Walks by whole characters and keeps the last start at or before byte 240. With one ASCII byte
  // followed by two-byte characters the starts are 1, 3 and so on to 239, then 241, so the cut
  // falls at 239.
  for (size_t i = 0; i < line.size() && i <= kLineShownMax;) {
    cut = i;
    const unsigned char c = static_cast<unsigned char>(line[i]);
    size_t len = 1;
    if (utf8) {
      while (i + len < line.size() && (static_cast<unsigned char>(line[i + len]) & 0xC0) == 0x80) len++;
    } else if (IsLeadByte(c)) {
      len = 2;
    }
    i += len;
  }
  return line.substr(0, cut) + "...";
}

}  // namespace

void SetFaultPlaceSource(FaultPlaceSource source) { s_placeSource = source; }

std::string ShownPath(const char* path) {
  const std::string given = path ? path : "";
  std::string shown;
  for (size_t i = 0; i < given.size(); i++) {
    if (IsLeadByte(static_cast<unsigned char>(given[i])) && i + 1 < given.size()) {
      // The postfix step passes the lead byte's index and then moves to the trail byte, which the
      // loop's own step leaves behind.
      shown.append(given, i++, 2);  // a trail byte may be a backslash
      continue;
    }
    const char c = given[i] == '\\' ? '/' : given[i];
    // A folder that ends in a separator, joined with one more: one is written.
    if (c == '/' && !shown.empty() && shown.back() == '/') continue;
    shown.push_back(c);
  }
  return shown;
}

std::string DamagedPlace(const std::string& place, const char* fault) {
  // Has no opening bracket of its own: a place ending in ")" lends its bracket, so "a.arc (member
  // X)" with fault "bad size" becomes "a.arc (member X damaged: bad size)".
  const std::string damaged = std::string("damaged: ") + (fault ? fault : "") + ")";
  if (!place.empty() && place.back() == ')') return place.substr(0, place.size() - 1) + " " + damaged;
  return place + " (" + damaged;
}

std::string ShownMember(const CArc& archive, const char* member) {
  const std::string shown = ShownPath(archive.GetPath());
  const std::string name = member ? member : "";
  // Asked before the member's fault: when the archive itself could not be opened, the member is
  // not looked up or named.
  if (const char* fault = archive.GetOpenFault()) return shown + " (not a readable archive: " + fault + ")";
  const std::string place = shown + " (member " + name + ")";
  if (const char* fault = archive.GetMemberFault(name.c_str())) return DamagedPlace(place, fault);
  return place;
}

void ReportFault(FaultTopic topic, const char* text, const char* expected, const std::vector<std::string>& tried) {
  FaultPlace place;
  // Without a source, or when it returns false, the file, line and note parts are all left out,
  // even if the place was partly filled.
  const bool placed = s_placeSource && s_placeSource(topic, &place);
  std::u16string line;
  Append(&line, "kiv: ");
  if (placed && !place.file.empty()) {
    Append(&line, place.file, CP_ACP);
    if (place.line > 0) {
      Append(&line, ":");
      Append(&line, std::to_string(place.line).c_str());
    }
    Append(&line, ": ");
  }
  if (text) Append(&line, OneLine(text), CP_ACP);
  if (placed && place.line > 0) {
    Append(&line, " | line: ");
    // The same flag picks the cutting rule and the code page; if they differed, the cut could
    // split a character.
    Append(&line, Shown(place.text, place.utf8), place.utf8 ? CP_UTF8 : CP_ACP);
  }
  if (expected && *expected) {
    Append(&line, " | expected: ");
    Append(&line, expected, CP_ACP);
  }
  for (size_t i = 0; i < tried.size(); i++) {
    Append(&line, i == 0 ? " | tried: " : ", ");
    Append(&line, tried[i], CP_ACP);
  }
  if (placed && !place.note.empty()) {
    Append(&line, " | note: ");
    Append(&line, place.note, CP_ACP);
  }
  Append(&line, "\n");
  OutputDebugStringW(line.c_str());
}
