// The sprite, effect and overlay commands: the layer table, pictures shown
// and hidden on the layers, the background and its fill colour, the
// monochrome filter, the screen transitions and layer motions started
// through the effect queue, and the raster, weather and overlay layers.
#include "script/sprite_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/report.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/image_file.h"
#include "gfx/images.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "gfx/sprites.h"
#include "gfx/transitions.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "script/commands.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/lists.h"
#include "script/tokens.h"

int g_nMonoFilter = 0;

namespace {

const char kDebug[] = "デバッグ";

// The argument as an integer (a float truncated), anything else 0.
int32_t IntArg(int i) {
  if (g_ArgTypes[i] == kArgInt) {
    int32_t v;
    memcpy(&v, g_ArgSlots[i], sizeof v);
    return v;
  }
  if (g_ArgTypes[i] == kArgFloat) {
    float f;
    memcpy(&f, g_ArgSlots[i], sizeof f);
    return TruncateToInt(f);
  }
  return 0;
}

// The text of a string argument, null for any other.
const char* TextArg(int i) { return g_ArgTypes[i] == kArgString ? g_ArgSlots[i] : nullptr; }

int SpriteCount() {
  int n = 0;
  if (g_ppSprites)
    while (!IsListEnd(g_ppSprites[n])) n++;
  return n;
}

SpriteRecord* Sprite(int n) { return n >= 0 && n < SpriteCount() ? g_ppSprites[n] : nullptr; }

// The layer a command names, or null: a number outside the table (no layers
// at all before the first "spr") is told to the author, since the command
// then shows or moves nothing without a box.
SpriteRecord* NamedSprite(int n) {
  if (SpriteRecord* s = Sprite(n)) return s;
  const int count = SpriteCount();
  const char* word = g_nCommandCode >= 0 && g_nCommandCode < kCommandCount ? kCommandRows[g_nCommandCode].name : "";
  char text[160], expected[160];
  if (count == 0) {
    snprintf(text, sizeof text, "%s: there are no layers yet, so there is no sprite %d for it", word, n);
    snprintf(expected, sizeof expected, "spr(n) before the first picture command: it makes the layers 0 to n - 1");
  } else {
    snprintf(text, sizeof text, "%s: sprite %d is not among the layers, so the command does nothing", word, n);
    snprintf(expected, sizeof expected, "a sprite from 0 to %d, the layers spr(%d) made", count - 1, count);
  }
  ReportFault(FaultTopic::kScript, text, expected);
  return nullptr;
}

bool Shown(const SpriteRecord* s) { return s && s->name[0] != 0; }

bool Skipping() { return g_nMessageMode == MM_SKIPHELD || g_nMessageMode == MM_SKIP; }

CArc* GraphicsArchive() { return g_app.m_pEngine ? &g_app.m_pEngine->m_GrpArc : nullptr; }

// A transition then starts from the frame the animated layers show now.
void KeepCurrentFrame() { VsBlit(799, 599, 0, 0, 0, 0, g_pVsScene, g_pVsPrev); }

int Anchored(const SpriteRecord* s, int x) {
  if (s->anchor == 1) return x - s->width / 2;
  if (s->anchor == 2) return x - s->width;
  return x;
}

// One screen copied whole onto another through 800x600 views.
void CopyScreenArea(VirtualScreen* from, VirtualScreen* to, int x, int y, int w, int h) {
  if (!from || !to) return;
  CBuffer src, dst;
  InitImageHeader(&src, 800, 32, 600, from->pixels);
  InitImageHeader(&dst, 800, 32, 600, to->pixels);
  CopyImageRect(&src, &dst, x, y, w, h, x, y);
}

// Fresh zero-filled blocks for a record whose size is set by later loads;
// nothing changes when they cannot all be made or the size is absurd.
bool ReplaceBlocks(SpriteRecord* s, int a, int b, bool withAlpha) {
  const uint64_t area = a > 0 && b > 0 ? (uint64_t)a * (uint64_t)b : 0;
  if (area * 4 > kMaxPictureBytes) return false;
  BYTE* palette = static_cast<BYTE*>(EngineAlloc(kPaletteBytes));
  BYTE* pixels = static_cast<BYTE*>(EngineAlloc(area ? area * 4 : 1));
  BYTE* alpha = withAlpha ? static_cast<BYTE*>(EngineAlloc(area ? area : 1)) : nullptr;
  if (!palette || !pixels || (withAlpha && !alpha)) {
    EngineFree(palette);
    EngineFree(pixels);
    EngineFree(alpha);
    return false;
  }
  EngineFree(s->palette);
  EngineFree(s->pixels);
  s->palette = palette;
  s->pixels = pixels;
  s->pixelBytes = (DWORD)(area ? area * 4 : 1);
  if (withAlpha) {
    EngineFree(s->alpha);
    s->alpha = alpha;
    s->alphaBytes = (DWORD)(area ? area : 1);
  }
  return true;
}

// The start of every effect that waits: the wait state, the save and load gates.
void StartEffect() { EnterEffectWait(); }

// The codes of the "ef" types; 0 for the types that have none.
int LayerEffectCode(int type) {
  if (type >= 1 && type <= 9) return 38 + type;
  switch (type) {
    case 11:
      return 48;
    case 12:
      return 49;
    case 16:
      return 50;
    case 17:
      return 51;
    case 18:
      return 52;
    case 19:
      return 53;
    case 29:
      return 63;
    case 30:
      return 64;
    default:
      return type >= 20 && type <= 28 ? type + 34 : 0;
  }
}

// "bout", "bin", "wout", "win": every shown window taken off the screen, the
// fade in slot 0.
void StartFade(int code) {
  ComposeScene(0);
  for (int i = 0; MsgWindowRecord* w = MessageWindow(i); i++) {
    if (w->shown != kWindowShown) continue;
    CopyScreenArea(g_pVsScene, g_pVsScreen, w->x, w->y, w->width, w->height);
    PresentWindow(w);
    w->shown = kWindowHiddenForEffect;
    // The window comes back without its text.
    if (w == CurrentWindow()) ClearPageTextToCursor(w);
  }
  if (code == 74) VsClear(g_pVsScreen, 0xFFFFFF);
  const int ms = IntArg(0);
  SetEffect(code, ms ? ms : 1000, (int)GetProgramTime());
  StartEffect();
}

void ShowBackground(bool cg) {
  SpriteRecord* background = Sprite(0);
  if (background && IsLayerShown(0)) KeepCurrentFrame();
  const char* image = TextArg(0);
  if (!image) {
    const std::string expected =
        CommandUsage(FindCommandWord(cg ? "cgon" : "bgon")) + " with the picture's name in double quotes";
    ShowScriptBox(cg ? "cgonコマンドに不正な引数が渡されました。" : "bgonコマンドに不正な引数が渡されました。", kDebug,
                  expected.c_str());
    return;
  }
  if (!NamedSprite(0)) return;
  LoadSpriteImage(background, image, 0, GraphicsArchive(), 1, 1);
  background->x = (int16_t)IntArg(1);
  background->y = (int16_t)IntArg(2);
  g_crBackground = 0;
  if (!cg) return;
  // The CG gallery's mark: the persistent global of the picture's name is 1.
  const int32_t one = 1;
  NamedValue* mark = ListFind(g_pGlobalVarList, image);
  if (!mark) {
    ListAppend(image, &g_pGlobalVarList, '%', &one, nullptr);
  } else if (mark->tag == '%' && mark->value) {
    *static_cast<int32_t*>(mark->value) = one;
  } else if (mark->tag != '*' && mark->tag != '@') {
    void* cell = EngineAlloc(sizeof one);
    if (cell) {
      memcpy(cell, &one, sizeof one);
      EngineFree(mark->value);
      mark->value = cell;
      mark->tag = '%';
    }
  }
  SaveGlobalVars();
}

// The current cell of a layer's current animation, -1 when there is none.
int CurrentCell(SpriteRecord* s) {
  AnimEntry e;
  if (!GetSpriteAnimEntry(s, s->animation, &e) || s->position >= e.count) return -1;
  return e.Cell(s->position);
}

// One pass of a wait inside a command: false when the program quits or
// returns to the title.
bool PumpInsideCommand() {
  CKivBase* engine = g_app.m_pEngine;
  const DWORD before = GetProgramTime();
  if (!engine->PumpMessage() || engine->m_bQuit || engine->m_bToTitle) return false;
  // The clock must move on also where pumping does not sleep.
  if (GetProgramTime() == before) Sleep(1);
  return true;
}

void UpdateAndPresent() {
  UpdateFrame();
  PresentFrame(nullptr, nullptr);
}

}  // namespace

