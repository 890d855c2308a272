/*
 * Plays one movie at a time through a DirectShow multimedia stream. Open builds the chain of
 * interfaces and a video sample bound to a DirectDraw surface, Play starts it from the beginning,
 * and a render thread updates that sample and draws it to the window. Control calls and the render
 * thread share the interfaces and flags, so Close and PauseSync hold the thread off through
 * m_bThreadRunning and m_bBusy while they stop the stream. Init must run before Open, since it
 * supplies the DirectDraw object, the window and the thread.
 */
#include "sound/direct_show.h"

#include <cstring>

#include "app/app_base.h"
#include "gfx/direct_draw.h"
#include "screens/config.h"

namespace {

// Nulling the pointer makes a second release harmless, which Close and the destructor rely on when
// they pass over the same members.
template <class T>
void ReleaseNull(T** p) {
  if (*p) (*p)->Release();
  *p = nullptr;
}

}  // namespace

// The result is in hundredths of a decibel: 50 gives -(2500) / 2 = -1250, or -12.5 dB, and 99
// gives -4900. Only exactly 100 takes the silent value, so callers must keep to 0..100.
LONG MovieVolumeOf(int a) { return a == 100 ? -10000 : -(a * a) / 2; }

CDirectShow::CDirectShow()
    : m_bBusy(0),
      m_bThreadRunning(1),
      m_pDirectDraw(nullptr),
      m_pAMMultiMediaStream(nullptr),
      m_pMultiMediaStream(nullptr),
      m_pMediaStream(nullptr),
      m_pDDStream(nullptr),
      m_pSample(nullptr),
      m_pBasicAudio(nullptr),
      m_llSavedTime(0),
      m_wszPath{},
      m_szPath{},
      m_bSampleOk(0),
      m_bHasVideo(0),
      m_bOpen(0),
      m_nPaused(0),
      m_bLoop(0),
      m_llTimePerFrame(0),
      m_bDrawing(0),
      m_bHasAudio(0),
      m_nVolume(100),
      m_nX(0),
      m_nY(0),
      m_nWidth(0),
      m_nHeight(0),
      m_bLarge(0) {}

CDirectShow::~CDirectShow() {
  m_bThreadRunning = 1;
  while (m_bBusy == 1) Sleep(1);
  // A suspended thread could not notice the stop event, so it has to be let go before Stop.
  if (m_hThread) ResumeThread(m_hThread);
  Stop();
  if (m_hWindowDC) ReleaseDC(m_hWnd, m_hWindowDC);
  m_hWindowDC = nullptr;
  // A movie still open: the thread is gone, the stream is only let go.
  ReleaseNull(&m_pSample);
  ReleaseNull(&m_pDDStream);
  ReleaseNull(&m_pBasicAudio);
  ReleaseNull(&m_pMediaStream);
  ReleaseNull(&m_pMultiMediaStream);
  ReleaseNull(&m_pAMMultiMediaStream);
}

// Copies the application's DirectDraw pointer and music attenuation as they are now, so both must
// be set up beforehand. The device context is taken once and kept for later calls.
int CDirectShow::Init(HWND hWnd) {
  m_hWnd = hWnd;
  if (!m_hWindowDC && hWnd) m_hWindowDC = GetDC(hWnd);
  m_pDirectDraw = g_app.m_pDirectDraw;
  m_nVolume = g_nBgmAtten;
  return Start();
}

// Windows counts suspensions, so two calls with 0 need two with 1 before the thread moves again.
// Resuming a thread that is not suspended does nothing.
void CDirectShow::SetThreadRunning(int run) {
  m_bThreadRunning = run;
  // The thread is never parked inside a tick, where it holds the lock or draws.
  while (m_bBusy == 1) Sleep(1);
  if (!m_hThread) return;
  if (run == 0)
    SuspendThread(m_hThread);
  else
    ResumeThread(m_hThread);
}

