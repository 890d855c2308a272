// Movie files as the movie player opens them, on arbitrary bytes: the
// multimedia stream with its picture and sound streams, the format, a
// surface of the picture's size with a sample on it, then a short run in
// virtual time (frames as they come due), a seek back to the start, a seek
// past the end, the duration and the volume.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/win.h"
#include "fuzz/scratch.h"

namespace {

template <class T>
void ReleaseNull(T** p) {
  if (*p) (*p)->Release();
  *p = nullptr;
}

struct Player {
  ScratchFile file{ScratchBase() + "/kiv_fuzz_movie_" + std::to_string(getpid()) + ".mpg"};
  IDirectDraw* dd = nullptr;
  WCHAR wide[260] = {};
  Player() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    if (DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK) abort();
    if (MultiByteToWideChar(CP_ACP, 0, file.path().c_str(), -1, wide, 260) <= 0) abort();
  }
  ~Player() { ReleaseNull(&dd); }
};

// The stream's state after a call: S_OK, pending, the end, or stopped.
bool KnownUpdate(HRESULT hr) {
  return hr == S_OK || hr == MS_S_PENDING || hr == MS_S_ENDOFSTREAM || hr == MS_E_NOTRUNNING;
}

void Play(Player& p, IAMMultiMediaStream* am) {
  IMultiMediaStream* mms = nullptr;
  IMediaStream* video = nullptr;
  IDirectDrawMediaStream* dds = nullptr;
  IDirectDrawSurface* surface = nullptr;
  IDirectDrawStreamSample* sample = nullptr;
  IGraphBuilder* graph = nullptr;
  IBasicAudio* audio = nullptr;
  if (am->Initialize(STREAMTYPE_READ, 0, nullptr) != S_OK) abort();
  if (am->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr) != S_OK) abort();
  if (am->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr) != S_OK) abort();
  if (am->QueryInterface(IID_IMultiMediaStream, (void**)&mms) != S_OK) abort();
  if (mms->GetMediaStream(MSPID_PrimaryVideo, &video) != S_OK) abort();
  if (SUCCEEDED(am->OpenFile(p.wide, 0))) {
    if (video->QueryInterface(IID_IDirectDrawMediaStream, (void**)&dds) != S_OK) abort();
    DDSURFACEDESC format{};
    format.dwSize = sizeof format;
    if (dds->GetFormat(&format, nullptr, nullptr, nullptr) != S_OK) abort();
    STREAM_TIME perFrame = -1, duration = -1;
    dds->GetTimePerFrame(&perFrame);
    if (perFrame < 0) abort();
    mms->GetDuration(&duration);
    if (am->GetFilterGraph(&graph) == S_OK && FAILED(graph->QueryInterface(IID_IBasicAudio, (void**)&audio)))
      audio = nullptr;
    if (audio && audio->put_Volume(-600) != S_OK) abort();
    if (format.dwWidth && format.dwHeight) {
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
      d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
      d.dwWidth = format.dwWidth;
      d.dwHeight = format.dwHeight;
      if (p.dd->CreateSurface(&d, &surface, nullptr) == DD_OK) {
        RECT r{0, 0, (LONG)format.dwWidth, (LONG)format.dwHeight};
        if (dds->CreateSample(surface, &r, DDSFF_PROGRESSIVERENDER, &sample) != S_OK) abort();
      }
    }
    if (mms->SetState(STREAMSTATE_RUN) != S_OK) abort();
    // A third of a second: the sound is mixed for as long as it runs.
    for (int i = 0; i < 6 && sample; i++) {
      HRESULT hr = sample->Update(0, nullptr, nullptr, 0);
      if (!KnownUpdate(hr)) abort();
      if (hr == MS_S_ENDOFSTREAM) break;
      Sleep(60);
    }
    if (mms->Seek(0) != S_OK) abort();
    if (sample && !KnownUpdate(sample->Update(0, nullptr, nullptr, 0))) abort();
    if (mms->Seek(duration > 0 ? duration + 10000000 : 20000000) != S_OK) abort();
    if (sample && !KnownUpdate(sample->Update(0, nullptr, nullptr, 0))) abort();
    if (mms->SetState(STREAMSTATE_STOP) != S_OK) abort();
    if (sample && sample->CompletionStatus(COMPSTAT_WAIT | COMPSTAT_ABORT, INFINITE) != S_OK) abort();
  }
  ReleaseNull(&sample);
  ReleaseNull(&surface);
  ReleaseNull(&audio);
  ReleaseNull(&graph);
  ReleaseNull(&dds);
  ReleaseNull(&video);
  ReleaseNull(&mms);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Player player;
  player.file.Write(data, size);
  IAMMultiMediaStream* am = nullptr;
  if (CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                       (void**)&am) != S_OK)
    abort();
  Play(player, am);
  am->Release();
  return 0;
}
