// Loading a saved game: the file is read whole and taken apart into a
// staging record first, every count, string and record inside the bytes
// read; only a file that reads to its end and whose script exists replaces
// the running game. Then the scene is taken down, the state put back, the
// script reloaded at the saved line, the picture rebuilt, the backlog
// started with the saved page, and the load-resume effect cross-fades to
// the restored screen.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "base/path.h"
#include "base/report.h"
#include "gfx/blit.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/gauge.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/saved_game.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene/scene_records.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "script/script.h"
#include "script/system.h"
#include "script/text_lines.h"
#include "sound/sound.h"

namespace {

// The longest saved game that is read; a longer file is refused.
constexpr size_t kMaxSavedGameSize = 16u << 20;
// The most records a load makes a table of layers, script buttons or
// gauges grow to, so that a file cannot make it take memory without bound.
constexpr int kMostGrownRecords = 1024;
int GrownCount(size_t saved) { return (int)std::min<size_t>(saved, kMostGrownRecords); }
// The longest text value kept (no script line is longer).
constexpr size_t kLineBufferSizeForValues = 65535;

// ---- the staging record ------------------------------------------------------------------

struct StackEntry {
  std::string name;
  std::string file, label, block;
  int32_t line = 0;
  int32_t value = 0;
  bool readTheOtherWay = false;  // "gsb": the caller's file, against the saved mode
};

struct Value {
  std::string name;
  char tag = 0;
  float f = 0;
  int32_t i = 0;
  std::string text;
  std::vector<Value> elements;  // '*'
};

struct Choice {
  int32_t x, y, w, h;
  std::string text;
};

struct Image {
  bool present = false;
  std::string name;
  int32_t x = 0, y = 0, cells = 0, position = 0;
};

struct WindowButton {
  std::string image, function, hover;
  int32_t x, y, hoverX, hoverY;
};

struct Window {
  int32_t w[18];
  Image frame, pagePrompt, linePrompt;
  bool hasButtons = false;
  std::vector<WindowButton> buttons;
};

struct Sprite {
  std::string name;
  int32_t x, y, cells, cell, spriteClass, blend, anchor, animation;
  int32_t mark = 0;  // kLayerNotShownYetMark, kLayerStillShownMark or 0
};

struct ScriptButton {
  std::string name, caption;
  int32_t x, y, captionX, captionY;
  bool off = false;  // saved switched off, with its picture
};

struct SavedGame {
  std::string memo, comment, voice, file, label, block;
  int32_t line = 0, cursor = 0;
  std::string page, typed;
  int32_t bgmMode, bgmKeep, seMode, envMode, monoFilter, curWindow, scriptMode, waitState, reserved, newPage;
  std::string bgmName, seName, envName;
  std::vector<StackEntry> stack;
  std::vector<Value> variables, constants;
  std::vector<Choice> choices;
  std::vector<Window> windows;
  std::vector<Sprite> sprites;
  int32_t buf[14];
  std::string overlayName;
  std::vector<ScriptButton> buttons;
  std::vector<std::array<int32_t, 10>> gauges;
};

// ---- parsing -----------------------------------------------------------------------------

std::string HeaderString(const std::vector<uint8_t>& bytes, size_t at, size_t field) {
  const char* p = reinterpret_cast<const char*>(bytes.data() + at);
  return std::string(p, strnlen(p, field - 1));
}

int32_t HeaderWord(const std::vector<uint8_t>& bytes, size_t at) {
  return (int32_t)((uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
                   (uint32_t)bytes[at + 3] << 24);
}

bool IsTypeWord(int32_t word) { return word == '!' || word == '$' || word == '%' || word == '*'; }

// The section tag is next. A variable or constant of the tag's own name
// (its name is the same word) is followed by a type word; the tag never is.
bool TagAhead(const SavedGameReader& in, uint32_t tag) {
  int32_t after;
  return in.TagAt(0, tag) && !(in.PeekAt(1, &after) && IsTypeWord(after));
}

// One value record (name, type word, value); `element` records inside a
// '*' sub-list hold only '!', '$' and '%'.
bool ReadValue(SavedGameReader& in, Value* v, bool element) {
  const size_t start = in.Position();
  v->name = in.String(kNameMax);
  v->tag = (char)(in.Word() & 0xFF);
  if (in.Failed()) return false;
  switch (v->tag) {
    case '!':
      v->f = in.Float();
      break;
    case '%':
      v->i = in.Word();
      break;
    case '$':
      v->text = in.String(kLineBufferSizeForValues);
      break;
    case '*':
      if (element) {
        in.Seek(start);
        return false;
      }
      break;
    default:
      if (element) {
        in.Seek(start);
        return false;
      }
      break;
  }
  if (v->tag != '*' || element) return !in.Failed();
  // The elements carry the name of the variable command that made the list
  // ("que", "stack" or "pool") and repeat it; an empty list has none, so
  // the next record is only an element when it is named so.
  const size_t first = in.Position();
  std::string name = in.String(kNameMax);
  in.Seek(first);
  if (in.Failed() || (name != "que" && name != "stack" && name != "pool")) return !in.Failed();
  for (;;) {
    const size_t at = in.Position();
    std::string next = in.String(kNameMax);
    in.Seek(at);
    if (in.Failed() || next != name) break;
    Value e;
    if (!ReadValue(in, &e, true)) break;
    v->elements.push_back(std::move(e));
  }
  return !in.Failed();
}

bool ReadValues(SavedGameReader& in, uint32_t endTag, std::vector<Value>* out) {
  while (!TagAhead(in, endTag)) {
    Value v;
    if (!ReadValue(in, &v, false)) return false;
    out->push_back(std::move(v));
  }
  return true;
}

Image ReadImage(SavedGameReader& in, int extraWords) {
  Image image;
  image.present = true;
  image.name = in.Fixed(4, 15);
  image.x = in.Word();
  image.y = in.Word();
  if (extraWords >= 1) image.cells = in.Word();
  if (extraWords >= 2) image.position = in.Word();
  return image;
}

bool Parse(const std::vector<uint8_t>& bytes, SavedGame* g) {
  if (bytes.size() < kSavedPageAt) return false;
  g->memo = HeaderString(bytes, kSavedMemoAt, kSavedCommentAt - kSavedMemoAt);
  g->comment = HeaderString(bytes, kSavedCommentAt, kSavedVoiceAt - kSavedCommentAt);
  g->voice = HeaderString(bytes, kSavedVoiceAt, kSavedFileAt - kSavedVoiceAt);
  g->file = HeaderString(bytes, kSavedFileAt, kSavedLabelAt - kSavedFileAt);
  g->label = HeaderString(bytes, kSavedLabelAt, kSavedBlockAt - kSavedLabelAt);
  g->block = HeaderString(bytes, kSavedBlockAt, kSavedLineAt - kSavedBlockAt);
  g->line = HeaderWord(bytes, kSavedLineAt);
  g->cursor = HeaderWord(bytes, kSavedCursorAt);

  SavedGameReader in(bytes.data(), bytes.size());
  in.Seek(kSavedPageAt);
  g->page = in.String(kPageTextSize - 1);
  g->typed = in.String(kOutputBufferSize - 1);
  g->bgmMode = in.Word();
  g->bgmKeep = in.Word();
  g->bgmName = in.Fixed(4, 15);
  g->seMode = in.Word();
  g->seName = in.Fixed(4, 15);
  g->envMode = in.Word();
  g->envName = in.Fixed(4, 15);
  g->monoFilter = in.Word();
  g->curWindow = in.Word();
  g->scriptMode = in.Word();
  g->waitState = in.Word();
  g->reserved = in.Word();
  g->newPage = in.Word();
  in.Expect(SavedTag("STK"));
  if (in.Failed()) return false;

  while (!in.TagAt(0, SavedTag("VAR"))) {
    StackEntry e;
    e.name = in.String(kNameMax);
    if (e.name == "jsb") {
      e.label = in.String(kLabelNameSize - 1);
      e.line = in.Word();
    } else if (e.name == "gsb") {
      e.file = in.String(kFileNameSize - 1);
      e.label = in.String(kLabelNameSize - 1);
      e.line = in.Word();
      if (e.line > 0 && (e.line & kReturnReadTheOtherWayMark)) {
        e.line &= ~kReturnReadTheOtherWayMark;
        e.readTheOtherWay = true;
      }
      e.block = in.String(kBlockTagSize - 1);
    } else if (e.name == "wh") {
      e.value = in.Word();
    }
    if (in.Failed()) return false;
    g->stack.push_back(std::move(e));
  }
  in.Expect(SavedTag("VAR"));
  if (!ReadValues(in, SavedTag("DEF"), &g->variables)) return false;
  in.Expect(SavedTag("DEF"));
  if (!ReadValues(in, SavedTag("SEL"), &g->constants)) return false;
  in.Expect(SavedTag("SEL"));

  const int32_t count = in.Word();
  if (in.Failed() || count < 0 || count > kMaxChoices) return false;
  for (int i = 0; i < count; i++) {
    Choice c;
    c.x = in.Word();
    c.y = in.Word();
    c.w = in.Word();
    c.h = in.Word();
    c.text = in.String(sizeof ChoiceRecord::text - 1);
    g->choices.push_back(std::move(c));
  }
  in.Expect(SavedTag("WND"));
  if (in.Failed()) return false;

  while (!in.TagAt(0, SavedTag("SPR"))) {
    Window w;
    for (int32_t& v : w.w) v = in.Word();
    if (in.Take(SavedTag("FRM"))) w.frame = ReadImage(in, 0);
    if (in.Take(SavedTag("FP"))) w.pagePrompt = ReadImage(in, 2);
    if (in.Take(SavedTag("PP"))) w.linePrompt = ReadImage(in, 1);
    if (in.Take(SavedTag("BTN"))) {
      w.hasButtons = true;
      while (!in.Failed() && !in.TagAt(0, SavedTag("SPR")) && !in.Take(SavedTag("WND"))) {
        WindowButton b;
        b.image = in.Fixed(8, 15);
        b.function = in.Fixed(8, sizeof ButtonRecord::name - 1);
        b.x = in.Word();
        b.y = in.Word();
        b.hover = in.Fixed(8, 15);
        b.hoverX = in.Word();
        b.hoverY = in.Word();
        w.buttons.push_back(std::move(b));
      }
    }
    if (in.Failed()) return false;
    g->windows.push_back(std::move(w));
  }
  in.Expect(SavedTag("SPR"));

  // A sprite named like the tag is told apart by what follows a real tag:
  // 14 words of scene state, then "BTN".
  while (!(in.TagAt(0, SavedTag("BUF")) && in.TagAt(15, SavedTag("BTN")))) {
    Sprite s;
    s.name = in.Fixed(4, 15);
    s.x = in.Word();
    s.y = in.Word();
    s.cells = in.Word();
    s.cell = in.Word();
    s.spriteClass = in.Word();
    s.blend = in.Word();
    s.anchor = in.Word();
    s.animation = in.Word();
    const int32_t mark = s.animation & ~0xFFFF;
    if (mark == kLayerNotShownYetMark || mark == kLayerStillShownMark) s.mark = mark;
    if (in.Failed()) return false;
    g->sprites.push_back(std::move(s));
  }
  in.Expect(SavedTag("BUF"));
  for (int i = 0; i < 8; i++) g->buf[i] = in.Word();
  g->overlayName = in.Fixed(4, 15);
  g->buf[12] = in.Word();
  g->buf[13] = in.Word();
  in.Expect(SavedTag("BTN"));
  if (in.Failed()) return false;

  while (!(in.TagAt(0, SavedTag("ANM")) && in.TagAt(1, SavedTag("GG")))) {
    ScriptButton b;
    b.name = in.Fixed(4, 15);
    b.x = in.Word();
    b.y = in.Word();
    b.caption = in.String(sizeof ButtonRecord::caption - 1);
    b.captionX = in.Word();
    if (b.captionX == kSwitchedOffButtonMark) {
      b.off = true;
      b.captionX = 0;
    }
    b.captionY = in.Word();
    if (in.Failed()) return false;
    g->buttons.push_back(std::move(b));
  }
  in.Expect(SavedTag("ANM"));
  in.Expect(SavedTag("GG"));
  if (in.Failed() || in.Left() % 40 != 0) return false;
  while (in.Left() > 0) {
    std::array<int32_t, 10> gauge;
    for (int32_t& v : gauge) v = in.Word();
    g->gauges.push_back(gauge);
  }
  return !in.Failed();
}

// ---- applying ----------------------------------------------------------------------------

CArc* GraphicsArchive() { return g_app.m_pEngine ? &g_app.m_pEngine->m_GrpArc : nullptr; }

// A picture into an image record as the window commands load it; an empty
// name only empties the record's name.
void LoadOrClear(SpriteRecord* image, const std::string& name, int mode, int filtered) {
  if (name.empty())
    image->name[0] = 0;
  else
    LoadSpriteImage(image, name.c_str(), mode, GraphicsArchive(), filtered, filtered);
}

// The script of the save can be read: a loose text, an archive member or a
// loose packed script.
bool ScriptExists(const std::string& name) {
  if (name.empty() || name.size() >= kFileNameSize || !IsPlainFileName(name.c_str())) return false;
  char path[sizeof g_szBaseDir + 64];
  snprintf(path, sizeof path, "%s\\txt\\%s.TXT", g_szBaseDir, name.c_str());
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
  if (CKivBase* engine = g_app.m_pEngine) {
    const std::string member = name + ".SCR";
    if (engine->m_ScrArc.Find(member.c_str()) >= 0) return true;
  }
  snprintf(path, sizeof path, "%s\\scr\\%s.scr", g_szBaseDir, name.c_str());
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

NamedValue* AppendValue(NamedValueList* list, const Value& v) {
  switch (v.tag) {
    case '!':
      return ListAppend(v.name.c_str(), list, '!', &v.f, nullptr);
    case '%':
      return ListAppend(v.name.c_str(), list, '%', &v.i, nullptr);
    case '$':
      return ListAppend(v.name.c_str(), list, '$', v.text.c_str(), nullptr);
    case '*': {
      NamedValue* node = ListAppend(v.name.c_str(), list, '*', nullptr, nullptr);
      if (node)
        for (const Value& e : v.elements) AppendValue(&node->sub, e);
      return node;
    }
    default:
      return nullptr;
  }
}

void RestoreValues(NamedValueList* list, const std::vector<Value>& values) {
  ListClear(list);
  for (const Value& v : values) AppendValue(list, v);
}

// A "gsb" entry's caller file was read joined as the saved mode joins, or
// the other way where the entry says so.
void RestoreControlStack(const std::vector<StackEntry>& stack, int scriptMode) {
  NamedValueList* list = &g_ScriptFrame.controlStack;
  ListClear(list);
  const int32_t zero = 0;
  // The bottom entry is always there, as the interpreter keeps it.
  if (stack.empty() || stack.front().name != "top") ListAppend("top", list, '%', &zero, nullptr);
  for (const StackEntry& e : stack) {
    if (e.name == "top") {
      ListAppend("top", list, '%', &zero, nullptr);
    } else if (e.name == "wh") {
      ListAppend("wh", list, '%', &e.value, nullptr);
    } else if (e.name == "jsb" || e.name == "gsb") {
      const char* name = e.name.c_str();
      NamedValue* node = ListAppend(name, list, '*', nullptr, nullptr);
      if (!node) continue;
      if (e.name == "gsb") ListAppend(name, &node->sub, '$', e.file.c_str(), nullptr);
      ListAppend(name, &node->sub, '$', e.label.c_str(), nullptr);
      ListAppend(name, &node->sub, '%', &e.line, nullptr);
      if (e.name == "gsb") {
        ListAppend(name, &node->sub, '$', e.block.c_str(), nullptr);
        const int32_t joined = (scriptMode != 2) != e.readTheOtherWay ? 1 : 0;
        ListAppend(name, &node->sub, '%', &joined, nullptr);
      }
    }
    // Other names are not entries the interpreter makes: they are left out.
  }
}

void Unpack(int32_t word, uint8_t* out, int n) {
  for (int i = 0; i < n; i++) out[i] = (uint8_t)((uint32_t)word >> (24 - 8 * i));
}

void RestoreWindow(MsgWindowRecord* w, const Window& s) {
  Unpack(s.w[0], w->tintColor, 3);
  w->x = (int16_t)s.w[1];
  w->y = (int16_t)s.w[2];
  w->width = (int16_t)s.w[3];
  w->height = (int16_t)s.w[4];
  w->tintPercent = (uint8_t)s.w[5];
  w->bgX = (int16_t)s.w[6];
  w->bgY = (int16_t)s.w[7];
  w->bgWidth = (int16_t)s.w[8];
  w->bgHeight = (int16_t)s.w[9];
  Unpack(s.w[10], w->bgColor, 3);
  w->opacity = (uint8_t)g_nWindowOpacity;  // the setting of now, not of the save
  w->originX = (int16_t)s.w[12];
  w->originY = (int16_t)s.w[13];
  w->lineGap = (int8_t)s.w[14];
  w->charGap = (int8_t)s.w[15];
  w->lines = (int8_t)s.w[16];
  w->columns = (int8_t)s.w[17];

  if (s.frame.present) {
    LoadOrClear(&w->frame, s.frame.name, 0, 0);
    w->frame.x = (int16_t)s.frame.x;
    w->frame.y = (int16_t)s.frame.y;
    w->frame.cells = 0;
    w->frame.cell = 0;
  } else {
    ReleaseImageRecord(&w->frame);
  }
  if (s.pagePrompt.present) {
    LoadOrClear(&w->pagePrompt, s.pagePrompt.name, 0, 0);
    w->pagePrompt.x = (int16_t)s.pagePrompt.x;
    w->pagePrompt.y = (int16_t)s.pagePrompt.y;
    w->pagePrompt.cells = (int8_t)s.pagePrompt.cells;
    w->pagePromptAnchor = (int8_t)s.pagePrompt.position;
    w->pagePrompt.cell = 0;
  }
  if (s.linePrompt.present) {
    LoadOrClear(&w->linePrompt, s.linePrompt.name, 0, 0);
    w->linePrompt.x = (int16_t)s.linePrompt.x;
    w->linePrompt.y = (int16_t)s.linePrompt.y;
    w->linePrompt.cells = (int8_t)s.linePrompt.cells;
    w->linePrompt.cell = 0;
  }
  if (!s.hasButtons) return;
  FreeWindowButtons(w);
  for (const WindowButton& r : s.buttons) {
    ButtonRecord* b = AppendWindowButton(w);
    if (!b) break;
    b->image.cells = 2;
    b->image.cell = 0;
    if (r.image.empty()) continue;
    LoadOrClear(&b->image, r.image, 0, 0);
    b->image.cells = 2;
    b->image.cell = 0;
    CopyCut(b->name, sizeof b->name, r.function.c_str());
    b->image.x = (int16_t)r.x;
    b->image.y = (int16_t)r.y;
    if (r.hover.empty()) continue;
    b->hoverImage = NewSpriteRecord(0, 0);
    if (!b->hoverImage) continue;
    LoadOrClear(b->hoverImage, r.hover, 0, 0);
    b->hoverImage->cells = 0;
    b->hoverImage->spriteClass = 1;
    b->hoverImage->x = (int16_t)r.hoverX;
    b->hoverImage->y = (int16_t)r.hoverY;
  }
}

void RestoreSprite(SpriteRecord* s, const Sprite& r) {
  LoadOrClear(s, r.name, 0, 1);
  s->x = (int16_t)r.x;
  s->y = (int16_t)r.y;
  s->cells = (int8_t)r.cells;
  s->cell = (int8_t)r.cell;
  s->spriteClass = (int8_t)r.spriteClass;
  s->blend = (int8_t)r.blend;
  s->anchor = (int8_t)r.anchor;
  s->animation = (uint16_t)r.animation;
}

void RestoreSceneExtras(const SavedGame& g) {
  CKivBase* engine = g_app.m_pEngine;
  g_crBackground = (COLORREF)g.buf[2];
  if (!engine) return;
  engine->m_nRasterPhase = g.buf[0];
  engine->m_nRasterMode = g.buf[1];
  engine->m_bReadColor = g.buf[3];
  engine->m_nRbtnValue = g.buf[4];
  CWeather& weather = engine->m_Weather;
  switch (g.buf[5]) {
    case 0:
      weather.SwitchOff();
      break;
    case 1:
      // Queued when the particles fade out now, else started at full level.
      weather.Start(g.buf[6]);
      break;
    case 2:
      if (weather.m_nState == 1) weather.m_nState = 2;
      break;
    default:
      break;
  }
  COverlay& overlay = engine->m_Overlay;
  switch (g.buf[7]) {
    case 0:
      overlay.SwitchOff();
      break;
    case 1:
      if (!g.overlayName.empty() && IsPlainFileName(g.overlayName.c_str())) overlay.Start(g.overlayName.c_str());
      break;
    case 2:
      if (overlay.m_nState == 1) overlay.m_nState = 2;
      break;
    default:
      break;
  }
  overlay.m_nSpeedX = g.buf[12];
  overlay.m_nSpeedY = g.buf[13];
}

void RestoreScriptButton(ButtonRecord* b, const ScriptButton& r) {
  LoadOrClear(&b->image, r.name, 3, 0);
  b->image.x = (int16_t)r.x;
  b->image.y = (int16_t)r.y;
  b->image.cells = 2;
  b->image.cell = 0;
  CopyCut(b->caption, sizeof b->caption, r.caption.c_str());
  b->captionX = (int16_t)r.captionX;
  b->captionY = (int16_t)r.captionY;
}

void RestoreGauge(GaugeRecord* g, const std::array<int32_t, 10>& r) {
  Unpack(r[0], g->colour, 4);
  g->x = (int16_t)r[1];
  g->y = (int16_t)r[2];
  g->width = (int16_t)r[3];
  g->height = (int16_t)r[4];
  g->tintPercent = (int8_t)r[5];
  g->shown = (uint8_t)r[6];
  g->direction = (int16_t)r[7];
  g->maximum = (int16_t)r[8];
  g->value = (int16_t)r[9];
}

// The records of the file go by index to the records that exist; the rest
// of either side is left alone. Records that find none (the table could not
// grow to them) are told of, naming the `kind`.
template <class Record, class Saved, class Apply>
void ByIndex(Record** table, const std::vector<Saved>& saved, Apply apply, const char* kind = nullptr) {
  size_t i = 0;
  for (; table && i < saved.size() && !IsListEnd(table[i]); i++)
    if (table[i]) apply(table[i], saved[i]);
  if (!kind || i == saved.size()) return;
  const std::string text = "the saved game holds " + std::to_string(saved.size()) + " " + kind + "; only the first " +
                           std::to_string(i) + " are brought back";
  ReportFault(FaultTopic::kFile, text.c_str(), ("at most " + std::to_string(kMostGrownRecords) + " " + kind).c_str());
}

// The layers switched on or off since the screen was last composed, as
// straight play still showed them when the game was saved: one switched on
// is left out of the loaded picture, one switched off (written with its
// picture) is in it. Each name's first byte is kept to put back.
std::vector<char> ShowLayersAsOnScreen(const SavedGame& g) {
  std::vector<char> firsts;
  for (size_t i = 0; g_ppSprites && i < g.sprites.size() && !IsListEnd(g_ppSprites[i]); i++) {
    SpriteRecord* s = g_ppSprites[i];
    if (!s || g.sprites[i].mark != kLayerNotShownYetMark) continue;
    firsts.push_back(s->name[0]);
    s->name[0] = 0;
  }
  return firsts;
}

// After the loaded picture: the records as the layer commands left them,
// for the next transition to show.
void LayersBackToTheirRecords(const SavedGame& g, const std::vector<char>& firsts) {
  size_t k = 0;
  bool changed = false;
  for (size_t i = 0; g_ppSprites && i < g.sprites.size() && !IsListEnd(g_ppSprites[i]); i++) {
    SpriteRecord* s = g_ppSprites[i];
    if (!s || !g.sprites[i].mark) continue;
    changed = true;
    if (g.sprites[i].mark == kLayerNotShownYetMark && k < firsts.size()) s->name[0] = firsts[k++];
    if (g.sprites[i].mark == kLayerStillShownMark) s->name[0] = 0;
  }
  if (CKivBase* engine = g_app.m_pEngine; engine && changed) engine->m_bSpriteChanged = 1;
}

// The restored scene drawn onto the scene screen: the background, the
// script buttons with their captions, the gauges, the sprites.
void DrawRestoredScene(const SavedGame& g) {
  VirtualScreen* scene = g_pVsScene;
  if (!scene) return;
  VsClear(scene, g_crBackground);
  SpriteRecord* background = g_ppSprites && !IsListEnd(g_ppSprites[0]) ? g_ppSprites[0] : nullptr;
  if (background && background->name[0])
    DrawSprite(background, background->x, background->y, scene, 0, background->cells, 255, 1, 1);
  // Every button with a picture is on again, in its normal look, but for
  // those saved switched off.
  for (int i = 0; ButtonRecord* b = ::ScriptButton(i); i++) {
    const bool off = (size_t)i < g.buttons.size() && g.buttons[i].off;
    b->state = b->image.name[0] && !off ? 0 : 3;
  }
  DrawScriptButtons(scene);
  if (g_ppGauges) {
    for (GaugeRecord** p = g_ppGauges; !IsListEnd(*p); p++) {
      const GaugeRecord* g = *p;
      if (!g || g->shown != 1) continue;
      if (g->direction == 0) {
        // A gauge without a maximum has no bar.
        if (g->maximum == 0) continue;
        const int64_t fill = (int64_t)g->value * g->width / g->maximum;
        RECT r{g->x, g->y, (LONG)(g->x + fill - 1), g->y + g->height + 1};
        FillTintRect(&r, g->tintPercent, scene->pixels, scene->pixels, g->colour[0], g->colour[1], g->colour[2]);
      } else if (g->direction < 1 || g->direction > 3) {
        MessageBoxA(g_hWnd, "ゲージに設定された方向が不正です。", "デバッグ", MB_OK);
      }
    }
  }
  if (g_ppSprites && background) {
    for (SpriteRecord** p = g_ppSprites + 1; !IsListEnd(*p); p++) {
      SpriteRecord* s = *p;
      if (s && s->name[0]) DrawSprite(s, s->x, s->y, scene, s->cell, s->cells, 255, 1, 1);
    }
  }
}

// Whether the game was saved at a line prompt inside its message. The
// typewriter puts the message on the page up to each prompt it stops at,
// so the page then ends with that escape, and the typewriter text of the
// file is the rest of the message, to be typed after the click.
bool SavedInsideMessage(const SavedGame& g) {
  const std::string& page = g.page;
  if ((uint32_t)g.waitState != PND_PPROMPT || g.cursor < 2 || page.size() < (size_t)g.cursor) return false;
  const char opener = page[page.size() - 2], letter = page[page.size() - 1];
  return (opener == '\\' || opener == '@') && (letter == 'p' || letter == 'P');
}

// The whole message of a game saved at a prompt inside it: the part on the
// page (the message began the copy at the buffer start), then the rest.
std::string SavedMessage(const SavedGame& g) { return g.page.substr(g.page.size() - (size_t)g.cursor) + g.typed; }

// The backlog's entry for the restored page: the typewriter text in script
// mode 2, the page text otherwise; saved at a prompt inside a message, the
// message (in script mode 2) or the page with the rest of the message, as
// read straight through.
std::string RestoredLogEntry(const SavedGame& g) {
  std::string page = g_pszPageText ? g_pszPageText : "";
  // A page whose window was cleared for an effect keeps the line breaks
  // down to where its text goes on; its entry begins with the text.
  size_t from = 0;
  while (page.size() >= from + 2 && (page[from] == '\\' || page[from] == '@') &&
         (page[from + 1] == 'n' || page[from + 1] == 'N'))
    from += 2;
  page.erase(0, from);
  if (SavedInsideMessage(g)) return g_nScriptMode == 2 ? SavedMessage(g) : page + g.typed;
  return g_nScriptMode == 2 ? g.typed : page;
}

// The message of the saved line rebuilt in the output buffer, the page
// text standing for it when the two differ, and the typewriter's position.
// True when the message goes on typing after the resume.
bool RestoreMessage(const SavedGame& g) {
  ScriptFrame& f = g_ScriptFrame;
  if (!g_pOutputBuffer) return false;
  f.typeCursor = f.outCursor = g_pOutputBuffer;
  g_pOutputBuffer[0] = 0;
  if (f.curLine) ExpandTextMarkup(NodeText(f.curLine));
  g_pOutputBuffer[kOutputBufferSize - 1] = 0;
  if (g_pOutputBuffer[0] && g_pszPageText && strcasecmp(g_pOutputBuffer, g_pszPageText) != 0)
    CopyCut(g_pOutputBuffer, kOutputBufferSize, g_pszPageText);
  // Never past the text now in the buffer.
  const size_t length = strlen(g_pOutputBuffer);
  const size_t offset = g.cursor < 0 ? 0 : std::min((size_t)g.cursor, length);
  f.outCursor = g_pOutputBuffer + offset;
  if (SavedInsideMessage(g)) {
    // The whole message; typing goes on at the prompt.
    CopyCut(g_pOutputBuffer, kOutputBufferSize, SavedMessage(g).c_str());
    f.typeCursor = f.outCursor = g_pOutputBuffer + std::min((size_t)g.cursor, strlen(g_pOutputBuffer));
    return true;
  }
  return (uint32_t)g.waitState == PND_TEXT;
}

// Asks the player; true for yes.
bool ConfirmLoad() {
  CKivBase* engine = g_app.m_pEngine;
  const int answer = engine ? engine->RunConfirmDialog(0) : -1;
  if (answer == -1) return MessageBoxA(g_hWnd, "ロードします。よろしいですか？", "確認", MB_OKCANCEL) == IDOK;
  return answer == 1;
}

enum class Read { kDone, kMissing, kDeclined, kFailed };

// Opens the slot's file, asks first when told to, and reads it whole with
// its length locked.
Read ReadSlot(const std::string& path, int confirm, std::vector<uint8_t>* bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Read::kMissing : Read::kFailed;
  }
  if (confirm == 1 && !ConfirmLoad()) {
    CloseHandle(file);
    return Read::kDeclined;
  }
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || low > kMaxSavedGameSize) {
    CloseHandle(file);
    return Read::kFailed;
  }
  if (low > 0 && !LockFile(file, 0, 0, low, 0)) {
    CloseHandle(file);
    return Read::kFailed;
  }
  bytes->assign(low, 0);
  DWORD got = 0;
  const bool ok = low == 0 || (ReadFile(file, bytes->data(), low, &got, nullptr) && got == low);
  if (low > 0) UnlockFile(file, 0, 0, low, 0);
  CloseHandle(file);
  return ok ? Read::kDone : Read::kFailed;
}

void ShowLoadFailure() { MessageBoxA(g_hWnd, "ロードに失敗しました。", "エラー", MB_OK); }

void Apply(const SavedGame& g, int slot) {
  CKivBase* engine = g_app.m_pEngine;
  ScriptFrame& f = g_ScriptFrame;

  // The running scene taken down.
  ResetActiveWindow();
  for (int ch = 0; ch < kSoundChannels; ch++) CancelChannel(ch);
  g_nMessageMode = MM_NORMAL;
  // The macros that ran belong to the old script.
  EndMacroFrames();

  // The header.
  CopyCut(g_szMemo, sizeof g_szMemo, g.memo.c_str());
  CopyCut(g_szSaveComment, sizeof g_szSaveComment, g.comment.c_str());
  CopyCut(f.fileName, sizeof f.fileName, g.file.c_str());
  CopyCut(f.labelName, sizeof f.labelName, g.label.c_str());
  SetPageText(g.page.c_str());
  g_nBgmMode = g.bgmMode;
  g_nBgmKeep = g.bgmKeep;
  CopyCut(g_szBgmName, sizeof g_szBgmName, g.bgmName.c_str());
  g_nSeMode = g.seMode;
  CopyCut(g_szSeName, sizeof g_szSeName, g.seName.c_str());
  g_nEnvMode = g.envMode;
  CopyCut(g_szEnvName, sizeof g_szEnvName, g.envName.c_str());
  g_nMonoFilter = g.monoFilter;
  // A window that is not one of the windows is none.
  g_nCurWindow = MessageWindow(g.curWindow) ? g.curWindow : -1;
  g_nScriptMode = g.scriptMode;

  // The sections.
  RestoreControlStack(g.stack, g.scriptMode);
  RestoreValues(&f.variables, g.variables);
  RestoreValues(&f.constants, g.constants);
  if (EnsureChoiceRecords()) {
    g_nChoiceCount = (int)g.choices.size();
    for (size_t i = 0; i < g.choices.size(); i++) {
      ChoiceRecord* c = g_apChoices[i];
      if (!c) continue;
      c->x = (int16_t)g.choices[i].x;
      c->y = (int16_t)g.choices[i].y;
      c->w = (int16_t)g.choices[i].w;
      c->h = (int16_t)g.choices[i].h;
      CopyCut(c->text, sizeof c->text, g.choices[i].text.c_str());
    }
  }
  ByIndex(g_ppMsgWindows, g.windows, RestoreWindow);
  // The layers, script buttons and gauges the game had come back, also
  // where the tables of now are shorter (made by a shorter "spr", "btn" or
  // "gg", or not yet made): they grow to the saved ones.
  GrowSpriteList(g_ppSprites, GrownCount(g.sprites.size()));
  ByIndex(g_ppSprites, g.sprites, RestoreSprite, "layers");
  RestoreSceneExtras(g);
  GrowScriptButtons(GrownCount(g.buttons.size()));
  ByIndex(g_ppButtons, g.buttons, RestoreScriptButton, "script buttons");
  GrowGauges(GrownCount(g.gauges.size()));
  ByIndex(g_ppGauges, g.gauges, RestoreGauge, "gauges");

  // The script, entered at the saved label.
  ListClear(&f.labels);
  ListClear(&f.localLabels);
  // Its lines as they were when the game was saved: joined as the saved
  // mode joins them, unless the game says they were read the other way.
  const bool joined = (g.scriptMode != 2) != (g.reserved == kSavedLinesJoinedTheOtherWay);
  LoadScriptJoiningLines(f.fileName, f.labelName, joined);
  if (engine) engine->m_bSpriteChanged = 0;
  CopyCut(f.blockTag, sizeof f.blockTag, g.block.c_str());
  SaveReadFlags();

  // The picture and the backlog.
  const std::vector<char> firsts = ShowLayersAsOnScreen(g);
  DrawRestoredScene(g);
  ClearBacklog();
  CopyCut(g_szPendingVoice, sizeof g_szPendingVoice, g.voice.c_str());
  AddMessageToLog(RestoredLogEntry(g).c_str());

  // The script position: the saved line when the script has it, else where
  // the script was entered.
  char number[16];
  snprintf(number, sizeof number, "%d", g.line);
  if (NamedValue* line = ListFind(g_pLineList, number)) {
    f.lineNo = g.line;
    f.curLine = line;
  }
  const bool typing = RestoreMessage(g);

  const DWORD now = GetProgramTime();
  const DWORD chars = g_pszPageText ? (DWORD)(strlen(g_pszPageText) / 2) : 0;
  const DWORD least = (DWORD)g_nAutoMinSec * 1000;
  const DWORD reading = (DWORD)g_nAutoCharMs * chars + (DWORD)g_nAutoBaseSec * 1000;
  g_dwAutoDeadline = now + std::max(least, reading);
  ComposeScene(1);
  LayersBackToTheirRecords(g, firsts);
  // The quick load cross-fades from the picture that was showing.
  if (slot == kQuickSaveSlot && g_pVsScreen && g_pVsPrev) VsBlit(799, 599, 0, 0, 0, 0, g_pVsScreen, g_pVsPrev);

  // The resume.
  SetEffect(kEffectLoadResume, 0, 0, 800, 600, 500, (int)now, g.waitState, g.newPage);
  g_EffectQueue[0].p[kResumeTypingParam] = typing ? 1 : 0;
  const size_t current = (size_t)g_nCurWindow;
  g_EffectQueue[0].p[kResumeWindowShownParam] =
      g_nCurWindow >= 0 && current < g.windows.size() && (g.windows[current].w[11] & kWindowShownMark) ? 1 : 0;
  g_nWaitState = PND_BUSY;
  char caption[sizeof g_szWindowTitle + kMemoSize + 8];
  MakeWindowCaption(caption, sizeof caption);
  if (g_hWnd) SetWindowTextA(g_hWnd, caption);
  g_pfnFrameProc = AdvFrameCallback;
  AllowSaveAndLoad();
  if (g_szBgmName[0]) {
    char name[sizeof g_szBgmName];
    CopyCut(name, sizeof name, g_szBgmName);
    PlaySoundByCategory(g.bgmMode == SPM_LOOP ? 0 : 1, name, "bgm", 0);
  }
  if (g_szEnvName[0] && g_nEnvMode == SPM_LOOP) {
    char name[sizeof g_szEnvName];
    CopyCut(name, sizeof name, g_szEnvName);
    PlaySoundByCategory(0, name, "env", 0);
  }
}

}  // namespace

int LoadGame(int slot, int confirm) {
  std::string path, thumbnail;
  if (!SavedGamePaths(slot, &path, &thumbnail)) return 0;
  std::vector<uint8_t> bytes;
  switch (ReadSlot(path, confirm, &bytes)) {
    case Read::kMissing:
    case Read::kDeclined:
      return 0;
    case Read::kFailed:
      ShowLoadFailure();
      return 0;
    case Read::kDone:
      break;
  }
  // A file shorter than its first word holds no game either.
  if (bytes.size() < 4 || HeaderWord(bytes, 0) != 1) {
    MessageBoxA(g_hWnd, "データがセーブされていません。", "警告", MB_OK);
    return 0;
  }
  // Nothing of the running game changes before the whole file has been read
  // and its script found.
  SavedGame saved;
  if (!Parse(bytes, &saved)) {
    ShowLoadFailure();
    return 0;
  }
  bytes.clear();
  if (!ScriptExists(saved.file)) {
    MessageBoxA(g_hWnd, "ロードできませんでした。", "ロード", MB_OK);
    return 0;
  }
  Apply(saved, slot);
  return 1;
}
