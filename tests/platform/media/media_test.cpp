// Movie files through the multimedia streams and the MCI video device, on the
// headless backend in virtual time, with movies that moviegen makes: the
// format, the frames at their times (the blinking marker of the movie's
// first half second), pending and end of stream, stop and seek, the sound
// track in the mixer's output and its volume, files without sound or
// without picture, a missing file; the AVI device's frames over a window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/media/movie_file.h"
#include "platform/win.h"

namespace {

std::string g_dir, g_audioOut;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    char dir[] = "/tmp/kiv-media-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    g_dir = dir;
    g_audioOut = g_dir + "/out.wav";
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    s.audioOut = g_audioOut;
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
    for (const char* kind : {"mpg", "silent", "sound", "avi"}) {
      // With the blinking marker that tells the first half of each second.
      std::string cmd = std::string(KIV_MOVIEGEN) + " --marker " + kind + " " + g_dir + "/" + kind + ".movie 1 64 48";
      ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    }
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// The loudest sample of the sound file (written from the time the output
// opened) between two times, in ms.
int Peak(const std::vector<char>& wav, int fromMs, int toMs) {
  int peak = 0;
  for (size_t i = 44 + (size_t)fromMs * 441 / 10 * 4; i + 1 < wav.size() && i < 44 + (size_t)toMs * 441 / 10 * 4; i += 2) {
    int16_t v;
    memcpy(&v, &wav[i], 2);
    peak = std::max(peak, std::abs((int)v));
  }
  return peak;
}

// One movie opened as the player opens it, rendering into a surface of its
// size.
struct Movie {
  IAMMultiMediaStream* am = nullptr;
  IMultiMediaStream* mms = nullptr;
  IMediaStream* video = nullptr;
  IDirectDrawMediaStream* dds = nullptr;
  IDirectDraw* dd = nullptr;
  IDirectDrawSurface* surface = nullptr;
  IDirectDrawStreamSample* sample = nullptr;
  IBasicAudio* audio = nullptr;
  DDSURFACEDESC format{};
  HRESULT openResult = E_FAIL;

  explicit Movie(const std::string& name) {
    EXPECT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                               (void**)&am),
              S_OK);
    EXPECT_EQ(am->Initialize(STREAMTYPE_READ, 0, nullptr), S_OK);
    EXPECT_EQ(am->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr), S_OK);
    EXPECT_EQ(am->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr), S_OK);
    EXPECT_EQ(am->QueryInterface(IID_IMultiMediaStream, (void**)&mms), S_OK);
    EXPECT_EQ(mms->GetMediaStream(MSPID_PrimaryVideo, &video), S_OK);
    // The player converts the CP932 name to wide text.
    std::string path = g_dir + "/" + name;
    WCHAR wide[260];
    EXPECT_GT(MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, 260), 0);
    openResult = am->OpenFile(wide, 0);
    if (FAILED(openResult)) return;
    EXPECT_EQ(video->QueryInterface(IID_IDirectDrawMediaStream, (void**)&dds), S_OK);
    format.dwSize = sizeof format;
    EXPECT_EQ(dds->GetFormat(&format, nullptr, nullptr, nullptr), S_OK);
    IGraphBuilder* graph = nullptr;
    EXPECT_EQ(am->GetFilterGraph(&graph), S_OK);
    if (FAILED(graph->QueryInterface(IID_IBasicAudio, (void**)&audio))) audio = nullptr;
    graph->Release();
    if (format.dwWidth == 0) return;
    EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = format.dwWidth;
    d.dwHeight = format.dwHeight;
    EXPECT_EQ(dd->CreateSurface(&d, &surface, nullptr), DD_OK);
    RECT r{0, 0, (LONG)format.dwWidth, (LONG)format.dwHeight};
    EXPECT_EQ(dds->CreateSample(surface, &r, DDSFF_PROGRESSIVERENDER, &sample), S_OK);
  }
  ~Movie() {
    for (auto* p : {(IStreamSample*)sample}) if (p) p->Release();
    if (surface) surface->Release();
    if (dd) dd->Release();
    if (audio) audio->Release();
    if (dds) dds->Release();
    if (video) video->Release();
    if (mms) mms->Release();
    if (am) am->Release();
  }
  // B, G, R of the surface.
  uint32_t Pixel(int x, int y) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    uint32_t v;
    memcpy(&v, (uint8_t*)d.lpSurface + (size_t)y * d.lPitch + x * 4, 4);
    surface->Unlock(nullptr);
    return v & 0xFFFFFF;
  }
  bool MarkerOn() {
    uint32_t p = Pixel(6, 6);
    return (p & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p >> 16) > 200;
  }
  STREAM_TIME Time() {
    STREAM_TIME t = -1;
    EXPECT_EQ(mms->GetTime(&t), S_OK);
    return t;
  }
};

