// Software-mixed sound buffers on the headless backend, in virtual time: the
// checks of the calls, Lock and Unlock, the play cursor and its
// notifications, what the mixer writes to the sound file (resampling, mono,
// volume, saturation), and a consumer thread that refills halves as the
// notifications come, kept in step with the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound.h"
#include "platform/internal/backend.h"
#include "platform/internal/clock.h"
#include "platform/internal/env.h"
#include "platform/win.h"
#include "support/thread_switches.h"

namespace {

std::string g_audioOut;

class HeadlessEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char dir[] = "/tmp/kiv-dsound-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    g_audioOut = std::string(dir) + "/out.wav";
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    s.audioOut = g_audioOut;
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

WAVEFORMATEX Format(WORD channels, DWORD rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = (WORD)(channels * 2);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

constexpr DWORD kFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 |
                         DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;

struct Device {
  LPDIRECTSOUND ds = nullptr;
  Device() {
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    EXPECT_EQ(ds->SetCooperativeLevel((HWND)1, DSSCL_PRIORITY), DS_OK);
  }
  ~Device() {
    if (ds) ds->Release();
  }
  LPDIRECTSOUNDBUFFER Make(WORD channels, DWORD rate, DWORD bytes, DWORD flags = kFlags) {
    WAVEFORMATEX f = Format(channels, rate);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &f;
    LPDIRECTSOUNDBUFFER b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    return b;
  }
};

// Writes 16-bit samples over the whole buffer through Lock and Unlock.
void Fill(LPDIRECTSOUNDBUFFER b, const std::function<int16_t(size_t)>& sample) {
  LPVOID p = nullptr, p2 = nullptr;
  DWORD n = 0, n2 = 0;
  ASSERT_EQ(b->Lock(0, 0, &p, &n, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  int16_t* s = static_cast<int16_t*>(p);
  for (size_t i = 0; i < n / 2; i++) s[i] = sample(i);
  ASSERT_EQ(b->Unlock(p, n, p2, n2), DS_OK);
}

bool IsSet(HANDLE e) { return WaitForSingleObject(e, 0) == WAIT_OBJECT_0; }

// The samples of the sound file written since the output last opened.
std::vector<int16_t> ReadOutput(int* rate = nullptr, int* channels = nullptr) {
  std::ifstream in(g_audioOut, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GE(bytes.size(), 44u);
  if (bytes.size() < 44) return {};
  EXPECT_EQ(memcmp(bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(memcmp(bytes.data() + 36, "data", 4), 0);
  uint32_t dataSize;
  memcpy(&dataSize, bytes.data() + 40, 4);
  EXPECT_EQ(dataSize, bytes.size() - 44);
  if (rate) memcpy(rate, bytes.data() + 24, 4);
  if (channels) {
    uint16_t c;
    memcpy(&c, bytes.data() + 22, 2);
    *channels = c;
  }
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

TEST(DirectSound, CreationChecks) {
  LPDIRECTSOUND ds = nullptr;
  GUID other{1, 2, 3, {4}};
  EXPECT_EQ(DirectSoundCreate(&other, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  GUID zero{};
  ASSERT_EQ(DirectSoundCreate(&zero, &ds, nullptr), DS_OK);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  EXPECT_EQ(ds->SetCooperativeLevel((HWND)1, 9), DSERR_INVALIDPARAM);

  struct Case {
    const char* what;
    std::function<void(DSBUFFERDESC*, WAVEFORMATEX*)> change;
    HRESULT result;
  } cases[] = {
      {"the engine's channel", [](DSBUFFERDESC*, WAVEFORMATEX*) {}, DS_OK},
      {"mono 44100", [](DSBUFFERDESC*, WAVEFORMATEX* f) { *f = Format(1, 44100); }, DS_OK},
      {"wrong record size", [](DSBUFFERDESC* d, WAVEFORMATEX*) { d->dwSize = 36; }, DSERR_INVALIDPARAM},
      {"no format", [](DSBUFFERDESC* d, WAVEFORMATEX*) { d->lpwfxFormat = nullptr; }, DSERR_INVALIDPARAM},
      {"not PCM", [](DSBUFFERDESC*, WAVEFORMATEX* f) { f->wFormatTag = 2; }, DSERR_BADFORMAT},
      {"8 bits", [](DSBUFFERDESC*, WAVEFORMATEX* f) { f->wBitsPerSample = 8; }, DSERR_BADFORMAT},
      {"3 channels", [](DSBUFFERDESC*, WAVEFORMATEX* f) { f->nChannels = 3; }, DSERR_BADFORMAT},
      {"block align", [](DSBUFFERDESC*, WAVEFORMATEX* f) { f->nBlockAlign = 2; }, DSERR_INVALIDPARAM},
      {"bytes a second", [](DSBUFFERDESC*, WAVEFORMATEX* f) { f->nAvgBytesPerSec++; }, DSERR_INVALIDPARAM},
      {"no bytes", [](DSBUFFERDESC* d, WAVEFORMATEX*) { d->dwBufferBytes = 0; }, DSERR_INVALIDPARAM},
      {"part of a frame", [](DSBUFFERDESC* d, WAVEFORMATEX*) { d->dwBufferBytes = 1002; }, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX f = Format(2, 22050);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = kFlags;
    d.dwBufferBytes = 176400;
    d.lpwfxFormat = &f;
    c.change(&d, &f);
    LPDIRECTSOUNDBUFFER b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), c.result) << c.what;
    EXPECT_EQ(b != nullptr, c.result == DS_OK) << c.what;
    if (b) b->Release();
  }
  ds->Release();
}

TEST(DirectSound, CallChecks) {
  Device dev;
  LPDIRECTSOUNDBUFFER b = dev.Make(2, 22050, 4000);
  LPDIRECTSOUNDBUFFER plain = dev.Make(2, 22050, 4000, DSBCAPS_LOCSOFTWARE);
  for (LONG v : {DSBVOLUME_MIN, -1250, DSBVOLUME_MAX}) EXPECT_EQ(b->SetVolume(v), DS_OK) << v;
  for (LONG v : {DSBVOLUME_MIN - 1, 1}) EXPECT_EQ(b->SetVolume(v), DSERR_INVALIDPARAM) << v;
  EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
  LPVOID out = nullptr;
  EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, &out), DSERR_NOINTERFACE);
  EXPECT_EQ(b->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
  auto* notify = static_cast<LPDIRECTSOUNDNOTIFY>(out);
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DSBPOSITIONNOTIFY past{4000, e}, noEvent{0, nullptr}, stop{DSBPN_OFFSETSTOP, e};
  EXPECT_EQ(notify->SetNotificationPositions(1, &past), DSERR_INVALIDPARAM);
  EXPECT_EQ(notify->SetNotificationPositions(1, &noEvent), DSERR_INVALIDPARAM);
  EXPECT_EQ(notify->SetNotificationPositions(1, &stop), DS_OK);
  EXPECT_EQ(b->SetCurrentPosition(4000), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Play(1, 0, 0), DSERR_INVALIDPARAM);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(notify->SetNotificationPositions(1, &stop), DSERR_INVALIDCALL);
  DWORD status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  b->Stop();
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  notify->Release();
  plain->Release();
  b->Release();
  CloseHandle(e);
}

TEST(DirectSound, LockHandsOutTheBytesAndUnlockCommitsThem) {
  Device dev;
  LPDIRECTSOUNDBUFFER b = dev.Make(1, 22050, 1000);
  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // A lock across the end comes in two parts.
  ASSERT_EQ(b->Lock(994, 10, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 6u);
  EXPECT_EQ(n2, 4u);
  memset(p1, 0x11, n1);
  memset(p2, 0x22, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  LPVOID q1, q2;
  DWORD m1, m2;
  ASSERT_EQ(b->Lock(0, 0, &q1, &m1, &q2, &m2, DSBLOCK_ENTIREBUFFER), DS_OK);
  ASSERT_EQ(m1, 1000u);
  const uint8_t* all = static_cast<uint8_t*>(q1);
  EXPECT_EQ(all[0], 0x22);
  EXPECT_EQ(all[3], 0x22);
  EXPECT_EQ(all[4], 0);
  EXPECT_EQ(all[993], 0);
  EXPECT_EQ(all[994], 0x11);
  EXPECT_EQ(all[999], 0x11);
  EXPECT_EQ(b->Unlock(q1, m1, nullptr, 0), DS_OK);
  // A wrapping lock needs the second pointer; offsets stay inside the buffer.
  EXPECT_EQ(b->Lock(994, 10, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(1000, 2, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 1002, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  int foreign[4];
  EXPECT_EQ(b->Unlock(foreign, 4, nullptr, 0), DSERR_INVALIDPARAM);
  b->Release();
}

// At 22050 Hz the buffer is resampled; at 44100 Hz, the output's rate, it is
// taken as it is.
TEST(DirectSound, CursorAndNotificationsFollowTheVirtualClock) {
  for (DWORD rate : {22050u, 44100u}) {
    SCOPED_TRACE(rate);
    Device dev;
    // Two seconds of stereo, a notification at each half and at stop.
    LPDIRECTSOUNDBUFFER b = dev.Make(2, rate, rate * 8);
    HANDLE ev[3];
    for (HANDLE& e : ev) e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LPVOID out = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
    auto* notify = static_cast<LPDIRECTSOUNDNOTIFY>(out);
    DSBPOSITIONNOTIFY n[3] = {{0, ev[0]}, {rate * 4, ev[1]}, {DSBPN_OFFSETSTOP, ev[2]}};
    ASSERT_EQ(notify->SetNotificationPositions(3, n), DS_OK);

    DWORD play = 1, write = 1;
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Sleep(1);
    // Playback starts in half 0, whose notification comes at once.
    EXPECT_TRUE(IsSet(ev[0]));
    EXPECT_FALSE(IsSet(ev[1]));
    Sleep(999);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, rate * 4);  // one second: `rate` frames of 4 bytes
    EXPECT_GT(write, play);
    // Half 1 is entered when its first frame plays, not before.
    EXPECT_FALSE(IsSet(ev[1]));
    Sleep(1);
    EXPECT_TRUE(IsSet(ev[1]));
    Sleep(1000);
    EXPECT_TRUE(IsSet(ev[0]));  // round again
    b->GetCurrentPosition(&play, nullptr);
    const DWORD wrapped = (rate * 2001 / 1000 - rate * 2) * 4;
    EXPECT_EQ(play, wrapped);  // 2001 ms: wrapped, 22 or 44 frames on
    EXPECT_FALSE(IsSet(ev[2]));
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_TRUE(IsSet(ev[2]));
    b->Stop();  // stopping a stopped buffer notifies nothing
    EXPECT_FALSE(IsSet(ev[2]));
    Sleep(500);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, wrapped);  // a stopped cursor stays
    EXPECT_EQ(b->SetCurrentPosition(6), DS_OK);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 4u);  // whole frames

    // Played once, a buffer stops at its end and sets its stop notification.
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    Sleep(1990);
    DWORD status = 1;
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    Sleep(20);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(IsSet(ev[2]));
    notify->Release();
    b->Release();
    for (HANDLE e : ev) CloseHandle(e);
  }
}

using test_support::ThreadIds;
using test_support::VoluntarySwitches;

// On the real clock (nobody listens to the headless output) the output
// mixes when a notification or an end comes due, and for the calls that
// read the play state: its thread sleeps in between, and the cursor and the
// notifications still follow the clock.
TEST(DirectSound, OnTheRealClockTheOutputWakesOnlyWhenSomethingIsDue) {
  plat::clock::UseVirtual(false);
  const std::set<std::string> before = ThreadIds();
  {
    Device dev;
    std::string puller;
    for (const std::string& id : ThreadIds())
      if (!before.count(id)) puller = id;
    ASSERT_FALSE(puller.empty());
    // Two seconds of 22050 Hz stereo, notifications at each half and at stop.
    LPDIRECTSOUNDBUFFER b = dev.Make(2, 22050, 176400);
    HANDLE ev[3];
    for (HANDLE& e : ev) e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LPVOID out = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
    auto* notify = static_cast<LPDIRECTSOUNDNOTIFY>(out);
    DSBPOSITIONNOTIFY n[3] = {{0, ev[0]}, {88200, ev[1]}, {DSBPN_OFFSETSTOP, ev[2]}};
    ASSERT_EQ(notify->SetNotificationPositions(3, n), DS_OK);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(WaitForSingleObject(ev[0], 1000), (DWORD)WAIT_OBJECT_0);  // half 0 at once
    const long switches = VoluntarySwitches(puller);
    EXPECT_EQ(WaitForSingleObject(ev[1], 5000), (DWORD)WAIT_OBJECT_0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(990));  // when half 1's first frame plays
    // A device's pace would have woken it some 40 times meanwhile.
    EXPECT_LE(VoluntarySwitches(puller) - switches, 4);
    usleep(100000);
    DWORD play = 0;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_GE(play, 88200u + 4u * 2205u);  // the time since, a tenth of a second at least
    EXPECT_FALSE(IsSet(ev[2]));
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_TRUE(IsSet(ev[2]));
    notify->Release();
    b->Release();
    for (HANDLE e : ev) CloseHandle(e);
  }
  plat::clock::UseVirtual(true);
}

// Plays what `setup` makes for `ms` of virtual time and returns the output.
std::vector<int16_t> Capture(const std::function<void(Device&, std::vector<LPDIRECTSOUNDBUFFER>*)>& setup, DWORD ms) {
  {
    Device dev;
    std::vector<LPDIRECTSOUNDBUFFER> buffers;
    setup(dev, &buffers);
    for (LPDIRECTSOUNDBUFFER b : buffers) b->Play(0, 0, DSBPLAY_LOOPING);
    Sleep(ms);
    for (LPDIRECTSOUNDBUFFER b : buffers) b->Release();
  }
  return ReadOutput();
}

TEST(DirectSound, TheOutputHoldsTheMixedBuffers) {
  int rate = 0, channels = 0;
  // A mono 22050 Hz ramp, twice as many output frames with the midpoints
  // between, on both sides; a stereo 44100 Hz buffer as it is; and a mono
  // 44100 Hz loop of 100 frames on both sides, round and round.
  std::vector<int16_t> out = Capture(
      [](Device& dev, std::vector<LPDIRECTSOUNDBUFFER>* list) {
        LPDIRECTSOUNDBUFFER ramp = dev.Make(1, 22050, 44100);
        Fill(ramp, [](size_t i) { return (int16_t)(i % 3000 * 10); });
        LPDIRECTSOUNDBUFFER sides = dev.Make(2, 44100, 44100);
        Fill(sides, [](size_t i) { return (int16_t)(i % 2 ? -3 : 3); });
        LPDIRECTSOUNDBUFFER loop = dev.Make(1, 44100, 200);
        Fill(loop, [](size_t i) { return (int16_t)(i * 100); });
        list->push_back(ramp);
        list->push_back(sides);
        list->push_back(loop);
      },
      100);
  ReadOutput(&rate, &channels);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 2);
  ASSERT_EQ(out.size(), 4410u * 2);
  for (size_t f : {0, 1, 2, 3, 101, 4409}) {
    int ramp = (int)(f / 2) * 10 + (f % 2 ? 5 : 0), loop = (int)(f % 100) * 100;
    EXPECT_EQ(out[2 * f], ramp + 3 + loop) << f;
    EXPECT_EQ(out[2 * f + 1], ramp - 3 + loop) << f;
  }

  // Volume in hundredths of a decibel.
  struct Level {
    LONG volume;
    int expected;
  } levels[] = {{0, 10000}, {-600, 5012}, {-2000, 1000}, {-9999, 0}, {DSBVOLUME_MIN, 0}};
  for (const Level& l : levels) {
    out = Capture(
        [&](Device& dev, std::vector<LPDIRECTSOUNDBUFFER>* list) {
          LPDIRECTSOUNDBUFFER b = dev.Make(2, 44100, 4000);
          Fill(b, [](size_t) { return (int16_t)10000; });
          b->SetVolume(l.volume);
          list->push_back(b);
        },
        10);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out[100], l.expected, 1) << l.volume;
  }

  // Sums saturate.
  out = Capture(
      [](Device& dev, std::vector<LPDIRECTSOUNDBUFFER>* list) {
        for (int i = 0; i < 2; i++) {
          LPDIRECTSOUNDBUFFER b = dev.Make(2, 44100, 4000);
          Fill(b, [](size_t s) { return (int16_t)(s % 2 ? -30000 : 30000); });
          list->push_back(b);
        }
      },
      10);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
}

// A streaming consumer as a sound channel has one: it waits for the half
// notifications and fills the other half with the next block (block k holds
// the value 100 k + 100), more slowly than the mixer runs through virtual
// time. Five seconds pass in one step; every half-second of the output must
// hold its own block.
TEST(DirectSound, AConsumerOfNotificationsKeepsUpWithTheVirtualClock) {
  std::vector<int16_t> out;
  {
    Device dev;
    const DWORD bytes = 44100;  // one second of 22050 Hz mono
    LPDIRECTSOUNDBUFFER b = dev.Make(1, 22050, bytes);
    HANDLE ev[3];
    for (HANDLE& e : ev) e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LPVOID out0 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, &out0), DS_OK);
    auto* notify = static_cast<LPDIRECTSOUNDNOTIFY>(out0);
    DSBPOSITIONNOTIFY n[2] = {{0, ev[0]}, {bytes / 2, ev[1]}};
    ASSERT_EQ(notify->SetNotificationPositions(2, n), DS_OK);
    auto fillHalf = [b, bytes](int half, int block) {
      LPVOID p, p2;
      DWORD got, got2;
      b->Lock(half * bytes / 2, bytes / 2, &p, &got, &p2, &got2, 0);
      for (DWORD i = 0; i < got / 2; i++) static_cast<int16_t*>(p)[i] = (int16_t)(100 * block + 100);
      b->Unlock(p, got, p2, got2);
    };
    fillHalf(0, 0);
    HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread consumer([&] {
      int block = 1;
      SetEvent(ready);
      for (;;) {
        DWORD r = WaitForMultipleObjects(3, ev, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 + 2) return;
        // A slow decoder: longer than the mixer takes for half a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        fillHalf(1 - (int)(r - WAIT_OBJECT_0), block++);
      }
    });
    // Playing starts once the consumer waits, as a channel's thread does.
    // (Waited for in real time: the main thread's waits move the virtual clock.)
    while (WaitForSingleObject(ready, 0) != WAIT_OBJECT_0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CloseHandle(ready);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Sleep(5000);
    SetEvent(ev[2]);
    consumer.join();
    notify->Release();
    b->Release();
    for (HANDLE e : ev) CloseHandle(e);
  }
  out = ReadOutput();
  ASSERT_EQ(out.size(), 5u * 44100 * 2);
  const size_t segment = 22050;  // output frames of half a second
  for (size_t k = 0; k < 10; k++) {
    // The last frame of a segment is interpolated towards the next one.
    for (size_t f = k * segment + 1; f < (k + 1) * segment; f += 997) {
      ASSERT_EQ(out[2 * f], (int16_t)(100 * k + 100)) << "segment " << k << " frame " << f;
      ASSERT_EQ(out[2 * f + 1], out[2 * f]);
    }
  }
}

}  // namespace