// ---- layer operations ---------------------------------------------------------------

void SetMonoFilter(int on) { g_nMonoFilter = on; }

void FilterSpriteLayer(SpriteRecord* s, int type) {
  if (!Shown(s) || s->spriteClass != 0) return;
  switch (s->kind) {
    case kKindAnim:
    case kKindAnimRle:
    case kKindBgr24:
    case kKindRle32:
      FilterSpriteImage(s, type);
      break;
    case kKindParts:
      FilterPartsImage(s, type);
      break;
    default:
      break;
  }
}

void FilterAllSpriteLayers(int type) {
  for (int i = 0; SpriteRecord* s = Sprite(i); i++) FilterSpriteLayer(s, type);
}

int IsLayerShown(int code) {
  auto animated = [](const SpriteRecord* s) {
    return Shown(s) && s->kind != kKindPal8 && s->kind != kKindBgr24 && s->kind != kKindRle32 && s->kind != kKindPalRle;
  };
  if (code >= 0) return animated(Sprite(code)) ? 1 : 0;
  int kind;
  switch (code) {
    case -1:
      kind = 0;
      break;
    case -2:
      kind = kKindParts;
      break;
    case -3:
      kind = kKindAnim;
      break;
    case -4:
      kind = kKindAnimRle;
      break;
    default:
      return 0;
  }
  for (int i = 0; SpriteRecord* s = Sprite(i); i++)
    if (kind == 0 ? animated(s) : Shown(s) && s->kind == kind) return 1;
  return 0;
}

