/*
 * Runs a modal music room over the game's surfaces: Execute wraps them in views, makes the work
 * buffers, runs the screen and puts the previous picture back. Load resets the state, notes the
 * game's music and fades the room in; Frame then follows the pointer, the loop mode and the end of
 * a track, while OnDecide and OnCancel act on keys. DrawButton derives a button's look from
 * m_nPlaying, m_nPlayMode and m_nHovered, so these must be changed before a redraw. Drawing goes
 * to the display view and is shown by a later PresentWhole.
 */
#include "screens/bgm_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/display.h"
#include "app/key_manager.h"
#include "base/base.h"
#include "base/hooks.h"
#include "gfx/blit.h"
#include "gfx/images.h"
#include "screens/config.h"
#include "sound/sound.h"

const char* const g_apszBgmTracks[kBgmTracks] = {"bgm01", "bgm02", "bgm03", "bgm04", "bgm05",
                                                  "bgm06", "bgm07", "bgm08", "bgm09"};

// The row order must match BgmModeButton, because DrawButton and OnDecide use the row number as
// the button number. The nine track rows stand in two columns, five at x 62 and four at x 459.
const ButtonInfo g_aBgmModeButtons[kBgmButtons] = {
    {71, 434, 184, 64, 184, 0, 184, 64, 184, 128, 184, 128, 0, 0},
    {312, 434, 184, 64, 368, 0, 368, 64, 368, 128, 368, 128, 0, 0},
    {554, 434, 184, 64, 0, 0, 0, 64, 0, 128, 0, 128, 0, 0},
    {302, 524, 208, 72, 552, 0, 552, 72, 552, 144, 552, 0, 0, 0},
    {62, 120, 296, 48, 0, 0, 0, 240, 0, 480, 0, 0, 0, 0},
    {62, 175, 296, 48, 0, 48, 0, 288, 0, 528, 0, 48, 0, 0},
    {62, 235, 296, 48, 0, 96, 0, 336, 0, 576, 0, 96, 0, 0},
    {62, 289, 296, 48, 0, 144, 0, 384, 0, 624, 0, 144, 0, 0},
    {62, 347, 296, 48, 296, 0, 296, 240, 296, 480, 296, 0, 0, 0},
    {459, 120, 296, 48, 296, 48, 296, 288, 296, 528, 296, 48, 0, 0},
    {459, 175, 296, 48, 296, 96, 296, 336, 296, 576, 296, 96, 0, 0},
    {459, 235, 296, 48, 296, 144, 296, 384, 296, 624, 296, 144, 0, 0},
    {459, 289, 296, 48, 0, 192, 0, 432, 0, 672, 0, 192, 0, 0},
};

// With nothing hovered every arrow goes to the first track.
const ButtonNeighbours g_aBgmModeNeighbours[kBgmButtons] = {
    {8, 3, -1, 1},   {8, 3, 0, 2},    {8, 3, 1, -1},   {0, -1, -1, -1}, {-1, 5, -1, 9},
    {4, 6, -1, 10},  {5, 7, -1, 11},  {6, 8, -1, 12},  {7, 0, -1, -1},  {-1, 10, 4, -1},
    {9, 11, 5, -1},  {10, 12, 6, -1}, {11, 0, 7, -1},
};

namespace {

// A bitmap's height may be negative to mark top-down rows; the views need the plain row count.
int Rows(const SurfaceDesc& d) { return d.nHeight < 0 ? -d.nHeight : d.nHeight; }

// Whether every pixel of the picture is black (the fourth byte of a pixel
// is no colour). A buffer without pixels is not.
bool IsBlack(const CBuffer& picture) {
  if (!picture.m_pPixels) return false;
  for (int y = 0; y < picture.Height(); y++) {
    const BYTE* row = picture.m_pPixels + (size_t)y * picture.m_nStride;
    for (int x = 0; x < picture.Width(); x++)
      if (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) return false;
  }
  return true;
}

}  // namespace

