// The headless backend: a virtual desktop, no window and no sound device,
// the virtual clock, and a scenario of scripted input run between the
// program's steps.
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/backend/audio_out.h"
#include "platform/backend/backends.h"
#include "platform/internal/clock.h"
#include "platform/internal/desktop.h"
#include "platform/internal/env.h"
#include "platform/internal/log.h"
#include "platform/user.h"

namespace plat {
namespace {

// How long "key NAME" and "click" hold the key or button down, so that a
// program polling the devices sees it.
constexpr uint64_t kTapHoldMs = 60;
// After "end" the program has this long (virtual time) to answer its quit
// question before the session ends for it.
constexpr uint64_t kSessionEndMs = 10000;
// After an event, the longest the scenario waits (virtual time) for the
// program to take in the messages it brought.
constexpr uint64_t kTakeInMs = 1000;
// When the scenario ended (steady clock ticks; 0 before), for the cut-off,
// which outlives the backend.
std::atomic<int64_t> g_endedAt{0};

struct Command {
  int line = 0;
  std::string verb;
  std::vector<std::string> args;
  std::string rest;  // everything after the verb (for "text" and "compose")
};

int ParseAnswer(const std::string& s) {
  if (s == "IDOK") return IDOK;
  if (s == "IDCANCEL") return IDCANCEL;
  if (s == "IDYES") return IDYES;
  if (s == "IDNO") return IDNO;
  if (s == "IDABORT") return IDABORT;
  if (s == "IDRETRY") return IDRETRY;
  if (s == "IDIGNORE") return IDIGNORE;
  return 0;
}

bool ParseInt(const std::string& s, long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (*end) return false;
  *out = v;
  return true;
}

bool WriteBmp(const std::string& path, const std::vector<uint8_t>& bgra, int width, int height) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  int stride = (width * 3 + 3) & ~3;
  uint32_t imageSize = (uint32_t)stride * height;
  uint8_t file[14] = {'B', 'M'};
  uint32_t fileSize = 14 + 40 + imageSize, offset = 54;
  memcpy(file + 2, &fileSize, 4);
  memcpy(file + 10, &offset, 4);
  uint8_t info[40] = {};
  uint32_t v32 = 40;
  memcpy(info, &v32, 4);
  int32_t w = width, h = height;
  memcpy(info + 4, &w, 4);
  memcpy(info + 8, &h, 4);
  uint16_t planes = 1, bits = 24;
  memcpy(info + 12, &planes, 2);
  memcpy(info + 14, &bits, 2);
  memcpy(info + 20, &imageSize, 4);
  fwrite(file, 1, 14, f);
  fwrite(info, 1, 40, f);
  std::vector<uint8_t> row(stride, 0);
  for (int y = height - 1; y >= 0; y--) {
    const uint8_t* src = bgra.data() + (size_t)y * width * 4;
    for (int x = 0; x < width; x++) {
      row[x * 3] = src[x * 4];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 2];
    }
    fwrite(row.data(), 1, stride, f);
  }
  return fclose(f) == 0;
}

class HeadlessBackend : public Backend {
 public:
  const char* Name() const override { return "headless"; }

  bool Start(EventSink* sink) override {
    sink_ = sink;
    const DriverSettings& s = Settings();
    DesktopInfo d;
    d.width = s.desktopWidth;
    d.height = s.desktopHeight;
    d.bits = s.desktopBits;
    d.refresh = 60;
    original_ = d;
    SetDesktopInfo(d);
    if (!s.scenario.empty()) {
      if (!Load(s.scenario)) return false;
      const size_t slash = s.scenario.rfind('/');
      scenarioFolder_ = slash == std::string::npos ? "" : s.scenario.substr(0, slash + 1);
      scripted_ = true;
      StartCutOff(s.cutOffSeconds);
    }
    return true;
  }

  void Stop() override { stopped_ = true; }