void HideSprite(int sprite) {
  if (IsLayerShown(-3) || IsLayerShown(-4)) KeepCurrentFrame();
  if (sprite == -1) {
    for (int i = 1; SpriteRecord* s = Sprite(i); i++)
      if (s->spriteClass == 0) s->name[0] = 0;
  } else if (SpriteRecord* s = Sprite(sprite)) {
    s->name[0] = 0;
  }
}

void ShowSprite(int sprite, int x, const char* image, int y, int cell, int cells) {
  SpriteRecord* s = Sprite(sprite);
  if (!s) return;
  if (s->spriteClass == 3) {
    HideSprite(sprite);
    return;
  }
  if (x == kSpriteKeepX && !Shown(s)) ShowWarning("表示されていないスプライトに【NON】コマンドを指定しています。");
  if (IsLayerShown(sprite)) KeepCurrentFrame();
  LoadSpriteImage(s, image ? image : "", 1, GraphicsArchive(), 1, 1);
  int left;
  switch (x) {
    case kSpriteLeft:
      left = Anchored(s, 200);
      break;
    case kSpriteCenter:
      left = Anchored(s, 400);
      break;
    case kSpriteRight:
      left = Anchored(s, 599);
      break;
    case kSpriteKeepX:
      left = s->x;
      break;
    default:
      left = Anchored(s, x);
      break;
  }
  s->x = (int16_t)left;
  s->y = (int16_t)y;
  s->cells = (int8_t)cells;
  s->cell = (int8_t)cell;
}

// ---- the commands ---------------------------------------------------------------------

void CmdSpr() {
  const int n = IntArg(0);
  if (n <= 0) return;
  // Out of memory: the old table stays.
  SpriteRecord** table = nullptr;
  if (!GrowSpriteList(table, n)) return;
  // The records of the table replaced are freed with it.
  FreeSpriteList(g_ppSprites);
  g_ppSprites = table;
}