bool Mapped(const char* library) {
  std::ifstream maps("/proc/self/maps");
  std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find(library) != std::string::npos;
}

// A program that plays no movie never maps the media libraries.
TEST(MultiMediaStream, TheLibrariesAreOpenedByTheFirstMovie) {
  ASSERT_FALSE(Mapped("libavformat")) << "mapped before any movie (run alone)";
  {
    Movie m("mpg.movie");
    EXPECT_EQ(m.openResult, S_OK);
  }
  EXPECT_TRUE(Mapped("libavformat"));
  EXPECT_TRUE(Mapped("libswscale"));
}

TEST(MultiMediaStream, FramesAtTheirTimesPauseSeekAndEnd) {
  Movie m("mpg.movie");
  ASSERT_EQ(m.openResult, S_OK);
  EXPECT_EQ(m.format.dwWidth, 64u);
  EXPECT_EQ(m.format.dwHeight, 48u);
  EXPECT_EQ(m.format.ddpfPixelFormat.dwRGBBitCount, 32u);
  STREAM_TIME perFrame = 0, duration = 0;
  EXPECT_EQ(m.dds->GetTimePerFrame(&perFrame), S_OK);
  EXPECT_EQ(perFrame, 400000);  // 25 frames a second
  EXPECT_EQ(m.mms->GetDuration(&duration), S_OK);
  EXPECT_NEAR((double)duration, 1e7, 1e6);
  ASSERT_NE(m.sample, nullptr);

  // Stopped: no frames, and the clock stands.
  EXPECT_EQ(m.sample->Update(0, nullptr, nullptr, 0), MS_E_NOTRUNNING);
  Sleep(100);
  EXPECT_EQ(m.Time(), 0);

  ASSERT_EQ(m.mms->SetState(STREAMSTATE_RUN), S_OK);
  EXPECT_EQ(m.sample->Update(0, nullptr, nullptr, 0), S_OK);
  EXPECT_TRUE(m.MarkerOn());
  // The same frame again is nothing new.
  EXPECT_EQ(m.sample->Update(0, nullptr, nullptr, 0), MS_S_PENDING);

  Sleep(700);
  EXPECT_NEAR((double)m.Time(), 7e6, 2e5);
  EXPECT_EQ(m.sample->Update(0, nullptr, nullptr, 0), S_OK);
  EXPECT_FALSE(m.MarkerOn());
  // The sky above, the sea below: the picture is the movie's.
  uint32_t sky = m.Pixel(8, 4), sea = m.Pixel(8, 44);
  EXPECT_GT(sky & 0xFF, 100u);  // blue
  EXPECT_LT(sea >> 16 & 0xFF, 150u);

  ASSERT_EQ(m.mms->SetState(STREAMSTATE_STOP), S_OK);
  STREAM_TIME stopped = m.Time();
  Sleep(200);
  EXPECT_EQ(m.Time(), stopped);

  // Back to the start, running again: the marker frame is drawn again.
  ASSERT_EQ(m.mms->Seek(0), S_OK);
  ASSERT_EQ(m.mms->SetState(STREAMSTATE_RUN), S_OK);
  EXPECT_EQ(m.sample->Update(0, nullptr, nullptr, 0), S_OK);
  EXPECT_TRUE(m.MarkerOn());

  // Past the last frame's time: the end of the stream.
  Sleep(1200);
  HRESULT last = S_OK;
  for (int i = 0; i < 3; i++) last = m.sample->Update(0, nullptr, nullptr, 0);
  EXPECT_EQ(last, MS_S_ENDOFSTREAM);
  EXPECT_EQ(m.sample->CompletionStatus(COMPSTAT_WAIT | COMPSTAT_ABORT, INFINITE), S_OK);
}

