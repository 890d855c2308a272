// The saved-game writer: the running game (script position, page, sound,
// control stack, variables, choices, windows, sprites, scene extras, script
// buttons, gauges) as one file of words, its thumbnail beside it, and the
// persistent globals and read marks of the same moment.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "gfx/sprites.h"
#include "scene/gauge.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/saved_file.h"
#include "scene/saved_game.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "script/frame.h"
#include "script/lists.h"
#include "script/script.h"
#include "script/system.h"
#include "sound/sound.h"

// Turns the running game's global state into one byte image and puts it on disk together with a
// thumbnail. BuildSavedGameImage runs the section writers one after another over a shared
// SavedGameWriter: the header goes to fixed offsets, and what follows is appended, mostly under
// tags. Several sections carry no count, so the order of the writes and the blank records kept for
// empty entries are part of the format. SaveGame hands the image to WriteSavedFiles and saves the
// globals and read marks only once that has succeeded. CompleteSavedGames and ScanSaveSlots use
// the same slot-to-name mapping to settle interrupted saves.
char g_szSaveComment[32];

// Slots 0 to 98 become file01 to file99, slot 99 becomes file00 and the quick-save slot file101.
// Any other slot gives false and leaves `out` untouched. A thumbnail has a "c" after the number,
// so slot 4 gives file05.dat and file05c.dat.
bool SavedGamePath(int slot, int thumbnail, char* out, size_t size) {
  int number;
  if (slot >= 0 && slot <= 98)
    number = slot + 1;
  else if (slot == 99)
    number = 0;
  else if (slot == kQuickSaveSlot)
    number = 101;
  else
    return false;
  snprintf(out, size, "%s\\save\\file%02d%s.dat", g_szBaseDir, number, thumbnail ? "c" : "");
  return true;
}

bool SavedGamePaths(int slot, std::string* mainFile, std::string* thumbnail) {
  // The longest tail, "\save\file101c.dat", is 18 characters, so 32 beyond the base folder's own
  // array leaves room.
  char path[sizeof g_szBaseDir + 32];
  if (!SavedGamePath(slot, 0, path, sizeof path)) return false;
  *mainFile = path;
  // The result needs no test: the slot was accepted just above, and the thumbnail flag does not
  // affect that.
  SavedGamePath(slot, 1, path, sizeof path);
  *thumbnail = path;
  return true;
}

namespace {

// The first argument lands in the highest byte: 1, 2, 3, 0 gives 0x01020300. The shifts are done
// unsigned, so a first byte of 128 or more does not shift into the sign of an int.
int32_t PackColour(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (int32_t)((uint32_t)a << 24 | (uint32_t)b << 16 | (uint32_t)c << 8 | d);
}

// The part before kSavedPageAt is zero-filled and then patched at fixed offsets; from the page
// text on, everything is appended. The assign discards whatever the writer held, so the header has
// to be the first section.
void WriteHeader(SavedGameWriter& out) {
  const ScriptFrame& f = g_ScriptFrame;
  out.bytes.assign(kSavedPageAt, 0);
  out.bytes[0] = 1;
  auto put = [&](size_t at, const char* text, size_t field) {
    // At most field - 1 bytes are copied, so the last byte of each field stays zero from the fill
    // and the text is always terminated.
    const size_t len = strnlen(text, field - 1);
    memcpy(out.bytes.data() + at, text, len);
  };
  put(kSavedMemoAt, g_szMemo, kSavedCommentAt - kSavedMemoAt);
  g_szSaveComment[sizeof g_szSaveComment - 1] = 0;
  put(kSavedCommentAt, g_szSaveComment, kSavedVoiceAt - kSavedCommentAt);
  put(kSavedVoiceAt, NewestLogVoiceName(), kSavedFileAt - kSavedVoiceAt);
  put(kSavedFileAt, f.fileName, kSavedLabelAt - kSavedFileAt);
  put(kSavedLabelAt, f.labelName, kSavedBlockAt - kSavedLabelAt);
  put(kSavedBlockAt, f.blockTag, kSavedLineAt - kSavedBlockAt);
  int32_t cursor = 0;
  // A pointer means nothing in a later run, so the offset into the output buffer is stored, or 0
  // when the cursor lies outside it. A cursor exactly at the buffer's end is accepted here, but
  // not for typeCursor below, from which text is read.
  if (g_pOutputBuffer && f.outCursor >= g_pOutputBuffer && f.outCursor <= g_pOutputBuffer + kOutputBufferSize)
    cursor = (int32_t)(f.outCursor - g_pOutputBuffer);
  const int32_t words[2] = {f.lineNo, cursor};
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 4; k++) out.bytes[kSavedLineAt + 4 * i + k] = (uint8_t)((uint32_t)words[i] >> (8 * k));
  out.String(g_pszPageText, g_pszPageText ? kPageTextSize - 1 : 0);
  // The message text not yet on the page, within the output buffer.
  const char* typed = nullptr;
  size_t typedMax = 0;
  if (g_pOutputBuffer && f.typeCursor >= g_pOutputBuffer && f.typeCursor < g_pOutputBuffer + kOutputBufferSize) {
    typed = f.typeCursor;
    typedMax = (size_t)(g_pOutputBuffer + kOutputBufferSize - f.typeCursor);
  }
  out.String(typed, typedMax);