void CmdCh() {
  const int sprite = IntArg(0), selector = IntArg(1), a = IntArg(2), b = IntArg(3);
  const int count = SpriteCount();
  auto apply = [&](SpriteRecord* s) {
    switch (selector) {
      case 1:
        ReplaceBlocks(s, a, b, true);
        break;
      case 2:
        s->x = (int16_t)a;
        s->y = (int16_t)b;
        break;
      case 4:
        s->spriteClass = (int8_t)(a >= 1 && a <= 3 ? a : 0);
        break;
      case 5:
        s->blend = (int8_t)(a >= 1 && a <= 3 ? a : 0);
        break;
      case 6:
        s->anchor = (int8_t)(a == 1 || a == 2 ? a : 0);
        break;
      default:
        break;
    }
  };
  if (count > 1 && sprite == -1) {
    for (int i = 1; i < count; i++) apply(g_ppSprites[i]);
  } else if (count > 1 && sprite >= 0 && sprite < count) {
    apply(g_ppSprites[sprite]);
  } else {
    ShowScriptBox("ch コマンドのスプライト指定が間違っています。", kDebug, "a sprite that spr made, or -1 for all");
  }
}

void CmdBg() {
  SpriteRecord* background = NamedSprite(0);
  if (!background) return;
  const int selector = IntArg(1), a = IntArg(2), b = IntArg(3);
  if (selector == 1) {
    ReplaceBlocks(background, a, b, false);
  } else if (selector == 2) {
    background->x = (int16_t)a;
    background->y = (int16_t)b;
  }
}

void CmdFill() {
  CmdBgOff();
  const int r = IntArg(0) & 0xFF, g = IntArg(1) & 0xFF, b = IntArg(2) & 0xFF;
  g_crBackground = (COLORREF)(r << 16 | g << 8 | b);
}

void CmdMono() {
  const int n = IntArg(0);
  g_nMonoFilter = n + 1;
  if (n == -1) return;
  FilterAllSpriteLayers(n + 1);
}

void CmdEf() {
  const int sprite = IntArg(0), type = IntArg(1);
  const int a2 = IntArg(2), a3 = IntArg(3), a4 = IntArg(4), a5 = IntArg(5), a6 = IntArg(6), a7 = IntArg(7);
  const int duration = a5 ? a5 : 1000;
  const int start = (int)GetProgramTime();
  // The shakes and quakes keep the current window shown; the others hide every window.
  const bool keepWindow = (type >= 11 && type <= 19) || type == 29;
  const int code = LayerEffectCode(type);
  SpriteRecord* s = Sprite(sprite);
  // A layer number outside the table (the whole screen, -1, only for the
  // shakes, quakes and squeezes) and the types without an effect start
  // nothing that could end: no wait is entered.
  const bool wholeScreen = sprite == -1 && code >= 48 && code <= 63;
  if (code != 0 && !s && !wholeScreen) NamedSprite(sprite);
  if (code == 0 || (!s && !wholeScreen)) {
    HideWindowsForEffect(keepWindow ? 1 : 0);
    return;
  }
  const int sx = s ? s->x : 0, sy = s ? s->y : 0;
  const int x = s ? Anchored(s, a2) : a2, y = a3;
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
      SetEffect(code, sprite, x, y, a4, duration, start);
      break;
    case 5:
    case 7:
      SetEffect(code, sprite, sx, sy, x - sx, y - sy, duration, start);
      break;
    case 6: {
      ShowSprite(sprite, a6, TextArg(4), a7, 0, 0);
      const int fx = s->x, fy = s->y;
      const int tx = Anchored(s, a2);
      SetEffect(code, sprite, fx, fy, tx - fx, y - fy, duration, start);
      break;
    }
    case 8:
      ShowSprite(sprite, a2, TextArg(4), a3, 0, 0);
      SetEffect(code, sprite, s->x, s->y, a6, 0, duration, start);
      break;
    case 9:
      SetEffect(code, sprite, sx, sy, a6, 0, duration, start);
      break;
    case 18:
    case 19:
      SetEffect(code, sprite, a2, a3, a4 / 33, a4, start);
      break;
    case 29:
      SetEffect(code, sprite, a2, a3, a4 / 33, a5, start);
      break;
    case 30: {
      // The centre of the turn: the anchor adds here.
      const int cx = !s ? a2 : s->anchor == 1 ? a2 + s->width / 2 : s->anchor == 2 ? a2 + s->width : a2;
      SetEffect(code, sprite, cx, a3, a5, start, a4);
      break;
    }
    default:
      SetEffect(code, sprite);
      break;
  }
  HideWindowsForEffect(keepWindow ? 1 : 0);
  StartEffect();
}