TEST(MultiMediaStream, SoundTrackPlaysWhileRunningAtItsVolume) {
  {
    // The sound output opens with the movie's sound track, at time 0 of
    // the file, and closes with it.
    Movie m("mpg.movie");
    ASSERT_EQ(m.openResult, S_OK);
    ASSERT_NE(m.audio, nullptr);
    EXPECT_EQ(m.audio->put_Volume(0), S_OK);
    Sleep(200);
    ASSERT_EQ(m.mms->SetState(STREAMSTATE_RUN), S_OK);
    Sleep(300);
    EXPECT_EQ(m.audio->put_Volume(-10000), S_OK);
    Sleep(200);
    EXPECT_EQ(m.audio->put_Volume(1), E_INVALIDARG);
    m.mms->SetState(STREAMSTATE_STOP);
  }
  std::ifstream in(g_audioOut, std::ios::binary);
  std::vector<char> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(wav.size(), 44u + 650 * 441 / 10 * 4);
  EXPECT_LT(Peak(wav, 0, 190), 50) << "stopped: silent";
  EXPECT_GT(Peak(wav, 210, 490), 3000) << "running: the bells sound";
  EXPECT_LT(Peak(wav, 520, 700), 50) << "at -10000: silent";
}

TEST(MultiMediaStream, FilesWithoutSoundWithoutPictureOrMissing) {
  {
    Movie silent("silent.movie");
    ASSERT_EQ(silent.openResult, S_OK);
    EXPECT_EQ(silent.format.dwWidth, 64u);
    EXPECT_EQ(silent.audio, nullptr);  // no sound track, no volume
  }
  {
    Movie sound("sound.movie");
    ASSERT_EQ(sound.openResult, S_OK);
    EXPECT_EQ(sound.format.dwWidth, 0u);
    EXPECT_EQ(sound.format.dwHeight, 0u);
  }
  {
    Movie missing("none.mpg");
    EXPECT_TRUE(FAILED(missing.openResult));
  }
  std::ofstream(g_dir + "/junk.mpg") << "not a movie at all";
  Movie junk("junk.mpg");
  EXPECT_TRUE(FAILED(junk.openResult));
}

// A program stream of 92 bytes whose sound frames differ in their headers
// (layers and channel modes), so that the decoder's frames do not have the
// layout the stream's parameters announced: its sound is converted frame by
// frame from what each frame holds.
TEST(MultiMediaStream, SoundFramesThatChangeTheirLayoutPartWay) {
  const char bytes[] =
      "\x00\x00\x01\xba\x21\x00\x00\x01\xc0\x07\xdf\x21\x00\x03\xfe\xff\xff\xff\x22\x73\x74\x61\x72\x74"
      "\x54\x69\x6d\x65\x22\x00\x00\x00\x01\x1f\xb0\xc8\x6f\x75\x74\xa2\xc2\xff\x1f\xb0\xc2\xff\x28\x3b"
      "\x93\x68\xb0\xc2\xff\x28\x3b\x93\x68\x00\xff\x00\xff\xfd\xa2\xc2\xc2\xff\x28\x3b\x93\x68\x00\xff"
      "\xfd\xa2\xc2\xff\xa2\xc2\xff\xff\x28\x3b\x93\x68\x00\xa2\xc2\x00\xff\xfd\xa2\xc2";
  std::ofstream(g_dir + "/changing.mpg", std::ios::binary).write(bytes, sizeof bytes - 1);
  Movie m("changing.mpg");
  ASSERT_EQ(m.openResult, S_OK);
  EXPECT_EQ(m.format.dwWidth, 0u);  // sound only
}

