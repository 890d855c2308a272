// The device object and the secondary buffers with their notification
// interface, over the mixer.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/dsound.h"
#include "platform/dsound/mixer.h"
#include "platform/kernel.h"

// Turns the calls on sound buffers into changes of a Voice, the record shared with the mixer.
// DirectSoundCreate opens the output and makes a Device; its CreateSoundBuffer checks the format,
// fills in a Voice and gives it to a Buffer, which registers it with the mixer. MixMutex guards
// the voice's changing state, and methods that depend on the play position call SyncOutput before
// they take it. Sound data goes in through Lock and Unlock by way of a staging copy. The device
// and each buffer hold the output separately, so a buffer can outlive its device.
const GUID IID_IDirectSoundNotify = {0xb0210783, 0x89cd, 0x11d0, {0xaf, 0x08, 0x00, 0xa0, 0xc9, 0x25, 0xcd, 0x16}};

namespace plat::ds {
namespace {

// How far the write cursor runs ahead of the play cursor.
constexpr DWORD kWriteLeadMs = 10;

class Buffer;

// Lives inside its Buffer and has no count of its own: AddRef and Release go to the owner, so
// releasing this interface last deletes the buffer and this object with it.
class Notify : public IDirectSoundNotify {
 public:
  explicit Notify(Buffer* owner) : owner_(owner) {}
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override;

 private:
  Buffer* owner_;
};

class Buffer : public IDirectSoundBuffer {
 public:
  // `voice` has its format and zeroed data; the buffer holds the output.
  Buffer(DWORD flags, Voice* voice) : flags_(flags), voice_(voice), notify_(this) {
    // Staging is as large as the sound data, so a byte has the same offset in both. AddVoice comes
    // last, when the buffer is ready for the mixer to see its voice.
    staging_.resize(voice->bytes);
    AddVoice(voice_);
  }

  HRESULT QueryInterface(REFIID iid, LPVOID* out) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!(iid == IID_IDirectSoundNotify) || !(flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) return DSERR_NOINTERFACE;
    // The reference is taken on the buffer, since the notification interface shares its count.
    AddRef();
    *out = static_cast<IDirectSoundNotify*>(&notify_);
    return DS_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // Either pointer may be null. The position is counted in frames and handed out in bytes.
  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override {
    SyncOutput();
    std::lock_guard<std::mutex> lock(MixMutex());
    DWORD p = voice_->frame * voice_->align;
    if (play) *play = p;
    if (write) {
      // The division comes before the scaling by align, so the lead is a whole number of frames:
      // at 22050 Hz mono, 22050 * 10 / 1000 = 220 frames, or 440 bytes. The remainder below wraps
      // it at the end of the buffer; a stopped buffer has no lead.
      DWORD lead = voice_->rate * kWriteLeadMs / 1000 * voice_->align;
      *write = voice_->playing ? (p + lead) % voice_->bytes : p;
    }
    return DS_OK;
  }

  HRESULT GetStatus(LPDWORD status) override {
    if (!status) return DSERR_INVALIDPARAM;
    SyncOutput();
    std::lock_guard<std::mutex> lock(MixMutex());
    *status = voice_->playing ? DSBSTATUS_PLAYING | (voice_->looping ? DSBSTATUS_LOOPING : 0u) : 0u;
    return DS_OK;
  }

