// A movie played by the movie player beside the libraries' own work on it:
// one second of a 320x240 movie with its sound (as moviegen makes the
// sample game's), opened, its sound track made, and played through in
// virtual time frame by frame onto a surface of its size; and the same file
// opened with libavformat directly, its streams found and every packet of
// both decoded, with nothing converted, scaled or mixed. After the runs a
// table gives the player's time as a multiple of the libraries'.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bench/ratios.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/win.h"

namespace {

// The movie, made once in a folder of its own; the platform started headless.
struct Setup {
  std::string dir, path;
  WCHAR wide[260] = {};
  Setup() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    char pattern[] = "/tmp/kiv-bench-movie.XXXXXX";
    if (!mkdtemp(pattern)) abort();
    dir = pattern;
    path = dir + "/op.mpg";
    const std::string command = std::string(KIV_MOVIEGEN) + " mpg '" + path + "' 1 320 240 2>/dev/null";
    if (system(command.c_str()) != 0) abort();
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, 260) <= 0) abort();
    av_log_set_level(AV_LOG_QUIET);
  }
  ~Setup() {
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
};

const Setup& TheSetup() {
  static Setup setup;
  return setup;
}

template <class T>
void ReleaseNull(T** p) {
  if (*p) (*p)->Release();
  *p = nullptr;
}

// Opened and played to its end as the movie screen plays it: a frame each
// 40 ms of virtual time, the sound mixed meanwhile. The number of frames drawn.
int PlayThrough(const Setup& s, IDirectDraw* dd) {
  IAMMultiMediaStream* am = nullptr;
  IMultiMediaStream* mms = nullptr;
  IMediaStream* video = nullptr;
  IDirectDrawMediaStream* dds = nullptr;
  IDirectDrawSurface* surface = nullptr;
  IDirectDrawStreamSample* sample = nullptr;
  if (CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                       (void**)&am) != S_OK ||
      am->Initialize(STREAMTYPE_READ, 0, nullptr) != S_OK ||
      am->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr) != S_OK ||
      am->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr) != S_OK ||
      am->QueryInterface(IID_IMultiMediaStream, (void**)&mms) != S_OK ||
      mms->GetMediaStream(MSPID_PrimaryVideo, &video) != S_OK || am->OpenFile(s.wide, 0) != S_OK ||
      video->QueryInterface(IID_IDirectDrawMediaStream, (void**)&dds) != S_OK)
    abort();
  DDSURFACEDESC format{};
  format.dwSize = sizeof format;
  if (dds->GetFormat(&format, nullptr, nullptr, nullptr) != S_OK || format.dwWidth != 320) abort();
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  d.dwWidth = format.dwWidth;
  d.dwHeight = format.dwHeight;
  RECT r{0, 0, (LONG)format.dwWidth, (LONG)format.dwHeight};
  if (dd->CreateSurface(&d, &surface, nullptr) != DD_OK ||
      dds->CreateSample(surface, &r, DDSFF_PROGRESSIVERENDER, &sample) != S_OK ||
      mms->SetState(STREAMSTATE_RUN) != S_OK)
    abort();
  int drawn = 0;
  for (HRESULT hr = S_OK; hr != MS_S_ENDOFSTREAM; Sleep(40)) {
    hr = sample->Update(0, nullptr, nullptr, 0);
    drawn += hr == S_OK;
  }
  mms->SetState(STREAMSTATE_STOP);
  ReleaseNull(&sample);
  ReleaseNull(&surface);
  ReleaseNull(&dds);
  ReleaseNull(&video);
  ReleaseNull(&mms);
  ReleaseNull(&am);
  return drawn;
}

void BM_player(benchmark::State& state) {
  const Setup& s = TheSetup();
  IDirectDraw* dd = nullptr;
  if (DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK) abort();
  for (auto _ : state)
    if (PlayThrough(s, dd) < 20) abort();
  dd->Release();
}

// The libraries alone: the file opened, its streams found, and every packet
// of its picture and sound decoded. The number of frames decoded.
int DecodeAll(const std::string& path) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(ctx, nullptr) < 0)
    abort();
  AVCodecContext* codecs[2] = {};
  int index[2];
  for (int k = 0; k < 2; k++) {
    index[k] = av_find_best_stream(ctx, k ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index[k] < 0) abort();
    const AVCodecParameters* par = ctx->streams[index[k]]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    codecs[k] = avcodec_alloc_context3(codec);
    if (avcodec_parameters_to_context(codecs[k], par) < 0 || avcodec_open2(codecs[k], codec, nullptr) < 0) abort();
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int frames = 0;
  auto drain = [&](AVCodecContext* c) {
    while (avcodec_receive_frame(c, frame) == 0) frames++;
  };
  while (av_read_frame(ctx, packet) >= 0) {
    for (int k = 0; k < 2; k++)
      if (packet->stream_index == index[k] && avcodec_send_packet(codecs[k], packet) >= 0) drain(codecs[k]);
    av_packet_unref(packet);
  }
  for (AVCodecContext* c : codecs) {
    avcodec_send_packet(c, nullptr);
    drain(c);
    avcodec_free_context(&c);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&ctx);
  return frames;
}

void BM_libraries(benchmark::State& state) {
  const Setup& s = TheSetup();
  for (auto _ : state)
    if (DecodeAll(s.path) < 20) abort();
}

BENCHMARK(BM_libraries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_player)->Unit(benchmark::kMillisecond);

void PrintRatio(const bench::BestTimeReporter& times) {
  double player = times.Best("BM_player"), libraries = times.Best("BM_libraries");
  if (player == 0 || libraries == 0) return;
  printf("\n%-10s %12s %14s %8s\n", "", "player ms", "libraries ms", "x");
  printf("%-10s %12.3f %14.3f %8.2f\n", "movie", player / 1e6, libraries / 1e6, player / libraries);
}

}  // namespace

int main(int argc, char** argv) { return bench::RunAndPrintBestTimes(argc, argv, PrintRatio); }