// A WAVE file of 1000 16-bit mono samples at the given rate: the sound
// plays when a sound buffer takes its rate, and its frames are skipped when
// none does (the converter for a 401 MHz rate alone took seconds to make).
TEST(MultiMediaStream, SoundAtARateNoBufferTakesIsSkipped) {
  struct Case {
    uint32_t rate;
    bool sound;
  } cases[] = {{99, false}, {100, true}, {22050, true}, {200000, true}, {200001, false}, {401000000, false}};
  for (const Case& c : cases) {
    auto le = [](uint32_t v, int n) {
      std::string b;
      for (int i = 0; i < n; i++) b += (char)(v >> (8 * i));
      return b;
    };
    std::string wav = "RIFF" + le(2036, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(c.rate, 4) +
                      le(c.rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(2000, 4) + std::string(2000, '\x20');
    std::ofstream(g_dir + "/rate.wav", std::ios::binary) << wav;
    const auto start = std::chrono::steady_clock::now();
    Movie m("rate.wav");
    ASSERT_EQ(m.openResult, S_OK) << c.rate;
    EXPECT_EQ(m.format.dwWidth, 0u) << c.rate;
    EXPECT_EQ(m.audio != nullptr, c.sound) << c.rate;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.rate;
  }
}

// Frames drawn into narrow rectangles of a larger surface, 1 to 3 pixels
// wide: the pixels around each rectangle stay as they were. (The scaler's
// vector code writes up to 60 bytes past the end of such a row; on a
// surface just the picture's size, the last row's excess went past the
// block and corrupted the heap.)
TEST(MultiMediaStream, FramesStayInsideTheirRectangle) {
  Movie m("mpg.movie");
  ASSERT_EQ(m.openResult, S_OK);
  ASSERT_NE(m.surface, nullptr);
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  ASSERT_EQ(m.surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  for (DWORD y = 0; y < d.dwHeight; y++) memset((uint8_t*)d.lpSurface + y * d.lPitch, 0x5A, d.dwWidth * 4);
  m.surface->Unlock(nullptr);
  const RECT rects[] = {{4, 4, 5, 20}, {20, 4, 22, 20}, {40, 4, 43, 20}};
  std::vector<IDirectDrawStreamSample*> samples;
  for (const RECT& r : rects) {
    IDirectDrawStreamSample* s = nullptr;
    ASSERT_EQ(m.dds->CreateSample(m.surface, &r, DDSFF_PROGRESSIVERENDER, &s), S_OK);
    samples.push_back(s);
  }
  ASSERT_EQ(m.mms->SetState(STREAMSTATE_RUN), S_OK);
  for (IDirectDrawStreamSample* s : samples) {
    EXPECT_EQ(s->Update(0, nullptr, nullptr, 0), S_OK);
    Sleep(50);  // the next frame comes due
  }
  int outside = 0, inside = 0;
  for (LONG y = 0; y < (LONG)m.format.dwHeight; y++)
    for (LONG x = 0; x < (LONG)m.format.dwWidth; x++) {
      bool in = false;
      for (const RECT& r : rects) in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      const bool untouched = m.Pixel(x, y) == 0x5A5A5A;
      if (in && !untouched) inside++;
      if (!in && !untouched) outside++;
    }
  EXPECT_GT(inside, 0);  // the frames were drawn
  EXPECT_EQ(outside, 0);
  for (IDirectDrawStreamSample* s : samples) s->Release();
}

// An AVI whose picture stream claims 32536 frames, one every 169 million
// seconds (a header damaged as a fuzzed one was): its duration, frame times
// and the positions sought past them stay within what stream time holds,
// and the movie plays and seeks as any other.
TEST(MultiMediaStream, TimesPastWhatStreamTimeHolds) {
  std::ifstream in(g_dir + "/avi.movie", std::ios::binary);
  std::string avi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The picture's stream header: "strh", its size, then "vids".
  const size_t vids = avi.find("vids");
  ASSERT_NE(vids, std::string::npos);
  ASSERT_EQ(avi.compare(vids - 8, 4, "strh"), 0);
  const uint32_t scale = 0xFC000000u, length = 32536;  // dwScale, over a dwRate of 25; dwLength
  memcpy(&avi[vids + 20], &scale, 4);
  memcpy(&avi[vids + 32], &length, 4);
  std::ofstream(g_dir + "/ages.avi", std::ios::binary) << avi;

  Movie m("ages.avi");
  ASSERT_EQ(m.openResult, S_OK);
  ASSERT_NE(m.sample, nullptr);
  STREAM_TIME duration = 0;
  EXPECT_EQ(m.mms->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, plat::media::kMaxStreamTime);
  ASSERT_EQ(m.mms->SetState(STREAMSTATE_RUN), S_OK);
  EXPECT_EQ(m.sample->Update(0, nullptr, nullptr, 0), S_OK);
  for (STREAM_TIME to : {duration + 10000000, INT64_MAX}) {
    ASSERT_EQ(m.mms->Seek(to), S_OK);
    Sleep(100);
    const STREAM_TIME now = m.Time();
    EXPECT_GE(now, plat::media::kMaxStreamTime);
    EXPECT_LE(now, plat::media::kMaxStreamTime + 2000000);
    HRESULT hr = m.sample->Update(0, nullptr, nullptr, 0);
    EXPECT_TRUE(hr == S_OK || hr == MS_S_PENDING || hr == MS_S_ENDOFSTREAM) << std::hex << hr;
  }
  ASSERT_EQ(m.mms->Seek(0), S_OK);
  EXPECT_EQ(m.sample->Update(0, nullptr, nullptr, 0), S_OK);
  EXPECT_TRUE(m.MarkerOn());
}

TEST(MultiMediaStream, CreationChecks) {
  void* p = nullptr;
  GUID other{1, 2, 3, {4}};
  EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IBasicAudio, &p),
            E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  IAMMultiMediaStream* am = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                             (void**)&am),
            S_OK);
  // Streams are added after Initialize; without them there is no video stream.
  EXPECT_EQ(am->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr), MS_E_NOTINIT);
  IMediaStream* s = nullptr;
  EXPECT_EQ(am->GetMediaStream(MSPID_PrimaryVideo, &s), MS_E_NOSTREAM);
  STREAM_TIME t = 0;
  EXPECT_EQ(am->GetTime(&t), MS_E_NOTINIT);
  EXPECT_EQ(am->SetState(STREAMSTATE_RUN), MS_E_NOTINIT);
  am->Release();

  WCHAR wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x83\x80\x81\x5B", -1, wide, 4), 3);  // "ムー" and the NUL
  EXPECT_EQ(wide[0], u'ム');
  EXPECT_EQ(wide[1], u'ー');
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", -1, wide, 4), 0);
  // UTF-8 is taken as UTF-8 (the same bytes read as CP932 are other characters).
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE3\x83\xA0\xFF", 4, wide, 4), 2);  // "ム" and a stray byte
  EXPECT_EQ(wide[0], u'ム');
  EXPECT_EQ(wide[1], u'\xFFFD');
}