  HRESULT GetVolume(LPLONG volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(MixMutex());
    *volume = voice_->volume;
    return DS_OK;
  }

  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, LPDWORD bytes1, LPVOID* ptr2, LPDWORD bytes2,
               DWORD flags) override {
    if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
    // Read before the mutex is taken: the size is set when the voice is created and not changed
    // here afterwards.
    const DWORD size = voice_->bytes;
    SyncOutput();
    std::lock_guard<std::mutex> lock(MixMutex());
    // Replaces the caller's offset with the write cursor, worked out as in GetCurrentPosition.
    if (flags & DSBLOCK_FROMWRITECURSOR) {
      DWORD lead = voice_->rate * kWriteLeadMs / 1000 * voice_->align;
      offset = (voice_->frame * voice_->align + (voice_->playing ? lead : 0)) % size;
    }
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // Splits the range at the end of the buffer. With size 1000, offset 900 and 300 bytes, first
    // is 100 and second is 200, taken from offset 0.
    DWORD first = std::min(bytes, size - offset), second = bytes - first;
    // A range that wraps needs the second pair of pointers; it is refused before anything is
    // copied.
    if (second && (!ptr2 || !bytes2)) return DSERR_INVALIDPARAM;
    // The caller gets the buffer's bytes as they are now, in the staging copy.
    memcpy(staging_.data() + offset, voice_->data.data() + offset, first);
    if (second) memcpy(staging_.data(), voice_->data.data(), second);
    *ptr1 = staging_.data() + offset;
    *bytes1 = first;
    if (ptr2) *ptr2 = second ? staging_.data() : nullptr;
    if (bytes2) *bytes2 = second;
    return DS_OK;
  }

  HRESULT Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) override {
    // Finds the offset in the buffer from a pointer into staging, and rejects a range that runs
    // past the end. Comparing n with the room left avoids a sum that could overflow.
    auto offsetOf = [this](LPVOID p, DWORD n, DWORD* at) {
      uint8_t* b = static_cast<uint8_t*>(p);
      if (b < staging_.data() || b > staging_.data() + staging_.size()) return false;
      *at = (DWORD)(b - staging_.data());
      return n <= staging_.size() - *at;
    };
    DWORD at1 = 0, at2 = 0;
    if (!ptr1 || !offsetOf(ptr1, bytes1, &at1) || (ptr2 && !offsetOf(ptr2, bytes2, &at2)))
      return DSERR_INVALIDPARAM;
    SyncOutput();
    std::lock_guard<std::mutex> lock(MixMutex());
    // Only the byte counts passed here are written back, so a caller that filled less than it
    // locked can pass less.
    memcpy(voice_->data.data() + at1, staging_.data() + at1, bytes1);
    if (ptr2 && bytes2) memcpy(voice_->data.data() + at2, staging_.data() + at2, bytes2);
    return DS_OK;
  }

  // Starts from the current position without rewinding. On a buffer that already plays, it changes
  // only the looping flag.
  HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) override {
    if (reserved1 != 0 || priority != 0) return DSERR_INVALIDPARAM;
    SyncOutput();
    {
      std::lock_guard<std::mutex> lock(MixMutex());
      voice_->looping = (flags & DSBPLAY_LOOPING) != 0;
      voice_->playing = true;
    }
    // Called once the inner block has let go of the mutex; SetCurrentPosition keeps the same
    // order.
    OutputChanged();
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD offset) override {
    SyncOutput();
    {
      std::lock_guard<std::mutex> lock(MixMutex());
      if (offset >= voice_->bytes) return DSERR_INVALIDPARAM;
      // Rounds down to a whole frame: offset 7 with an align of 4 gives frame 1, which is byte 4.
      // Clearing frac drops the position between frames left by resampling.
      voice_->frame = offset / voice_->align;
      voice_->frac = 0;
    }
    OutputChanged();
    return DS_OK;
  }

  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    SyncOutput();
    std::lock_guard<std::mutex> lock(MixMutex());
    voice_->volume = volume;
    // Volume and gain change under one lock, so the mixer does not see a new gain with an old
    // volume.
    voice_->gain = GainOf(volume);
    return DS_OK;
  }

  // Leaves the position alone, so a later Play goes on from there. A buffer that is not playing
  // returns early and sets no event. The handles are copied out under the lock so that the events
  // can be set after it is released.
  HRESULT Stop() override {
    HANDLE stops[8];
    int n = 0;
    SyncOutput();
    {
      // Once this lock is held the mixer is not inside the buffer, and it
      // will not mix it again.
      std::lock_guard<std::mutex> lock(MixMutex());
      if (!voice_->playing) return DS_OK;
      voice_->playing = false;
      for (const DSBPOSITIONNOTIFY& p : voice_->notify)
        if (p.dwOffset == DSBPN_OFFSETSTOP && n < 8) stops[n++] = p.hEventNotify;
    }
    SetEvents(stops, n, false);
    return DS_OK;
  }

  HRESULT Restore() override { return DS_OK; }

  // Checks the whole list before touching the voice, so a bad entry leaves the old notifications
  // in place. A count of 0 clears them.
  HRESULT SetPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) {
    if (count > 0 && !positions) return DSERR_INVALIDPARAM;
    std::vector<DSBPOSITIONNOTIFY> list;
    for (DWORD i = 0; i < count; i++) {
      const DSBPOSITIONNOTIFY& p = positions[i];
      if ((p.dwOffset != DSBPN_OFFSETSTOP && p.dwOffset >= voice_->bytes) || !p.hEventNotify)
        return DSERR_INVALIDPARAM;
      list.push_back(p);
    }
    SyncOutput();
    std::lock_guard<std::mutex> lock(MixMutex());
    if (voice_->playing) return DSERR_INVALIDCALL;
    // The swap is short and allocates nothing under the lock. The old entries end up in list,
    // which was declared before the lock and so is freed after the mutex is released.
    voice_->notify.swap(list);
    return DS_OK;
  }

 private:
  ~Buffer() override {
    // The mixer must let go of the voice before it is deleted; the hold on the output taken in
    // CreateSoundBuffer is given up last.
    RemoveVoice(voice_);
    delete voice_;
    ReleaseOutput();
  }

  std::atomic<ULONG> refs_{1};
  const DWORD flags_;
  Voice* voice_;
  std::vector<uint8_t> staging_;  // what Lock hands out; touched only by the locker
  Notify notify_;
};

