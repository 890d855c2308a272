// The seam between the user family and the machine: the sdl backend (a real
// window, events, pointer) or the headless one (a virtual desktop and clock,
// a scenario of scripted input). Only the backend touches SDL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/surface.h"
#include "platform/wintypes.h"

namespace plat {

// Keys the program can see, with their virtual-key and keyboard scan codes.
enum class Key : uint8_t {
  None,
  Return, KpEnter, Space, Up, Down, Left, Right,
  Kp0, Kp1, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9,
  KpPlus, KpMinus, KpMultiply, KpDivide, KpPeriod,
  LShift, RShift, LCtrl, RCtrl, LAlt, RAlt,
  PgUp, PgDn, Home, End, Insert, Delete, Tab, Escape, Backspace,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  D0, D1, D2, D3, D4, D5, D6, D7, D8, D9,
  Minus, Equals, LeftBracket, RightBracket, Semicolon, Apostrophe, Grave, Backslash, Comma, Period, Slash,
  CapsLock, Pause, LWin, RWin,
  Count
};

struct KeyInfo {
  const char* name;  // the scenario's name ("Return", "Kp2", "A", "0")
  BYTE vk;           // virtual-key code of WM_KEYDOWN
  BYTE scan;         // keyboard scan code (DIK numbering)
  bool extended;     // scan code of the extended set (bit 24 of lParam)
};
const KeyInfo& GetKeyInfo(Key key);
// The key of a scenario name (exact, then without letter case); Key::None when unknown.
Key KeyFromName(std::string_view name);

// What the backend reports, on the main thread, from inside Backend::Pump.
// The user family implements it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Coordinates are in the backend window: (0, 0) is the top left of the
  // menu bar of a captioned window, else of the client area.
  virtual void OnKey(Key key, bool down) = 0;
  virtual void OnPointerMove(int x, int y) = 0;
  virtual void OnPointerButton(int button, bool down, int x, int y) = 0;  // 0 left, 1 right, 2 middle
  virtual void OnWheel(int delta) = 0;  // WHEEL_DELTA a notch, positive away from the player
  virtual void OnTextInput(const std::string& utf8) = 0;
  virtual void OnTextEditing(const std::string& utf8, int cursor) = 0;
  virtual void OnFocus(bool gained) = 0;
  // Right after the focus came: it came with a click of these buttons (bit
  // 0 left, 1 right, 2 middle), whose presses, made already or still to
  // come, and their releases are that click's, not the program's. Called
  // again with fewer buttons when the press of one will not come after all
  // (the click was on the window's frame and was let go there).
  virtual void OnActivatingClick(unsigned buttons) = 0;
  // The desktop took the keyboard for a shortcut of its own (the window
  // keeps the focus): the keys seen so far begin nothing with the keys after.
  virtual void OnKeyboardTaken() = 0;
  virtual void OnMinimized() = 0;
  virtual void OnRestored() = 0;
  virtual void OnCloseRequest() = 0;  // the window's close box
  // The session ends: the main window is destroyed without a question.
  // False when there is no main window (yet, or any more).
  virtual bool OnSessionEnd() = 0;
  virtual void OnExposed() = 0;
  // The desktop (the monitor the window is on) changed its size: the
  // display was set to another resolution, or the window went onto another
  // monitor.
  virtual void OnDisplayChanged() = 0;
  // The player chose a menu command (headless: the scenario's "menu ID").
  virtual void OnMenuCommand(UINT id) = 0;
  // Whether messages the events brought (or their handling posted) wait
  // for the program to take them.
  virtual bool MessagesWaiting() = 0;
  // Where the main window's client area starts in the backend window.
  virtual POINT ClientOrigin() = 0;
  // The picture for "capture": the 800x600 picture as shown, or the whole
  // client area; BGRA top-down rows.
  virtual bool CapturePicture(bool wholeClient, std::vector<uint8_t>* pixels, int* width, int* height) = 0;
  // The rectangles (backend window coordinates) of what the layer draws
  // above a scaled picture: the menu bar, child windows, boxes, pop-ups.
  virtual void PartsAbovePicture(std::vector<RECT>* rects) = 0;
};

