// The multimedia stream objects over one movie file: the stream itself with
// its clock and state, its video stream and the samples that render into
// DirectDraw surfaces, and the graph with the sound track's volume.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsound.h"
#include "platform/internal/text.h"
#include "platform/kernel.h"
#include "platform/media.h"
#include "platform/media/movie_file.h"

// Our own identifiers: only their identity matters.
const GUID CLSID_AMMultiMediaStream = {0x4B560001, 0x6D76, 0x4D53, {0x80, 0x01, 0, 0, 0, 0, 0, 1}};
const GUID IID_IAMMultiMediaStream = {0x4B560002, 0x6D76, 0x4D53, {0x80, 0x01, 0, 0, 0, 0, 0, 2}};
const GUID IID_IMultiMediaStream = {0x4B560003, 0x6D76, 0x4D53, {0x80, 0x01, 0, 0, 0, 0, 0, 3}};
const GUID IID_IDirectDrawMediaStream = {0x4B560004, 0x6D76, 0x4D53, {0x80, 0x01, 0, 0, 0, 0, 0, 4}};
const GUID IID_IBasicAudio = {0x4B560005, 0x6D76, 0x4D53, {0x80, 0x01, 0, 0, 0, 0, 0, 5}};
const GUID MSPID_PrimaryVideo = {0x4B560006, 0x6D76, 0x4D53, {0x80, 0x01, 0, 0, 0, 0, 0, 6}};
const GUID MSPID_PrimaryAudio = {0x4B560007, 0x6D76, 0x4D53, {0x80, 0x01, 0, 0, 0, 0, 0, 7}};

namespace plat::media {

namespace {

// What the objects of one multimedia stream share; every field under mutex.
struct Core {
  // Not recursive: the methods that lock it call Core's own methods while holding it, and those
  // take no lock themselves.
  std::mutex mutex;
  bool initialized = false;
  bool wantVideo = false;
  bool wantSound = false;
  bool open = false;
  MovieFile file;

  // The clock: at baseTick (program milliseconds) the stream stood at
  // basePos; it moves on only while running.
  bool running = false;
  // In 100 ns units, while baseTick counts milliseconds; one millisecond is 10000 units.
  int64_t basePos = 0;
  DWORD baseTick = 0;

  // The picture: the frame decoded next (nextTime) waits until its time.
  bool haveNext = false;
  // Holds a waiting frame's time only while haveNext is set.
  int64_t nextTime = 0;
  // Once set, Update asks the file for no more frames until a backward Seek clears it.
  bool fileEnded = false;
  int64_t shownTime = -1;  // the frame in the surfaces, -1 none

  // The sound track: one mixer buffer holding all of it.
  IDirectSound* sound = nullptr;
  IDirectSoundBuffer* buffer = nullptr;
  DWORD soundBytes = 0;
  LONG volume = 0;

  // The buffer goes before the device that made it.
  ~Core() {
    if (buffer) buffer->Release();
    if (sound) sound->Release();
  }

  // The tick difference is taken as a DWORD, so it stays right when the tick count wraps: from
  // 0xFFFFFF00 to 0x100 gives 0x200, 512 ms, or 5120000 units. The result is not held at the
  // movie's duration.
  int64_t Now() const { return running ? basePos + (int64_t)(DWORD)(GetTickCount() - baseTick) * 10000 : basePos; }

  // The sound buffer's byte at stream time t (whole stereo frames).
  DWORD SoundOffset(int64_t t) const {
    // Whole milliseconds first, then frames: t = 15000000 (1.5 s) gives 1500 ms, 66150 frames and
    // byte 264600. Dividing first also keeps the product in range up to kMaxStreamTime.
    int64_t frame = t / 10000 * kSoundRate / 1000;
    return (DWORD)std::min<int64_t>(std::max<int64_t>(frame, 0) * 4, soundBytes);
  }

  // Plays from where the clock stands, so basePos, baseTick and running must be set before the
  // call. A position at or past the end of the track starts nothing, and the buffer is played
  // once, not looped.
  void StartSound() {
    if (!buffer) return;
    DWORD at = SoundOffset(Now());
    if (at >= soundBytes) return;
    buffer->SetCurrentPosition(at);
    buffer->Play(0, 0, 0);
  }
  void StopSound() {
    if (buffer) buffer->Stop();
  }