void CmdEfex() {
  const int sprite = IntArg(0), type = IntArg(1);
  const int a2 = IntArg(2), a3 = IntArg(3), a5 = IntArg(5), a6 = IntArg(6);
  if (type >= 1 && type <= 3) {
    // The queued path moves run; the slots behind slot 0 stay.
    EffectSlot& slot = g_EffectQueue[0];
    slot.code = 64 + type;
    slot.p[0] = a2;
    slot.p[1] = (int)GetProgramTime();
    for (int i = 2; i < 10; i++) slot.p[i] = 0;
    HideWindowsForEffect(0);
    StartEffect();
  } else if (type >= 11 && type <= 13) {
    SpriteRecord* s = NamedSprite(sprite);
    if (!s) return;
    if (type == 12) ShowSprite(sprite, a5, TextArg(4), a6, 0, 0);
    QueueEffect(57 + type, sprite, s->x, s->y, Anchored(s, a2), a3);
  } else if (type <= 10) {
    // No effect to wait for: the windows are hidden as for one, nothing waits.
    HideWindowsForEffect(0);
  }
}

void CmdBout() { StartFade(71); }
void CmdBin() { StartFade(72); }
void CmdWout() { StartFade(73); }
void CmdWin() { StartFade(74); }

void CmdUd() {
  const int type = IntArg(0), a1 = IntArg(1), a2 = IntArg(2);
  if (type == 0) {
    MsgWindowRecord* w = CurrentWindow();
    ComposeScene(w && w->shown == kWindowShown ? 1 : 0);
    SetEffect(5, 0, 0, 800, 600, 0, 0, 0, 0);
    StartEffect();
    return;
  }
  VsBlit(799, 599, 0, 0, 0, 0, g_pVsNext, g_pVsPrev);
  VsBlit(799, 599, 0, 0, 0, 0, g_pVsNext, g_pVsScreen);
  ComposeScene(0);
  const int now = (int)GetProgramTime();
  int code = 5, p4 = 0, p5 = 0;
  if (type == 1)
    ReportMissingArguments(2, "ud(OL_RGB, ms): the cross-fade's duration");
  else if (type == 2)
    ReportMissingArguments(3, "ud(OL_MASK, mask, ms): the rule mask's name and the duration");
  else if (type >= 19 && type <= 39)
    ReportMissingArguments(2, "ud(type, ms) for the types 19 to 39: the duration");
  else if ((type >= 10 && type <= 13) || (type >= 15 && type <= 18))
    ReportMissingArguments(2, "ud(type, p) for the types 10 to 13 and 15 to 18: the blinds' or stripes' p (12 when 0)");
  if (type == 1 || (type >= 19 && type <= 39)) {
    code = type == 1 ? 6 : type - 2;
    p4 = a1 ? a1 : 1000;
    p5 = now;
  } else if (type == 2) {
    code = 7;
    p4 = a2 ? a2 : 1000;
    p5 = now;
    if (g_ppMaskSprite && !IsListEnd(g_ppMaskSprite[0])) {
      const char* name = TextArg(1);
      char file[kArgSlotSize + 8];
      snprintf(file, sizeof file, "%s.msk", name ? name : "");
      LoadSpriteImage(g_ppMaskSprite[0], file, 6, GraphicsArchive(), 0, 0);
    }
  } else if ((type >= 10 && type <= 13) || (type >= 15 && type <= 18)) {
    code = type <= 13 ? type - 1 : type - 2;
    p4 = a1 ? a1 : 12;
  }
  SetEffect(code, 0, 0, 800, 600, p4, p5, 0, 0);
  HideWindowsForEffect(0);
  StartEffect();
}

void CmdReadal() {
  if (g_app.m_pEngine) g_app.m_pEngine->m_bReadColor = IntArg(0) != 0 ? 1 : 0;
}

