/*
 * Runs a menu screen as a loop of its own on top of the game and supplies the helpers such screens
 * share. Run calls Load and then Loop, which in a pass pumps messages, calls Frame, steps the
 * sound fades and hands one held key to its handler. OnMessage, reached while messages are pumped,
 * ends the screen by clearing m_bRunning and setting m_nResult to -1, after which Present draws
 * nothing. Waits and fades go through PumpAndWait for that reason and report whether the screen
 * still runs. The fades write straight into the display bits and skip their steps when effects are
 * cut or m_pTables is null.
 */
#include "screens/prog_mode.h"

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
#include "gfx/virtual_screen.h"
#include "scene/message_window.h"
#include "screens/config.h"
#include "sound/sound.h"

namespace {

constexpr size_t kTableBytes = 256 * 256;  // one multiply table; one slice of the blend table

}  // namespace

// ---- buttons --------------------------------------------------------------------------
int HitTestButtons(const ButtonInfo* table, int first, int count, int px, int py,
                   const std::function<bool(int)>& offered) {
  if (!table) return kNoButton;
  for (int i = first; i < first + count; i++) {
    const ButtonInfo& b = table[i];
    if (offered && !offered(i)) continue;
    if (b.x <= px && px <= b.x + b.w && b.y <= py && py <= b.y + b.h) return i;
  }
  return kNoButton;
}

int ChooseNeighbour(int keyBit, int hovered, const ButtonNeighbours* neighbours, int start) {
  // kNoButton is 255, far beyond a neighbour table, so it is caught before the indexing. No other
  // upper bound is checked: hovered must be an index that the caller's table covers.
  if (hovered == kNoButton || hovered < 0) return start;
  if (!neighbours) return -1;
  const ButtonNeighbours& n = neighbours[hovered];
  switch (keyBit) {
    case KEY_UP:
      return n.up;
    case KEY_DOWN:
      return n.down;
    case KEY_LEFT:
      return n.left;
    case KEY_RIGHT:
      return n.right;
    default:
      return -1;
  }
}

// The yes button of the save panel, 96x32 at 276,322, gives 324,338.
POINT ButtonCentre(const ButtonInfo& button) { return POINT{button.x + button.w / 2, button.y + button.h / 2}; }

int LoadAbmToBuffer(const char* name, CBuffer* buffer) {
  DWORD size = 0;
  BYTE* file = ReadGrpFile(name, &size);
  if (!file) return 0;
  const int decoded = DecodeAbm(file, size, buffer);
  EngineFree(file);
  return decoded;
}

// ---- caption font ---------------------------------------------------------------------
void CScreenFont::Create(HDC displayDc, int height, int bold, const char* face) {
  LOGFONTA request{};
  m_bRendererSaved = 0;
  if (g_AntiFont.m_hFont) {
    // The renderer keeps four times the size in its description.
    m_SavedRequest = g_AntiFont.m_LogFont;
    m_SavedRequest.lfHeight = g_AntiFont.m_nSize;
    m_bRendererSaved = 1;
  }
  // Bold starts from the zeroed request, otherwise the renderer's saved description supplies the
  // remaining fields. With neither, the request keeps its zeros apart from height and face.
  if (bold) {
    request.lfWeight = FW_BOLD;
    request.lfCharSet = SHIFTJIS_CHARSET;
  } else if (m_bRendererSaved) {
    request = m_SavedRequest;
  }
  request.lfHeight = height;
  request.lfWidth = 0;
  snprintf(request.lfFaceName, sizeof request.lfFaceName, "%s", face ? face : "ＭＳ ゴシック");
  m_hDC = displayDc;
  m_hFont = CreateFontIndirectA(&request);
  // SelectObject returns the font it replaces; Restore needs it to put the context back before
  // this font is deleted.
  m_hOldFont = (m_hDC && m_hFont) ? SelectObject(m_hDC, m_hFont) : nullptr;
  g_AntiFont.SetFont(&request, m_hDC ? m_hDC : g_hdcWindow);
}

// Undoes Create in a fixed order: the old font is selected first, because GDI does not delete a
// font still selected into a context, and the renderer is set back while m_hDC is still known. The
// cleared fields make a second call do nothing.
void CScreenFont::Restore() {
  if (m_hDC && m_hOldFont) SelectObject(m_hDC, m_hOldFont);
  if (m_hFont) DeleteObject(m_hFont);
  if (m_bRendererSaved) g_AntiFont.SetFont(&m_SavedRequest, m_hDC ? m_hDC : g_hdcWindow);
  m_hFont = nullptr;
  m_hOldFont = nullptr;
  m_hDC = nullptr;
  m_bRendererSaved = 0;
}

