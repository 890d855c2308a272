// The sdl backend: a real window showing the composed picture, keyboard,
// mouse and wheel, focus, minimise and restore, always-on-top, full screen.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/backend/audio_out.h"
#include "platform/backend/backends.h"
#include "platform/backend/sdl_display.h"
#include "platform/backend/sdl_focus.h"
#include "platform/backend/sdl_monitors.h"
#include "platform/internal/clock.h"
#include "platform/internal/desktop.h"

namespace plat {
namespace {

Key KeyOfScancode(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_RETURN: return Key::Return;
    case SDL_SCANCODE_KP_ENTER: return Key::KpEnter;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    // Keypad keys are the keypad's whatever NumLock says.
    case SDL_SCANCODE_KP_0: return Key::Kp0;
    case SDL_SCANCODE_KP_1: return Key::Kp1;
    case SDL_SCANCODE_KP_2: return Key::Kp2;
    case SDL_SCANCODE_KP_3: return Key::Kp3;
    case SDL_SCANCODE_KP_4: return Key::Kp4;
    case SDL_SCANCODE_KP_5: return Key::Kp5;
    case SDL_SCANCODE_KP_6: return Key::Kp6;
    case SDL_SCANCODE_KP_7: return Key::Kp7;
    case SDL_SCANCODE_KP_8: return Key::Kp8;
    case SDL_SCANCODE_KP_9: return Key::Kp9;
    case SDL_SCANCODE_KP_PLUS: return Key::KpPlus;
    case SDL_SCANCODE_KP_MINUS: return Key::KpMinus;
    case SDL_SCANCODE_KP_MULTIPLY: return Key::KpMultiply;
    case SDL_SCANCODE_KP_DIVIDE: return Key::KpDivide;
    case SDL_SCANCODE_KP_PERIOD: return Key::KpPeriod;
    case SDL_SCANCODE_LSHIFT: return Key::LShift;
    case SDL_SCANCODE_RSHIFT: return Key::RShift;
    case SDL_SCANCODE_LCTRL: return Key::LCtrl;
    case SDL_SCANCODE_RCTRL: return Key::RCtrl;
    case SDL_SCANCODE_LALT: return Key::LAlt;
    case SDL_SCANCODE_RALT: return Key::RAlt;
    case SDL_SCANCODE_PAGEUP: return Key::PgUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::PgDn;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_INSERT: return Key::Insert;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_MINUS: return Key::Minus;
    case SDL_SCANCODE_EQUALS: return Key::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return Key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return Key::RightBracket;
    case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return Key::Apostrophe;
    case SDL_SCANCODE_GRAVE: return Key::Grave;
    case SDL_SCANCODE_BACKSLASH: return Key::Backslash;
    case SDL_SCANCODE_COMMA: return Key::Comma;
    case SDL_SCANCODE_PERIOD: return Key::Period;
    case SDL_SCANCODE_SLASH: return Key::Slash;
    case SDL_SCANCODE_CAPSLOCK: return Key::CapsLock;
    case SDL_SCANCODE_PAUSE: return Key::Pause;
    case SDL_SCANCODE_LGUI: return Key::LWin;
    case SDL_SCANCODE_RGUI: return Key::RWin;
    case SDL_SCANCODE_0: return Key::D0;
    default:
      break;
  }
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return (Key)((int)Key::A + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return (Key)((int)Key::D1 + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return (Key)((int)Key::F1 + (sc - SDL_SCANCODE_F1));
  return Key::None;
}

// What a user without a display can do instead.
constexpr char kWithoutADisplay[] =
    "; start it on a desktop, or without one with KIV_DRIVER=headless and a scenario (KIV_SCENARIO)";

class SdlBackend : public Backend {
 public:
  const char* Name() const override { return "sdl"; }

  bool Start(EventSink* sink) override {
    sink_ = sink;
    // The program decides itself what a lost focus does to a full-screen window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
#if SDL_VERSION_ATLEAST(2, 0, 22)
    // A composition longer than an event's text comes whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
#endif
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The system's requests to end are the platform's own (end_signals.cpp),
    // not a close box.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (const char* why = NoDisplayToLookFor()) {
      fprintf(stderr, "kiv: no display to show the window on (%s)%s\n", why, kWithoutADisplay);
      return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      fprintf(stderr, "kiv: cannot open the display (%s)%s\n", SDL_GetError(), kWithoutADisplay);
      return false;
    }
    if (const char* unseen = UnseenVideoDriver()) {
      fprintf(stderr, "kiv: no display to show the window on (SDL found only its \"%s\" video driver)%s\n", unseen,
              kWithoutADisplay);
      SDL_Quit();
      return false;
    }
    // The picture goes to the window's own framebuffer (shared memory on
    // X11), not through a 3D context: no graphics driver is loaded, and only
    // the rectangles that changed are sent. Wayland's driver has no
    // framebuffer of its own: SDL draws it through a renderer there.
    const bool wayland = SDL_strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
    if (!wayland) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A Wayland compositor keeps its outputs' modes to itself: the modes that
    // SDL offers there only stretch the window's picture over the output.
    modesSwitch_ = !wayland;
    SDL_StopTextInput();
    SDL_DisableScreenSaver();
    // The display's own events, beside SDL's: the desktop taking the keyboard.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    wakeEvent_ = SDL_RegisterEvents(1);
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
      desktop_.width = dm.w;
      desktop_.height = dm.h;
      int bits = SDL_BITSPERPIXEL(dm.format);
      desktop_.bits = bits == 24 ? 32 : bits;
      desktop_.refresh = dm.refresh_rate ? dm.refresh_rate : 60;
    }
    refreshMs_ = 1000 / (uint64_t)(desktop_.refresh > 0 ? desktop_.refresh : 60);
    monitor_ = SDL_Rect{0, 0, desktop_.width, desktop_.height};
    SetDesktopInfo(desktop_);
    return true;
  }

