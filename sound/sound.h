// sound/ is the sound and movies: the streaming channels and their readers
// (here), the requests by category, the fades, the lip sync and the movie
// player. It includes base/, platform/, the few records of gfx/, scene/,
// script/ and screens/ that its requests read, and from app/ the application
// and engine objects.
//
// The sound module: 19 streaming channels, each a looping buffer of two
// seconds refilled one second at a time by a thread of its own; the Ogg
// Vorbis and RIFF WAVE readers behind them; the requests by category with
// their remembered state; the fades and the voice ducking.
#pragma once

// The library's stdio callbacks are not used: the streams bring their own.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <atomic>

#include "base/thread.h"
#include "platform/dsound.h"
#include "platform/win.h"

class CArc;

// ---- channels -------------------------------------------------------------------
// Channel numbers: 0 music, 1 environment sound, 2 voice, 3 to 18 the
// sound-effect slots 0 to 15.
enum SoundChannelKind {
  SOUND_BGM = 0,
  SOUND_ENV = 1,
  SOUND_VOICE = 2,
  SOUND_SE = 3,
};
constexpr int kSoundChannels = 19;
constexpr int kSeSlots = 16;
constexpr DWORD kSoundDecodeBytes = 529200;  // three seconds of music

// Posted to the main window when a channel has played out: wParam the
// channel, lParam 0.
constexpr UINT WM_SOUNDEND = WM_USER + 1;

// The archive entry an Ogg stream reads in place.
struct OggRegion {
  HANDLE m_hFile;   // the archive's file, invalid until an entry is opened
  DWORD m_dwBase;   // file offset of the entry's first byte
  DWORD m_dwPos;    // read position in the entry
  DWORD m_dwSize;   // entry size
};

// The data source of a channel's Ogg stream and its lock (taken by every
// open, read, position and close of the stream).
struct OggStream {
  // The loose file, a kernel file handle read through callbacks; null when
  // the stream reads an archive entry or nothing.
  HANDLE m_pFile;
  OggRegion m_Region;
  CCriticalSection m_Lock;
};

struct SoundChannel {
  LPDIRECTSOUNDBUFFER m_pBuffer;
  DSBUFFERDESC m_BufferDesc;
  LPDIRECTSOUNDNOTIFY m_pNotify;
  DSBPOSITIONNOTIFY m_aNotify[3];
  unsigned m_dwThreadId;
  HANDLE m_hThread;
  HANDLE m_ahEvent[4];  // entered half 0, entered half 1, stopped, quit
  HANDLE m_hStopAck;
  WAVEFORMATEX* m_pFormat;
  // The file on the channel with its extension (empty: none). Written by the
  // main thread only while the channel's thread is idle.
  char m_szName[16];
  int m_nLastHalf;
  std::atomic<int> m_nEndHalf;    // the half holding the end of the data, -1 before
  std::atomic<int> m_bEndPosted;  // WM_SOUNDEND posted (or a voice marked to end its lip sync)
  HMMIO m_hWave;
  // Bits of one sample of the open wave file's data: 8, 24 and 32 are
  // converted to the channel's 16 bits as they are read, any other value
  // is copied as it is.
  WORD m_wWaveBits;
  MMCKINFO m_ckData;  // cksize: the data bytes not yet read
  MMCKINFO m_ckRiff;
  OggVorbis_File m_OggFile;
  OggStream m_Stream;
  CArc* m_pSourceArc;  // the archive of the current Ogg stream, null for a loose file
  BYTE m_abDecode[kSoundDecodeBytes];
  int m_nAttenuation;  // 0 loudest .. 100 silent, last set
  int m_nCarryBytes;
  int m_nDecodedFrames;
  int m_nLoopStart;  // music loop points in frames, -1 none
  int m_nLoopEnd;
  // How the file on the channel plays (SoundPlayMode), set by the request
  // that started it: what the refill and the end handling ask, per channel.
  int m_nPlayMode;
};

struct SoundSystem {
  GUID m_guidDevice;  // never set: the default device
  LPDIRECTSOUND m_pDirectSound;
  SoundChannel m_aChannel[kSoundChannels];
};
extern SoundSystem g_SoundSystem;

