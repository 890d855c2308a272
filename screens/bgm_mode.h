// The music room: nine music tracks on buttons, a stop button, two play-mode
// switches (continuous play through the tracks, repeat of one track) and a
// return button. Entering fades the game's picture and music out together;
// leaving fades the room and its music out, plays the game's music again
// (looping) and fades the game's picture back in.
#pragma once

#include "gfx/buffer.h"
#include "screens/prog_mode.h"

// Buttons 0-3 take their looks from the chip picture, 4-12 (the tracks) from
// the buttons picture.
enum BgmModeButton {
  BGM_BUTTON_CONTINUOUS = 0,
  BGM_BUTTON_REPEAT = 1,
  BGM_BUTTON_STOP = 2,
  BGM_BUTTON_RETURN = 3,
  BGM_BUTTON_TRACK0 = 4,
};
constexpr int kBgmTracks = 9;
constexpr int kBgmButtons = 13;
constexpr int kBgmNone = 255;  // no track playing

// Play modes.
enum BgmPlayMode {
  BGM_PLAY_NONE = 0,
  BGM_PLAY_CONTINUOUS = 1,
  BGM_PLAY_REPEAT = 2,
};

// Track t plays "bgm01" + t.
extern const char* const g_apszBgmTracks[kBgmTracks];
extern const ButtonInfo g_aBgmModeButtons[kBgmButtons];
extern const ButtonNeighbours g_aBgmModeNeighbours[kBgmButtons];

// The music channel's attenuation for a fade level (0-255) over the music
// setting, remembered on the channel and set on its buffer (when it has one).
void SetBgmFadeLevel(int level);
// 1 while the music channel has a sound on it.
int IsBgmPlaying();

class CBGMMode : public IProgMode {
 public:
  CBGMMode();

  // 0 after the player left the room, -1 when a picture is missing, a buffer
  // cannot be made or the window closed.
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

  // Plays track t (looping under repeat-one, else once) and marks it.
  void PlayTrack(int track);
  // Each switch toggles; turning one on turns the other off.
  void SetPlayMode(int mode);
  // One button onto the display in its current look (not presented).
  void DrawButton(int button, int pressed);
  // The hovered button from the pointer (all buttons are offered).
  void HitTest();
  // On a change of the hovered button: both redrawn, presented.
  void UpdateHover();
  // The room composed into the backup and faded in from black.
  void DrawAllFadeIn();
  // The display faded to black with the music, the music channel stopped.
  int FadeOutWithBgm();
  // The transition source faded in from black (no final copy).
  int FadeInPrevious();
  // A picture faded to black while the music fades with it; the music
  // channel is stopped at the end. 0 when the screen ended meanwhile.
  int FadeOutBuffer(CBuffer* picture);

  CBuffer m_DisplayView;
  CBuffer m_BackView;
  CBuffer m_PrevView;    // the transition source
  CBuffer m_Background;  // "bgmm_bk.bmp"
  CBuffer m_Chip;        // "bgmm_cp.abm": the looks of buttons 0-3
  CBuffer m_Buttons;     // "bgmm000.abm": the looks of the tracks
  CBuffer m_Backup;
  HWND m_hMsgWnd = nullptr;
  int m_nHovered = kNoButton;
  int m_nLastHovered = kNoButton;
  int m_nPlaying = kBgmNone;
  char m_szRemembered[264] = {};  // the game's music when the room opened
  int m_nPlayMode = BGM_PLAY_NONE;
  int m_bPlayingDrawn = 0;  // the playing track's button has been drawn as playing
  CScreenFont m_Font;
  int m_bCompositeTracks = 1;
  // The last PlayTrack started its sound; continuous play goes on only
  // after a track that played.
  int m_bTrackStarted = 0;

 private:
  void RedrawAll();
  void Leave();
  void DestroyBuffers();
};
