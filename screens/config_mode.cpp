/*
 * Runs the two-page settings screen, where a change takes effect at once and is mirrored in the
 * working record m_Work. Execute sets up the buffers and runs the loop; Load captures the live
 * settings, and LoadPage turns them into item states. A press goes from OnDecide through DrawItem,
 * which updates the item's state and then calls Act, or through DragSlider, which calls
 * ApplySlider itself. The font face is the exception to the immediate effect: it stays in m_Work
 * until ApplyFontOnExit. Leaving by cancel or return undoes nothing.
 */
#include "screens/config_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "gfx/anti_font.h"
#include "gfx/blit.h"
#include "gfx/images.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "script/command_args.h"
#include "script/frame.h"
#include "script/lists.h"
#include "sound/sound.h"

// Set while ConfirmInitialize is asking, so that a nested call returns 0 instead of opening a
// second question.
int g_bConfigConfirming = 0;

namespace {

// Looks shared by several items.
constexpr ButtonInfo Radio(int x, int y) { return {x, y, 24, 24, 0, 144, 24, 144, 72, 144, 0, 144, 0, 0}; }
// For a slider extraX is the knob's travel in pixels, not a picture position. The area to restore
// is therefore w + extraX wide, for example 8 + 152 = 160.
constexpr ButtonInfo Slider(int x, int y, int length) {
  return {x, y, 8, 24, 96, 144, 104, 144, 112, 144, length, 0, 0, 1};
}
// For a toggle extraX and extraY are the source of the hovered look in the off state. Here they
// equal the pressed position, so an off toggle looks the same with and without the pointer.
constexpr ButtonInfo Toggle(int x, int y) { return {x, y, 48, 24, 120, 144, 168, 144, 216, 144, 216, 144, 0, 0}; }
constexpr ButtonInfo kInitialize = {574, 540, 88, 24, 0, 0, 0, 24, 0, 48, 0, 48, 0, 0};
constexpr ButtonInfo kReturn = {683, 540, 88, 24, 88, 0, 88, 24, 88, 48, 88, 48, 0, 0};

enum ItemKindValue { KIND_TAB, KIND_BUTTON, KIND_RADIO, KIND_SLIDER, KIND_TOGGLE, KIND_SAMPLE };

// The radio groups: first item and count.
struct RadioGroup {
  int first, count;
};
// DrawItem uses the result of GroupOf without a null check, so an item that ItemKind reports as a
// radio must be covered here. {9, 4} covers items 9 to 12.
constexpr RadioGroup kRadioGroups[] = {{2, 3}, {5, 2}, {7, 2}, {9, 4}, {17, 2}, {19, 2}, {29, 2}, {31, 2}, {33, 2}};

const RadioGroup* GroupOf(int item) {
  for (const RadioGroup& g : kRadioGroups)
    if (item >= g.first && item < g.first + g.count) return &g;
  return nullptr;
}

constexpr COLORREF kSampleColour = RGB(255, 255, 255);

// Folds the 26 ASCII letters only, whatever the locale; other byte values pass through unchanged.
int FoldAscii(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The loop stops at the end of the shorter string, and the last comparison is true only if both
// ended there: "ab" against "abc" compares 0 with 'c' and gives 0.
int EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (FoldAscii((unsigned char)*a) != FoldAscii((unsigned char)*b)) return 0;
  return *a == *b;
}

}  // namespace