// The AVI device over a window: the picture over the given rectangle, the
// end notification, the last picture kept after the stop, closing.
LRESULT CALLBACK RecordNotify(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == MM_MCINOTIFY) *(WPARAM*)GetWindowLongPtrA(hWnd, GWLP_USERDATA) = wParam;
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

TEST(AviDevice, PlaysOverTheWindowAndNotifies) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordNotify;
  wc.lpszClassName = "MCITEST";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND w = CreateWindowExA(0, "MCITEST", "t", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);
  WPARAM notified = 0;
  SetWindowLongPtrA(w, GWLP_USERDATA, (LONG_PTR)&notified);

  MCI_ANIM_OPEN_PARMSA open{};
  open.lpstrDeviceType = "avivideo";
  std::string missing = g_dir + "/none.avi";
  open.lpstrElementName = missing.c_str();
  open.dwStyle = WS_CHILD;
  open.hWndParent = w;
  const DWORD kOpen = MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_ANIM_OPEN_WS | MCI_ANIM_OPEN_PARENT;
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, kOpen, (DWORD_PTR)&open), (MCIERROR)MCIERR_FILE_NOT_FOUND);
  std::string avi = g_dir + "/avi.movie";
  open.lpstrElementName = avi.c_str();
  ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, kOpen, (DWORD_PTR)&open), 0u);
  MCIDEVICEID id = open.wDeviceID;
  EXPECT_NE(id, 0u);
  MCI_DGV_RECT_PARMS put{};
  put.rc = RECT{10, 20, 128, 96};  // left, top, width, height
  EXPECT_EQ(mciSendCommandA(id, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_WINDOW | MCI_DGV_PUT_CLIENT, (DWORD_PTR)&put), 0u);
  MCI_PLAY_PARMS play{};
  play.dwCallback = (DWORD_PTR)w;
  ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, (DWORD_PTR)&play), 0u);

  auto pixel = [&](int x, int y) {
    HDC dc = GetDC(w);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
  };
  // The first picture, in real time (virtual time stands meanwhile).
  for (int i = 0; i < 2000 && pixel(10 + 12, 20 + 12) == 0; i++) usleep(1000);
  // The marker (white) of the first half second, scaled by two at (10, 20).
  COLORREF marker = pixel(10 + 12, 20 + 12);

  EXPECT_GT(GetRValue(marker), 200);
  EXPECT_GT(GetGValue(marker), 200);
  EXPECT_EQ(pixel(5, 5), pixel(150, 5)) << "nothing drawn outside the rectangle";
  EXPECT_EQ(notified, 0u);

  // Virtual time runs ahead of the device's thread: give it real time too.
  MSG msg;
  for (int i = 0; i < 2000 && notified == 0; i++) {
    Sleep(2);
    usleep(1000);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  EXPECT_EQ(notified, (WPARAM)MCI_NOTIFY_SUCCESSFUL);
  COLORREF last = pixel(10 + 64, 20 + 10);
  EXPECT_EQ(mciSendCommandA(id, MCI_STOP, MCI_WAIT, 0), 0u);
  EXPECT_EQ(pixel(10 + 64, 20 + 10), last) << "the last picture stays";
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0), 0u);
  EXPECT_EQ(mciSendCommandA(id, MCI_STOP, MCI_WAIT, 0), (MCIERROR)MCIERR_INVALID_DEVICE_ID);
  DestroyWindow(w);
}

}  // namespace