// Result of SoundInit; while 0 every channel operation returns 0.
extern int g_bSoundEnabled;
extern CCriticalSection g_csChannelRefill[kSoundChannels];
extern unsigned (*const g_apfnSoundChannelThread[kSoundChannels])(void*);

int SoundInit(HWND hWnd);
void SoundRelease();
int SoundCreateChannel(int channel);
// A loose file's full path, or the entry name when the channel's
// m_pSourceArc was set first: 1 when playback started.
int SoundPlayFile(const char* path, int channel);
int SoundStopChannel(int channel);
// Remembers the attenuation and sets the volume: the DirectSound result, 0
// without a buffer.
HRESULT SoundSetChannelVolume(int attenuation, int channel);
LONG HalveVolume(LONG volume);
// The whole rule: -(a x a) halved, exactly -10000 at 100; a is taken as 0..100.
LONG AttenuationToVolume(int attenuation);
int SoundRefillHalf(int channel, int half);

// ---- stream readers ---------------------------------------------------------------
extern ov_callbacks g_OggCallbacks;
int OpenOggStream(const char* path, int channel);
int OpenArchiveOggRegion(int channel, const char* name);
int ReadOggStream(int channel, int offset, int clamp);
int SeekOggStream(int channel, int frame);
int CloseOggStream(int channel);
size_t OggReadCallback(void* destination, size_t itemSize, size_t itemCount, void* region);
int OggSeekCallback(void* region, ogg_int64_t offset, int origin);
int OggCloseCallback(void* region);
long OggTellCallback(void* region);
HRESULT OpenWaveFile(const char* path, int channel);
// The "fmt " step of OpenWaveFile. Integer PCM (also in the extensible
// form) of 8, 16, 24 or 32 bits plays, as does data of any other format tag
// that declares 16 bits (copied as it is); a file of any other sample
// format (ADPCM, floating point, ...) is refused with the open-failure box.
HRESULT ReadWaveFormat(int channel);
HRESULT SeekWaveData(int channel);
HRESULT ReadWaveData(int channel, DWORD wanted, DWORD start, BYTE* destination, DWORD* read);

// ---- requests by category ------------------------------------------------------------
enum SoundPlayMode {
  SPM_NONE = 0,
  SPM_ONCE = 1,
  SPM_LOOP = 2,
  SPM_WAIT = 3,  // once, and the script waits (sound-effect slot 0)
};

extern int g_nBgmMode;
extern int g_nBgmKeep;
extern char g_szBgmName[16];
extern int g_nEnvMode;
extern char g_szEnvName[16];
extern int g_nSeMode;
extern char g_szSeName[16];
extern int g_nVoiceSpeaker;

struct BgmLoopPoint {
  const char* name;
  int start;
  int end;
};
extern const BgmLoopPoint g_aBgmLoopPoints[14];

// "bgm", "env", "cv" or "se" (any letter case): 1 when done or quietly
// refused, 0 on failure. A name longer than its limit is cut in place.
int PlaySoundByCategory(int mode, char* name, const char* category, int slot);
void OnSoundChannelEnd(int channel);
void CancelChannel(int channel);
void CancelAllSeChannels();
int FindVoiceCharaA(const char* name, int* row);
int FindVoiceCharaB(const char* name, int* row);
int FindBgmLoopPoints(const char* name, int* start, int* end);
// The current music from the script variable `bgm` (empty when none).
void GetBgmVariableName(char* buffer, size_t size);

// ---- fades and ducking -------------------------------------------------------------------
extern int g_abFadeActive[kSoundChannels];
extern DWORD g_adwFadeStart[kSoundChannels];
extern int g_anFadeDuration[kSoundChannels];
extern int g_anFadeDelta[kSoundChannels];
void SoundUpdateFades();
// Whether SoundUpdateFades would change no volume and end no fade now.
bool SoundFadesIdle();

// The movie player's AVI overlay (not part of the channels).
void StopAvi();
// Plays the AVI file at path in a child window over the whole client area
// of window; the device is stored in *device. 0, or the error (nothing
// plays then).
DWORD PlayAvi(const char* path, UINT* device, HWND window);
// The open AVI device, 0 when none.
extern UINT g_nAviDevice;
