// The base of every menu screen: a window hook that runs its own screen loop
// on the main thread on top of the paused game. Also the pieces every screen
// shares: the surface descriptors it is handed, the caption font, the static
// button record with its hit test and arrow-key moves, and the brightness
// fades and cross-dissolves of the display.
#pragma once

#include <cstdint>
#include <functional>

#include "base/hooks.h"
#include "base/thread.h"
#include "gfx/buffer.h"
#include "platform/win.h"

class CKeyManager;

// One engine surface as the runners hand it to a screen.
struct SurfaceDesc {
  HDC hDC;
  void* pBits;
  int nWidth;
  int nHeight;  // the bitmap header's height: -600 for the top-down screens
  int nBpp;
};

// A static button of a menu screen: where it lies on the 800x600 screen and
// where its looks lie in the screen's button picture.
struct ButtonInfo {
  int32_t x, y;
  int32_t w, h;
  int32_t normalX, normalY;
  int32_t hoverX, hoverY;
  int32_t pressedX, pressedY;
  int32_t extraX, extraY;
  int32_t state;  // per screen (the galleries: 1 usable, 0 not)
  int32_t flag;   // per screen
};
static_assert(sizeof(ButtonInfo) == 14 * 4, "a button record is fourteen 32-bit words");

constexpr int kNoButton = 255;  // no button hovered
// The longest wait for input of a screen that only answers it.
constexpr DWORD kScreenIdleMs = 1000;

// The neighbours of a button for the four arrow keys; -1: none (the pointer
// stays where it is).
struct ButtonNeighbours {
  int up, down, left, right;
};

// The first button of table[first .. first + count) (the lowest number wins)
// whose rectangle holds the point, edges included (x <= px <= x + w and
// y <= py <= y + h), among the buttons `offered` accepts (all when empty);
// kNoButton when none does.
int HitTestButtons(const ButtonInfo* table, int first, int count, int px, int py,
                   const std::function<bool(int)>& offered = nullptr);
// The button an arrow key (input bit 4 up, 8 down, 16 left, 32 right) moves
// to from `hovered`: its neighbour in that direction (-1 when it has none),
// or `start` when nothing is hovered.
int ChooseNeighbour(int keyBit, int hovered, const ButtonNeighbours* neighbours, int start);
// The centre of a button, halves truncated.
POINT ButtonCentre(const ButtonInfo& button);

// A screen's caption font: a GDI font selected into the display's device
// context and the same description handed to the anti-aliased renderer.
// Restore selects the previous font again, deletes this one and gives the
// renderer back its previous description.
class CScreenFont {
 public:
  // The face "ＭＳ ゴシック" (or `face`) at `height` pixels; the other fields
  // from the renderer's current description, or (bold) weight 700 and the
  // Shift-JIS character set with every other field at its default.
  void Create(HDC displayDc, int height, int bold, const char* face = nullptr);
  void Restore();

 private:
  HDC m_hDC = nullptr;
  HFONT m_hFont = nullptr;
  HGDIOBJ m_hOldFont = nullptr;
  LOGFONTA m_SavedRequest{};
  int m_bRendererSaved = 0;
};

// An .abm picture of the game's pictures into a buffer made beforehand: 0 when
// the file cannot be read, else what DecodeAbm says (0 for a file that is not
// a picture).
int LoadAbmToBuffer(const char* name, CBuffer* buffer);

class IProgMode : public IWinHook {
 public:
  IProgMode();
  ~IProgMode() override;

  // WM_PAINT: the paint rectangle is presented again and the letterbox
  // painted. WM_CLOSE (and WM_DESTROY: the window went away without a
  // question): the screen ends with -1 and stays closed. Always 0, so that
  // later hooks still see the message.
  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Pointer 0,0; Load; Loop; the result.
  virtual int Run();
  // A rectangle of the display onto the window (nothing once the result is
  // -1); the window's own device context when none is given.
  virtual void Present(int x, int y, int w, int h, int srcX, int srcY, HDC hDC);
  // The screen loop: Frame, the sound fades, at most one input handler a
  // pass, the scaled present; returns the result when the screen ends. A
  // screen that waits for input (m_bWaitsForInput) waits for it between
  // passes (LoopIdleMs), except after a pass that ran a handler or saw the
  // pointer move: the next one comes at once and shows what they changed.
  virtual int Loop();
  virtual void Load();
  virtual void Frame();
  virtual void OnDecide();
  virtual void OnCancel();
  virtual void OnUp();
  virtual void OnDown();
  virtual void OnLeft();
  virtual void OnRight();
  virtual void OnSkip();