  // Runs inside OpenFile with the mutex held and decodes the whole track there. A failure before
  // the buffer exists leaves buffer null, which the other sound methods take as a silent movie, so
  // OpenFile still succeeds.
  void MakeSound() {
    std::vector<int16_t> pcm;
    if (!file.DecodeSound(&pcm)) return;
    if (FAILED(DirectSoundCreate(nullptr, &sound, nullptr))) {
      sound = nullptr;
      return;
    }
    WAVEFORMATEX fmt{WAVE_FORMAT_PCM, 2, (DWORD)kSoundRate, (DWORD)kSoundRate * 4, 4, 16, 0};
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Volume control has to be asked for here for SetVolume to work later; global focus keeps the
    // sound going while another program has the focus.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    // Two bytes per sample; the ten minutes kept at most come to 105840000 bytes, well within a
    // DWORD.
    desc.dwBufferBytes = (DWORD)(pcm.size() * 2);
    desc.lpwfxFormat = &fmt;
    if (FAILED(sound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
      buffer = nullptr;
      return;
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    if (SUCCEEDED(buffer->Lock(0, desc.dwBufferBytes, &p1, &b1, &p2, &b2, DSBLOCK_ENTIREBUFFER))) {
      // A lock of the whole buffer from byte 0 does not wrap, so the first block holds everything
      // and the second needs no copy.
      memcpy(p1, pcm.data(), std::min<size_t>(b1, pcm.size() * 2));
      buffer->Unlock(p1, b1, p2, b2);
    }
    soundBytes = desc.dwBufferBytes;
    buffer->SetVolume(volume);
  }
};

// Reference counting shared by the objects below.
template <class Base>
class Counted : public Base {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The new count is kept in a local because refs_ is gone once the object has deleted itself.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  // Starts at one, the maker's own reference: code that hands out a new object does so without
  // AddRef.
  std::atomic<ULONG> refs_{1};
};

// One target rectangle on a surface. It holds a reference to the surface and a share of the Core,
// so it stays usable after the stream object that led to it is released.
class Sample : public Counted<IStreamSample> {
 public:
  Sample(std::shared_ptr<Core> core, IDirectDrawSurface* surface, RECT rect)
      : core_(std::move(core)), surface_(surface), rect_(rect) {
    surface_->AddRef();
  }
  ~Sample() override { surface_->Release(); }

  // Only the plain synchronous form is taken: no flags, event or callback. The call never waits
  // for a frame's time; it returns MS_S_PENDING when nothing new is due, and the caller asks
  // again.
  HRESULT Update(DWORD flags, HANDLE event, LPVOID apc, DWORD_PTR) override {
    if (flags || event || apc) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(core_->mutex);
    Core& c = *core_;
    if (!c.open) return MS_E_NOTINIT;
    if (!c.running) return MS_E_NOTRUNNING;
    // Read once, so that time spent decoding does not move the target while the loop catches up.
    const int64_t now = c.Now();
    const int64_t step = c.file.TimePerFrame();
    // The latest frame whose time has come is drawn; those it replaces
    // before their time was over (catching up after a seek) are not.
    bool drawn = false;
    for (;;) {
      if (!c.haveNext && !c.fileEnded) {
        c.haveNext = c.file.NextFrame(&c.nextTime);
        c.fileEnded = !c.haveNext;
      }
      // A frame still in the future stays in haveNext and nextTime for a later call. With frames
      // at 0, 400000 and 800000 and now at 500000, the first two are held in turn, the second is
      // drawn and the third waits.
      if (!c.haveNext || c.nextTime > now) break;
      // Must come before the next NextFrame, which decodes into another picture; DrawFrame then
      // uses the last one held.
      c.file.HoldFrame();
      drawn = true;
      c.shownTime = c.nextTime;
      c.haveNext = false;
    }
    if (drawn) Draw();
    if (drawn) return S_OK;
    // The last frame keeps its full time before the end is reported: shown at 800000 with a step
    // of 400000, the end comes at 1200000. An unknown step of 0 counts as 1.
    if (c.fileEnded && now >= c.shownTime + std::max<int64_t>(step, 1)) return MS_S_ENDOFSTREAM;
    return MS_S_PENDING;
  }

  // Update has finished its work when it returns, so there is nothing to wait for.
  HRESULT CompletionStatus(DWORD, DWORD) override { return S_OK; }

 private:
  // Called from Update with the mutex held, so it must not lock it again.
  void Draw() {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    if (FAILED(surface_->Lock(nullptr, &d, DDLOCK_WAIT, nullptr))) return;
    // Clipped to the size this lock reports: a rectangle from 100 to 740 on a surface 640 wide
    // gives 540. The picture is scaled into what is left, not cropped. The 4 bytes per pixel below
    // rest on CreateSample's check for 32 bits.
    const int w = (int)std::min<LONG>(rect_.right, (LONG)d.dwWidth) - rect_.left;
    const int h = (int)std::min<LONG>(rect_.bottom, (LONG)d.dwHeight) - rect_.top;
    if (w > 0 && h > 0 && rect_.left >= 0 && rect_.top >= 0)
      core_->file.DrawFrame((uint8_t*)d.lpSurface + (size_t)rect_.top * d.lPitch + (size_t)rect_.left * 4, d.lPitch, w,
                            h);
    surface_->Unlock(nullptr);
  }

  std::shared_ptr<Core> core_;
  IDirectDrawSurface* surface_;
  RECT rect_;
};

// Describes the picture and makes samples for it; it keeps no state besides the shared Core.
class VideoStream : public Counted<IDirectDrawMediaStream> {
 public:
  explicit VideoStream(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  HRESULT QueryInterface(REFIID iid, LPVOID* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IDirectDrawMediaStream)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IDirectDrawMediaStream*>(this);
    return S_OK;
  }

  // Both descriptions get the same answer, and either may be null. The caller must set dwSize
  // beforehand; current is already filled when desired is refused. Before the file is open, or
  // without a picture, the size is 0 x 0 and the call still succeeds.
  HRESULT GetFormat(LPDDSURFACEDESC current, LPVOID* palette, LPDDSURFACEDESC desired, LPDWORD flags) override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (palette) *palette = nullptr;
    if (flags) *flags = 0;
    for (LPDDSURFACEDESC d : {current, desired}) {
      if (!d) continue;
      if (d->dwSize != sizeof(DDSURFACEDESC)) return E_INVALIDARG;
      *d = DDSURFACEDESC{};
      d->dwSize = sizeof(DDSURFACEDESC);
      d->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      d->dwWidth = core_->open && core_->file.HasVideo() ? (DWORD)core_->file.Width() : 0;
      d->dwHeight = core_->open && core_->file.HasVideo() ? (DWORD)core_->file.Height() : 0;
      d->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
      d->ddpfPixelFormat.dwFlags = DDPF_RGB;
      d->ddpfPixelFormat.dwRGBBitCount = 32;
      // These masks match the B, G, R, X byte order that DrawFrame writes, read as a little-endian
      // 32-bit value.
      d->ddpfPixelFormat.dwRBitMask = 0xFF0000;
      d->ddpfPixelFormat.dwGBitMask = 0xFF00;
      d->ddpfPixelFormat.dwBBitMask = 0xFF;
    }
    return S_OK;
  }

  HRESULT GetTimePerFrame(STREAM_TIME* time) override {
    if (!time) return E_POINTER;
    std::lock_guard<std::mutex> lock(core_->mutex);
    *time = core_->open ? core_->file.TimePerFrame() : 0;
    return core_->open ? S_OK : MS_E_NOTINIT;
  }

  // Touches no field of the Core, only passes on the share, and so takes no lock.
  HRESULT CreateSample(LPDIRECTDRAWSURFACE surface, const RECT* rect, DWORD, IDirectDrawStreamSample** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!surface) return E_INVALIDARG;
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    // Locked only to read the size and pixel format; no pixel is touched.
    if (FAILED(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr))) return E_FAIL;
    surface->Unlock(nullptr);
    if (d.ddpfPixelFormat.dwRGBBitCount != 32) return E_INVALIDARG;
    RECT r = rect ? *rect : RECT{0, 0, (LONG)d.dwWidth, (LONG)d.dwHeight};
    // Right and bottom are exclusive: 0, 0, 640, 480 just fits a 640 x 480 surface. Empty
    // rectangles and those reaching outside are refused, not clipped.
    if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top || r.right > (LONG)d.dwWidth ||
        r.bottom > (LONG)d.dwHeight)
      return E_INVALIDARG;
    *out = new Sample(core_, surface, r);
    return S_OK;
  }