  out.Word(g_nBgmMode);
  out.Word(g_nBgmKeep);
  out.Fixed(g_szBgmName, sizeof g_szBgmName, 4);
  out.Word(g_nSeMode);
  out.Fixed(g_szSeName, sizeof g_szSeName, 4);
  out.Word(g_nEnvMode);
  out.Fixed(g_szEnvName, sizeof g_szEnvName, 4);
  out.Word(g_nMonoFilter);
  out.Word(g_nCurWindow);
  out.Word(g_nScriptMode);
  out.Word((int32_t)g_nWaitState);
  // Lines are normally joined in every mode but 2. The word records only whether the current state
  // agrees with that rule, as the mode itself was written two words earlier.
  out.Word(ScriptLinesJoined() == (g_nScriptMode != 2) ? kSavedReservedWord : kSavedLinesJoinedTheOtherWay);
  out.Word(g_bNewPage);
}

// The sub-list's values of one kind in order: the entry's saved position.
const NamedValue* NthOfKind(const NamedValue* sub, char tag, int n) {
  // The counter goes down only on entries whose kind matches. With kinds $, %, $ a request for '$'
  // number 1 passes the first, ignores the % and returns the third.
  for (; sub; sub = sub->next)
    if (sub->tag == tag && n-- == 0) return sub;
  return nullptr;
}

// The entry's name decides what follows it: a "jsb" list has a text and a number, a "gsb" list two
// texts, a line and a third text, a "wh" its number. Any other entry is its name alone. A field
// added to one kind changes where the next entry begins.
void WriteControlStack(SavedGameWriter& out) {
  out.Tag(SavedTag("STK"));
  for (const NamedValue* e = g_ScriptFrame.controlStack; e; e = e->next) {
    out.String(e->name);
    if (strcmp(e->name, "jsb") == 0 && e->tag == '*') {
      out.String(NodeText(NthOfKind(e->sub, '$', 0)));
      out.Word(NodeInt(NthOfKind(e->sub, '%', 0)));
    } else if (strcmp(e->name, "gsb") == 0 && e->tag == '*') {
      out.String(NodeText(NthOfKind(e->sub, '$', 0)));
      out.String(NodeText(NthOfKind(e->sub, '$', 1)));
      int32_t line = NodeInt(NthOfKind(e->sub, '%', 0));
      // The second number is optional. When it is there and disagrees with what the script mode
      // implies, the line word itself carries the mark, so the record keeps its length. A negative
      // line is never marked.
      if (const NamedValue* joined = NthOfKind(e->sub, '%', 1))
        if ((NodeInt(joined) != 0) != (g_nScriptMode != 2) && line >= 0) line |= kReturnReadTheOtherWayMark;
      out.Word(line);
      out.String(NodeText(NthOfKind(e->sub, '$', 2)));
    } else if (strcmp(e->name, "wh") == 0) {
      out.Word(NodeInt(e));
    }
  }
}

void WriteValue(SavedGameWriter& out, const NamedValue* node) {
  out.String(node->name);
  // The cast gives the same word whether plain char is signed or unsigned on the compiler in use.
  out.Word((signed char)node->tag);
  switch (node->tag) {
    case '!':
      out.Float(NodeFloat(node));
      break;
    case '%':
      out.Word(NodeInt(node));
      break;
    case '$':
      out.String(NodeText(node));
      break;
    case '*':
      // The members follow their list directly, with neither count nor end mark, and a list inside
      // a list is written by the same recursion.
      for (const NamedValue* e = node->sub; e; e = e->next) WriteValue(out, e);
      break;
    default:
      break;
  }
}