void CmdChOn() {
  const char* image = TextArg(1);
  if (!image || !Sprite(IntArg(0))) {
    const std::string expected =
        CommandUsage(FindCommandWord("chon")) + " with the picture's name in double quotes and a sprite that spr made";
    ShowScriptBox("chonコマンドに不正な引数が渡されました。", kDebug, expected.c_str());
    return;
  }
  ShowSprite(IntArg(0), IntArg(2), image, IntArg(3), IntArg(4), IntArg(5));
}

void CmdChOff() {
  const int sprite = IntArg(0);
  if (sprite != -1) NamedSprite(sprite);
  HideSprite(sprite);
}

void CmdBgOn() { ShowBackground(false); }
void CmdCgOn() { ShowBackground(true); }

void CmdBgOff() {
  if (IsLayerShown(-3) || IsLayerShown(-4)) KeepCurrentFrame();
  if (SpriteRecord* background = Sprite(0)) background->name[0] = 0;
}

void CmdAnmNum() {
  CKivBase* engine = g_app.m_pEngine;
  SpriteRecord* s = NamedSprite(IntArg(0));
  if (!s || !engine) return;
  const int n = std::clamp(IntArg(1), 0, std::max(s->tracks - 1, 0));
  if (n == s->animation) return;
  if (!Skipping() && engine->m_bSpriteChanged != 1) {
    // The switch waits until the running animation reaches the new one's
    // first cell, so that the change shows no jump.
    // The cap counts frame updates: the animation moves only with them.
    AnimEntry target;
    const int first = GetSpriteAnimEntry(s, n, &target) && target.count > 0 ? target.Cell(0) : -1;
    DWORD last = GetProgramTime();
    for (int updates = 0; updates < 150 && CurrentCell(s) != first;) {
      if (engine->m_pKeyManager && engine->m_pKeyManager->Check(KEY_CTRL, nullptr)) break;
      if (!PumpInsideCommand()) return;
      if (GetProgramTime() - last >= 64) {
        last = GetProgramTime();
        UpdateAndPresent();
        updates++;
      }
    }
  }
  s->animation = (uint16_t)n;
  s->position = 0;
}

void CmdRaster() {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine) return;
  const int n = IntArg(0);
  if (n != 0) {
    engine->m_nRasterPhase = 1;
    if (n == 1 || n == 2) engine->m_nRasterMode = n - 1;
    return;
  }
  engine->m_nRasterPhase = 3;
  if (Skipping()) g_nRasterAmplitude = g_nRasterRowPhase = 0;
  if (!Shown(Sprite(0))) {
    g_nRasterAmplitude = g_nRasterRowPhase = 0;
    return;
  }
  // The distortion calms down before the script goes on; the cap counts
  // frame updates, which are what calm it.
  DWORD last = GetProgramTime();
  for (int updates = 0; updates < 150 && engine->m_nRasterPhase != 0;) {
    if (!PumpInsideCommand()) return;
    if (GetProgramTime() - last >= 33) {
      last = GetProgramTime();
      UpdateAndPresent();
      updates++;
    }
  }
}

void CmdBmp() {
  const char* name = TextArg(0);
  if (!name) {
    const std::string expected = CommandUsage(FindCommandWord("bmp")) + " with the picture's name in double quotes";
    ShowScriptBox("bmpコマンドに不正な引数が渡されました。", kDebug, expected.c_str());
    return;
  }
  ExportGraphicFile(name, GraphicsArchive());
}

void CmdFall() {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine) return;
  const int n = IntArg(0);
  if (n >= 1 && n <= 3) {
    engine->m_Weather.Start(n - 1);
  } else if (n == 0 && engine->m_Weather.m_nState == 1) {
    engine->m_Weather.m_nState = 2;
  }
}

void CmdFilter() {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine) return;
  const int n = IntArg(0);
  COverlay& overlay = engine->m_Overlay;
  if (n != 0) {
    overlay.m_nSpeedX = IntArg(2);
    overlay.m_nSpeedY = IntArg(3);
    if (n == 1) overlay.Start(TextArg(1) ? TextArg(1) : "");
  } else if (overlay.m_nState == 1) {
    overlay.m_nState = 2;
  }
}