 private:
  std::shared_ptr<Core> core_;
};

class BasicAudio : public Counted<IBasicAudio> {
 public:
  explicit BasicAudio(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  HRESULT put_Volume(LONG volume) override {
    // In DirectSound's hundredths of a decibel, where 0 is full volume and lower values are
    // quieter.
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->volume = volume;
    return core_->buffer ? core_->buffer->SetVolume(volume) : S_OK;
  }
  HRESULT get_Volume(LONG* volume) override {
    if (!volume) return E_POINTER;
    std::lock_guard<std::mutex> lock(core_->mutex);
    *volume = core_->volume;
    return S_OK;
  }

 private:
  std::shared_ptr<Core> core_;
};

class Graph : public Counted<IGraphBuilder> {
 public:
  explicit Graph(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IBasicAudio)) return E_NOINTERFACE;
    std::lock_guard<std::mutex> lock(core_->mutex);
    // There is a volume to set only once OpenFile has made a sound buffer; before that, or for a
    // silent movie, the interface is refused. Each query makes a new BasicAudio, but all of them
    // act on the same Core.
    if (!core_->buffer) return E_NOINTERFACE;
    *out = static_cast<IBasicAudio*>(new BasicAudio(core_));
    return S_OK;
  }

 private:
  std::shared_ptr<Core> core_;
};