// The elements of a queue, stack or pool are written under the name of the
// command that made it, with no count: the reader takes every record of
// that name after the list as one more element.
bool IsElementName(const char* name) {
  return strcmp(name, "que") == 0 || strcmp(name, "stack") == 0 || strcmp(name, "pool") == 0;
}

// A value that the reader would take for an element of a list before it.
bool ReadsAsElement(const NamedValue* node) { return node->tag != '*' && IsElementName(node->name); }

// The list in its order, except that a variable named like the elements
// and declared after a list goes before the first list, where no list's
// elements can take it.
void WriteList(SavedGameWriter& out, uint32_t tag, const NamedValue* list) {
  out.Tag(tag);
  bool pastList = false;
  for (const NamedValue* node = list; node; node = node->next) {
    if (node->tag == '*' && !pastList) {
      pastList = true;
      // This runs once, at the first list. For A, list L, a plain variable "que", B the output is
      // A, "que", L, B. Only the top level is rearranged; members inside a list keep their order.
      for (const NamedValue* later = node->next; later; later = later->next)
        if (ReadsAsElement(later)) WriteValue(out, later);
    } else if (pastList && ReadsAsElement(node)) {
      // It was already written ahead of the first list, and writing it here would store it twice.
      continue;
    }
    WriteValue(out, node);
  }
}

void WriteChoices(SavedGameWriter& out) {
  out.Tag(SavedTag("SEL"));
  // The count is held between 0 and kMaxChoices, so a stray value can neither run past the array
  // nor promise records that do not follow. An empty entry still gets a blank record for the same
  // reason.
  const int count = g_nChoiceCount < 0 ? 0 : g_nChoiceCount > kMaxChoices ? kMaxChoices : g_nChoiceCount;
  out.Word(count);
  for (int i = 0; i < count; i++) {
    static const ChoiceRecord kNone{};
    const ChoiceRecord& c = g_apChoices[i] ? *g_apChoices[i] : kNone;
    out.Word(c.x);
    out.Word(c.y);
    out.Word(c.w);
    out.Word(c.h);
    out.String(c.text, sizeof c.text);
  }
}

void WriteWindows(SavedGameWriter& out) {
  out.Tag(SavedTag("WND"));
  if (!g_ppMsgWindows) return;
  // The array ends at a marker that IsListEnd knows, not at a null. A null is an unused entry and
  // is skipped, so the windows in the file close up and do not keep their indexes.
  for (MsgWindowRecord** p = g_ppMsgWindows; !IsListEnd(*p); p++) {
    const MsgWindowRecord* w = *p;
    if (!w) continue;
    // The order of these 18 words is the file's layout, not that of the structure. The shown mark
    // shares a word with the opacity and is left out only for a window hidden for an effect.
    const int32_t words[18] = {PackColour(w->tintColor[0], w->tintColor[1], w->tintColor[2], 0),
                               w->x,
                               w->y,
                               w->width,
                               w->height,
                               (int8_t)w->tintPercent,
                               w->bgX,
                               w->bgY,
                               w->bgWidth,
                               w->bgHeight,
                               PackColour(w->bgColor[0], w->bgColor[1], w->bgColor[2], 0),
                               w->opacity | (w->shown != kWindowHiddenForEffect ? kWindowShownMark : 0),
                               w->originX,
                               w->originY,
                               w->lineGap,
                               w->charGap,
                               w->lines,
                               w->columns};
    for (int32_t v : words) out.Word(v);
    // The frame, the prompts and the buttons are optional blocks: each is written under its own
    // tag only when the window has it.
    if (w->frame.name[0]) {
      out.Tag(SavedTag("FRM"));
      out.Fixed(w->frame.name, sizeof w->frame.name, 4);
      out.Word(w->frame.x);
      out.Word(w->frame.y);
    }
    if (w->pagePrompt.name[0]) {
      out.Tag(SavedTag("FP"));
      out.Fixed(w->pagePrompt.name, sizeof w->pagePrompt.name, 4);
      out.Word(w->pagePrompt.x);
      out.Word(w->pagePrompt.y);
      out.Word(w->pagePrompt.cells);
      out.Word(w->pagePromptAnchor);
    }
    if (w->linePrompt.name[0]) {
      out.Tag(SavedTag("PP"));
      out.Fixed(w->linePrompt.name, sizeof w->linePrompt.name, 4);
      out.Word(w->linePrompt.x);
      out.Word(w->linePrompt.y);
      out.Word(w->linePrompt.cells);
    }
    if (w->buttons) {
      out.Tag(SavedTag("BTN"));
      for (const ButtonRecord* b = w->buttons; b; b = b->next) {
        out.Fixed(b->image.name, sizeof b->image.name, 8);
        out.Fixed(b->name, sizeof b->name, 8);
        out.Word(b->image.x);
        out.Word(b->image.y);
        const SpriteRecord* hover = b->hoverImage;
        // A button without a hover picture still writes an empty name and two zeros, so each
        // button record has the same fields.
        out.Fixed(hover ? hover->name : "", hover ? sizeof hover->name : 0, 8);
        out.Word(hover ? hover->x : 0);
        out.Word(hover ? hover->y : 0);
      }
      // The button block has no count: a further window is marked, so that
      // its record is not read as one more button.
      if (!IsListEnd(p[1])) out.Tag(SavedTag("WND"));
    }
  }
}

