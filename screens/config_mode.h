// The settings screen: two pages of radio groups, reversed sliders, toggles,
// buttons and a font chooser over a background picture per page. Every
// change goes to the live settings at once; the message font face follows
// when the screen closes. "Initialize" asks its own yes/no question and
// restores the factory defaults.
#pragma once

#include "gfx/buffer.h"
#include "screens/config.h"
#include "screens/msg_mode.h"
#include "screens/prog_mode.h"

// The items of the screen. Sliders keep the track length in the extra-look x
// word, the extra height of the track in the extra-look y word, the knob
// position (pixels from the item's x) in the state word and 1 (the value is
// 100 at the left end) in the flag word. Radio items keep 1 in the state
// word when selected, toggles 1 when "off".
constexpr int kConfigItems = 51;
extern const ButtonInfo g_aConfigItems[kConfigItems];

enum ConfigItem {
  CFG_TAB0 = 0,
  CFG_TAB1 = 1,
  CFG_DISPLAY_MODE0 = 2,   // 2, 3, 4: display mode 0, 1, 2
  CFG_EFFECT_CUT_OFF = 5,  // 5, 6: effect cut 0, 1
  CFG_GLIDE_ON = 7,        // 7, 8: glide 1, 0
  CFG_TEXT_SPEED0 = 9,     // 9 .. 12: text speed 0 .. 3
  CFG_AUTO_SPEED = 13,
  CFG_FONT_SAMPLE = 14,
  CFG_FONT_PREVIOUS = 15,
  CFG_FONT_NEXT = 16,
  CFG_SKIP_READ_ON = 17,    // 17, 18: skip read-only 1, 0
  CFG_CLICK_STOPS_ON = 19,  // 19, 20: click stops voice 1, 0
  CFG_INITIALIZE0 = 21,
  CFG_RETURN0 = 22,
  CFG_BGM_SLIDER = 23,  // 23/24, 25/26, 27/28: music, voice, sound effects
  CFG_BGM_TOGGLE = 24,
  CFG_VOICE_SLIDER = 25,
  CFG_VOICE_TOGGLE = 26,
  CFG_SE_SLIDER = 27,
  CFG_SE_TOGGLE = 28,
  CFG_DUCK_ON = 29,      // 29, 30: duck 1, 0
  CFG_GROUP_B_ON = 31,   // 31, 32: voice group bit 0 set, clear
  CFG_GROUP_A_ON = 33,   // 33, 34: voice group bit 1 set, clear
  CFG_CHARA_FIRST = 35,  // 35 .. 48: per character, slider then toggle
  CFG_CHARA_LAST = 48,
  CFG_INITIALIZE1 = 49,
  CFG_RETURN1 = 50,
};

// 1 while the "initialize" question is being asked.
extern int g_bConfigConfirming;

class CConfigMode : public IProgMode {
 public:
  // The factory defaults are built with the settings screen.
  CConfigMode();

  // 0, or -1 when a picture or a buffer is missing or the window closed.
  // The caller has pointed the tables at the engine's multiply and blend
  // tables.
  int Execute(HWND hWnd, CWinHookList* hookList, const SurfaceDesc& display, const SurfaceDesc& base,
              const SurfaceDesc& previous, CKeyManager* keyManager);

  void Load() override;
  void Frame() override;
  void OnDecide() override;
  void OnCancel() override;
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;

  // The page's background and its items' states from the working record;
  // 0 (and the screen ends with -1) when the background is missing.
  int LoadPage(int takeLiveFace);
  // One item restored from the background and drawn; pressed performs its
  // action.
  void DrawItem(int item, CBuffer* target, int pressed);
  // The hovered slider's knob to the pointer, and its value applied.
  void DragSlider();
  void RedrawAll();
  // 1 when the defaults were restored.
  int ConfirmInitialize();

  // The live settings into the working record.
  void CaptureSettings();
  void RestoreDefaults();
  // A changed face becomes the message font's.
  void ApplyFontOnExit();
  // The per-character knobs and toggles from the live per-character values.
  void ApplyCharacterVoiceVolumes();
  void ApplyCharacterVoiceSwitches();

  // What an item is: 0 tab, 1 button, 2 radio, 3 slider, 4 toggle, 5 font
  // sample; and the page it is on (-1 both).
  static int ItemKind(int item);
  static int ItemPage(int item);
  // Slider value 0..100 and knob position.
  int SliderValue(int item) const;
  void SetSliderValue(int item, int value);

  CBuffer m_DisplayView;
  CBuffer m_BackView;
  CBuffer m_PrevView;
  CBuffer m_Back;    // the page's background
  CBuffer m_Chip;    // every item look
  CBuffer m_Backup;  // kept with the others; nothing is drawn into it
  CScreenFont m_Font;
  int m_nHovered = kNoButton;
  int m_nPrevHovered = kNoButton;
  int m_nPage = 0;
  int m_nFontIndex = -1;
  ConfigData m_Work{};
  ButtonInfo m_aItem[kConfigItems];
  CMsgMode m_MsgMode;
  int m_bMsgRunning = 0;

 private:
  void SelectRadio(int item);
  // Performs the item's action (the item was pressed).
  void Act(int item);
  void ApplySlider(int item, int value);
  void ApplyBgmAtten(int value);
  void ApplyVoiceAtten(int value);
  void ApplySeAtten(int value);
  void ApplyBgmOn(int on);
  void ApplyVoiceOn(int on);
  void ApplySeOn(int on);
  void ApplyGlide(int on);
  void ApplyAutoSpeed(int value);
  void DrawFontSample(CBuffer* target);
  int HitTest(int px, int py) const;
  // 1 while the input bit is held; the pointer (game coordinates) is read too.
  int HeldAt(int keyBit);
  // Pumps while decide is held, dragging the hovered slider.
  void HoldDecide();
  void DestroyBuffers();
};