// The calls go in order: Initialize, AddMediaStream for what is wanted, OpenFile, then SetState
// and Seek. The objects it hands out share its Core.
class MultiMediaStream : public Counted<IAMMultiMediaStream> {
 public:
  MultiMediaStream() : core_(std::make_shared<Core>()) {}

  HRESULT QueryInterface(REFIID iid, LPVOID* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IAMMultiMediaStream) {
      *out = static_cast<IAMMultiMediaStream*>(this);
    } else if (iid == IID_IMultiMediaStream) {
      *out = static_cast<IMultiMediaStream*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  HRESULT Initialize(STREAM_TYPE type, DWORD, IGraphBuilder* graph) override {
    if (type != STREAMTYPE_READ || graph) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->initialized = true;
    return S_OK;
  }

  HRESULT GetFilterGraph(IGraphBuilder** graph) override {
    if (!graph) return E_POINTER;
    *graph = new Graph(core_);
    return S_OK;
  }

  HRESULT AddMediaStream(LPVOID source, const GUID* purpose, DWORD flags, IMediaStream** stream) override {
    if (stream) *stream = nullptr;
    if (source || !purpose) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Streams are added before the file is opened, because OpenFile looks at wantSound only once.
    // An already open stream gives the same error.
    if (!core_->initialized || core_->open) return MS_E_NOTINIT;
    if (*purpose == MSPID_PrimaryVideo) {
      core_->wantVideo = true;
      if (stream) *stream = new VideoStream(core_);
      return S_OK;
    }
    // The sound has no stream object of its own: stream stays null, and the track is played by the
    // Core.
    if (*purpose == MSPID_PrimaryAudio && (flags & AMMSF_ADDDEFAULTRENDERER)) {
      core_->wantSound = true;
      return S_OK;
    }
    return E_INVALIDARG;
  }

  HRESULT GetMediaStream(REFGUID purpose, IMediaStream** stream) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!(purpose == MSPID_PrimaryVideo) || !core_->wantVideo) return MS_E_NOSTREAM;
    *stream = new VideoStream(core_);
    return S_OK;
  }

  HRESULT OpenFile(LPCWSTR name, DWORD) override {
    if (!name) return E_POINTER;
    std::string utf8;
    for (size_t i = 0; name[i]; i++) {
      uint32_t c = name[i];
      // Joins a surrogate pair into one code point: D83D DE00 gives 0x1F600. Reading name[i + 1]
      // stays within the text, since at worst it is the terminating NUL.
      if (c >= 0xD800 && c < 0xDC00 && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
      AppendUtf8(&utf8, c);
    }
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->initialized || core_->open) return MS_E_NOTINIT;
    // A failed open leaves open unset, so another name can be tried; after a success no second
    // file is taken.
    if (!core_->file.Open(Utf8ToCp932(utf8))) return VFW_E_NOT_FOUND;
    core_->open = true;
    if (core_->wantSound && core_->file.HasAudio()) core_->MakeSound();
    return S_OK;
  }

  HRESULT SetState(STREAM_STATE state) override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Core& c = *core_;
    if (!c.open) return MS_E_NOTINIT;
    if (state == STREAMSTATE_RUN && !c.running) {
      // The tick is taken before running is set and the sound started, since StartSound asks Now()
      // for its position; an old tick would count the stopped time as played.
      c.baseTick = GetTickCount();
      c.running = true;
      c.StartSound();
    } else if (state == STREAMSTATE_STOP && c.running) {
      // Now() must be read while running is still set, or the time played since the start would be
      // lost. After 2000 ms from 0, basePos becomes 20000000.
      c.basePos = c.Now();
      c.running = false;
      c.StopSound();
    } else if (state != STREAMSTATE_RUN && state != STREAMSTATE_STOP) {
      return E_INVALIDARG;
    }
    return S_OK;
  }

  HRESULT GetState(STREAM_STATE* state) override {
    if (!state) return E_POINTER;
    std::lock_guard<std::mutex> lock(core_->mutex);
    *state = core_->running ? STREAMSTATE_RUN : STREAMSTATE_STOP;
    return S_OK;
  }

  HRESULT GetTime(STREAM_TIME* time) override {
    if (!time) return E_POINTER;
    std::lock_guard<std::mutex> lock(core_->mutex);
    *time = core_->Now();
    // The time is written in either case; before a file is open it is 0.
    return core_->open ? S_OK : MS_E_NOTINIT;
  }

  HRESULT GetDuration(STREAM_TIME* duration) override {
    if (!duration) return E_POINTER;
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->open) return MS_E_NOTINIT;
    *duration = core_->file.Duration();
    // S_FALSE tells the caller that the length is unknown and the 0 is no real duration.
    return *duration > 0 ? S_OK : S_FALSE;
  }

  HRESULT Seek(STREAM_TIME time) override {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Core& c = *core_;
    if (!c.open) return MS_E_NOTINIT;
    time = std::clamp<STREAM_TIME>(time, 0, kMaxStreamTime);
    // Backwards the file is read again from the key frame before; forwards
    // the frames up to the time are decoded on (and not drawn).
    if (time < c.shownTime) {
      c.file.SeekVideo(time);
      // The frame decoded ahead belongs to the old position, and a movie that had reached its end
      // must decode again.
      c.haveNext = c.fileEnded = false;
      c.shownTime = -1;
    }
    c.basePos = time;
    c.baseTick = GetTickCount();
    // The stop is needed even though the sound is restarted: for a position past the end of the
    // track StartSound does nothing, and the old sound would play on.
    if (c.running) {
      c.StopSound();
      c.StartSound();
    }
    return S_OK;
  }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

}  // namespace plat::media