// Maps the level linearly from the player's own setting to full attenuation. With a setting of 20,
// level 127 gives 20 + 127 * 80 / 255 = 59 and level 255 gives 100, so a fade starts near the
// volume the player hears.
void SetBgmFadeLevel(int level) {
  int attenuation = g_nBgmAtten + level * (100 - g_nBgmAtten) / 255;
  attenuation = std::min(attenuation, 100);
  if (g_SoundSystem.m_aChannel[SOUND_BGM].m_pBuffer) SoundSetChannelVolume(attenuation, SOUND_BGM);
}

// The channel's name doubles as the playing flag: an empty name counts as silence, and Frame
// detects the end of a track by it.
int IsBgmPlaying() { return g_SoundSystem.m_aChannel[SOUND_BGM].m_szName[0] ? 1 : 0; }

CBGMMode::CBGMMode() { m_bWaitsForInput = 1; }

int CBGMMode::Execute(HWND hWnd, CWinHookList* hookList, const SurfaceDesc& display, const SurfaceDesc& base,
                      const SurfaceDesc& previous, CKeyManager* keyManager) {
  // A close that was already requested ends here, before there is anything to release.
  if (m_bCloseRequested) return -1;
  Attach(hWnd, hookList, display, keyManager);
  m_hMsgWnd = hWnd;
  // The three views are headers over the caller's pixels, which is why DestroyBuffers leaves them
  // out.
  InitImageHeader(&m_DisplayView, display.nWidth, 32, Rows(display), display.pBits);
  InitImageHeader(&m_BackView, base.nWidth, 32, Rows(base), base.pBits);
  if (m_DisplayView.m_pPixels && m_BackView.m_pPixels) CopyImageRect(&m_DisplayView, &m_BackView, 0, 0, 800, 600, 0, 0);
  InitImageHeader(&m_PrevView, previous.nWidth, 32, Rows(previous), previous.pBits);
  // The chain stops at the first buffer that fails, so DestroyBuffers also reaches buffers that
  // were not created yet.
  if (!CreateOwnBuffer(&m_Background, 800, 600, "Back Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Chip, 760, 216, "Chip Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Buttons, 592, 720, "BGMボタン Surface の作成に失敗しました。") ||
      !CreateOwnBuffer(&m_Backup, 800, 600, "Backup Surface の作成に失敗しました。")) {
    DestroyBuffers();
    return -1;
  }

  // Saved after the last early return, so that it is matched by the RestoreInPass at the end.
  const int inPass = SaveInPass();
  m_Font.Create(display.hDC, 16, 0);
  ShowPreviousPicture(&m_PrevView, &m_DisplayView);
  Run();

  CancelChannel(SOUND_VOICE);
  m_Font.Restore();
  DestroyBuffers();
  // Copied whichever way Run ended: after a normal leave it repeats what the fade showed, and
  // after a failed load it puts the game's picture back.
  if (m_DisplayView.m_pPixels && m_PrevView.m_pPixels) CopyImageRect(&m_PrevView, &m_DisplayView, 0, 0, 800, 600, 0, 0);
  PresentWhole();
  RestoreInPass(inPass);
  return m_nResult;
}

void CBGMMode::DestroyBuffers() {
  for (CBuffer* b : {&m_Background, &m_Chip, &m_Buttons, &m_Backup}) b->Destroy();
}

void CBGMMode::Load() {
  m_nHovered = m_nLastHovered = kNoButton;
  m_nPlaying = kBgmNone;
  m_bPlayingDrawn = 0;
  m_bTrackStarted = 0;
  m_bRunning = 1;
  m_nResult = 0;
  m_nPlayMode = BGM_PLAY_NONE;
  // The pictures are loaded before the fade-out, so a missing one ends the room while the game's
  // music is still untouched.
  if (!LoadBmpToBuffer("bgmm_bk.bmp", &m_Background) || !LoadAbmToBuffer("bgmm_cp.abm", &m_Chip) ||
      !LoadAbmToBuffer("bgmm000.abm", &m_Buttons)) {
    m_nResult = -1;
    m_bRunning = 0;
    return;
  }
  // Must come before FadeOutBuffer stops the music channel; Leave starts this name again.
  GetBgmVariableName(m_szRemembered, sizeof m_szRemembered);
  // A game's picture that is already black (a screen before this one faded
  // out to black) with no music sounding has nothing to fade: its steps
  // would only hold the black before the room fades in.
  if ((IsBgmPlaying() || !IsBlack(m_PrevView)) && !FadeOutBuffer(&m_PrevView)) return;
  DrawAllFadeIn();
}