int CDirectShow::Run() {
  for (;;) {
    // Raised before the lock is requested and dropped after it is released, so a waiter on m_bBusy
    // also waits out a tick that is still queued for the lock.
    m_bBusy = 1;
    m_Lock.Lock();
    DWORD start = GetProgramTime();
    if (m_bThreadRunning == 1 && g_app.m_nState != 4) UpdateFrame();
    DWORD elapsed = GetProgramTime() - start;
    // A tick that took 12 ms waits 18 more; one that took 45 ms waits 0, yet still tests the stop
    // event once.
    DWORD wait = elapsed >= 30 ? 0 : 30 - elapsed;
    m_Lock.Unlock();
    m_bBusy = 0;
    if (WaitForSingleObject(m_hStopEvent, wait) != WAIT_TIMEOUT) break;
  }
  return 0;
}

int CDirectShow::UpdateFrame() {
  if (m_nPaused || !m_bDrawing || !m_bHasVideo || !m_pSample) return 0;
  HRESULT hr = MS_S_PENDING;
  // A pending sample is asked again at most 256 times, so a slow decoder cannot hold the tick
  // forever; the next tick then carries on.
  for (int tries = 0; tries < 256 && hr == MS_S_PENDING; tries++) hr = m_pSample->Update(0, nullptr, nullptr, 0);
  if (hr == MS_S_PENDING) return 1;
  if (hr == S_OK) {
    if (m_pDirectDraw) m_pDirectDraw->DrawMovieSurface(m_hWindowDC, m_nWidth, m_nHeight, m_nX, m_nY);
    return 1;
  }
  if (hr == MS_S_ENDOFSTREAM) {
    if (m_bLoop == 1) {
      // Plain Pause, not PauseHeld: this runs inside a tick with m_bBusy at 1, and PauseHeld would
      // wait for that to clear on the very thread that clears it.
      Pause();
      SeekMs(0);
      Play();
      return 1;
    }
    // The movie now stands paused at its end.
    Pause();
    return 0;
  }
  // Any other result skips this frame only; the movie stays open and the next tick tries again.
  return 1;
}