HRESULT CoCreateInstance(REFCLSID clsid, LPVOID outer, DWORD context, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return E_INVALIDARG;
  if (!(clsid == CLSID_AMMultiMediaStream) || !(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  // The new object holds one reference; QueryInterface adds the caller's. The Release below drops
  // the first, which leaves the caller as sole owner, or deletes the object when the interface was
  // refused.
  auto* stream = new plat::media::MultiMediaStream();
  HRESULT hr = stream->QueryInterface(iid, out);
  stream->Release();
  return hr;
}

// Goes by way of UTF-8 for both kinds of input; a code page other than CP_UTF8 is read as CP932.
// The flags are not looked at.
int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars) {
  if (!src || srcBytes < -1 || dstChars < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminating NUL is converted and counted too: "abc" gives 4. With an explicit
  // length no NUL is added.
  size_t n = srcBytes == -1 ? strlen(src) + 1 : (size_t)srcBytes;
  std::string utf8 = codePage == CP_UTF8 ? std::string(src, n) : plat::Cp932ToUtf8(std::string_view(src, n));
  std::u16string wide;
  for (size_t pos = 0; pos < utf8.size();) {
    uint32_t c = plat::DecodeUtf8(utf8, &pos);
    if (c >= 0x10000) {
      // Code points beyond 16 bits take two units: 0x1F600 becomes D83D and DE00, and counts as 2
      // in the result.
      wide.push_back((char16_t)(0xD800 + ((c - 0x10000) >> 10)));
      wide.push_back((char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      wide.push_back((char16_t)c);
    }
  }
  // A size of 0 asks only for the number of units needed. A buffer that is too small is left
  // unwritten.
  if (dstChars == 0) return (int)wide.size();
  if (!dst || wide.size() > (size_t)dstChars) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(wide.begin(), wide.end(), dst);
  return (int)wide.size();
}
