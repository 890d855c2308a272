// The backlog: every message and chosen item kept as an entry of g_pLogList
// (a header that places it on a page of the backlog view and names its
// voice, then its text), and the view that shows one page of entries over
// the darkened scene while the scene waits in PND_LOG.
#pragma once

#include <cstdint>

#include "platform/win.h"
#include "scene/scene_entries.h"

struct MsgWindowRecord;
struct NamedValue;

// The 52-byte header of an "@" node's value; the NUL-terminated text
// follows it. A page of the view ends with an entry whose text ends with
// "\f" (or "\F").
struct LogEntry {
  int32_t left, top, right, bottom;  // the voice hit area on its page, game coordinates
  int32_t scriptMode;                // g_nScriptMode when the entry was made
  char voice[32];                    // the voice to replay, "" for none
};
static_assert(sizeof(LogEntry) == 52, "the header is thirteen 32-bit words");

// The counter that names the entries, the lines used on the newest page,
// and the first entry of the page shown (null while the view is closed).
extern int g_nLogCounter;
extern int g_nLogPageLines;
extern NamedValue* g_pLogViewPage;

// The header and the text of an entry (null for a node that is not one).
LogEntry* LogEntryOf(NamedValue* node);
const char* LogEntryText(const NamedValue* node);

// Lays a text out in the geometry of `w` (a copy of the backlog window) as
// the typewriter would print it; the voice escape's name goes to
// g_szPendingVoice. 1 at the end of the text, 0 at a page end escape; *out
// becomes 1 when any character or line break was laid out. w->line is then
// the number of lines beyond the first that the text takes.
int LayoutMessageText(MsgWindowRecord* w, const char* text, int* out);
// RedrawMessageText (declared with the other scene entry points) draws the
// page at g_pLogViewPage into the backlog view's window over the darkened
// scene, with the backlog buttons, and presents it.

// The newest entry's text shown as if its page were closed: its value is
// replaced by a copy with "\f" appended for as long as the guard is armed.
class TempPageMarkGuard {
 public:
  explicit TempPageMarkGuard(bool arm = true);
  ~TempPageMarkGuard();
  TempPageMarkGuard(const TempPageMarkGuard&) = delete;
  TempPageMarkGuard& operator=(const TempPageMarkGuard&) = delete;
  void Arm();
  // The first value back in its node, the copy freed.
  void Restore();

 private:
  NamedValue* node_ = nullptr;
  void* saved_ = nullptr;
};
// Arms a guard on the newest entry: 1 when the entry was given a mark.
int LogTerminateCurrentPage(NamedValue** node, void** saved);