// The page is composed off screen because the fade needs the finished picture as its source. The
// buttons take their normal look directly, since nothing is hovered or playing when Load gets
// here.
void CBGMMode::DrawAllFadeIn() {
  CopyImageRect(&m_Background, &m_Backup, 0, 0, 800, 600, 0, 0);
  for (int b = BGM_BUTTON_TRACK0; b < kBgmButtons; b++) {
    const ButtonInfo& i = g_aBgmModeButtons[b];
    TintDrawPacked(&m_Buttons, &m_Backup, i.x, i.y, i.w, i.h, i.normalX, i.normalY, 0, m_bCompositeTracks);
  }
  for (int b = 0; b < BGM_BUTTON_TRACK0; b++) {
    const ButtonInfo& i = g_aBgmModeButtons[b];
    AlphaBlend32(&m_Chip, &m_Backup, i.x, i.y, i.w, i.h, i.normalX, i.normalY);
  }
  FadeFromBlack(&m_Backup);
}

// A switch that is on outranks pressed and hovered; a playing track likewise keeps its pressed
// look whether or not the pointer is on it.
void CBGMMode::DrawButton(int button, int pressed) {
  // UpdateHover passes its old and new button without a check, so a number outside the table is
  // dropped here.
  if (button < 0 || button >= kBgmButtons) return;
  const ButtonInfo& b = g_aBgmModeButtons[button];
  // The looks are blended, so the clean background goes down first; otherwise the previous look
  // would show through.
  CopyImageRect(&m_Background, &m_DisplayView, b.x, b.y, b.w, b.h, b.x, b.y);
  const bool hovered = button == m_nHovered;
  int sx = b.normalX, sy = b.normalY;
  if (button < BGM_BUTTON_TRACK0) {
    if ((button == BGM_BUTTON_CONTINUOUS && m_nPlayMode == BGM_PLAY_CONTINUOUS) ||
        (button == BGM_BUTTON_REPEAT && m_nPlayMode == BGM_PLAY_REPEAT)) {
      sx = b.extraX, sy = b.extraY;  // the switch is on
    } else if (hovered) {
      sx = pressed ? b.pressedX : b.hoverX;
      sy = pressed ? b.pressedY : b.hoverY;
    }
    AlphaBlend32(&m_Chip, &m_DisplayView, b.x, b.y, b.w, b.h, sx, sy);
    return;
  }
  // kBgmNone is 255, so with nothing playing no track index from 0 to 8 can match.
  const bool playing = button - BGM_BUTTON_TRACK0 == m_nPlaying;
  if (playing || (hovered && pressed)) {
    sx = b.pressedX, sy = b.pressedY;
  } else if (hovered) {
    sx = b.hoverX, sy = b.hoverY;
  }
  TintDrawPacked(&m_Buttons, &m_DisplayView, b.x, b.y, b.w, b.h, sx, sy, 0, m_bCompositeTracks);
  // Frame accepts a silent channel as the end of a track only after this flag is set.
  if (playing) m_bPlayingDrawn = 1;
}

// Callers clear m_nPlaying first; with a track still marked, DrawButton would set m_bPlayingDrawn
// again. Presenting is left to them too.
void CBGMMode::RedrawAll() {
  for (int b = 0; b < kBgmButtons; b++) DrawButton(b, 0);
}

void CBGMMode::HitTest() { m_nHovered = HitTestButtons(g_aBgmModeButtons, 0, kBgmButtons, m_nPointerX, m_nPointerY); }