// Builds the stream step by step, and each fatal step closes what was built so far before it
// warns. Trouble with the sound is not fatal: the movie then plays without it or without volume
// control.
int CDirectShow::Open(const char* path) {
  if (!path) return -1;
  if (!m_pDirectDraw || !m_pDirectDraw->m_pDD) {
    ShowWarning("DirectDrawオブジェクト作成に失敗しています。\nムービー再生を中止します。");
    return -1;
  }
  Close(0);
  if (FAILED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                              (void**)&m_pAMMultiMediaStream))) {
    m_pAMMultiMediaStream = nullptr;
    Close(0);
    ShowWarning(
        "ムービーの初期化エラーです。 \nCoCreateInstance( CLSID_AMMultiMediaStream )\n"
        "ドライバを最新の物に更新してください。");
    return -1;
  }
  // The text is kept whole characters at a time within 260 bytes; it
  // converts into at most as many wide characters.
  size_t n = 0;
  while (path[n] && n < sizeof m_szPath - 1) {
    unsigned char c = (unsigned char)path[n];
    // A Shift-JIS lead byte takes its trail byte along. With 258 bytes kept, a two-byte character
    // would make 260, over the limit of 259, so it is dropped whole. A lead byte right before the
    // terminator counts as one, which keeps the scan inside the string.
    size_t len = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && path[n + 1] ? 2 : 1;
    if (n + len > sizeof m_szPath - 1) break;
    n += len;
  }
  memcpy(m_szPath, path, n);
  m_szPath[n] = 0;
  if (!MultiByteToWideChar(CP_ACP, 0, m_szPath, -1, m_wszPath, 260)) m_wszPath[0] = 0;

  auto fail = [&](const char* text) {
    Close(0);
    ShowWarning(text);
    return -1;
  };
  if (FAILED(m_pAMMultiMediaStream->Initialize(STREAMTYPE_READ, 0, nullptr)))
    return fail(
        "ムービーの初期化エラーです。\nm_pAMMultiMediaStream->Initialize()\nドライバを最新の物に更新してください。");
  // The streams are added before OpenFile, which connects the file's tracks to them.
  if (FAILED(m_pAMMultiMediaStream->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr)))
    return fail(
        "ムービーの初期化エラーです。\nm_pAMMultiMediaStream->AddMediaStream( &MSPID_PrimaryVideo )\n"
        "ドライバを最新の物に更新してください。");
  if (FAILED(m_pAMMultiMediaStream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr)))
    ShowWarning(
        "ムービーの初期化エラーです。\nm_pAMMultiMediaStream->AddMediaStream( &MSPID_PrimaryAudio )\n"
        "ドライバを最新の物に更新してください。");
  if (FAILED(m_pAMMultiMediaStream->QueryInterface(IID_IMultiMediaStream, (void**)&m_pMultiMediaStream))) {
    m_pMultiMediaStream = nullptr;
    return fail(
        "ムービーの初期化エラーです。\nm_pAMMultiMediaStream->QueryInterface( IID_IMultiMediaStream, (void**)&"
        "m_pMultiMediaStream )\nドライバを最新の物に更新してください。");
  }
  if (FAILED(m_pMultiMediaStream->GetMediaStream(MSPID_PrimaryVideo, &m_pMediaStream))) {
    m_pMediaStream = nullptr;
    return fail(
        "ムービーの初期化エラーです。\nm_pMultiMediaStream->GetMediaStream( MSPID_PrimaryVideo, &m_pMediaStream )\n"
        "ドライバを最新の物に更新してください。");
  }
  if (FAILED(m_pAMMultiMediaStream->OpenFile(m_wszPath, 0))) {
    char text[400];
    snprintf(text, sizeof text, "ムービーの読み込みエラーです。\n%s", m_szPath);
    return fail(text);
  }
  CreateVideoSample();
  // CreateVideoSample returns nothing and may already have closed the stream; a second Close then
  // finds only null pointers.
  if (!m_bSampleOk) {
    // A file without a picture cannot be played.
    Close(0);
    return -1;
  }
  IGraphBuilder* graph = nullptr;
  if (FAILED(m_pAMMultiMediaStream->GetFilterGraph(&graph)) || !graph) {
    ShowWarning(
        "ムービーの初期化エラーです。m_pAMMultiMediaStream->GetFilterGraph()\nドライバを最新の物に更新してください。");
  } else {
    HRESULT hr = graph->QueryInterface(IID_IBasicAudio, (void**)&m_pBasicAudio);
    if (FAILED(hr)) {
      m_pBasicAudio = nullptr;
      // A movie without a sound track has no volume to set: that is no
      // error to warn of.
      if (hr != E_NOINTERFACE)
        ShowWarning(
            "ムービーの初期化エラーです。\npGB->QueryInterface( IID_IBasicAudio )\n"
            "ドライバを最新の物に更新してください。");
    }
    graph->Release();
  }
  m_bHasAudio = m_pBasicAudio ? 1 : 0;
  m_bOpen = 1;
  STREAM_TIME perFrame = 0;
  // 0 stands for an unknown frame rate and makes GetFrame answer -1.
  m_llTimePerFrame = m_pDDStream && SUCCEEDED(m_pDDStream->GetTimePerFrame(&perFrame)) ? perFrame : 0;
  return 0;
}

// Reports through m_bSampleOk, which becomes 1 only when every step has succeeded.
void CDirectShow::CreateVideoSample() {
  m_bSampleOk = 0;
  if (!m_pMediaStream || FAILED(m_pMediaStream->QueryInterface(IID_IDirectDrawMediaStream, (void**)&m_pDDStream))) {
    m_pDDStream = nullptr;
    return;
  }
  DDSURFACEDESC format{};
  format.dwSize = sizeof format;
  if (FAILED(m_pDDStream->GetFormat(&format, nullptr, nullptr, nullptr))) {
    Close(0);
    ShowWarning("ムービーの初期化エラーです。\nm_pDDStream->GetFormat()\nドライバを最新の物に更新してください。");
    return;
  }
  m_nWidth = (int)format.dwWidth;
  m_nHeight = (int)format.dwHeight;
  // Both sides must reach the limit: 800x600 counts as large, 1024x576 does not.
  m_bLarge = m_nWidth >= 800 && m_nHeight >= 600 ? 1 : 0;
  if (m_nWidth == 0 || m_nHeight == 0) {
    m_bDrawing = 0;
    m_bHasVideo = 0;
    return;
  }
  if (!m_pDirectDraw->CreateMovieSurface(m_nWidth, m_nHeight)) {
    ShowWarning(
        "ムービーの初期化エラーです。\nm_pDirectDraw->CreateMovieSurface()\nドライバを最新の物に更新してください。");
    return;
  }
  RECT rect{0, 0, m_nWidth, m_nHeight};
  // The sample decodes straight into this surface, so it has to exist at the movie's size before
  // CreateSample.
  IDirectDrawSurface* surface = m_pDirectDraw->m_Surfaces[2].surface;
  if (FAILED(m_pDDStream->CreateSample(surface, &rect, DDSFF_PROGRESSIVERENDER, &m_pSample))) {
    m_pSample = nullptr;
    ShowWarning("ムービーの初期化エラーです。\nm_pDDStream->CreateSample()\nドライバを最新の物に更新してください。");
    m_bHasVideo = m_bDrawing = 1;
    return;
  }
  m_bSampleOk = m_bHasVideo = m_bDrawing = 1;
}