// The row number is the item number used by ItemKind, ItemPage, kRadioGroups, Act and the voice
// tables, so inserting or moving a row means renumbering them. Rows 0 and 1 are the tabs, 2 to 22
// belong to page 0, and the rest to page 1.
const ButtonInfo g_aConfigItems[kConfigItems] = {
    {402, 23, 144, 24, 0, 72, 0, 96, 0, 120, 0, 120, 0, 0},
    {645, 23, 120, 24, 144, 72, 144, 96, 144, 120, 144, 120, 0, 0},
    Radio(289, 108),
    Radio(409, 108),
    Radio(586, 108),
    Radio(401, 156),
    Radio(538, 156),
    Radio(401, 205),
    Radio(538, 205),
    Radio(348, 277),
    Radio(435, 277),
    Radio(521, 277),
    Radio(607, 277),
    Slider(364, 326, 312),
    {364, 372, 320, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {318, 370, 32, 32, 0, 168, 32, 168, 64, 168, 64, 168, 0, 0},
    {693, 370, 32, 32, 0, 200, 32, 200, 64, 200, 64, 200, 0, 0},
    Radio(401, 423),
    Radio(538, 423),
    Radio(401, 470),
    Radio(538, 470),
    kInitialize,
    kReturn,
    Slider(200, 108, 152),
    Toggle(124, 108),
    Slider(200, 156, 152),
    Toggle(124, 156),
    Slider(200, 205, 152),
    Toggle(124, 205),
    Radio(611, 108),
    Radio(699, 108),
    Radio(611, 156),
    Radio(699, 156),
    Radio(611, 205),
    Radio(699, 205),
    Slider(200, 278, 152),
    Toggle(124, 278),
    Slider(200, 341, 152),
    Toggle(124, 341),
    Slider(200, 407, 152),
    Toggle(124, 407),
    Slider(589, 278, 152),
    Toggle(513, 278),
    Slider(589, 341, 152),
    Toggle(513, 341),
    Slider(589, 407, 152),
    Toggle(513, 407),
    Slider(383, 468, 152),
    Toggle(308, 468),
    kInitialize,
    kReturn,
};

// The items are copied into the object because their state changes while the screen runs; the
// shared table stays constant.
CConfigMode::CConfigMode() {
  m_bWaitsForInput = 1;
  BuildConfigDefaults(&g_ConfigDefault);
  memcpy(m_aItem, g_aConfigItems, sizeof m_aItem);
}

// Character items alternate, odd numbers being sliders and even ones toggles. Whatever is not
// listed counts as a radio, even a number outside the table, so callers check the range first.
int CConfigMode::ItemKind(int item) {
  switch (item) {
    case 0:
    case 1:
      return KIND_TAB;
    case 13:
    case 23:
    case 25:
    case 27:
      return KIND_SLIDER;
    case 14:
      return KIND_SAMPLE;
    case 15:
    case 16:
    case 21:
    case 22:
    case 49:
    case 50:
      return KIND_BUTTON;
    case 24:
    case 26:
    case 28:
      return KIND_TOGGLE;
    default:
      break;
  }
  if (item >= CFG_CHARA_FIRST && item <= CFG_CHARA_LAST) return item % 2 ? KIND_SLIDER : KIND_TOGGLE;
  return KIND_RADIO;
}

// The tabs give -1 because they are drawn and hit on both pages.
int CConfigMode::ItemPage(int item) { return item <= 1 ? -1 : item <= 22 ? 0 : 1; }

// With flag set the scale runs backwards, so a knob at the far left means 100. Both divisions
// round down: length 152 and state 54 give 98 * 100 / 152 = 64. A length of zero or less gives 0
// instead of a division by zero.
int CConfigMode::SliderValue(int item) const {
  const ButtonInfo& b = m_aItem[item];
  const int length = b.extraX;
  if (length <= 0) return 0;
  return b.flag ? (length - b.state) * 100 / length : b.state * 100 / length;
}

// Rounding makes the trip to the knob and back inexact. With flag set and length 152, the value 65
// puts the knob at 152 - 98 = 54, which SliderValue reads as 64. Code that has the exact value
// should pass it on rather than read it back.
void CConfigMode::SetSliderValue(int item, int value) {
  ButtonInfo& b = m_aItem[item];
  const int length = b.extraX;
  value = std::clamp(value, 0, 100);
  b.state = b.flag ? length - length * value / 100 : length * value / 100;
}

// ---- entry ----------------------------------------------------------------------------------
int CConfigMode::Execute(HWND hWnd, CWinHookList* hookList, const SurfaceDesc& display, const SurfaceDesc& base,
                         const SurfaceDesc& previous, CKeyManager* keyManager) {
  if (m_bCloseRequested) return -1;
  Attach(hWnd, hookList, display, keyManager);
  // A surface height may be negative, as in a top-down Windows bitmap, while the image headers
  // take a row count.
  auto rows = [](int h) { return h < 0 ? -h : h; };
  InitImageHeader(&m_DisplayView, display.nWidth, 32, rows(display.nHeight), display.pBits);
  InitImageHeader(&m_BackView, base.nWidth, 32, rows(base.nHeight), base.pBits);
  InitImageHeader(&m_PrevView, previous.nWidth, 32, rows(previous.nHeight), previous.pBits);
  // Keeps the picture that was on the display, so that it can be copied back after the loop.
  if (m_DisplayView.m_pPixels && m_BackView.m_pPixels) CopyImageRect(&m_DisplayView, &m_BackView, 0, 0, 800, 600, 0, 0);

  // What was made before a failure is given back, not kept until the next run.
  if (!CreateOwnBuffer(&m_Back, 800, 600, "Back Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Chip, 264, 232, "Chip Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Backup, 800, 600, "Backup Surface の作成に失敗しました。")) {
    DestroyBuffers();
    return -1;
  }

  const int inPass = SaveInPass();
  m_Font.Create(display.hDC, 24, 0);
  ShowPreviousPicture(&m_PrevView, &m_DisplayView);

  Run();

  // The voice stops, its lip sync ends with it.
  CancelChannel(SOUND_VOICE);
  // The order matters from here: the old picture goes back first, then ApplyFontOnExit may reprint
  // message text, and the result is presented once. Copying the picture later would cover what was
  // reprinted on the display.
  m_Font.Restore();
  DestroyBuffers();
  if (m_BackView.m_pPixels && m_DisplayView.m_pPixels) CopyImageRect(&m_BackView, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  ApplyFontOnExit();
  PresentWhole();
  RestoreInPass(inPass);
  return m_nResult;
}

void CConfigMode::DestroyBuffers() {
  for (CBuffer* b : {&m_Back, &m_Chip, &m_Backup}) b->Destroy();
}

// The settings are captured before LoadPage because it sets the items from m_Work. When the page
// or the chip picture cannot be loaded, the result becomes -1 and the loop is told to stop.
void CConfigMode::Load() {
  m_nHovered = m_nPrevHovered = kNoButton;
  m_bRunning = 1;
  m_nResult = 0;
  CaptureSettings();
  m_nPage = 0;
  if (!LoadPage(1)) return;
  if (!LoadAbmToBuffer("cfm_cp.abm", &m_Chip)) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }
  RedrawAll();
}

// Changes states only, with no drawing and no action. An item outside the radio groups is ignored.
void CConfigMode::SelectRadio(int item) {
  const RadioGroup* g = GroupOf(item);
  if (!g) return;
  for (int i = g->first; i < g->first + g->count; i++) m_aItem[i].state = i == item ? 1 : 0;
}

// Loads the page's background and sets its items from m_Work; the per-character items come from
// the live arrays instead. takeLiveFace is 1 on entry and 0 later, because a face chosen on this
// screen is not live yet and would be lost. Returns 0, with the loop stopped, if the background
// fails.
int CConfigMode::LoadPage(int takeLiveFace) {
  char name[32];
  snprintf(name, sizeof name, "cfm_bk%01d.bmp", m_nPage);
  if (!LoadBmpToBuffer(name, &m_Back)) {
    m_nResult = -1;
    m_bRunning = 0;
    return 0;
  }
  const ConfigData& w = m_Work;
  if (m_nPage == 0) {
    // The clamp keeps a mode outside 0 to 2 from selecting an item of another group.
    SelectRadio(CFG_DISPLAY_MODE0 + std::clamp(w.nDisplayMode, 0, 2));
    SelectRadio(w.bEffectCut ? 6 : 5);
    SelectRadio(w.bCursorGlide == 1 ? 7 : 8);
    SelectRadio(CFG_TEXT_SPEED0 + std::clamp(w.nTextSpeed, 0, 3));
    // The inverse of ApplyAutoSpeed: 50 ms becomes 50 * 100 / 200 = 25 on the slider, which gives
    // 50 ms again.
    SetSliderValue(CFG_AUTO_SPEED, w.nAutoCharMs * 100 / 200);
    if (takeLiveFace) snprintf(m_Work.szFontFace, sizeof m_Work.szFontFace, "%s", g_szFontFace);
    m_nFontIndex = FindFontIndex(m_Work.szFontFace);
    SelectRadio(w.bSkipReadOnly == 1 ? 17 : 18);
    SelectRadio(w.bClickStopsVoice == 1 ? 19 : 20);
  } else {
    SetSliderValue(CFG_BGM_SLIDER, w.nBgmAtten);
    // A toggle's state is the reverse of the setting: 0 is on and 1 is off. Act turns it round
    // again.
    m_aItem[CFG_BGM_TOGGLE].state = w.bBgmOn ? 0 : 1;
    SetSliderValue(CFG_VOICE_SLIDER, w.nVoiceAtten);
    m_aItem[CFG_VOICE_TOGGLE].state = w.bVoiceOn ? 0 : 1;
    SetSliderValue(CFG_SE_SLIDER, w.nSeAtten);
    m_aItem[CFG_SE_TOGGLE].state = w.bSeOn ? 0 : 1;
    SelectRadio(w.bDuckOnVoice == 1 ? 29 : 30);
    // The two low bits are independent switches: bit 1 selects between items 31 and 32, bit 2
    // between 33 and 34. The default 3 selects 31 and 33.
    SelectRadio(w.nVoiceGroupBits & 1 ? 31 : 32);
    SelectRadio(w.nVoiceGroupBits & 2 ? 33 : 34);
    ApplyCharacterVoiceVolumes();
    ApplyCharacterVoiceSwitches();
  }
  return 1;
}

// ---- drawing ------------------------------------------------------------------------------------
void CConfigMode::RedrawAll() {
  if (!m_DisplayView.m_pPixels) return;
  CopyImageRect(&m_Back, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  for (int i = 0; i < kConfigItems; i++) DrawItem(i, &m_DisplayView, 0);
  PresentWhole();
}

// The sample text is the name of the working face itself, with its length bounded by the array.
void CConfigMode::DrawFontSample(CBuffer* target) {
  const ButtonInfo& b = m_aItem[CFG_FONT_SAMPLE];
  // The screen's font again, in the working face.
  m_Font.Restore();
  m_Font.Create(m_Display.hDC, 24, 0, m_Work.szFontFace);
  if (target->m_pPixels)
    g_AntiFont.DrawText(target->m_pPixels, kSampleColour, b.x + 2, b.y + 2, m_Work.szFontFace,
                        (int)strnlen(m_Work.szFontFace, sizeof m_Work.szFontFace));
}

// With pressed set this does more than draw: a radio is selected, a hovered toggle flips, and Act
// applies the item. Pass 0 to refresh the look alone. An item number outside the table, such as no
// button, is ignored, which Frame relies on.
void CConfigMode::DrawItem(int item, CBuffer* target, int pressed) {
  if (item < 0 || item >= kConfigItems || !target) return;
  const int page = ItemPage(item);
  if (page >= 0 && page != m_nPage) return;
  ButtonInfo& b = m_aItem[item];
  const int kind = ItemKind(item);
  const int hovered = item == m_nHovered;
  // The background goes back first because the looks are alpha blended; without it, each redraw
  // would blend over the previous look.
  auto restore = [&](const ButtonInfo& r, int extraWidth, int extraHeight) {
    CopyImageRect(&m_Back, target, r.x, r.y, r.w + extraWidth, r.h + extraHeight, r.x, r.y);
  };
  auto look = [&](const ButtonInfo& r, int dx, int sx, int sy) {
    AlphaBlend32(&m_Chip, target, r.x + dx, r.y, r.w, r.h, sx, sy);
  };
  switch (kind) {
    case KIND_TAB:
    case KIND_BUTTON: {
      restore(b, 0, 0);
      const bool current = kind == KIND_TAB && item == m_nPage;
      if (current || (hovered && pressed))
        look(b, 0, b.pressedX, b.pressedY);
      else if (hovered)
        look(b, 0, b.hoverX, b.hoverY);
      else
        look(b, 0, b.normalX, b.normalY);
      break;
    }
    case KIND_RADIO: {
      // Selected before the loop, so that redrawing the whole group also clears the mark of the
      // earlier choice.
      if (pressed) SelectRadio(item);
      const RadioGroup* g = GroupOf(item);
      for (int i = g->first; i < g->first + g->count; i++) {
        const ButtonInfo& r = m_aItem[i];
        restore(r, 0, 0);
        if (r.state == 1)
          look(r, 0, r.pressedX, r.pressedY);
        else if (i == m_nHovered)
          look(r, 0, r.hoverX, r.hoverY);
        else
          look(r, 0, r.normalX, r.normalY);
      }
      break;
    }
    case KIND_SLIDER:
      restore(b, b.extraX, b.extraY);
      if (hovered && pressed)
        look(b, b.state, b.pressedX, b.pressedY);
      else if (hovered)
        look(b, b.state, b.hoverX, b.hoverY);
      else
        look(b, b.state, b.normalX, b.normalY);
      break;
    case KIND_TOGGLE:
      restore(b, 0, 0);
      // Flipped before the look is chosen and before Act runs, because both read the new state.
      if (hovered && pressed) b.state = b.state ? 0 : 1;
      if (b.state == 0)
        look(b, 0, hovered ? b.hoverX : b.normalX, hovered ? b.hoverY : b.normalY);
      else
        look(b, 0, hovered ? b.extraX : b.pressedX, hovered ? b.extraY : b.pressedY);
      break;
    case KIND_SAMPLE:
      restore(b, 0, 0);
      DrawFontSample(target);
      break;
  }
  // Comes last, as Act reads the state left by the cases above.
  if (pressed) Act(item);
}

// ---- actions ------------------------------------------------------------------------------------
void CConfigMode::ApplyGlide(int on) {
  m_Work.bCursorGlide = g_bCursorGlide = on;
  if (m_pKeyManager) m_pKeyManager->m_bCursorGlide = on;
}

// The value 0 to 100 gives 0 to 200 ms per character and 0 to 4 whole seconds. 25 gives 50 ms and
// 1 s, the defaults; 24 gives 48 ms and, rounded down, 0 s.
void CConfigMode::ApplyAutoSpeed(int value) {
  m_Work.nAutoCharMs = g_nAutoCharMs = std::min(2 * value, 200);
  m_Work.nAutoBaseSec = g_nAutoBaseSec = std::min(4 * value / 100, 4);
}

namespace {

// The movie player, which follows the music's level and switch.
CDirectShow* MoviePlayer() { return g_app.m_pEngine ? &g_app.m_pEngine->m_MovieMode.m_DirectShow : nullptr; }

}  // namespace

// The level is stored even when sound is disabled, and the movie player gets it either way.
void CConfigMode::ApplyBgmAtten(int value) {
  m_Work.nBgmAtten = g_nBgmAtten = value;
  if (g_bSoundEnabled) SoundSetChannelVolume(value, SOUND_BGM);
  if (CDirectShow* movie = MoviePlayer()) movie->SetVolume(value);
}

void CConfigMode::ApplyVoiceAtten(int value) {
  m_Work.nVoiceAtten = g_nVoiceAtten = value;
  // The per-character part comes with the next voice.
  if (g_bSoundEnabled) SoundSetChannelVolume(value, SOUND_VOICE);
}

void CConfigMode::ApplySeAtten(int value) {
  m_Work.nSeAtten = g_nSeAtten = value;
  // Slots 1 to 15 take the level when they next start.
  if (g_bSoundEnabled) {
    SoundSetChannelVolume(value, SOUND_ENV);
    SoundSetChannelVolume(value, SOUND_SE);
  }
}

// Switching off saves the playing music in the script's "bgm" variable before the channel stops.
// Switching on restarts music only if that variable holds a non-empty name and the mode is
// looping.
void CConfigMode::ApplyBgmOn(int on) {
  m_Work.bBgmOn = g_bBgmOn = on;
  NamedValue* bgm = ListFind(g_ScriptFrame.variables, "bgm");
  if (!on) {
    // The script's music variable remembers what played.
    if (bgm && bgm->tag == '$')
      StoreVariable(bgm, '$', g_szBgmName);
    else if (bgm && bgm->tag == '%')
      StoreVariable(bgm, '%', &g_nBgmKeep);
    if (g_szBgmName[0]) SoundStopChannel(SOUND_BGM);
  } else if (bgm && bgm->tag == '$' && NodeText(bgm)[0] && g_nBgmMode == SPM_LOOP) {
    // Plays from a local copy, so the name does not depend on the variable's text staying
    // unchanged during the call.
    char name[256];
    snprintf(name, sizeof name, "%s", NodeText(bgm));
    PlaySoundByCategory(0, name, "bgm", 0);
  }
  // The movie player follows: its remembered level heard again, or its
  // sound silenced.
  if (CDirectShow* movie = MoviePlayer()) {
    if (on)
      movie->SetVolume(movie->m_nVolume);
    else if (movie->m_pBasicAudio)
      movie->m_pBasicAudio->put_Volume(-10000);
  }
}

// Switching off cuts the current voice; switching on does not bring it back.
void CConfigMode::ApplyVoiceOn(int on) {
  m_Work.bVoiceOn = g_bVoiceOn = on;
  if (!on) CancelChannel(SOUND_VOICE);
}

void CConfigMode::ApplySeOn(int on) {
  m_Work.bSeOn = g_bSeOn = on;
  if (!on) {
    SoundStopChannel(SOUND_ENV);
    // A script waiting for slot 0 goes on.
    CancelChannel(SOUND_SE);
  } else if (g_szEnvName[0] && g_nEnvMode == SPM_LOOP) {
    // Only a looping environment sound is started again; a sound that plays once is not repeated.
    PlaySoundByCategory(0, g_szEnvName, "env", 0);
  }
}

void CConfigMode::ApplySlider(int item, int value) {
  switch (item) {
    case CFG_AUTO_SPEED:
      ApplyAutoSpeed(value);
      break;
    case CFG_BGM_SLIDER:
      ApplyBgmAtten(value);
      break;
    case CFG_VOICE_SLIDER:
      ApplyVoiceAtten(value);
      break;
    case CFG_SE_SLIDER:
      ApplySeAtten(value);
      break;
    default:
      // The next voice of the character takes it.
      SetCharacterVoiceValue(item, value);
      // The whole array is copied because one slider can set several characters, as item 47 does.
      memcpy(m_Work.anCharaVoiceAtten, g_anCharaVoiceAtten, sizeof m_Work.anCharaVoiceAtten);
      break;
  }
}

// Called by DrawItem after the item's state is updated. Tabs, initialize and return have no case
// here and fall through without effect; OnDecide handles them.
void CConfigMode::Act(int item) {
  switch (item) {
    case 2:
    case 3:
    case 4:
      m_Work.nDisplayMode = item - 2;
      // The switch itself sets the live mode.
      SetScreenModeConfig(m_hWnd, item - 2);
      return;
    case 5:
    case 6:
      m_Work.bEffectCut = g_bEffectCut = item - 5;
      return;
    case 7:
    case 8:
      ApplyGlide(item == 7 ? 1 : 0);
      return;
    case 9:
    case 10:
    case 11:
    case 12:
      m_Work.nTextSpeed = g_nTextSpeed = item - 9;
      return;
    case 17:
    case 18:
      m_Work.bSkipReadOnly = g_bSkipReadOnly = item == 17 ? 1 : 0;
      return;
    case 19:
    case 20:
      m_Work.bClickStopsVoice = g_bClickStopsVoice = item == 19 ? 1 : 0;
      return;
    case 29:
    case 30:
      m_Work.bDuckOnVoice = g_bDuckOnVoice = item == 29 ? 1 : 0;
      return;
    case 31:
    case 32:
    case 33:
    case 34: {
      // Changes one bit and keeps the other: with the value 3, item 32 gives 3 & ~1 = 2.
      const int bit = item <= 32 ? 1 : 2;
      const int set = item == 31 || item == 33;
      m_Work.nVoiceGroupBits = g_nVoiceGroupBits = set ? (g_nVoiceGroupBits | bit) : (g_nVoiceGroupBits & ~bit);
      return;
    }
    case CFG_BGM_TOGGLE:
      ApplyBgmOn(m_aItem[item].state == 0 ? 1 : 0);
      return;
    case CFG_VOICE_TOGGLE:
      ApplyVoiceOn(m_aItem[item].state == 0 ? 1 : 0);
      return;
    case CFG_SE_TOGGLE:
      ApplySeOn(m_aItem[item].state == 0 ? 1 : 0);
      return;
    case CFG_FONT_PREVIOUS:
    case CFG_FONT_NEXT: {
      if (g_nFontCount <= 0 || !g_pFontNames) return;
      // The index wraps at both ends: with five fonts, next from 4 goes to 0 and previous from 0
      // goes to 4.
      int index = m_nFontIndex + (item == CFG_FONT_NEXT ? 1 : -1);
      // A face not in the list (-1) goes to the first or the last.
      if (m_nFontIndex < 0) index = item == CFG_FONT_NEXT ? 0 : g_nFontCount - 1;
      if (index < 0) index = g_nFontCount - 1;
      if (index > g_nFontCount - 1) index = 0;
      m_nFontIndex = index;
      char face[LF_FACESIZE];
      // Only the working record takes the new face, and if the name cannot be read the old one
      // stays. The sample is then redrawn without an action.
      if (GetFontName(index, face)) snprintf(m_Work.szFontFace, sizeof m_Work.szFontFace, "%s", face);
      DrawItem(CFG_FONT_SAMPLE, &m_DisplayView, 0);
      return;
    }
    default:
      break;
  }
  const int kind = ItemKind(item);
  if (kind == KIND_SLIDER) {
    ApplySlider(item, SliderValue(item));
  } else if (kind == KIND_TOGGLE && item >= CFG_CHARA_FIRST) {
    // DrawItem has already flipped the toggle, so state 0 now means that the character is switched
    // on.
    const int on = m_aItem[item].state == 0 ? 1 : 0;
    for (int i = 0; i < kVoiceCharaA; i++)
      if (g_aVoiceCharaA[i].toggleItem == item) g_abCharaVoiceOn[i] = on;
    for (int i = 0; i < kVoiceCharaB; i++)
      if (g_aVoiceCharaB[i].toggleItem == item) g_abCharaVoiceOn[kVoiceCharaA + i] = on;
    memcpy(m_Work.abCharaVoiceOn, g_abCharaVoiceOn, sizeof m_Work.abCharaVoiceOn);
  }
}

// ---- input --------------------------------------------------------------------------------------
int CConfigMode::HitTest(int px, int py) const {
  // The first match wins, so the lower item number is chosen where areas meet. Both edges are
  // included: an item 24 wide is hit on 25 columns.
  for (int i = 0; i < kConfigItems; i++) {
    const int page = ItemPage(i);
    if (page >= 0 && page != m_nPage) continue;
    const ButtonInfo& b = m_aItem[i];
    // A slider is hit on its knob.
    const int x = ItemKind(i) == KIND_SLIDER ? b.x + b.state : b.x;
    if (x <= px && px <= x + b.w && b.y <= py && py <= b.y + b.h) return i;
  }
  return kNoButton;
}

void CConfigMode::Frame() {
  m_nHovered = HitTest(m_nPointerX, m_nPointerY);
  if (m_nHovered == m_nPrevHovered) return;
  const int previous = m_nPrevHovered;
  // Both hover fields hold the new item before anything is drawn, so the previous item loses its
  // highlight and the new one gains it.
  m_nPrevHovered = m_nHovered;
  DrawItem(previous, &m_DisplayView, 0);
  DrawItem(m_nHovered, &m_DisplayView, 0);
  PresentWhole();
}

int CConfigMode::HeldAt(int keyBit) {
  const int held = IsHeld(keyBit);
  // The key manager keeps the point of the press while it is held; a drag
  // follows the system cursor.
  POINT pt{0, 0};
  GetCursorGamePos(&pt);
  m_nPointerX = pt.x;
  m_nPointerY = pt.y;
  return held;
}

// Needs m_nHovered to be a slider, and otherwise returns without a change.
void CConfigMode::DragSlider() {
  if (m_nHovered >= kConfigItems || ItemKind(m_nHovered) != KIND_SLIDER) return;
  const ButtonInfo& b = m_aItem[m_nHovered];
  if (b.extraX <= 0) return;
  // Half the knob's width is taken off so that its centre lies under the pointer. For x 200, width
  // 8 and length 152, a pointer at 242 gives 38, then 25, and 75 when flag reverses the scale.
  const int position = m_nPointerX - b.w / 2 - b.x;
  int value = std::clamp(position * 100 / b.extraX, 0, 100);
  if (b.flag) value = 100 - value;
  SetSliderValue(m_nHovered, value);
  // Drawn pressed without the action: the value itself is applied, not the
  // one the knob reads back.
  const int item = m_nHovered;
  // The whole track is restored, not just the knob's place, since the knob may have come from
  // anywhere on it. b refers to the item itself, so b.state is already the new position.
  CopyImageRect(&m_Back, &m_DisplayView, b.x, b.y, b.w + b.extraX, b.h + b.extraY, b.x, b.y);
  AlphaBlend32(&m_Chip, &m_DisplayView, b.x + b.state, b.y, b.w, b.h, b.pressedX, b.pressedY);
  PresentWhole();
  ApplySlider(item, value);
}

void CConfigMode::HoldDecide() {
  // A value no pointer has, so a slider takes the pointer's position on the first pass even if the
  // mouse has not moved.
  int lastX = -100000;
  // For an item that is not a slider this simply waits for the release. It also ends when
  // PumpAndWait returns 0.
  while (HeldAt(KEY_DECIDE) && PumpAndWait()) {
    // The knob follows the pointer when it moves.
    if (m_nHovered < kConfigItems && ItemKind(m_nHovered) == KIND_SLIDER && m_nPointerX != lastX) {
      lastX = m_nPointerX;
      DragSlider();
    }
  }
}

void CConfigMode::OnDecide() {
  // The hover follows the pointer to where the press is.
  HeldAt(KEY_DECIDE);
  Frame();
  const int item = m_nHovered;
  if (item == CFG_INITIALIZE0 || item == CFG_INITIALIZE1) {
    // Pressed here changes just the look, because Act has nothing to do for this button.
    DrawItem(item, &m_DisplayView, 1);
    PresentWhole();
    HoldDecide();
    ConfirmInitialize();
    // Runs after either answer, which also removes the pressed look. The argument 0 keeps the face
    // that RestoreDefaults put in m_Work from being replaced by the live one.
    LoadPage(0);
    RedrawAll();
  } else if (item == CFG_TAB0 || item == CFG_TAB1) {
    if (item != m_nPage) {
      DrawItem(item, &m_DisplayView, 1);
      PresentWhole();
      WaitKeyRelease(KEY_DECIDE);
      m_nPage = item;
      if (LoadPage(0)) RedrawAll();
    }
  } else if (item == CFG_RETURN0 || item == CFG_RETURN1) {
    DrawItem(item, &m_DisplayView, 1);
    PresentWhole();
    WaitKeyRelease(KEY_DECIDE);
    m_bRunning = 0;
  } else if (item != kNoButton) {
    DrawItem(item, &m_DisplayView, 1);
    PresentWhole();
    HoldDecide();
  } else {
    // A press on a slider's track brings the knob under the pointer.
    for (int i = 0; i < kConfigItems; i++) {
      if (ItemKind(i) != KIND_SLIDER || ItemPage(i) != m_nPage) continue;
      const ButtonInfo& b = m_aItem[i];
      if (m_nPointerX >= b.x && m_nPointerX <= b.x + b.w + b.extraX - 1 && m_nPointerY >= b.y &&
          m_nPointerY <= b.y + b.h - 1) {
        // HitTest finds only the knob, so the hover is set by hand before DragSlider, which works
        // on m_nHovered.
        m_nHovered = m_nPrevHovered = i;
        DragSlider();
        HoldDecide();
        break;
      }
    }
  }
  PresentWhole();
  // Waits for the release on every path, so that one press is not taken as a second one.
  HoldDecide();
}

// The changes made so far stay, since they were applied as they were made.
void CConfigMode::OnCancel() {
  WaitKeyRelease(KEY_CANCEL);
  m_bRunning = 0;
  WaitKeyRelease(KEY_CANCEL);
}

// The arrows move nothing here.
void CConfigMode::OnUp() {
  WaitKeyRelease(KEY_UP);
  WaitKeyRelease(KEY_UP);
}
void CConfigMode::OnDown() {
  WaitKeyRelease(KEY_DOWN);
  WaitKeyRelease(KEY_DOWN);
}
void CConfigMode::OnLeft() {
  WaitKeyRelease(KEY_LEFT);
  WaitKeyRelease(KEY_LEFT);
}
void CConfigMode::OnRight() {
  WaitKeyRelease(KEY_RIGHT);
  WaitKeyRelease(KEY_RIGHT);
}

// ---- initialize -----------------------------------------------------------------------------------
int CConfigMode::ConfirmInitialize() {
  if (g_bConfigConfirming) return 0;
  g_bConfigConfirming = 1;
  // 1 means yes, 2 means no and -1 that the question could not be shown. Starting from 2 leaves
  // the settings alone when a message screen is already running.
  int answer = 2;
  if (!m_bMsgRunning) {
    m_bMsgRunning = 1;
    m_MsgMode.m_pTables = m_pTables;
    CMovieMode* movie = g_app.m_pEngine ? &g_app.m_pEngine->m_MovieMode : nullptr;
    answer = m_MsgMode.Execute(MSG_INITIALIZE, m_pHookList, m_hWnd, m_Display, m_pKeyManager, movie);
    if (m_MsgMode.m_pHookList) m_MsgMode.m_pHookList->Remove(&m_MsgMode);
    // The close request ended the question, so it is posted again for the window itself to handle.
    if (m_MsgMode.m_bCloseRequested) PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    m_bMsgRunning = 0;
  }
  // A question cut short by closing the window is no answer: the box is for
  // a question that could not be shown.
  const bool closing =
      m_MsgMode.m_bCloseRequested || m_bCloseRequested || (g_app.m_pEngine && g_app.m_pEngine->m_bQuit);
  if (answer == -1 && !closing)
    answer = MessageBoxA(m_hWnd, "初期化してもよろしいですか？", "確認", MB_OKCANCEL) == IDOK ? 1 : 2;
  int result = 0;
  if (answer == 1) {
    RestoreDefaults();
    result = 1;
  }
  g_bConfigConfirming = 0;
  return result;
}

// ---- the settings ------------------------------------------------------------------------------------
void CConfigMode::CaptureSettings() { CaptureConfigRecord(&m_Work); }

// The record is replaced first, then the values are made live. Levels are set before their
// switches, so sound that is switched on again starts from the default level.
void CConfigMode::RestoreDefaults() {
  m_Work = g_ConfigDefault;
  const ConfigData& d = m_Work;
  SetScreenModeConfig(m_hWnd, d.nDisplayMode);
  g_bEffectCut = d.bEffectCut;
  ApplyGlide(d.bCursorGlide);
  g_nTextSpeed = d.nTextSpeed;
  g_nAutoCharMs = d.nAutoCharMs;
  g_nAutoBaseSec = d.nAutoBaseSec;
  g_bSkipReadOnly = d.bSkipReadOnly;
  g_bClickStopsVoice = d.bClickStopsVoice;
  ApplyBgmAtten(d.nBgmAtten);
  ApplyBgmOn(d.bBgmOn);
  ApplyVoiceAtten(d.nVoiceAtten);
  ApplyVoiceOn(d.bVoiceOn);
  ApplySeAtten(d.nSeAtten);
  ApplySeOn(d.bSeOn);
  g_bDuckOnVoice = d.bDuckOnVoice;
  memcpy(g_anCharaVoiceAtten, d.anCharaVoiceAtten, sizeof g_anCharaVoiceAtten);
  memcpy(g_abCharaVoiceOn, d.abCharaVoiceOn, sizeof g_abCharaVoiceOn);
  g_nVoiceGroupBits = d.nVoiceGroupBits;
  ApplyCharacterVoiceVolumes();
  ApplyCharacterVoiceSwitches();
  // The face follows when the screen closes; the auto minimum wait and the
  // fade-out switch have no item and stay.
}

// Several characters can share a slider, and the first row that names it decides the knob. Item 47
// shows index 4 from table A, and the later rows of table B are passed over.
void CConfigMode::ApplyCharacterVoiceVolumes() {
  bool set[kConfigItems] = {};
  auto put = [&](int item, int index) {
    if (item < 0 || item >= kConfigItems || set[item]) return;
    set[item] = true;
    SetSliderValue(item, g_anCharaVoiceAtten[index]);
  };
  for (int i = 0; i < kVoiceCharaA; i++) put(g_aVoiceCharaA[i].sliderItem, i);
  for (int i = 0; i < kVoiceCharaB; i++) put(g_aVoiceCharaB[i].sliderItem, kVoiceCharaA + i);
}

// Shared toggles follow the same rule: item 48 shows the switch at index 4.
void CConfigMode::ApplyCharacterVoiceSwitches() {
  bool set[kConfigItems] = {};
  auto put = [&](int item, int index) {
    if (item < 0 || item >= kConfigItems || set[item]) return;
    set[item] = true;
    m_aItem[item].state = g_abCharaVoiceOn[index] ? 0 : 1;
  };
  for (int i = 0; i < kVoiceCharaA; i++) put(g_aVoiceCharaA[i].toggleItem, i);
  for (int i = 0; i < kVoiceCharaB; i++) put(g_aVoiceCharaB[i].toggleItem, kVoiceCharaA + i);
}

void CConfigMode::ApplyFontOnExit() {
  // A face that differs only in ASCII case counts as unchanged, which avoids rebuilding the font
  // and reprinting the text.
  if (EqualNoCase(m_Work.szFontFace, g_szFontFace)) return;
  snprintf(g_szFontFace, sizeof g_szFontFace, "%s", m_Work.szFontFace);
  ReleaseMessageFont();
  VsSetFont(g_szFontFace, g_pVsScreen, g_nFontSize);
  // The advance measured for the new font; without a screen to measure on,
  // a glyph is as wide as it is high.
  g_nGlyphWidth =
      g_pVsScreen && g_AntiFont.m_bInit && g_AntiFont.m_nCellWidth > 0 ? g_AntiFont.m_nCellWidth : g_nFontSize;
  // Text already on screen is in the old font. The log state has its own redraw; otherwise the
  // message is reprinted only if the current window exists and is shown.
  if (g_nWaitState == PND_LOG) {
    RedrawMessageText();
  } else if (MsgWindowRecord* w = CurrentWindow(); w && w->shown == 1) {
    PrintMessageText(nullptr, 0);
  }
}
