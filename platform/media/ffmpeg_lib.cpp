/*
 * Opens five FFmpeg libraries at run time and fills one shared table of function pointers from
 * them. LoadFfmpeg makes the single attempt and keeps its outcome, so a failure is final for the
 * process. Ff hands out the table unchecked, and its pointers may be null until that attempt has
 * succeeded.
 */
#include "platform/media/ffmpeg_lib.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace plat::media {

namespace {

// Two steps, so the version macro is expanded before # quotes it: a major of 60 gives "60", not
// the macro's name.
#define KIV_STR2(x) #x
#define KIV_STR(x) KIV_STR2(x)

// The library files of the versions the program was built against.
struct Library {
  const char* file;
  void* handle = nullptr;
};
Library g_util{"libavutil.so." KIV_STR(LIBAVUTIL_VERSION_MAJOR)};
Library g_codec{"libavcodec.so." KIV_STR(LIBAVCODEC_VERSION_MAJOR)};
Library g_format{"libavformat.so." KIV_STR(LIBAVFORMAT_VERSION_MAJOR)};
Library g_resample{"libswresample.so." KIV_STR(LIBSWRESAMPLE_VERSION_MAJOR)};
Library g_scale{"libswscale.so." KIV_STR(LIBSWSCALE_VERSION_MAJOR)};

FfmpegLib g_lib;
std::atomic<bool> g_loaded{false};
std::string g_missing;

bool Load() {
  for (Library* l : {&g_util, &g_codec, &g_format, &g_resample, &g_scale}) {
    // RTLD_NOW makes an unresolvable symbol fail here, not at a later call.
    l->handle = dlopen(l->file, RTLD_NOW | RTLD_LOCAL);
    if (!l->handle) {
      g_missing = l->file;
      return false;
    }
  }
#define KIV_FFMPEG_RESOLVE(lib, name)                                            \
  g_lib.name = reinterpret_cast<decltype(&::name)>(dlsym(g_##lib.handle, #name)); \
  if (!g_lib.name) {                                                             \
    g_missing = std::string(g_##lib.file) + " (" #name ")";                      \
    return false;                                                                \
  }
  KIV_FFMPEG_FUNCTIONS(KIV_FFMPEG_RESOLVE)
#undef KIV_FFMPEG_RESOLVE
  return true;
}

}  // namespace

const FfmpegLib* LoadFfmpeg(std::string* missing) {
  static std::once_flag once;
  std::call_once(once, [] {
    g_loaded = Load();
    if (!g_loaded) fprintf(stderr, "kiv: movies cannot be played: %s is missing\n", g_missing.c_str());
  });
  bool loaded = g_loaded.load(std::memory_order_acquire);
  // g_missing is written only inside call_once, which has finished by now, so no lock is needed.
  if (!loaded && missing) *missing = g_missing;
  return loaded ? &g_lib : nullptr;
}

const FfmpegLib& Ff() { return g_lib; }

bool FfmpegLoaded() { return g_loaded.load(std::memory_order_acquire); }

}  // namespace plat::media