  void Pump() override {
    if (inPump_) return;
    inPump_ = true;
    // The scenario's time starts with the first pump; so does the sound file's.
    if (scripted_ && !audioOrigin_) {
      audioOrigin_ = true;
      MarkClockedAudioOrigin();
    }
    while (!pending_.empty()) {
      auto ev = pending_.front();
      pending_.pop_front();
      ev();
    }
    RunScenario();
    if (closeQueued_ && visible_) {
      closeQueued_ = false;
      answers_.clear();
      answers_.push_back(IDOK);
      sessionEndAt_ = clock::NowMs() + kSessionEndMs;
      sink_->OnCloseRequest();
    } else if (sessionEndAt_ && clock::NowMs() >= sessionEndAt_) {
      // A question the driver cannot answer (a picture on the screen): the
      // session ends as it does when the desktop closes.
      sessionEndAt_ = 0;
      LogEvent("session end");
      sink_->OnSessionEnd();
    }
    EndSessionOnRequest(sink_);
    inPump_ = false;
  }

  void WaitForEvents(uint64_t ms) override {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    if (woken_) {
      woken_ = false;
      return;
    }
    ms = std::min(ms, MsUntilDue());
    if (ms == 0) return;
    wakeCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return woken_; });
    woken_ = false;
  }

  void Wake() override {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    woken_ = true;
    wakeCv_.notify_all();
  }

  void OpenWindow(const std::string&, int x, int y, int, int) override {
    x_ = x;
    y_ = y;
  }
  void CloseWindow() override { visible_ = false; }
  void SetTitle(const std::string&) override {}
  void SetGeometry(int x, int y, int, int, Presentation p) override {
    x_ = x;
    y_ = y;
    if (p == Presentation::Windowed) HideScaledPicture();
    int mode = p == Presentation::Windowed ? 0 : (switched_ ? 2 : 1);
    if (mode != mode_) {
      mode_ = mode;
      LogEvent("mode " + std::to_string(mode));
    }
  }
  void ShowWindow(bool visible) override {
    bool was = visible_;
    visible_ = visible;
    if (visible && !was) Activate();
    if (!visible && was && focused_) SetFocus(false);
  }
  void Minimize() override {
    if (focused_) SetFocus(false);
    minimised_ = true;
    pending_.push_back([this] { sink_->OnMinimized(); });
  }
  void Restore() override {
    minimised_ = false;
    pending_.push_back([this] { sink_->OnRestored(); });
  }
  void SetTopmost(bool) override {}
  void Activate() override {
    if (visible_ && !focused_) SetFocus(true);
  }
  void GetWindowOrigin(int* x, int* y) override {
    *x = x_;
    *y = y_;
  }

  bool SetDisplayMode(int width, int height, int bits) override {
    if (width == 0) {
      SetDesktopInfo(original_);
      switched_ = false;
      return true;
    }
    for (const Mode& m : DisplayModes()) {
      if (m.width == width && m.height == height && (bits == 0 || m.bits == bits)) {
        DesktopInfo d = original_;
        d.width = width;
        d.height = height;
        SetDesktopInfo(d);
        switched_ = true;
        return true;
      }
    }
    return false;
  }

  std::vector<Mode> DisplayModes() override {
    std::vector<Mode> modes;
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    for (auto& s : sizes)
      if (s[0] <= original_.width && s[1] <= original_.height)
        modes.push_back(Mode{s[0], s[1], original_.bits, 60});
    bool haveDesktop = false;
    for (const Mode& m : modes) haveDesktop |= m.width == original_.width && m.height == original_.height;
    if (!haveDesktop) modes.push_back(Mode{original_.width, original_.height, original_.bits, 60});
    return modes;
  }

  void Present(const Surface&, const RECT*, int) override {}
  void WarpPointer(int, int) override {}
  void ShowPointer(bool) override {}
  void SetTextInput(bool, const RECT*) override {}
  bool ShowsFrames() const override { return false; }
  // Sound output (platform/backend/headless_audio.cpp).
  bool OpenAudio(AudioPull pull, AudioDue due, void* context) override {
    return OpenClockedAudio(pull, due, context, Settings().audioOut);
  }
  void CloseAudio() override { CloseClockedAudio(); }
  void SyncAudio() override { SyncClockedAudio(); }
  void AudioChanged() override { ClockedAudioChanged(); }

  // ---- scaled picture: recorded for captures ----
  void ShowScaledPicture(const Surface& picture, const RECT& dst, bool linear) override {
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
  void HideScaledPicture() override {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    pictureShown_ = false;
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

  std::optional<int> ScriptedAnswer(UINT type) override {
    if (!answers_.empty()) {
      int a = answers_.front();
      answers_.pop_front();
      return a;
    }
    UINT kind = type & 0xF;
    return (kind == MB_YESNO || kind == MB_YESNOCANCEL) ? IDYES : IDOK;
  }

 private:
  void SetFocus(bool gained) {
    focused_ = gained;
    pending_.push_back([this, gained] { sink_->OnFocus(gained); });
  }

  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      fprintf(stderr, "kiv: cannot read the scenario %s\n", path.c_str());
      return false;
    }
    std::string line;
    int n = 0;
    bool ok = true;
    while (std::getline(in, line)) {
      n++;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t hash = line.find('#');
      std::string body = line;
      Command c;
      c.line = n;
      std::istringstream words(line);
      if (!(words >> c.verb) || c.verb[0] == '#') continue;
      const bool wholeLine = c.verb == "text" || c.verb == "compose";
      if (!wholeLine && hash != std::string::npos) body = line.substr(0, hash);
      size_t at = body.find(c.verb) + c.verb.size();
      c.rest = at < body.size() ? body.substr(at + 1) : "";
      std::istringstream args(wholeLine ? std::string() : body.substr(at));
      std::string a;
      while (args >> a) c.args.push_back(a);
      if (!Valid(c)) {
        fprintf(stderr, "kiv: %s:%d: cannot understand \"%s\"\n", path.c_str(), n, line.c_str());
        ok = false;
        continue;
      }
      commands_.push_back(c);
    }
    return ok;
  }

  static bool Valid(const Command& c) {
    long v;
    const auto& a = c.args;
    if (c.verb == "wait") return a.size() == 1 && ParseInt(a[0], &v) && v >= 0;
    if (c.verb == "key")
      return (a.size() == 1 || (a.size() == 2 && (a[1] == "down" || a[1] == "up"))) && KeyFromName(a[0]) != Key::None;
    if (c.verb == "move") return a.size() == 2 && ParseInt(a[0], &v) && ParseInt(a[1], &v);
    if (c.verb == "click")
      return (a.size() == 1 || (a.size() == 3 && ParseInt(a[1], &v) && ParseInt(a[2], &v))) &&
             (a[0] == "left" || a[0] == "right");
    if (c.verb == "wheel") return a.size() == 1 && ParseInt(a[0], &v);
    if (c.verb == "text" || c.verb == "compose") return true;
    if (c.verb == "answer") return a.size() == 1 && ParseAnswer(a[0]) != 0;
    if (c.verb == "menu") return a.size() == 1 && ParseInt(a[0], &v) && v > 0;
    if (c.verb == "close" || c.verb == "end") return a.empty();
    if (c.verb == "switch") return a.size() == 1 && (a[0] == "away" || a[0] == "back");
    if (c.verb == "capture") return a.size() == 1 || (a.size() == 2 && a[1] == "client");
    return false;
  }

  // Milliseconds until Pump has something to do: a queued event, the end of
  // a hold or of a wait, the next command (once the program has run after
  // an event), the session's end.
  uint64_t MsUntilDue() const {
    if (!pending_.empty() || (closeQueued_ && visible_)) return 0;
    uint64_t now = clock::NowMs(), due = UINT64_MAX;
    if (holdUntil_) {
      due = holdUntil_;
    } else if (scripted_ && !ended_) {
      due = waiting_ ? waitUntil_ : settling_ ? handedAt_ + 1 : now;
    }
    if (sessionEndAt_) due = std::min(due, sessionEndAt_);
    return due <= now ? 0 : due - now;
  }

  // Runs the commands whose time has come. A wait (or a tap's hold) ends
  // the step. After a command that hands the program an event (a tap's
  // release included) the program runs before the next command is taken
  // (see Settled); a wait then counts from the event, an answer (kept for a
  // box to come) is taken at once.
  void RunScenario() {
    while (pc_ < commands_.size() && !ended_) {
      uint64_t now = clock::NowMs();
      if (holdUntil_) {
        if (now < holdUntil_) return;
        holdUntil_ = 0;
        if (release_) release_();
        release_ = nullptr;
        pc_++;
        Handed(now);
        continue;
      }
      const Command& c = commands_[pc_];
      if (c.verb == "wait") {
        long ms = atol(c.args[0].c_str());
        if (!waiting_) {
          waiting_ = true;
          waitUntil_ = (settling_ ? handedAt_ : now) + (uint64_t)ms;
        }
        // (Time itself is what a wait gives the program.)
        if (now < waitUntil_ || (settling_ && now <= handedAt_)) return;
        settling_ = false;
        waiting_ = false;
        pc_++;
        continue;
      }
      if (c.verb != "answer" && !Settled(now)) return;
      if (!Execute(c)) return;  // held down: finished by the hold's end
      pc_++;
      if (HandsAnEvent(c)) Handed(now);
    }
    // Without a scenario the program runs until it ends by itself.
    if (scripted_ && pc_ >= commands_.size() && !ended_ && Settled(clock::NowMs())) End();
  }

  // An event went to the program at `now`.
  void Handed(uint64_t now) {
    settling_ = true;
    handedAt_ = now;
  }
  // Whether the program has run since the last event: it took in the
  // messages the event brought (and those their handling posted) and let
  // time pass. A message left waiting (a modal loop takes no input
  // messages) holds the scenario kTakeInMs at the most.
  bool Settled(uint64_t now) {
    if (!settling_) return true;
    if (now <= handedAt_) return false;
    if (sink_->MessagesWaiting() && now < handedAt_ + kTakeInMs) return false;
    settling_ = false;
    return true;
  }

  // Whether the command, done, gave the program something to take in:
  // input, a menu command, the close box, the focus. "key NAME down" and
  // "key NAME up" reach it together with the next command (a chord, or a
  // tap shorter than one of its passes); a tap or a click is handed over
  // with its release. An answer is kept for a box to come, a capture only
  // reads the picture.
  static bool HandsAnEvent(const Command& c) {
    return c.verb != "key" && c.verb != "answer" && c.verb != "capture" && c.verb != "end";
  }

  // False when the command holds something down and finishes later.
  bool Execute(const Command& c) {
    const auto& a = c.args;
    POINT origin = sink_->ClientOrigin();
    if (c.verb == "key") {
      Key k = KeyFromName(a[0]);
      if (a.size() == 2) {
        sink_->OnKey(k, a[1] == "down");
        return true;
      }
      sink_->OnKey(k, true);
      Hold([this, k] { sink_->OnKey(k, false); });
      return false;
    }
    if (c.verb == "move") {
      px_ = atoi(a[0].c_str());
      py_ = atoi(a[1].c_str());
      sink_->OnPointerMove(px_ + origin.x, py_ + origin.y);
      return true;
    }
    if (c.verb == "click") {
      if (a.size() == 3) {
        px_ = atoi(a[1].c_str());
        py_ = atoi(a[2].c_str());
        sink_->OnPointerMove(px_ + origin.x, py_ + origin.y);
      }
      int button = a[0] == "left" ? 0 : 1;
      int x = px_ + origin.x, y = py_ + origin.y;
      sink_->OnPointerButton(button, true, x, y);
      Hold([this, button, x, y] { sink_->OnPointerButton(button, false, x, y); });
      return false;
    }
    if (c.verb == "wheel") {
      sink_->OnWheel(atoi(a[0].c_str()) * WHEEL_DELTA);
      return true;
    }
    if (c.verb == "text") {
      sink_->OnTextInput(c.rest);
      return true;
    }
    if (c.verb == "compose") {
      // The caret at the composition's end.
      int chars = 0;
      for (unsigned char b : c.rest) chars += (b & 0xC0) != 0x80;
      sink_->OnTextEditing(c.rest, chars);
      return true;
    }
    if (c.verb == "answer") {
      answers_.push_back(ParseAnswer(a[0]));
      return true;
    }
    if (c.verb == "menu") {
      sink_->OnMenuCommand((UINT)atol(a[0].c_str()));
      return true;
    }
    if (c.verb == "close") {
      sink_->OnCloseRequest();
      return true;
    }
    if (c.verb == "switch") {
      // Another program takes the focus; or the player comes back, from the
      // task bar when the window went down there meanwhile.
      if (a[0] == "away") {
        if (focused_) SetFocus(false);
      } else {
        if (minimised_) Restore();
        Activate();
      }
      return true;
    }
    if (c.verb == "capture") {
      std::vector<uint8_t> pixels;
      int w = 0, h = 0;
      bool client = a.size() == 2;
      // A relative path is taken from the scenario's folder: the picture
      // lands beside the scenario, wherever the program was started.
      const std::string path = a[0][0] == '/' ? a[0] : scenarioFolder_ + a[0];
      if (sink_->CapturePicture(client, &pixels, &w, &h) && WriteBmp(path, pixels, w, h))
        LogEvent("capture " + a[0]);
      else
        fprintf(stderr, "kiv: scenario line %d: cannot capture to %s\n", c.line, path.c_str());
      return true;
    }
    if (c.verb == "end") {
      End();
      return true;
    }
    return true;
  }

  void Hold(std::function<void()> release) {
    holdUntil_ = clock::NowMs() + kTapHoldMs;
    release_ = std::move(release);
  }

  // Closes the program as the close box does, with Yes to the question.
  void End() {
    ended_ = true;
    closeQueued_ = true;
    g_endedAt = std::chrono::steady_clock::now().time_since_epoch().count();
  }

  // A scripted run is cut off after `seconds` of real time in which it
  // cannot go on by itself: after the scenario's end, while the program has
  // not closed; and before it, while the program lets the virtual clock
  // stand: less than a second of virtual time a minute, as a script loop
  // that never waits does (each of the main loop's passes lets a
  // millisecond pass), so that the scenario's next wait never ends. A busy
  // program still lets time pass at about real speed or faster.
  void StartCutOff(int seconds) {
    std::thread([seconds] {
      using Clock = std::chrono::steady_clock;
      const auto limit = std::chrono::seconds(seconds);
      const uint64_t least = (uint64_t)seconds * 1000 / 60;
      const bool virtualClock = clock::IsVirtual();
      auto spanStart = Clock::now();
      uint64_t spanTime = clock::NowMs();
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = Clock::now();
        const int64_t ended = g_endedAt.load();
        bool cut = false;
        if (ended != 0) {
          cut = now - Clock::time_point(Clock::duration(ended)) >= limit;
        } else if (virtualClock && now - spanStart >= limit) {
          const uint64_t time = clock::NowMs();
          cut = time - spanTime < least;
          spanStart = now;
          spanTime = time;
        }
        if (!cut) continue;
        LogEvent("exit timeout");
        if (ended)
          fprintf(stderr, "kiv: the program did not end %d s after the scenario's end\n", seconds);
        else
          fprintf(stderr, "kiv: the program let (almost) no time pass for %d s\n", seconds);
        _exit(3);
      }
    }).detach();
  }

  EventSink* sink_ = nullptr;
  DesktopInfo original_;
  std::vector<Command> commands_;
  std::string scenarioFolder_;  // with its "/"; empty: the current folder
  size_t pc_ = 0;
  bool waiting_ = false;
  uint64_t waitUntil_ = 0;
  bool settling_ = false;  // an event went to the program at handedAt_
  uint64_t handedAt_ = 0;
  uint64_t holdUntil_ = 0;
  std::function<void()> release_;
  bool scripted_ = false;
  bool audioOrigin_ = false;  // the sound file told where the scenario starts
  bool ended_ = false;
  bool closeQueued_ = false;
  uint64_t sessionEndAt_ = 0;
  bool inPump_ = false;
  bool stopped_ = false;
  bool visible_ = false;
  bool focused_ = false;
  bool minimised_ = false;
  bool switched_ = false;
  int mode_ = 0;
  int x_ = 0, y_ = 0;
  int px_ = 0, py_ = 0;
  std::deque<int> answers_;
  std::deque<std::function<void()>> pending_;
  std::mutex pictureMutex_;
  std::vector<uint8_t> picture_;
  int pictureW_ = 0, pictureH_ = 0;
  RECT pictureDst_{};
  bool pictureLinear_ = true;
  bool pictureShown_ = false;
  std::mutex wakeMutex_;
  std::condition_variable wakeCv_;
  bool woken_ = false;
};

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace plat