// ---- the base -------------------------------------------------------------------------
IProgMode::IProgMode()
    : m_hWnd(nullptr),
      m_bRunning(0),
      m_nResult(-1),
      m_nPointerX(0),
      m_nPointerY(0),
      m_bCloseRequested(0),
      m_bPresentScaled(1),
      m_pHookList(nullptr),
      m_pKeyManager(nullptr),
      m_Display{nullptr, nullptr, 0, 0, 0},
      m_pTables(nullptr),
      m_dwLastPump(0) {}

IProgMode::~IProgMode() {}

LRESULT IProgMode::OnMessage(HWND hWnd, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hWnd, &ps);
      const RECT& r = ps.rcPaint;
      Present(r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, r.top, dc);
      PaintLetterbox(dc);
      EndPaint(hWnd, &ps);
      break;
    }
    case WM_CLOSE:
    // The window destroyed under a running screen (the session ends): the
    // screen loop must not go on pumping for a window that is gone.
    case WM_DESTROY:
      // The -1 stops Present from touching the window, the cleared m_bRunning ends the loops, and
      // m_bCloseRequested stays set so that a screen can refuse to start again.
      m_nResult = -1;
      m_bRunning = 0;
      m_bCloseRequested = 1;
      break;
    default:
      break;
  }
  return 0;
}

// Load has to set m_bRunning, since neither this method nor Loop does and the constructor leaves
// it 0. After a failed Load that leaves it 0, Loop pumps once, runs no Frame and returns what Load
// put into m_nResult.
int IProgMode::Run() {
  m_nPointerX = 0;
  m_nPointerY = 0;
  Load();
  Loop();
  return m_nResult;
}

void IProgMode::Present(int x, int y, int w, int h, int srcX, int srcY, HDC hDC) {
  if (m_nResult == -1) return;
  m_Lock.Lock();
  // A context taken here is released here; one passed in, such as that of BeginPaint, stays with
  // its caller. An empty rectangle skips the blit but still reaches PresentFrame.
  HDC taken = nullptr;
  if (!hDC) hDC = taken = GetDC(m_hWnd);
  if (w > 0 && h > 0) BlitToWindow(x, y, w, h, srcX, srcY, hDC);
  if (taken) ReleaseDC(m_hWnd, taken);
  PresentFrame(nullptr, nullptr);
  m_Lock.Unlock();
}

void IProgMode::PresentDefault(int x, int y, int w, int h, HDC hDC) {
  Present(x, y, w, h, x, y, hDC ? hDC : g_hdcWindow);
}

int IProgMode::Loop() {
  // The handlers in the order they are tried; at most one runs a pass.
  static constexpr int kBits[] = {KEY_DECIDE, KEY_CANCEL, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_CTRL};
  // Entry i belongs to bit i of kBits, and the scan below counts to 7, so a new key needs all
  // three changed together.
  static void (IProgMode::*const kHandlers[])() = {&IProgMode::OnDecide, &IProgMode::OnCancel, &IProgMode::OnUp,
                                                   &IProgMode::OnDown,   &IProgMode::OnLeft,   &IProgMode::OnRight,
                                                   &IProgMode::OnSkip};
  DWORD idle = 0;
  while (PumpAndWait(idle)) {
    Frame();
    SoundUpdateFades();
    int held = -1;
    const POINT before{m_nPointerX, m_nPointerY};
    if (m_pKeyManager) {
      POINT pt{0, 0};
      // The scan stops at the first key held, which makes the order of kBits a priority: with
      // decide and cancel both down, OnDecide runs.
      for (int i = 0; i < 7 && held < 0; i++)
        if (m_pKeyManager->Check(kBits[i], &pt)) held = i;
      ClientToGame(&pt);
      m_nPointerX = pt.x;
      m_nPointerY = pt.y;
    }
    if (held >= 0) (this->*kHandlers[held])();
    if (m_bPresentScaled == 1 && g_nDisplayMode == 1 && g_app.m_pPresenter) PresentFrame(nullptr, nullptr);
    // Frame reads the pointer of the pass before it: after a move (or a
    // handler, which may have moved it or changed the screen) the next pass
    // comes at once.
    const bool moved = before.x != m_nPointerX || before.y != m_nPointerY;
    idle = m_bWaitsForInput && held < 0 && !moved ? LoopIdleMs() : 0;
  }
  return m_nResult;
}

