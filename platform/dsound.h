// dsound: secondary sound buffers mixed in software. Every playing buffer is
// resampled to the output (44100 Hz, 16-bit stereo; mono plays on both
// sides), scaled by its volume and summed with saturation. The output is the
// sdl backend's audio device, or, headless, the virtual clock (and the file
// KIV_AUDIO_OUT). Position notifications are set by the mixer when the play
// cursor reaches their offset; the stop notification when Stop ends
// playback, after the mixer has let go of the buffer. Lock hands out a copy
// of the locked bytes that Unlock puts into the buffer, so that the mixer
// never reads half-written data.
#pragma once

#include "platform/winmm.h"
#include "platform/wintypes.h"

// Results.
#define DS_OK S_OK
#define DSERR_GENERIC E_FAIL
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_NOINTERFACE ((HRESULT)0x80004002L)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001EL)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032L)
#define DSERR_BADFORMAT ((HRESULT)0x88780064L)
#define DSERR_NODRIVER ((HRESULT)0x88780078L)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096L)

// Cooperative levels (kept; every level mixes the same way).
#define DSSCL_NORMAL 1u
#define DSSCL_PRIORITY 2u
#define DSSCL_EXCLUSIVE 3u
#define DSSCL_WRITEPRIMARY 4u

// Buffer capabilities. Volume changes need DSBCAPS_CTRLVOLUME and
// notifications DSBCAPS_CTRLPOSITIONNOTIFY; the others are kept.
#define DSBCAPS_LOCSOFTWARE 0x00000008u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100u
#define DSBCAPS_GLOBALFOCUS 0x00008000u
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000u

#define DSBPLAY_LOOPING 0x00000001u
#define DSBLOCK_FROMWRITECURSOR 0x00000001u
#define DSBLOCK_ENTIREBUFFER 0x00000002u
#define DSBSTATUS_PLAYING 0x00000001u
#define DSBSTATUS_BUFFERLOST 0x00000002u
#define DSBSTATUS_LOOPING 0x00000004u
#define DSBPN_OFFSETSTOP 0xFFFFFFFFu
// Hundredths of a decibel; DSBVOLUME_MIN is silence.
#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
// The sample rates (Hz) a buffer takes.
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000

// dwSize must be sizeof(DSBUFFERDESC). The format is PCM, 16 bits, 1 or 2
// channels, with nBlockAlign = channels x 2 and nAvgBytesPerSec = nBlockAlign
// x rate; the size is a whole number of frames.
struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
  GUID guid3DAlgorithm;
};
typedef DSBUFFERDESC* LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

// An offset in the buffer (or DSBPN_OFFSETSTOP) and the event it sets.
struct DSBPOSITIONNOTIFY {
  DWORD dwOffset;
  HANDLE hEventNotify;
};
typedef DSBPOSITIONNOTIFY* LPDSBPOSITIONNOTIFY;
typedef const DSBPOSITIONNOTIFY* LPCDSBPOSITIONNOTIFY;

extern const GUID IID_IDirectSoundNotify;

class IDirectSoundNotify {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Replaces the buffer's notifications; DSERR_INVALIDCALL while it plays.
  virtual HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) = 0;

 protected:
  virtual ~IDirectSoundNotify() = default;
};
typedef IDirectSoundNotify* LPDIRECTSOUNDNOTIFY;

class IDirectSoundBuffer {
 public:
  // IID_IDirectSoundNotify, for a buffer made with DSBCAPS_CTRLPOSITIONNOTIFY.
  virtual HRESULT QueryInterface(REFIID iid, LPVOID* out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Byte offsets; the write cursor is a little ahead of the play cursor.
  virtual HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) = 0;
  virtual HRESULT GetStatus(LPDWORD status) = 0;
  virtual HRESULT GetVolume(LPLONG volume) = 0;
  // bytes from offset, the part past the end of the buffer in the second
  // pointer (from offset 0). DSBLOCK_ENTIREBUFFER takes the whole buffer.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, LPDWORD bytes1, LPVOID* ptr2, LPDWORD bytes2,
                       DWORD flags) = 0;
  // reserved1 and priority must be 0.
  virtual HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD offset) = 0;
  virtual HRESULT SetVolume(LONG volume) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) = 0;
  // Buffers are never lost here; always DS_OK.
  virtual HRESULT Restore() = 0;

 protected:
  virtual ~IDirectSoundBuffer() = default;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

class IDirectSound {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPVOID outer) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

 protected:
  virtual ~IDirectSound() = default;
};
typedef IDirectSound* LPDIRECTSOUND;

// The default device: a null or all-zero GUID. DSERR_NODRIVER when no output
// can be opened.
HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* out, LPVOID outer);