  void Stop() override {
    // A display gone away is left as it is: closing its connections would
    // meet the error again, on one that SDL keeps for itself too.
    if (DisplayLost()) return;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
  }

  void Pump() override {
    if (DisplayLost()) {
      // The display went away: the session ends for the program, and
      // nothing more comes from the display or goes to it.
      if (!lostSeen_) RequestSessionEnd();
      lostSeen_ = true;
      EndSessionOnRequest(sink_);
      return;
    }
    SDL_Event e;
    bool closed = false;
    bool monitorsChanged = false;
    // Reading the display's connection takes system calls, and every input
    // query of a pass pumps: it is read at most once a millisecond, and
    // what is queued is taken every time.
    const uint64_t now = clock::NowMs();
    if (now != lastEventRead_) {
      SDL_PumpEvents();
      lastEventRead_ = now;
    }
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      switch (e.type) {
        case SDL_QUIT:
          if (!closed) sink_->OnCloseRequest();
          closed = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          Key k = KeyOfScancode(e.key.keysym.scancode);
          if (e.type == SDL_KEYUP) FocusLeftBeforeRelease();
          if (k != Key::None) sink_->OnKey(k, e.type == SDL_KEYDOWN);
          break;
        }
        case SDL_MOUSEMOTION: {
          const POINT at = FromDisplay(e.motion.x, e.motion.y);
          sink_->OnPointerMove(at.x, at.y);
          break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          int b = ButtonIndex(e.button.button);
          if (b < 0) break;
          const bool down = e.type == SDL_MOUSEBUTTONDOWN;
          if (down) TakeFocusOnClick();
          PressSeen(b, down);
          const POINT at = FromDisplay(e.button.x, e.button.y);
          sink_->OnPointerButton(b, down, at.x, at.y);
          break;
        }
        case SDL_MOUSEWHEEL: {
          int y = e.wheel.y;
          if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
          if (y) sink_->OnWheel(y * 120);
          break;
        }
        case SDL_SYSWMEVENT:
          if (KeyboardGrabbedAway(e.syswm.msg, window_)) sink_->OnKeyboardTaken();
          monitorsChanged |= MonitorsChanged(e.syswm.msg);
          break;
        case SDL_DISPLAYEVENT:
          monitorsChanged = true;
          break;
        case SDL_AUDIODEVICEREMOVED:
          if (!e.adevice.iscapture) SdlAudioDeviceRemoved(e.adevice.which);
          break;
        case SDL_TEXTINPUT:
          sink_->OnTextInput(e.text.text);
          break;
        case SDL_TEXTEDITING:
          sink_->OnTextEditing(e.edit.text, e.edit.start);
          break;
#if SDL_VERSION_ATLEAST(2, 0, 22)
        case SDL_TEXTEDITING_EXT:
          sink_->OnTextEditing(e.editExt.text ? e.editExt.text : "", e.editExt.start);
          SDL_free(e.editExt.text);
          break;
#endif
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              sink_->OnFocus(true);
              sink_->OnActivatingClick(ClickThatBroughtTheFocus());
              break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
              awaitedPresses_ = 0;
              sink_->OnFocus(false);
              break;
            case SDL_WINDOWEVENT_MINIMIZED:
              sink_->OnMinimized();
              break;
            case SDL_WINDOWEVENT_RESTORED:
              sink_->OnRestored();
              break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
              sink_->OnExposed();
              repaint_ = true;
              break;
            case SDL_WINDOWEVENT_CLOSE:
              if (!closed) sink_->OnCloseRequest();
              closed = true;
              break;
#if SDL_VERSION_ATLEAST(2, 0, 18)
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
              monitorsChanged = true;
              break;
#endif
            default:
              break;
          }
          break;
        default:
          break;
      }
    }
    if (monitorsChanged) ReadMonitors();
    WatchAwaitedPresses();
    RetrySdlAudio();
    EndSessionOnRequest(sink_);
    if (repaint_.exchange(false)) RepaintAll();
    if (showDue_ && clock::NowMs() - lastShow_ >= refreshMs_) Show();
  }

  void WaitForEvents(uint64_t ms) override {
    ms = std::min<uint64_t>(ms, MsUntilShow());
    if (ms == 0) return;
    // An event is left in the queue for Pump.
    if (!DisplayLost()) SDL_WaitEventTimeout(nullptr, (int)std::min<uint64_t>(ms, 1000));
    else SDL_Delay((Uint32)std::min<uint64_t>(ms, 10));
  }

  void Wake() override {
    if (wakeEvent_ == (Uint32)-1) return;
    SDL_Event e{};
    e.type = wakeEvent_;
    SDL_PushEvent(&e);
  }

  void OpenWindow(const std::string& title, int x, int y, int width, int height) override {
    if (window_ || DisplayLost()) {
      SetTitle(title);
      return;
    }
    window_ = SDL_CreateWindow(title.c_str(), x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                               SDL_WINDOW_HIDDEN);
    if (!window_) CannotShow("create");
    WatchDisplayConnection(window_);
    SetPlainWindowName(window_, title.c_str());
    // The window opens on the primary monitor (else the first).
    if (!Live()) return;
    WatchMonitors(window_);
    monitors_ = DisplayMonitors(window_);
    if (!monitors_.empty()) TakeMonitor(monitors_.front(), false);
  }

  void CloseWindow() override {
    if (Live()) SDL_HideWindow(window_);
  }

  void SetTitle(const std::string& title) override {
    if (!Live()) return;
    SDL_SetWindowTitle(window_, title.c_str());
    SetPlainWindowName(window_, title.c_str());
  }

  void SetGeometry(int x, int y, int width, int height, Presentation p) override {
    if (!Live()) return;
    // The desktop is read again at every change of the window.
    ReadMonitors();
    Uint32 want = p == Presentation::FullscreenDesktop ? SDL_WINDOW_FULLSCREEN_DESKTOP
                : p == Presentation::FullscreenMode  ? SDL_WINDOW_FULLSCREEN
                                                     : 0;
    // A window covering a display switched to another mode takes that mode.
    if (want == SDL_WINDOW_FULLSCREEN_DESKTOP && mode_.w) want = SDL_WINDOW_FULLSCREEN;
    Uint32 have = SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_FULLSCREEN);
    if (want == 0) {
      HideScaledPicture();
      if (have) SDL_SetWindowFullscreen(window_, 0);
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_SetWindowSize(window_, width > 0 ? width : 1, height > 0 ? height : 1);
      SDL_SetWindowPosition(window_, monitor_.x + x, monitor_.y + y);
    } else if (have != want) {
      if (want == SDL_WINDOW_FULLSCREEN && mode_.w) SDL_SetWindowDisplayMode(window_, &mode_);
      SDL_SetWindowFullscreen(window_, want);
      if (want == SDL_WINDOW_FULLSCREEN && mode_.w && !ModeTaken()) {
        // The display lists the mode but kept its own (a server that only
        // pretends to switch): the window covers it in its own mode and
        // shows the mode scaled, as where the mode is not listed at all.
        scaled_ = ScaledMode::Fit(mode_.w, mode_.h, desktop_.width, desktop_.height);
        mode_ = SDL_DisplayMode{};
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
    }
    covering_ = want != 0;
    KeepCovering();
    repaint_ = true;
    if (have != want) Settle();
  }

  void ShowWindow(bool visible) override {
    if (!Live()) return;
    if (visible) SDL_ShowWindow(window_);
    else SDL_HideWindow(window_);
    if (visible) KeepCovering();
  }

  void Minimize() override {
    if (Live()) SDL_MinimizeWindow(window_);
  }
  void Restore() override {
    if (!Live()) return;
    SDL_RestoreWindow(window_);
    KeepCovering();
  }
  void SetTopmost(bool topmost) override {
    if (Live()) SDL_SetWindowAlwaysOnTop(window_, topmost ? SDL_TRUE : SDL_FALSE);
  }
  void Activate() override {
    if (Live()) SDL_RaiseWindow(window_);
  }
  void GetWindowOrigin(int* x, int* y) override {
    if (!Live()) return;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) return;
    // A window moved onto another monitor has that one as its desktop.
    SDL_Rect at = WindowRect();
    const SDL_Rect m = WindowMonitor(at);
    if (!SDL_RectEquals(&m, &monitor_)) TakeMonitor(m, true);
    *x = at.x - monitor_.x;
    *y = at.y - monitor_.y;
  }

  bool SetDisplayMode(int width, int height, int bits) override {
    const bool desktopBits = bits == 0 || bits == desktop_.bits;
    if (width == 0 || (width == desktop_.width && height == desktop_.height && desktopBits)) {
      mode_ = SDL_DisplayMode{};
      scaled_ = ScaledMode{};
      SetDesktopInfo(desktop_);
      repaint_ = true;
      return true;
    }
    SDL_DisplayMode want{0, width, height, 0, nullptr}, got;
    const int gotBits =
        modesSwitch_ && SDL_GetClosestDisplayMode(DisplayIndex(), &want, &got) ? (int)SDL_BITSPERPIXEL(got.format) : 0;
    const bool sameBits = bits == 0 || gotBits == bits || (bits == 32 && gotBits == 24);
    if (gotBits && got.w == width && got.h == height && sameBits) {
      mode_ = got;
      scaled_ = ScaledMode{};
    } else if (desktopBits && OffersScaled(width, height, desktop_.width, desktop_.height)) {
      // The display keeps its own mode; a window covering it shows the
      // mode's picture scaled to fill it (ShowScaledMode).
      mode_ = SDL_DisplayMode{};
      scaled_ = ScaledMode::Fit(width, height, desktop_.width, desktop_.height);
    } else {
      return false;
    }
    DesktopInfo d = desktop_;
    d.width = width;
    d.height = height;
    SetDesktopInfo(d);
    repaint_ = true;
    return true;
  }

  std::vector<Mode> DisplayModes() override {
    std::vector<Mode> modes;
    if (!modesSwitch_) modes.push_back(Mode{desktop_.width, desktop_.height, desktop_.bits, desktop_.refresh});
    const int display = DisplayIndex();
    int n = modesSwitch_ ? SDL_GetNumDisplayModes(display) : 0;
    for (int i = 0; i < n; i++) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
      int bits = SDL_BITSPERPIXEL(m.format);
      modes.push_back(Mode{m.w, m.h, bits == 24 ? 32 : bits, m.refresh_rate});
    }
    AddScaledModes(&modes, desktop_.width, desktop_.height, desktop_.bits, desktop_.refresh);
    return modes;
  }

  void Present(const Surface& frame, const RECT* changed, int count) override {
    if (!Live() || frame.width <= 0 || frame.height <= 0) return;
    const RECT all{0, 0, frame.width, frame.height};
    if (frame.width != lastW_ || frame.height != lastH_) {
      last_.assign((size_t)frame.width * frame.height * 4, 0);
      lastW_ = frame.width;
      lastH_ = frame.height;
      RepaintAll();
      changed = &all;
      count = 1;
    }
    for (int i = 0; i < count; i++) {
      RECT r = Clip(changed[i], lastW_, lastH_);
      if (r.right <= r.left || r.bottom <= r.top) continue;
      for (int y = r.top; y < r.bottom; y++)
        memcpy(last_.data() + ((size_t)y * lastW_ + r.left) * 4, frame.bits + (size_t)y * frame.stride + (size_t)r.left * 4,
               (size_t)(r.right - r.left) * 4);
      AddPending(r);
    }
    // At most one picture a display refresh: what arrives sooner waits for
    // the next pump step after it, merged with what comes meanwhile.
    if (showDue_ && clock::NowMs() - lastShow_ >= refreshMs_) Show();
  }

  uint64_t MsUntilShow() const override {
    if (!showDue_ && !repaint_) return UINT64_MAX;
    uint64_t since = clock::NowMs() - lastShow_;
    return since >= refreshMs_ ? 0 : refreshMs_ - since;
  }

  void WarpPointer(int x, int y) override {
    const POINT at = ToDisplay(x, y);
    if (Live() && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) SDL_WarpMouseInWindow(window_, at.x, at.y);
  }
  void ShowPointer(bool show) override {
    if (!DisplayLost()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  }

  void SetTextInput(bool on, const RECT* area) override {
    if (DisplayLost()) return;
    if (area) {
      const RECT a = ScalingMode() ? scaled_.Out(*area) : *area;
      SDL_Rect r{a.left, a.top, a.right - a.left, a.bottom - a.top};
      SDL_SetTextInputRect(&r);
    }
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
  }

  std::optional<int> ScriptedAnswer(UINT) override { return std::nullopt; }
  bool ShowsFrames() const override { return true; }
  // Sound output (platform/backend/sdl_audio.cpp).
  bool OpenAudio(AudioPull pull, AudioDue due, void* context) override { return OpenSdlAudio(pull, due, context); }
  void CloseAudio() override { CloseSdlAudio(); }
  void SyncAudio() override { SyncSdlAudio(); }
  void AudioChanged() override { SdlAudioChanged(); }

  // ---- scaled picture: stretched into the window's framebuffer when shown ----
  void ShowScaledPicture(const Surface& picture, const RECT& dst, bool linear) override {
    {
      std::lock_guard<std::mutex> lock(pictureMutex_);
      picture_.resize((size_t)picture.width * picture.height * 4);
      for (int y = 0; y < picture.height; y++)
        memcpy(picture_.data() + (size_t)y * picture.width * 4, picture.bits + (size_t)y * picture.stride,
               (size_t)picture.width * 4);
      pictureW_ = picture.width;
      pictureH_ = picture.height;
      pictureDst_ = dst;
      pictureLinear_ = linear;
      pictureShown_ = picture.width > 0 && picture.height > 0;
    }
    // Shown whole by the next pump step (any thread may call this).
    repaint_ = true;
  }
  void HideScaledPicture() override {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (!pictureShown_) return;
    pictureShown_ = false;
    repaint_ = true;
  }
  bool GetScaledPicture(std::vector<uint8_t>* pixels, int* width, int* height, RECT* dst, bool* linear) override {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (!pictureShown_) return false;
    if (pixels) *pixels = picture_;
    if (width) *width = pictureW_;
    if (height) *height = pictureH_;
    if (dst) *dst = pictureDst_;
    if (linear) *linear = pictureLinear_;
    return true;
  }

 private:
  // ---- the click that brings the focus ----
  static int ButtonIndex(Uint8 button) {
    return button == SDL_BUTTON_LEFT ? 0 : button == SDL_BUTTON_RIGHT ? 1 : button == SDL_BUTTON_MIDDLE ? 2 : -1;
  }

  // The buttons pressed in SDL's queue, not yet taken in.
  static unsigned QueuedPresses() {
    SDL_Event queued[64];
    int n = SDL_PeepEvents(queued, 64, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN);
    unsigned buttons = 0;
    for (int i = 0; i < n; i++)
      if (int b = ButtonIndex(queued[i].button.button); b >= 0) buttons |= 1u << b;
    return buttons;
  }

  void PressSeen(int b, bool down) {
    if (down) {
      pressed_ |= 1u << b;
      awaitedPresses_ &= ~(1u << b);
    } else {
      pressed_ &= ~(1u << b);
    }
  }

  // Under X11 a window manager gives the focus before it passes on the press
  // that asked for it. The buttons held as the focus comes, or pressed in
  // what the display sent up to its answer, are that click's.
  unsigned ClickThatBroughtTheFocus() {
    unsigned held = HeldPointerButtons(window_);
    SDL_PumpEvents();
    unsigned click = held | QueuedPresses();
    awaitedPresses_ = click & ~pressed_;
    return click;
  }

  // A press of that click that has not come is let go elsewhere (the click
  // was on the window's frame): the next press of that button is the
  // program's. Asked at most every 10 ms while one is awaited.
  void WatchAwaitedPresses() {
    if (!awaitedPresses_ || !Live()) return;
    const uint64_t now = clock::NowMs();
    if (now - lastAwaitedCheck_ < 10) return;
    lastAwaitedCheck_ = now;
    unsigned gone = awaitedPresses_ & ~HeldPointerButtons(window_);
    if (!gone) return;
    // A release seen by the display comes after its press: a press of ours
    // is in what it sent before its answer.
    SDL_PumpEvents();
    gone &= ~QueuedPresses();
    if (!gone) return;
    awaitedPresses_ &= ~gone;
    sink_->OnActivatingClick(awaitedPresses_);
  }

  // SDL lets go of the keys held as the focus leaves before it says that the
  // focus left: for those releases it has left already (Alt let go so
  // opens no menu).
  void FocusLeftBeforeRelease() {
    if (!Live() || (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) return;
    awaitedPresses_ = 0;
    sink_->OnFocus(false);
  }

  // A window manager that gives the focus for a click has given it before
  // the press comes. With one that does not (its focus follows the pointer,
  // and another program took the focus while the pointer rested here), or
  // with none, the window takes the focus itself; with none, a minimise that
  // nobody could carry out ends too, as a restore from the task bar would.
  void TakeFocusOnClick() {
    if (!Live() || (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) return;
    if (!WindowManagerRuns(window_)) sink_->OnRestored();
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
  }

  static RECT Clip(const RECT& r, int width, int height) {
    return RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
                std::min<LONG>(r.bottom, height)};
  }

  void AddPending(const RECT& r) {
    showDue_ = true;
    // A few separate rectangles, else their bounding box.
    if (pendingAll_) return;
    if (pending_.size() >= 8) {
      RECT box = r;
      for (const RECT& p : pending_) box = Union(box, p);
      pending_.assign(1, box);
      return;
    }
    pending_.push_back(r);
  }

  static RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  }

  void RepaintAll() {
    pendingAll_ = true;
    pending_.clear();
    showDue_ = true;
  }

  // ---- the monitors: the one the window is on is the program's desktop ----
  // The window's rectangle on the display.
  SDL_Rect WindowRect() const {
    SDL_Rect r{0, 0, 0, 0};
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.w, &r.h);
    return r;
  }
  // Where a window of that rectangle lies; outside X11, where nobody knows
  // where a window is, SDL's display of the window.
  SDL_Rect WindowMonitor(const SDL_Rect& at) const {
    SDL_Rect r;
    if (!PlacedByTheProgram(window_)) {
      const int i = SDL_GetWindowDisplayIndex(window_);
      return i >= 0 && SDL_GetDisplayBounds(i, &r) == 0 ? r : monitor_;
    }
    r = MonitorOf(monitors_, at);
    return r.w > 0 && r.h > 0 ? r : monitor_;
  }
  int DisplayIndex() const {
    const int i = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    return i >= 0 ? i : 0;
  }
  // The monitors read again, and the window's among them: the one it lies
  // on, or while it covers one (and is on its way to or from that), the one
  // that took the place of that.
  void ReadMonitors() {
    if (!Live()) return;
    monitors_ = DisplayMonitors(window_);
    const bool full = covering_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    const SDL_Rect m = full ? MonitorOf(monitors_, monitor_) : WindowMonitor(WindowRect());
    if (m.w > 0 && !SDL_RectEquals(&m, &monitor_)) TakeMonitor(m, true);
  }
  // The window's monitor becomes m. Its size is the desktop's, except while
  // the display shows a mode of the program's; the program hears of a new
  // desktop size (report) unless it sees a mode of its own.
  void TakeMonitor(const SDL_Rect& m, bool report) {
    if (m.w <= 0 || m.h <= 0) return;
    const bool resized = m.w != monitor_.w || m.h != monitor_.h;
    monitor_ = m;
    if (!resized || mode_.w) return;
    desktop_.width = m.w;
    desktop_.height = m.h;
    KeepCovering();
    repaint_ = true;
    if (scaled_.Active()) return;
    SetDesktopInfo(desktop_);
    if (report) sink_->OnDisplayChanged();
  }
  // Where the compositor answers a change of the window's state, the window
  // takes the answer in and shows itself in the new state before anything
  // else: a compositor asked for the next state before the window showed
  // the last one may not answer at all.
  void Settle() {
    if (PlacedByTheProgram(window_)) return;
    SettleWithCompositor(window_);
    RepaintAll();
    Show();
    SettleWithCompositor(window_);
  }

  // After a switch to mode_: whether the monitor really shows it.
  bool ModeTaken() {
    ReadMonitors();
    return monitor_.w == mode_.w && monitor_.h == mode_.h;
  }

  // Nothing of the program would ever show: it says so once, and the
  // session ends, as when the display goes away.
  void CannotShow(const char* what) {
    if (cannotShow_) return;
    cannotShow_ = true;
    fprintf(stderr, "kiv: cannot %s the window (%s)\n", what, SDL_GetError());
    RequestSessionEnd();
  }

  // The window is there to be drawn on: made, and its display still there.
  bool Live() const { return window_ && !DisplayLost(); }

  // Puts what changed since the last show on the window: only those
  // rectangles of the window picture, or everything when the window was
  // exposed, resized or shows the scaled picture.
  void Show() {
    showDue_ = false;
    lastShow_ = clock::NowMs();
    SDL_Surface* out = Live() ? SDL_GetWindowSurface(window_) : nullptr;
    if (!out && Live()) CannotShow("draw on");
    if (!out || last_.empty()) {
      pending_.clear();
      pendingAll_ = false;
      return;
    }
    if (ScalingMode()) {
      ShowScaledMode(out);
      return;
    }
    // A picture smaller than a full-screen window sits in its middle.
    int ox = out->w > lastW_ ? (out->w - lastW_) / 2 : 0;
    int oy = out->h > lastH_ ? (out->h - lastH_) / 2 : 0;
    bool scaled = false;
    {
      std::lock_guard<std::mutex> lock(pictureMutex_);
      scaled = pictureShown_;
    }
    if (scaled || pendingAll_ || ox != lastOx_ || oy != lastOy_ || out != lastOut_) {
      SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
      CopyToWindow(out, RECT{0, 0, lastW_, lastH_}, ox, oy);
      if (scaled) ShowPicture(out, ox, oy);
      SDL_UpdateWindowSurface(window_);
    } else {
      std::vector<SDL_Rect> rects;
      for (const RECT& r : pending_) {
        CopyToWindow(out, r, ox, oy);
        rects.push_back(SDL_Rect{ox + r.left, oy + r.top, r.right - r.left, r.bottom - r.top});
      }
      if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), (int)rects.size());
    }
    lastOx_ = ox;
    lastOy_ = oy;
    lastOut_ = out;
    pending_.clear();
    pendingAll_ = false;
  }

  // A rectangle of the window picture onto the window's surface at (ox, oy).
  void CopyToWindow(SDL_Surface* out, const RECT& r, int ox, int oy) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(last_.data(), lastW_, lastH_, 32, lastW_ * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (!from) return;
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_Rect src{r.left, r.top, r.right - r.left, r.bottom - r.top};
    SDL_Rect dst{ox + r.left, oy + r.top, src.w, src.h};
    SDL_BlitSurface(from, &src, out, &dst);
    SDL_FreeSurface(from);
  }

  // The scaled picture over the window's picture (whose top left is at
  // (ox, oy) of the output), then the layer's parts above it again.
  void ShowPicture(SDL_Surface* out, int ox, int oy) {
    {
      std::lock_guard<std::mutex> lock(pictureMutex_);
      if (!pictureShown_ || pictureW_ <= 0 || pictureH_ <= 0) return;
      POINT origin = sink_->ClientOrigin();
      RECT to{ox + origin.x + pictureDst_.left, oy + origin.y + pictureDst_.top, ox + origin.x + pictureDst_.right,
              oy + origin.y + pictureDst_.bottom};
      StretchOnto(Surface{picture_.data(), pictureW_, pictureH_, pictureW_ * 4}, out, to, pictureLinear_);
    }
    std::vector<RECT> above;
    sink_->PartsAbovePicture(&above);
    for (const RECT& r : above) CopyToWindow(out, Clip(r, lastW_, lastH_), ox, oy);
  }

  // ---- a display mode shown scaled (the display could not take it) ----
  // The window covers the display and the display mode is one it shows
  // scaled: the window's picture is the mode's whole picture.
  bool ScalingMode() const { return covering_ && scaled_.Active(); }
  POINT FromDisplay(int x, int y) const { return ScalingMode() ? scaled_.In(x, y) : POINT{x, y}; }
  POINT ToDisplay(int x, int y) const { return ScalingMode() ? scaled_.Out(x, y) : POINT{x, y}; }

  // A full-screen window covers the display also without a window manager.
  void KeepCovering() {
    if (covering_ && Live()) CoverDisplayWithoutWindowManager(window_, monitor_);
  }

  // The window's picture (with the scaled picture over it, as the window
  // shows it) scaled into its place on the display, between black bars.
  void ShowScaledMode(SDL_Surface* out) {
    scaled_ = ScaledMode::Fit(scaled_.width, scaled_.height, out->w, out->h);
    Surface whole{last_.data(), lastW_, lastH_, lastW_ * 4};
    bool over = false;
    {
      std::lock_guard<std::mutex> lock(pictureMutex_);
      over = pictureShown_;
    }
    if (over) {
      composed_ = last_;
      whole.bits = composed_.data();
      if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(whole.bits, lastW_, lastH_, 32, whole.stride,
                                                              SDL_PIXELFORMAT_ARGB8888)) {
        ShowPicture(s, 0, 0);
        SDL_FreeSurface(s);
      }
    }
    const RECT& p = scaled_.place;
    const Uint32 black = SDL_MapRGB(out->format, 0, 0, 0);
    const SDL_Rect bars[4] = {{0, 0, out->w, p.top},
                              {0, p.bottom, out->w, out->h - p.bottom},
                              {0, p.top, p.left, p.bottom - p.top},
                              {p.right, p.top, out->w - p.right, p.bottom - p.top}};
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(out, &bar, black);
    StretchOnto(whole, out, p, true);
    SDL_UpdateWindowSurface(window_);
    // The next picture of the window itself is shown whole.
    lastOut_ = nullptr;
    pending_.clear();
    pendingAll_ = false;
  }

  EventSink* sink_ = nullptr;
  SDL_Window* window_ = nullptr;
  unsigned pressed_ = 0;         // buttons whose press the sink has had, not yet their release
  unsigned awaitedPresses_ = 0;  // buttons of the click that brought the focus whose press has not come
  uint64_t lastAwaitedCheck_ = 0;
  bool lostSeen_ = false;  // the loss of the display has been taken in
  bool cannotShow_ = false;  // the window cannot be made or drawn on
  Uint32 wakeEvent_ = (Uint32)-1;  // an event of our own that only ends a wait
  // The window's picture as last presented, and what of it is still to be shown.
  std::vector<uint8_t> last_;
  int lastW_ = 0, lastH_ = 0;
  std::vector<RECT> pending_;
  bool pendingAll_ = false;
  bool showDue_ = false;
  uint64_t lastShow_ = 0;
  uint64_t lastEventRead_ = UINT64_MAX;  // the millisecond of the last SDL_PumpEvents
  uint64_t refreshMs_ = 16;
  int lastOx_ = -1, lastOy_ = -1;
  SDL_Surface* lastOut_ = nullptr;
  // Set from any thread: the picture is to be shown whole at the next pump.
  std::atomic<bool> repaint_{false};
  std::mutex pictureMutex_;
  std::vector<uint8_t> picture_;
  int pictureW_ = 0, pictureH_ = 0;
  RECT pictureDst_{};
  bool pictureLinear_ = true;
  bool pictureShown_ = false;
  SDL_DisplayMode mode_{};  // the display mode the display was switched to
  ScaledMode scaled_;        // the display mode shown scaled instead
  bool modesSwitch_ = true;  // the display modes SDL offers are modes the display switches to
  std::vector<SDL_Rect> monitors_;  // the display's monitors, as last read
  // The monitor the window is on: the program's desktop, whose top left is
  // the program's (0, 0).
  SDL_Rect monitor_{0, 0, 0, 0};
  bool covering_ = false;    // the window is full screen
  std::vector<uint8_t> composed_;  // the window's picture with the scaled picture over it
  DesktopInfo desktop_;
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace plat