void IProgMode::Load() {}
void IProgMode::Frame() {}
void IProgMode::OnDecide() {}
void IProgMode::OnCancel() {}
void IProgMode::OnUp() {}
void IProgMode::OnDown() {}
void IProgMode::OnLeft() {}
void IProgMode::OnRight() {}
void IProgMode::OnSkip() {}

// Messages dispatched here can reach OnMessage and clear m_bRunning, so the flag is read last and
// callers test the return before they draw again.
int IProgMode::PumpAndWait(DWORD idleMs) {
  const bool dispatched = PumpOneMessage();
  int x = 0, y = 0;
  TrackMenuBar(m_hWnd, &y, &x);
  // The pass after a message (a handler of the window may have changed
  // what the screen shows) comes at once.
  PaceStep(&m_dwLastPump, dispatched ? 0 : idleMs);
  return m_bRunning;
}

int IProgMode::PumpUntil(DWORD start, DWORD ms) {
  for (;;) {
    // The unsigned difference stays right when the 32-bit clock wraps between the readings: from
    // 0xFFFFFFF0 to 5 is 21.
    const DWORD passed = GetProgramTime() - start;
    if (passed >= ms) return m_bRunning;
    // A wait may end early on input or a message, so the remainder is worked out anew: of 15 ms
    // with 6 gone, at most 9 are asked for.
    if (!PumpAndWait(ms - passed)) return 0;
  }
}

DWORD IProgMode::LoopIdleMs() { return SoundFadesIdle() ? kScreenIdleMs : 33; }

// Returns when the key is up or the screen has ended, without telling which. Frame does not run
// meanwhile, so the display keeps what was drawn before the wait.
void IProgMode::WaitKeyRelease(int keyBit) {
  while (IsHeld(keyBit) && PumpAndWait()) {
  }
}

void IProgMode::ShowPreviousPicture(CBuffer* prevView, CBuffer* displayView) {
  if (!prevView->m_pPixels || !displayView->m_pPixels) return;
  CopyImageRect(prevView, displayView, 0, 0, 800, 600, 0, 0);
  PresentWhole();
}

int IProgMode::IsHeld(int keyBit) { return m_pKeyManager && m_pKeyManager->Check(keyBit, nullptr) ? 1 : 0; }

// ---- entry steps ------------------------------------------------------------------------
void IProgMode::Attach(HWND hWnd, CWinHookList* hookList, const SurfaceDesc& display, CKeyManager* keyManager) {
  m_Display = display;
  m_hWnd = hWnd;
  m_pKeyManager = keyManager;
  m_pHookList = hookList;
  // Joined last, so that the window, display and key manager are in place before a message can
  // reach the hook.
  if (m_pHookList) m_pHookList->Add(this);
}

int IProgMode::CreateOwnBuffer(CBuffer* buffer, int width, int height, const char* failText) {
  // Create reports success as 0, the reverse of this method's own 1.
  if (buffer->Create(1, width, height) == 0) return 1;
  buffer->Destroy();
  MessageBoxA(m_hWnd, failText, "メッセージ", MB_OK);
  return 0;
}

int IProgMode::SaveInPass() {
  CKivBase* engine = g_app.m_pEngine;
  if (!engine) return 0;
  // Pairs of save and restore may nest: an inner screen saves the 0 set below and puts that back,
  // and the outer restore brings the engine's value again.
  int saved = engine->m_bInPass;
  engine->m_bInPass = 0;
  return saved;
}

void IProgMode::RestoreInPass(int saved) {
  if (g_app.m_pEngine) g_app.m_pEngine->m_bInPass = saved;
}

// ---- fades and dissolves ------------------------------------------------------------------
const BYTE* IProgMode::MulRow(int level) const {
  if (!m_pTables || level < 0 || level > 255) return nullptr;
  return m_pTables + (size_t)level * 256;
}

const BYTE* IProgMode::BlendSlice(int a) const {
  if (!m_pTables || a < 0 || a > 255) return nullptr;
  // The multiply table fills the first 65536 bytes and slices of the same size follow, so slice 64
  // starts at 65536 + 64 * 65536 = 4259840.
  return m_pTables + kTableBytes + (size_t)a * kTableBytes;
}

size_t IProgMode::DisplayBytes() const {
  if (!m_Display.pBits || m_Display.nWidth <= 0) return 0;
  // A top-down bitmap has a negative height; the sign is dropped in 64 bits so that even the
  // smallest int can be negated. 800 by -600 gives 600 rows of 3200 bytes, 1920000 in total.
  size_t rows = (size_t)(m_Display.nHeight < 0 ? -(int64_t)m_Display.nHeight : m_Display.nHeight);
  return rows * (((size_t)m_Display.nWidth * 4 + 3) & ~(size_t)3);
}