// One layer's record, a SpriteRecord or a ComposedLayer, with `mark` above
// its animation.
template <class Layer>
void WriteLayer(SavedGameWriter& out, const Layer& s, int32_t mark) {
  // An unnamed layer has its position and cells written as zeros, whatever stale values the record
  // holds, while class, blend, anchor and animation are written as they are.
  const bool shown = s.name[0] != 0;
  out.Fixed(s.name, sizeof s.name, 4);
  out.Word(shown ? s.x : 0);
  out.Word(shown ? s.y : 0);
  out.Word(shown ? s.cells : 0);
  out.Word(shown ? s.cell : 0);
  out.Word(s.spriteClass);
  out.Word(s.blend);
  out.Word(s.anchor);
  out.Word(s.animation | mark);
}

void WriteSprites(SavedGameWriter& out) {
  out.Tag(SavedTag("SPR"));
  if (!g_ppSprites) return;
  // An empty entry writes a blank record where a window would be skipped: the position in the file
  // is the sprite's index.
  for (int i = 0; !IsListEnd(g_ppSprites[i]); i++) {
    static const SpriteRecord kNone{};
    const SpriteRecord& s = g_ppSprites[i] ? *g_ppSprites[i] : kNone;
    // A layer switched on or off since the screen was last composed.
    const ComposedLayer* c = s.spriteClass == 0 ? ComposedLayerAt(i) : nullptr;
    // The record and the last composed screen can disagree. If the record has lost its name but
    // the layer is still on screen, the composed layer is saved, marked as still shown. If the
    // record is named but not yet on screen, the record is saved, marked as not shown yet.
    // Otherwise there is no mark.
    if (c && !s.name[0] && c->shown)
      WriteLayer(out, *c, kLayerStillShownMark);
    else
      WriteLayer(out, s, c && s.name[0] && !c->shown ? kLayerNotShownYetMark : 0);
  }
}

void WriteSceneExtras(SavedGameWriter& out) {
  out.Tag(SavedTag("BUF"));
  CKivBase* engine = g_app.m_pEngine;
  static const CWeather kNoWeather;
  static const COverlay kNoOverlay;
  // Without an engine the same number of words is written from default objects, so the sections
  // after this one stay where they belong.
  const CWeather& weather = engine ? engine->m_Weather : kNoWeather;
  const COverlay& overlay = engine ? engine->m_Overlay : kNoOverlay;
  out.Word(engine ? engine->m_nRasterPhase : 0);
  out.Word(engine ? engine->m_nRasterMode : 0);
  out.Word((int32_t)g_crBackground);
  out.Word(engine ? engine->m_bReadColor : 0);
  out.Word(engine ? engine->m_nRbtnValue : -1);
  out.Word(weather.m_nState);
  out.Word(weather.m_nKind);
  out.Word(overlay.m_nState);
  out.Fixed(overlay.m_szName, sizeof overlay.m_szName, 4);
  out.Word(overlay.m_nSpeedX);
  out.Word(overlay.m_nSpeedY);

  out.Tag(SavedTag("BTN"));
  if (!g_ppButtons) return;
  for (ButtonRecord** p = g_ppButtons; !IsListEnd(*p); p++) {
    static const ButtonRecord kNone{};
    const ButtonRecord& b = *p ? **p : kNone;
    // A button switched off keeps its picture, marked off.
    const bool pictured = b.image.name[0] != 0;
    out.Fixed(pictured ? b.image.name : "", sizeof b.image.name, 4);
    out.Word(pictured ? b.image.x : 0);
    out.Word(pictured ? b.image.y : 0);
    out.String(b.caption, sizeof b.caption);
    // The caption's x gives way to the mark when the state is 3, so a switched-off button's x is
    // not kept, though its y and caption are.
    out.Word(!pictured ? 0 : b.state == 3 ? kSwitchedOffButtonMark : b.captionX);
    out.Word(pictured ? b.captionY : 0);
  }
}