// Must not be called from the render thread, because it waits for the current tick to end. The
// thread is parked only if m_bThreadRunning is set, which avoids a second suspension that the
// single ResumeThread below would not undo.
int CDirectShow::PauseHeld() {
  if (m_bOpen && m_bThreadRunning) SetThreadRunning(0);
  int result = Pause();
  if (m_bOpen) {
    m_bThreadRunning = 1;
    while (m_bBusy == 1) Sleep(1);
    if (m_hThread) ResumeThread(m_hThread);
  }
  return result;
}

int CDirectShow::Close(int) {
  if (m_nPaused) Resume();
  // Muted before the wait and the stop, so the sound is already down when the stream halts.
  if (m_pBasicAudio) m_pBasicAudio->put_Volume(-10000);
  Sleep(50);
  PauseHeld();
  // Cleared before the sample goes, so a tick that starts from here on returns at the first check
  // of UpdateFrame.
  m_bHasVideo = m_bOpen = m_bDrawing = m_bHasAudio = 0;
  if (m_pSample) {
    // Aborts an update still in progress and waits for it to finish, as the sample must not be
    // released in the middle of one.
    m_pSample->CompletionStatus(COMPSTAT_WAIT | COMPSTAT_ABORT, INFINITE);
    ReleaseNull(&m_pSample);
  }
  ReleaseNull(&m_pDDStream);
  ReleaseNull(&m_pBasicAudio);
  ReleaseNull(&m_pMediaStream);
  ReleaseNull(&m_pMultiMediaStream);
  ReleaseNull(&m_pAMMultiMediaStream);
  return 0;
}

// Always starts at time 0; going on from a paused position is Resume's work. With the music
// switched off the movie is muted, but m_nVolume keeps the user's setting.
int CDirectShow::Play() {
  if (!m_pMultiMediaStream) return -1;
  Pause();
  if (g_bBgmOn == 1)
    SetVolume(m_nVolume);
  else if (m_pBasicAudio)
    m_pBasicAudio->put_Volume(-10000);
  m_pMultiMediaStream->Seek(0);
  m_pMultiMediaStream->SetState(STREAMSTATE_RUN);
  m_nPaused = 0;
  return 0;
}

int CDirectShow::Pause() {
  // A second Pause stops here, so it cannot overwrite the saved position, and m_nPaused never
  // rises above 1.
  if (!m_pMultiMediaStream || !IsRunning()) return -1;
  // Set before the stream is stopped, so that render ticks already leave the sample alone.
  m_nPaused = 1;
  STREAM_TIME now = 0;
  m_pMultiMediaStream->GetTime(&now);
  m_llSavedTime = now;
  m_pMultiMediaStream->SetState(STREAMSTATE_STOP);
  return 0;
}

// Goes back to the position stored by Pause or SeekMs. Without a preceding pause it changes
// nothing and still returns 0.
int CDirectShow::Resume() {
  if (!m_pMultiMediaStream) return -1;
  if (m_nPaused) {
    m_nPaused = m_nPaused - 1;
    if (m_nPaused == 0 && !IsRunning()) {
      m_pMultiMediaStream->Seek(m_llSavedTime);
      m_pMultiMediaStream->SetState(STREAMSTATE_RUN);
    }
  }
  m_nPaused = 0;
  return 0;
}

