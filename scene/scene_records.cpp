// The record tables of windows, buttons, gauges and choices: made, looked
// up, hidden and freed.
#include "scene/scene_records.h"

#include <cstring>

#include "base/base.h"
#include "gfx/buffer.h"
#include "gfx/sprite_record.h"
#include "scene/scene.h"

MsgWindowRecord** g_ppLogWindow = nullptr;

namespace {

// The n-th entry of a table ended by -1, or null.
template <class T>
T* Entry(T** table, int n) {
  if (!table || n < 0) return nullptr;
  for (int i = 0; i <= n; i++)
    if (IsListEnd(table[i])) return nullptr;
  return table[n];
}

template <class T>
int Count(T** table) {
  int n = 0;
  if (table)
    while (!IsListEnd(table[n])) n++;
  return n;
}

// count zero-filled records in a table ended by -1, each with `extra` bytes
// of blocks its owner adds; null when memory runs out. A count memory cannot
// hold fails at once: the room for all of it is asked for first, where
// making records until the heap ran dry took seconds and all the memory.
template <class T>
T** NewTable(int count, size_t extra = 0) {
  if (count < 0) count = 0;
  void* room = EngineAlloc((sizeof(T*) + sizeof(T) + extra) * (size_t)count);
  if (!room) return nullptr;
  EngineFree(room);
  T** table = static_cast<T**>(EngineAlloc(sizeof(T*) * ((size_t)count + 1)));
  if (!table) return nullptr;
  table[count] = ListEnd<T>();
  for (int i = 0; i < count; i++) {
    table[i] = static_cast<T*>(EngineAlloc(sizeof(T)));
    if (!table[i]) {
      // The table ends where memory ran out, so that it can be freed.
      table[i] = ListEnd<T>();
      return table;
    }
  }
  return table;
}

void FreeButtonRecord(ButtonRecord* b) {
  ReleaseButtonImages(b);
  EngineFree(b);
}

void FreeButtonTable(ButtonRecord**& table) {
  if (!table) return;
  for (ButtonRecord** p = table; !IsListEnd(*p); p++)
    if (*p) FreeButtonRecord(*p);
  FreeAndNull(table);
}

void FreeLogRecords() {
  if (g_ppLogWindow) {
    if (MsgWindowRecord* w = g_ppLogWindow[0]; w && !IsListEnd(w)) {
      ReleaseImageRecord(&w->frame);
      ReleaseImageRecord(&w->pagePrompt);
      ReleaseImageRecord(&w->linePrompt);
      FreeWindowButtons(w);
      EngineFree(w);
    }
    FreeAndNull(g_ppLogWindow);
  }
  FreeButtonTable(g_ppLogButtons);
}

void FreeChoiceRecords() {
  for (ChoiceRecord*& c : g_apChoices) {
    if (c && !IsListEnd(c)) EngineFree(c);
    c = nullptr;
  }
  g_nChoiceCount = 0;
  g_nCurChoice = -1;
}

}  // namespace

int EnsureChoiceRecords() {
  if (g_apChoices[0] && !IsListEnd(g_apChoices[0])) return 1;
  for (int i = 0; i < kMaxChoices; i++) {
    g_apChoices[i] = static_cast<ChoiceRecord*>(EngineAlloc(sizeof(ChoiceRecord)));
    if (!g_apChoices[i]) {
      FreeChoiceRecords();
      return 0;
    }
  }
  g_apChoices[kMaxChoices] = ListEnd<ChoiceRecord>();
  return 1;
}

int EnsureLogRecords() {
  if (!g_ppLogWindow) {
    g_ppLogWindow = NewTable<MsgWindowRecord>(1);
    if (!g_ppLogWindow) return 0;
    MsgWindowRecord* w = Entry(g_ppLogWindow, 0);
    if (!w) {
      FreeLogRecords();
      return 0;
    }
    w->width = 800;
    w->height = 600;
    w->tintPercent = 32;
    w->originX = w->cursorX = 30;
    w->originY = w->cursorY = 24;
    w->lineGap = 3;
    w->columns = 24;
    w->lines = 20;
  }
  if (!g_ppLogButtons) {
    g_ppLogButtons = NewTable<ButtonRecord>(kLogButtons);
    if (!g_ppLogButtons || Count(g_ppLogButtons) != kLogButtons) {
      FreeButtonTable(g_ppLogButtons);
      return 0;
    }
  }
  return 1;
}

MsgWindowRecord* LogWindow() { return Entry(g_ppLogWindow, 0); }

// ---- script buttons -----------------------------------------------------------------

void FreeScriptButtons() { FreeButtonTable(g_ppButtons); }

namespace {

// The blocks of a script button that "btn" makes: one pixel byte and a palette.
void GiveButtonBlocks(ButtonRecord* b) {
  b->image.pixels = static_cast<BYTE*>(EngineAlloc(1));
  b->image.palette = static_cast<BYTE*>(EngineAlloc(1024));
  b->image.pixelBytes = b->image.pixels ? 1 : 0;
}

}  // namespace

int CreateScriptButtons(int count) {
  FreeScriptButtons();
  g_ppButtons = NewTable<ButtonRecord>(count, 1 + 1024);
  if (!g_ppButtons) return 0;
  for (ButtonRecord** p = g_ppButtons; !IsListEnd(*p); p++) GiveButtonBlocks(*p);
  if (Count(g_ppButtons) == (count < 0 ? 0 : count)) return 1;
  // Memory ran out part way: none rather than some, and the memory back.
  FreeScriptButtons();
  return 0;
}

int GrowScriptButtons(int count) {
  const auto make = [] {
    ButtonRecord* b = static_cast<ButtonRecord*>(EngineAlloc(sizeof(ButtonRecord)));
    if (b) GiveButtonBlocks(b);
    return b;
  };
  return GrowRecordTable(g_ppButtons, count, make, FreeButtonRecord) ? 1 : 0;
}

ButtonRecord* ScriptButton(int n) { return Entry(g_ppButtons, n); }

int AnyScriptButton() { return Count(g_ppButtons) > 0 ? 1 : 0; }

// ---- gauges -----------------------------------------------------------------------------

void FreeGauges() {
  if (!g_ppGauges) return;
  for (GaugeRecord** p = g_ppGauges; !IsListEnd(*p); p++) EngineFree(*p);
  FreeAndNull(g_ppGauges);
}

int CreateGauges(int count) {
  FreeGauges();
  g_ppGauges = NewTable<GaugeRecord>(count);
  if (g_ppGauges && Count(g_ppGauges) == (count < 0 ? 0 : count)) return 1;
  FreeGauges();
  return 0;
}

int GrowGauges(int count) {
  const auto make = [] { return static_cast<GaugeRecord*>(EngineAlloc(sizeof(GaugeRecord))); };
  return GrowRecordTable(g_ppGauges, count, make, EngineFree) ? 1 : 0;
}

GaugeRecord* Gauge(int n) { return Entry(g_ppGauges, n); }

int GaugeCount() { return Count(g_ppGauges); }

void HideGauges() {
  for (int i = 0; GaugeRecord* g = Gauge(i); i++) g->shown = 0;
}

// The scene reset: the sprites, the script buttons and the gauges hidden.
void HideSceneLayers() {
  HideSpriteLayers();
  HideScriptButtons();
  HideGauges();
}

void FreeWindowRecords() {
  FreeScriptButtons();
  FreeMessageWindows();
  FreeLogRecords();
  FreeGauges();
  FreeChoiceRecords();
}