void WriteGauges(SavedGameWriter& out) {
  // This section is only its tag; the gauges' tag follows at once.
  out.Tag(SavedTag("ANM"));
  out.Tag(SavedTag("GG"));
  if (!g_ppGauges) return;
  for (GaugeRecord** p = g_ppGauges; !IsListEnd(*p); p++) {
    const GaugeRecord* g = *p;
    // Empty entries are skipped, so as with the windows no index is kept.
    if (!g) continue;
    const int32_t words[10] = {PackColour(g->colour[0], g->colour[1], g->colour[2], g->colour[3]),
                               g->x,
                               g->y,
                               g->width,
                               g->height,
                               g->tintPercent,
                               g->shown,
                               g->direction,
                               g->maximum,
                               g->value};
    for (int32_t v : words) out.Word(v);
  }
}

void ShowSaveFailure() { MessageBoxA(g_hWnd, "セーブに失敗しました。", "確認", MB_OK); }

}  // namespace

std::vector<uint8_t> BuildSavedGameImage() {
  SavedGameWriter out;
  WriteHeader(out);
  WriteControlStack(out);
  WriteList(out, SavedTag("VAR"), g_ScriptFrame.variables);
  WriteList(out, SavedTag("DEF"), g_ScriptFrame.constants);
  WriteChoices(out);
  WriteWindows(out);
  WriteSprites(out);
  WriteSceneExtras(out);
  WriteGauges(out);
  // A member of a local object is not moved by a plain return, so without std::move the whole
  // image would be copied.
  return std::move(out.bytes);
}

int SaveGame(int slot, const void* pixels, int width, int height) {
  std::string mainFile, thumbnail;
  if (!SavedGamePaths(slot, &mainFile, &thumbnail)) return 0;
  // The image, like the two path strings, has to outlive the WriteSavedFiles call: a
  // SavedFileImage holds only a reference and a pointer.
  const std::vector<uint8_t> image = BuildSavedGameImage();
  // The game and its thumbnail replace the slot's old files together, or
  // neither does: a failure at any step leaves the old saved game whole.
  const size_t bytes = pixels && width > 0 && height > 0 ? (size_t)width * (size_t)height * 4 : 0;
  // Four bytes a pixel: 160 by 120 gives 76800. The main file stands first because the first
  // file's rename is what completes a set. Without pixels only that file is replaced and an older
  // thumbnail stays.
  const SavedFileImage files[] = {{mainFile, image.data(), image.size()}, {thumbnail, pixels, bytes}};
  if (!WriteSavedFiles(std::span(files, pixels ? 2 : 1))) {
    ShowSaveFailure();
    return 0;
  }
  // Reached only when the slot's files are in place, so a failed save leaves the stored globals
  // and read marks alone.
  SaveGlobalVars();
  SaveReadFlags();
  return 1;
}

void CompleteSavedGames() {
  // Each set lists the game first and its thumbnail second, the order SaveGame writes them in; the
  // other way round, a half-finished save would be judged by the wrong file. Slot 0 always has a
  // path, and CompleteSavedFileSets takes the folder for all sets from it.
  std::vector<std::vector<std::string>> sets(kQuickSaveSlot + 1, std::vector<std::string>(2));
  for (int slot = 0; slot <= kQuickSaveSlot; slot++) SavedGamePaths(slot, &sets[slot][0], &sets[slot][1]);
  CompleteSavedFileSets(sets);
}

void ScanSaveSlots() {
  // The saves that a kill cut short are completed first. Then a pass over
  // the slot files that keeps nothing; then the persistent globals are read
  // once more.
  CompleteSavedGames();
  // The quick-save slot is left out of this pass, though the completion above includes it.
  for (int slot = 0; slot < kQuickSaveSlot; slot++) {
    std::string mainFile, thumbnail;
    if (!SavedGamePaths(slot, &mainFile, &thumbnail)) continue;
    // OPEN_EXISTING never creates a file, so an empty slot stays empty, and the handle is closed
    // at once because a share mode of 0 shuts out other opens meanwhile.
    HANDLE file =
        CreateFileA(mainFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  LoadGlobalVars();
}