  // One message pumped, the menu bar tracked, the pacing (PaceStep): the
  // sleep of a millisecond, or with idleMs above 0 and no message taken a
  // wait for input or a message of at most that long. Returns running.
  int PumpAndWait(DWORD idleMs = 0);
  // Pumps until ms milliseconds have passed since start (the clock reading
  // of a timed step), waiting for input or messages in between; returns
  // running, at once when the screen ends.
  int PumpUntil(DWORD start, DWORD ms);
  // How long a loop of a screen that only answers input may wait for it:
  // a second, or the 33 ms of a frame while a sound fade changes a volume.
  static DWORD LoopIdleMs();
  // Pumps while the input bit is held and the screen runs.
  void WaitKeyRelease(int keyBit);
  // Present with the source point at the destination, on the window device
  // context the engine keeps when none is given.
  void PresentDefault(int x, int y, int w, int h, HDC hDC = nullptr);
  void PresentWhole() { PresentDefault(0, 0, 800, 600); }
  // The game's picture from before the screen (an 800x600 view) onto the
  // display view and presented; nothing when either view has no pixels.
  void ShowPreviousPicture(CBuffer* prevView, CBuffer* displayView);
  // 1 while the input bit is held (0 without a key manager).
  int IsHeld(int keyBit);

  // ---- entry steps -------------------------------------------------------------
  // Keeps the window, the display, the key manager and the hook list and
  // joins the hook list.
  void Attach(HWND hWnd, CWinHookList* hookList, const SurfaceDesc& display, CKeyManager* keyManager);
  // A zero-filled 800x600-style heap buffer of the screen; on failure the
  // message box with `failText` captioned "メッセージ" and 0.
  int CreateOwnBuffer(CBuffer* buffer, int width, int height, const char* failText);
  // The engine's in-pass word saved and cleared for the screen's run, and
  // put back.
  static int SaveInPass();
  static void RestoreInPass(int saved);

  // ---- fades and dissolves over the display ------------------------------------
  // Each returns 1 when it finished, 0 when the screen ended meanwhile (then
  // nothing more is drawn). stepMs is the least time between two steps,
  // waited out in one wait for input or messages.
  // Brightness: display bytes := multiply[level][source bytes] for 224, 192,
  // ..., 32, then black.
  int FadeToBlack(CBuffer* source, DWORD stepMs = 15);
  // 32, 64, ..., 224; with finish, then the source itself.
  int FadeFromBlack(CBuffer* source, int finish = 1, DWORD stepMs = 15);
  // From `from` to `to` in three blend steps (64, 128, 192), then `to`.
  int DissolveIn(CBuffer* from, CBuffer* to);
  // From the picture on the display (snapshot into `work`) to `to`.
  int DissolveTo(CBuffer* to, CBuffer* work);
  // The arrow-key move: waits for the release, moves the pointer to the
  // centre of the chosen button, waits for the release again.
  void MoveToNeighbour(int keyBit, int hovered, const ButtonInfo* table, const ButtonNeighbours* neighbours,
                       int start);

  // Row `level` of the multiply table and slice `a` of the blend table (null
  // while the runner has not handed the tables over).
  const BYTE* MulRow(int level) const;
  const BYTE* BlendSlice(int a) const;
  // Every byte of the display := row[byte of the source].
  void MapDisplay(const BYTE* row, CBuffer* source);

  HWND m_hWnd;
  int m_bRunning;
  int m_nResult;
  int m_nPointerX;  // game coordinates
  int m_nPointerY;
  int m_bCloseRequested;
  int m_bPresentScaled;
  CWinHookList* m_pHookList;
  CKeyManager* m_pKeyManager;
  SurfaceDesc m_Display;
  CCriticalSection m_Lock;
  const BYTE* m_pTables;  // the multiply table, the blend table right after it
  DWORD m_dwLastPump;
  // 1: the screen's passes only answer input (and step the sound fades), so
  // its loop waits for input between them; 0: it steps a pass a millisecond
  // (the logo and the movie screen show things by time).
  int m_bWaitsForInput = 0;

  IProgMode(const IProgMode&) = delete;
  IProgMode& operator=(const IProgMode&) = delete;

  // One timed step of a fade (or of any effect a screen shows step by
  // step): a pass pumped, draw, present, pumping until stepMs have passed
  // since the draw began. 0 when the screen ended.
  int FadeStep(const std::function<void()>& draw, DWORD stepMs);

 private:
  size_t DisplayBytes() const;
};