void IProgMode::MapDisplay(const BYTE* row, CBuffer* source) {
  if (!row || !source || !source->m_pPixels) return;
  // The smaller of both sizes bounds the loop, so a short source is not read past its end, nor a
  // short display written past its own.
  size_t n = std::min(DisplayBytes(), (size_t)source->Height() * (size_t)source->m_nStride);
  BYTE* out = static_cast<BYTE*>(m_Display.pBits);
  const BYTE* in = source->m_pPixels;
  for (size_t i = 0; i < n; i++) out[i] = row[in[i]];
}

int IProgMode::FadeStep(const std::function<void()>& draw, DWORD stepMs) {
  if (!PumpAndWait()) return 0;
  // The clock is read before drawing, so the drawing counts towards the step: 6 ms of it leave 9
  // of 15 to wait.
  DWORD start = GetProgramTime();
  draw();
  PresentWhole();
  return PumpUntil(start, stepMs) ? 1 : 0;
}

int IProgMode::FadeToBlack(CBuffer* source, DWORD stepMs) {
  if (!g_bEffectCut && m_pTables) {
    // Seven steps, 224 down to 32. Ctrl leaves them early, and the clearing below still brings the
    // display to black.
    for (int level = 224; level >= 32; level -= 32) {
      if (!FadeStep([&] { MapDisplay(MulRow(level), source); }, stepMs)) return 0;
      if (IsHeld(KEY_CTRL)) break;
    }
  }
  if (m_Display.pBits) memset(m_Display.pBits, 0, DisplayBytes());
  PresentWhole();
  return 1;
}

int IProgMode::FadeFromBlack(CBuffer* source, int finish, DWORD stepMs) {
  if (!g_bEffectCut && m_pTables) {
    for (int level = 32; level <= 224; level += 32) {
      if (!FadeStep([&] { MapDisplay(MulRow(level), source); }, stepMs)) return 0;
      if (IsHeld(KEY_CTRL)) break;
    }
  }
  // Without finish the display keeps the last step drawn, or stays untouched when the steps were
  // skipped.
  if (finish && source && source->m_pPixels && m_Display.pBits) {
    memcpy(m_Display.pBits, source->m_pPixels,
           std::min(DisplayBytes(), (size_t)source->Height() * (size_t)source->m_nStride));
    PresentWhole();
  }
  return 1;
}

int IProgMode::DissolveIn(CBuffer* from, CBuffer* to) {
  if (!from || !to || !from->m_pPixels || !to->m_pPixels || !m_Display.pBits) return 1;
  const int rowBytes = 800 * 4;
  const int rows = std::min({600, from->Height(), to->Height()});
  // BlendByTable gets one row length for the three images, so the steps need 3200-byte rows and a
  // full 800x600 display. Otherwise the dissolve comes down to the plain copy at the end.
  const bool fits = from->m_nStride == rowBytes && to->m_nStride == rowBytes && DisplayBytes() >= 800u * 600 * 4;
  if (!g_bEffectCut && m_pTables && fits) {
    for (int a = 64; a <= 192; a += 64) {
      auto blend = [&] {
        BlendByTable(to->m_pPixels, from->m_pPixels, static_cast<BYTE*>(m_Display.pBits), rowBytes, rows, 0, 0, 0,
                     BlendSlice(a));
      };
      if (!FadeStep(blend, 15)) return 0;
      if (IsHeld(KEY_CTRL)) break;
    }
  }
  memcpy(m_Display.pBits, to->m_pPixels, std::min(DisplayBytes(), (size_t)to->Height() * (size_t)to->m_nStride));
  PresentWhole();
  return 1;
}

int IProgMode::DissolveTo(CBuffer* to, CBuffer* work) {
  if (!work || !work->m_pPixels || !m_Display.pBits) return 1;
  // The blend writes into the display, so the starting picture has to be copied out first, and
  // work must be a different buffer from to.
  memcpy(work->m_pPixels, m_Display.pBits,
         std::min(DisplayBytes(), (size_t)work->Height() * (size_t)work->m_nStride));
  return DissolveIn(work, to);
}

void IProgMode::MoveToNeighbour(int keyBit, int hovered, const ButtonInfo* table, const ButtonNeighbours* neighbours,
                                int start) {
  // hovered was taken at the press, so the target is chosen from that button even if the pointer
  // moves during the wait.
  WaitKeyRelease(keyBit);
  int next = ChooseNeighbour(keyBit, hovered, neighbours, start);
  if (next >= 0 && table) SetCursorGamePos(ButtonCentre(table[next]));
  WaitKeyRelease(keyBit);
}