int CDirectShow::PauseSync() { return PauseHeld(); }

int CDirectShow::IsRunning() {
  if (!m_pMultiMediaStream) return 0;
  STREAM_STATE state = STREAMSTATE_STOP;
  if (FAILED(m_pMultiMediaStream->GetState(&state))) return 0;
  return state == STREAMSTATE_RUN ? 1 : 0;
}

int CDirectShow::GetLoop() { return m_bLoop; }

int CDirectShow::SetLoop(int loop) {
  if (m_bLoop == loop) return 1;
  m_bLoop = loop;
  return 0;
}

int CDirectShow::GetTimeMs() {
  STREAM_TIME t = 0;
  if (!m_pMultiMediaStream || FAILED(m_pMultiMediaStream->GetTime(&t))) return -1;
  // Stream time counts units of 100 ns, 10000 to the millisecond: 25000000 gives 2500.
  return (int)(t / 10000);
}

int CDirectShow::GetFrame() {
  STREAM_TIME t = 0;
  // A stream that does not know its frame rate has no frame number.
  if (!m_pMultiMediaStream || m_llTimePerFrame <= 0 || FAILED(m_pMultiMediaStream->GetTime(&t))) return -1;
  // At 333333 units per frame, about 30 frames a second, a time of 10000000 gives frame 30.
  return (int)(t / m_llTimePerFrame);
}

// Stops the stream for the seek and then restores its former state, so a running movie runs on and
// a stopped one stays stopped.
void CDirectShow::SeekMs(int ms) {
  if (!m_pMultiMediaStream) return;
  STREAM_STATE state = STREAMSTATE_STOP;
  m_pMultiMediaStream->GetState(&state);
  m_pMultiMediaStream->SetState(STREAMSTATE_STOP);
  // Widened before the multiplication; in 32 bits it would overflow beyond 214748 ms.
  m_pMultiMediaStream->Seek((STREAM_TIME)ms * 10000);
  STREAM_TIME now = 0;
  m_pMultiMediaStream->GetTime(&now);
  // Keeps a later Resume from jumping back to the position before the seek.
  m_llSavedTime = now;
  m_pMultiMediaStream->SetState(state);
}

int CDirectShow::GetDurationMs() {
  STREAM_TIME d = 0;
  if (!m_pMultiMediaStream || FAILED(m_pMultiMediaStream->GetDuration(&d))) return -1;
  return (int)(d / 10000);
}

// Without an audio interface, or with the music off, the value is only remembered and Play applies
// it later. Otherwise it is stored only once the interface has accepted it.
int CDirectShow::SetVolume(int a) {
  LONG v = MovieVolumeOf(a);
  if (!m_pBasicAudio) {
    m_nVolume = a;
    return -1;
  }
  if (g_bBgmOn != 1) {
    m_nVolume = a;
    return 0;
  }
  HRESULT hr = m_pBasicAudio->put_Volume(v);
  if (SUCCEEDED(hr)) m_nVolume = a;
  return (int)hr;
}

int CDirectShow::GetVolume() { return m_nVolume; }
// Hands out the address of the live flag, so the caller sees Close clear it; the pointer is good
// only as long as this object exists.
int* CDirectShow::HasVideoFlag() { return &m_bHasVideo; }
int CDirectShow::IsDrawing() { return m_bDrawing; }
int CDirectShow::HasAudio() { return m_bHasAudio; }
int CDirectShow::IsPaused() { return m_nPaused ? 1 : 0; }
int CDirectShow::IsLarge() { return m_bLarge; }

// Takes effect with the next frame drawn; nothing is redrawn here.
void CDirectShow::SetPos(int x, int y) {
  m_nX = x;
  m_nY = y;
}

// Right and bottom lie just outside the picture: 640x480 at (100, 50) gives {100, 50, 740, 530}.
void CDirectShow::GetRect(RECT* rect) {
  if (!rect) return;
  *rect = RECT{m_nX, m_nY, m_nX + m_nWidth, m_nY + m_nHeight};
}