ULONG Notify::AddRef() { return owner_->AddRef(); }
ULONG Notify::Release() { return owner_->Release(); }
HRESULT Notify::SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) {
  return owner_->SetPositions(count, positions);
}

class Device : public IDirectSound {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      ReleaseOutput();
      delete this;
    }
    return left;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, LPVOID outer) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!desc || desc->dwSize != sizeof(DSBUFFERDESC) || outer) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX* f = desc->lpwfxFormat;
    if (!f) return DSERR_INVALIDPARAM;
    if (f->wFormatTag != WAVE_FORMAT_PCM || f->wBitsPerSample != 16 || f->nChannels < 1 || f->nChannels > 2 ||
        f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX)
      return DSERR_BADFORMAT;
    const WORD align = (WORD)(f->nChannels * 2);
    // The derived fields must agree with the rate and channels: 44100 Hz stereo needs an align of
    // 4 and 176400 bytes per second.
    if (f->nBlockAlign != align || f->nAvgBytesPerSec != align * f->nSamplesPerSec) return DSERR_INVALIDPARAM;
    const DWORD bytes = desc->dwBufferBytes;
    // At least one frame and only whole frames. The upper limit also leaves room to add the write
    // lead to a byte position in a DWORD.
    if (bytes < align || bytes > 0x0FFFFFFFu || bytes % align != 0) return DSERR_INVALIDPARAM;

    auto* voice = new (std::nothrow) Voice;
    if (!voice) return DSERR_OUTOFMEMORY;
    voice->bytes = bytes;
    voice->channels = f->nChannels;
    voice->rate = f->nSamplesPerSec;
    voice->align = align;
    voice->frames = bytes / align;
    voice->data.assign(bytes, 0);
    voice->notify.reserve(4);
    // From here on the output is held for the new buffer, whose destructor releases it. On failure
    // the voice is not yet registered, so a plain delete is enough.
    if (!AcquireOutput()) {
      delete voice;
      return DSERR_NODRIVER;
    }
    *out = new Buffer(desc->dwFlags, voice);
    return DS_OK;
  }

 private:
  ~Device() override = default;
  std::atomic<ULONG> refs_{1};
  DWORD level_ = 0;
};

}  // namespace
}  // namespace plat::ds

HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* out, LPVOID outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_INVALIDPARAM;
  if (device && !(*device == GUID{})) return DSERR_NODRIVER;
  // This hold belongs to the device and is given back in Device::Release.
  if (!plat::ds::AcquireOutput()) return DSERR_NODRIVER;
  *out = new plat::ds::Device;
  return DS_OK;
}