// HitTest changes m_nHovered before the two draws, so the old button is drawn as no longer hovered
// and the new one as hovered.
void CBGMMode::UpdateHover() {
  HitTest();
  if (m_nHovered == m_nLastHovered) return;
  DrawButton(m_nLastHovered, 0);
  DrawButton(m_nHovered, 0);
  m_nLastHovered = m_nHovered;
  PresentWhole();
}

void CBGMMode::Frame() {
  UpdateHover();
  if (g_bBgmOn == 0 && m_nPlaying != kBgmNone) {
    // The music switch went off: nothing plays and both switches are off.
    SoundStopChannel(SOUND_BGM);
    m_nPlaying = kBgmNone;
    m_bPlayingDrawn = 0;
    m_nPlayMode = BGM_PLAY_NONE;
    RedrawAll();
    PresentWhole();
  }
  // False while no track has been drawn as playing, so switching on continuous play in silence
  // starts nothing.
  const bool ended = m_bPlayingDrawn == 1 && !IsBgmPlaying();
  switch (m_nPlayMode) {
    case BGM_PLAY_REPEAT:
      // The channel's end handling replays the track.
      if (g_nBgmMode == SPM_ONCE) g_nBgmMode = SPM_LOOP;
      break;
    case BGM_PLAY_CONTINUOUS:
      // The loop mode is adjusted on each pass, so a switch pressed in mid-track also applies to
      // the track already sounding: one begun under repeat now runs out and lets the next follow.
      if (g_nBgmMode == SPM_LOOP) g_nBgmMode = SPM_ONCE;
      if (!ended) break;
      if (m_bTrackStarted) {
        // The remainder wraps the list: after index 8 comes (8 + 1) % 9 = 0, the first track.
        PlayTrack(m_nPlaying == kBgmNone ? 0 : (m_nPlaying + 1) % kBgmTracks);
      } else {
        // A track that could not play ends the run instead of trying the
        // next one on every pass.
        m_nPlaying = kBgmNone;
        m_bPlayingDrawn = 0;
        RedrawAll();
      }
      PresentWhole();
      break;
    default:
      if (g_nBgmMode == SPM_LOOP) g_nBgmMode = SPM_ONCE;
      if (!ended) break;
      SoundStopChannel(SOUND_BGM);
      m_nPlaying = kBgmNone;
      m_bPlayingDrawn = 0;
      RedrawAll();
      PresentWhole();
      break;
  }
}

// m_nPlaying changes before the draws, so the previous track's button loses its playing look. The
// new button is marked even if the sound failed; outside repeat mode, the next Frame then finds
// the channel silent and clears the mark.
void CBGMMode::PlayTrack(int track) {
  if (track < 0 || track >= kBgmTracks) return;
  const int previous = m_nPlaying;
  m_nPlaying = track;
  char name[16];
  snprintf(name, sizeof name, "%s", g_apszBgmTracks[track]);
  m_bTrackStarted =
      PlaySoundByCategory(m_nPlayMode == BGM_PLAY_REPEAT ? 0 : 1, name, "bgm", 0) == 1 && IsBgmPlaying() ? 1 : 0;
  if (previous != kBgmNone) DrawButton(previous + BGM_BUTTON_TRACK0, 0);
  DrawButton(track + BGM_BUTTON_TRACK0, 0);
}

// One field holds both switches, so they can't be on together: choosing repeat during continuous
// play replaces it, and choosing repeat again gives none. Frame carries the new mode over to the
// sound.
void CBGMMode::SetPlayMode(int mode) {
  m_nPlayMode = m_nPlayMode == mode ? BGM_PLAY_NONE : mode;
  DrawButton(BGM_BUTTON_CONTINUOUS, 0);
  DrawButton(BGM_BUTTON_REPEAT, 0);
}