// How the main window is put on the display.
enum class Presentation { Windowed, FullscreenDesktop, FullscreenMode };

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Opens the display (the headless one always opens); false with a message
  // on stderr when it cannot.
  virtual bool Start(EventSink* sink) = 0;
  virtual void Stop() = 0;

  // Takes in what happened since the last call: input, focus, window events
  // and, headless, the scenario's commands whose time has come.
  virtual void Pump() = 0;
  // Real clock, main thread: returns when something is there for Pump to
  // take in (headless: a scenario command's time has come), when Wake is
  // called, or after ms milliseconds, whichever is first.
  virtual void WaitForEvents(uint64_t ms) = 0;
  // Any thread: ends a WaitForEvents now or makes the next one return at once.
  virtual void Wake() = 0;

  // The main window. x, y, width and height are its screen rectangle
  // (menu bar included).
  virtual void OpenWindow(const std::string& titleUtf8, int x, int y, int width, int height) = 0;
  virtual void CloseWindow() = 0;
  virtual void SetTitle(const std::string& titleUtf8) = 0;
  virtual void SetGeometry(int x, int y, int width, int height, Presentation presentation) = 0;
  virtual void ShowWindow(bool visible) = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual void Activate() = 0;  // raise and take the keyboard focus
  // Where the window's top left actually is on the screen (the desktop's
  // window manager may have moved it).
  virtual void GetWindowOrigin(int* x, int* y) = 0;

  // Switches the display to width x height (false when it cannot), or back
  // to the desktop's own mode with width 0.
  virtual bool SetDisplayMode(int width, int height, int bits) = 0;
  // The display modes the screen offers: width, height, bits, refresh.
  struct Mode {
    int width, height, bits, refresh;
  };
  virtual std::vector<Mode> DisplayModes() = 0;

  // Shows the composed window picture (whole backend window), of which only
  // the given rectangles changed since the last call (all of it when its
  // size changed). The backend may show it later, at most once a display
  // refresh, always the latest.
  virtual void Present(const Surface& frame, const RECT* changed, int count) = 0;
  // Milliseconds until a picture held back by Present is due to be shown
  // (0: at the next Pump), UINT64_MAX when none waits.
  virtual uint64_t MsUntilShow() const { return UINT64_MAX; }
  virtual void WarpPointer(int x, int y) = 0;  // backend window coordinates
  virtual void ShowPointer(bool show) = 0;
  virtual void SetTextInput(bool on, const RECT* area) = 0;

  // A message box to answer without asking the player (headless: the
  // scenario's "answer", else OK or Yes); nothing when the player answers.
  virtual std::optional<int> ScriptedAnswer(UINT type) = 0;
  // False when nobody looks at the frames (headless): Present is not called
  // and pictures are composed only for captures.
  virtual bool ShowsFrames() const = 0;

  // ---- scaled picture (the stretch presenter of the full-screen scaled mode) ----
  // A picture shown scaled into dst (client coordinates of the main window)
  // over the window's own picture, with linear (else nearest) filtering; the
  // layer's own parts (PartsAbovePicture) stay above it. It is copied; it
  // stays shown until HideScaledPicture or until the window is windowed
  // again. Any thread may call these three.
  virtual void ShowScaledPicture(const Surface& picture, const RECT& dst, bool linear) = 0;
  virtual void HideScaledPicture() = 0;
  // The picture shown that way (BGRA rows top-down, not scaled), where, and
  // whether linearly; false while none is shown.
  virtual bool GetScaledPicture(std::vector<uint8_t>* pixels, int* width, int* height, RECT* dst,
                                bool* linear) = 0;

  // ---- sound output (the dsound family's mixer) --------------------------------
  // The mixer is pulled for `count` frames of interleaved 16-bit stereo at
  // kAudioRate. The sdl backend opens the audio device and pulls from its
  // callback (with no device, the clocked output below, so that sound still
  // runs); the headless one pulls in step with the clock and writes all it
  // pulls to KIV_AUDIO_OUT. OpenAudio is false when there is no output.
  using AudioPull = void (*)(int16_t* out, int count, void* context);
  // How many frames can be pulled before something in the mix comes due (a
  // position notification, the end of a buffer); UINT64_MAX while nothing
  // plays. An output with no device to feed (the headless one on the real
  // clock, the sdl one without a sound device) pulls only then, and when
  // SyncAudio asks.
  using AudioDue = uint64_t (*)(void* context);
  virtual bool OpenAudio(AudioPull pull, AudioDue due, void* context) {
    (void)pull;
    (void)due;
    (void)context;
    return false;
  }
  virtual void CloseAudio() {}
  // Any thread, without the mixer's lock. SyncAudio: before a buffer's play
  // state is read or changed, the output pulls what the time up to now
  // holds. AudioChanged: after a change to what plays, the output works out
  // again when it is next due.
  virtual void SyncAudio() {}
  virtual void AudioChanged() {}
};

// The sound output's rate (frames a second).
constexpr int kAudioRate = 44100;

// The backend the layer runs on (chosen by KIV_DRIVER at start-up).
Backend& GetBackend();
bool HasBackend();

// Stretches the whole picture into the rectangle `to` of the target (both
// 32-bit B, G, R, A rows; the rectangle is clipped to the target), linearly
// or to the nearest pixel: the scaling the sdl backend shows the scaled
// picture with.
void StretchPicture(const Surface& picture, const Surface& target, const RECT& to, bool linear);

// Starts the layer: settings, clock, log, backend. False when the backend
// cannot start.
bool StartPlatform();
// Logs "exit CODE" and closes the backend.
void StopPlatform(int exitCode);

}  // namespace plat