void CBGMMode::OnDecide() {
  // The hover follows the pointer to where the press is (the pass may have
  // read the pointer just before it moved).
  POINT pt;
  GetCursorGamePos(&pt);
  m_nPointerX = pt.x;
  m_nPointerY = pt.y;
  UpdateHover();
  // Kept in a local, so that the action belongs to the button that was pressed even if the hover
  // changes during the wait.
  const int button = m_nHovered;
  if (button != kNoButton) {
    DrawButton(button, 1);
    PresentWhole();
    WaitKeyRelease(KEY_DECIDE);
  }
  switch (button) {
    case BGM_BUTTON_CONTINUOUS:
      SetPlayMode(BGM_PLAY_CONTINUOUS);
      break;
    case BGM_BUTTON_REPEAT:
      SetPlayMode(BGM_PLAY_REPEAT);
      break;
    case BGM_BUTTON_STOP:
      // Stop leaves the play mode alone, unlike the music switch in Frame, so the next chosen
      // track still follows it.
      SoundStopChannel(SOUND_BGM);
      m_bPlayingDrawn = 0;
      m_nPlaying = kBgmNone;
      RedrawAll();
      break;
    case BGM_BUTTON_RETURN:
      Leave();
      return;
    case kNoButton:
      break;
    default:
      PlayTrack(button - BGM_BUTTON_TRACK0);
      break;
  }
  PresentWhole();
  // Covers a press beside the buttons as well, which skipped the wait above.
  WaitKeyRelease(KEY_DECIDE);
}

void CBGMMode::OnCancel() {
  WaitKeyRelease(KEY_CANCEL);
  Leave();
  WaitKeyRelease(KEY_CANCEL);
}

void CBGMMode::Leave() {
  // A close of the window meanwhile leaves the game's music unplayed.
  if (!FadeOutWithBgm()) return;
  if (m_szRemembered[0]) {
    // The leading 0 asks for looping play, as PlayTrack does under repeat.
    PlaySoundByCategory(0, m_szRemembered, "bgm", 0);
  } else {
    // The game had no music: nothing plays (an empty name would be looked
    // for in the music archive and reported missing), and the room's last
    // track is not kept as the game's music.
    g_szBgmName[0] = 0;
  }
  if (!FadeInPrevious()) return;
  m_bRunning = 0;
}

// Seven steps darken the picture by factors 224, 192 down to 32 while the sound level climbs 31,
// 63 up to 223. Ctrl leaves the steps early, and an effect cut or missing tables skips them; the
// clear and the stop below still finish the fade.
int CBGMMode::FadeOutBuffer(CBuffer* picture) {
  if (!g_bEffectCut && m_pTables) {
    for (int step = 0; step < 7; step++) {
      const auto draw = [&] {
        MapDisplay(MulRow(224 - 32 * step), picture);
        SetBgmFadeLevel(31 + 32 * step);
      };
      if (!FadeStep(draw, 15)) return 0;
      if (IsHeld(KEY_CTRL)) break;
    }
  }
  if (m_DisplayView.m_pPixels) memset(m_DisplayView.m_pPixels, 0, (size_t)m_DisplayView.m_nStride * m_DisplayView.Height());
  PresentWhole();
  SoundStopChannel(SOUND_BGM);
  return 1;
}

int CBGMMode::FadeOutWithBgm() {
  // The fade writes to the display, so it needs a separate source; reading the display itself
  // would darken pixels that were already darkened.
  if (m_DisplayView.m_pPixels) CopyImageRect(&m_DisplayView, &m_Backup, 0, 0, 800, 600, 0, 0);
  return FadeOutBuffer(&m_Backup);
}

int CBGMMode::FadeInPrevious() { return FadeFromBlack(&m_PrevView, 0); }

// The last argument, 4, is the first track's button, where an arrow goes when nothing is hovered.
void CBGMMode::OnUp() { MoveToNeighbour(KEY_UP, m_nHovered, g_aBgmModeButtons, g_aBgmModeNeighbours, 4); }
void CBGMMode::OnDown() { MoveToNeighbour(KEY_DOWN, m_nHovered, g_aBgmModeButtons, g_aBgmModeNeighbours, 4); }
void CBGMMode::OnLeft() { MoveToNeighbour(KEY_LEFT, m_nHovered, g_aBgmModeButtons, g_aBgmModeNeighbours, 4); }
void CBGMMode::OnRight() { MoveToNeighbour(KEY_RIGHT, m_nHovered, g_aBgmModeButtons, g_aBgmModeNeighbours, 4); }
