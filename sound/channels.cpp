// The 19 streaming channels: a looping buffer of two seconds each, split
// into two halves of one second; whenever playback enters one half, the
// channel's thread decodes the next second into the other. The thread marks
// the end of the data, pads it with silence and posts WM_SOUNDEND once the
// end half has played; the main thread stops the channel.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/arc.h"
#include "base/globals.h"
#include "base/thread.h"
#include "screens/config.h"
#include "sound/chara_check.h"
#include "sound/sound_internal.h"

// Zero-initialised, and shared by the main thread and the channel threads; the object defined
// below corrects the fields for which zero is a real value.
SoundSystem g_SoundSystem;
int g_bSoundEnabled = 0;
CCriticalSection g_csChannelRefill[kSoundChannels];

namespace {

// The records as the program starts: no region file, no loop points.
struct ChannelsAtStart {
  ChannelsAtStart() {
    for (SoundChannel& c : g_SoundSystem.m_aChannel) {
      c.m_Stream.m_Region.m_hFile = INVALID_HANDLE_VALUE;
      // Here -1 stands for none, because 0 is a valid half and a valid frame.
      c.m_nEndHalf = -1;
      c.m_nLoopStart = -1;
      c.m_nLoopEnd = -1;
    }
  }
} g_channelsAtStart;

// The volume flag is needed for SetVolume and the position flag for the notifications that drive
// the refill. Global focus keeps the sound audible while another program is in front.
constexpr DWORD kBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 |
                               DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;
constexpr unsigned kThreadStack = 2097152;

// The live level setting of the channel's kind.
int SettingOf(int ch) { return ch == SOUND_BGM ? g_nBgmAtten : ch == SOUND_VOICE ? g_nVoiceAtten : g_nSeAtten; }

// One second of sound. The BGM channel has 44100 frames of 4 bytes, so 176400 bytes of a
// 352800-byte buffer; the others have 88200.
DWORD HalfBytes(const SoundChannel& c) { return c.m_BufferDesc.dwBufferBytes / 2; }

// Locks one half, restoring a lost buffer once.
HRESULT LockHalf(SoundChannel& c, int half, BYTE** p, DWORD* n) {
  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  const DWORD size = HalfBytes(c);
  // The range starts at 0 or in the middle and ends at most at the buffer's end, so it never wraps
  // and the second pointer can be ignored. The caller may use p only when the result is a success.
  HRESULT hr = c.m_pBuffer->Lock(half * size, size, &p1, &n1, &p2, &n2, 0);
  if (hr == DSERR_BUFFERLOST) {
    c.m_pBuffer->Restore();
    hr = c.m_pBuffer->Lock(half * size, size, &p1, &n1, &p2, &n2, 0);
  }
  *p = static_cast<BYTE*>(p1);
  *n = n1;
  return hr;
}

void ZeroWholeBuffer(SoundChannel& c) {
  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  HRESULT hr = c.m_pBuffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
  if (hr == DSERR_BUFFERLOST) {
    c.m_pBuffer->Restore();
    hr = c.m_pBuffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
  }
  if (FAILED(hr)) return;
  memset(p1, 0, n1);
  if (p2) memset(p2, 0, n2);
  c.m_pBuffer->Unlock(p1, n1, p2, n2);
}

// The count lets a creation that failed part-way close just the events made before the failure.
void CloseEvents(SoundChannel& c, int count) {
  for (int i = 0; i < count; i++) {
    if (c.m_ahEvent[i]) CloseHandle(c.m_ahEvent[i]);
    c.m_ahEvent[i] = nullptr;
  }
}

void ReleaseBuffer(SoundChannel& c) {
  if (c.m_pNotify) c.m_pNotify->Release();
  if (c.m_pBuffer) c.m_pBuffer->Release();
  // A null m_pBuffer is how the other functions recognise a channel that does not exist.
  c.m_pNotify = nullptr;
  c.m_pBuffer = nullptr;
}

// The channel's stream, closed according to its name's extension.
void CloseStream(int ch) {
  SoundChannel& c = Channel(ch);
  // The name decides which stream is closed, so it must still be in place here; StopChannel
  // empties it only afterwards.
  if (HasExtension(c.m_szName, ".ogg")) {
    CloseOggStream(ch);
  } else if (c.m_hWave) {
    mmioClose(c.m_hWave, 0);
    c.m_hWave = nullptr;
  }
}

// Stops the channel and closes its file (SoundStopChannel without its gate,
// also for the release of a sound system that did not start).
int StopChannel(int ch) {
  SoundChannel& c = Channel(ch);
  if (!c.m_pBuffer) return 1;
  DWORD status = 0;
  if (SUCCEEDED(c.m_pBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING)) {
    // Muted 25 ms ahead, so that the stop itself cuts silence and not sound.
    c.m_pBuffer->SetVolume(DSBVOLUME_MIN);
    Sleep(25);
    c.m_pBuffer->Stop();
    // Stop signals event 2, and the channel's thread answers with m_hStopAck. The thread serves
    // one event at a time, so no refill is under way once the answer is here. The wait has no
    // limit: the thread must still be running.
    WaitForSingleObject(c.m_hStopAck, INFINITE);
    ResetEvent(c.m_hStopAck);
    // The plain setting again, not remembered.
    c.m_pBuffer->SetVolume(AttenuationToVolume(SettingOf(ch)));
    // The thread closes the voice archive only after its answer. Waiting until the pointer is null
    // keeps that closing from overlapping whatever the caller does next with the voice channel.
    if (ch == SOUND_VOICE)
      while (LoadVoiceArc()) Sleep(1);
  }
  ZeroWholeBuffer(c);
  c.m_nEndHalf = -1;
  c.m_nLastHalf = 0;
  if (!ExtensionOf(c.m_szName)) return 1;
  CloseStream(ch);
  c.m_szName[0] = 0;
  // For a voice whose end was already posted, the lip sync ends here too.
  if (c.m_bEndPosted == 1) {
    if (ch == SOUND_VOICE) StopLipSync();
    c.m_bEndPosted = 0;
  }
  return 1;
}

// Events 0 and 1 say that playback entered that half, event 2 that the buffer stopped, and event 3
// ends the thread. When several are set the lowest index is served first, so a pending refill
// comes before the answer to a stop.
void RunChannelThread(SoundSystem* system, int ch) {
  SoundChannel& c = system->m_aChannel[ch];
  for (;;) {
    DWORD r = WaitForMultipleObjects(4, c.m_ahEvent, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) {
      // An empty name means that no file is on the channel and there is nothing to decode.
      if (c.m_szName[0]) {
        g_csChannelRefill[ch].Lock();
        SoundRefillHalf(ch, (int)(r - WAIT_OBJECT_0));
        g_csChannelRefill[ch].Unlock();
      }
    } else if (r == WAIT_OBJECT_0 + 2) {
      SetEvent(c.m_hStopAck);
      Sleep(1);
      if (ch == SOUND_VOICE) {
        if (CArc* arc = LoadVoiceArc()) {
          arc->Close();
          StoreVoiceArc(nullptr);
        }
      }
    } else if (r == WAIT_OBJECT_0 + 3) {
      return;
    } else {
      Sleep(1);
    }
  }
}

// A thread function takes a single pointer, which carries the sound system; the channel number is
// therefore built into the function as its template argument.
template <int N>
unsigned SoundChannelThread(void* system) {
  RunChannelThread(static_cast<SoundSystem*>(system), N);
  return 0;
}

}  // namespace

// Indexed by channel: each entry's number must equal its position, or a thread would serve another
// channel's events.
unsigned (*const g_apfnSoundChannelThread[kSoundChannels])(void*) = {
    &SoundChannelThread<0>,  &SoundChannelThread<1>,  &SoundChannelThread<2>,  &SoundChannelThread<3>,
    &SoundChannelThread<4>,  &SoundChannelThread<5>,  &SoundChannelThread<6>,  &SoundChannelThread<7>,
    &SoundChannelThread<8>,  &SoundChannelThread<9>,  &SoundChannelThread<10>, &SoundChannelThread<11>,
    &SoundChannelThread<12>, &SoundChannelThread<13>, &SoundChannelThread<14>, &SoundChannelThread<15>,
    &SoundChannelThread<16>, &SoundChannelThread<17>, &SoundChannelThread<18>,
};

// The minimum means silence and is kept, since half of -10000 would be an audible -50 dB.
LONG HalveVolume(LONG volume) { return volume == DSBVOLUME_MIN ? DSBVOLUME_MIN : volume / 2; }

LONG AttenuationToVolume(int attenuation) {
  // Settings read from files may be out of range; beyond 100 the volume
  // would leave the range DirectSound takes.
  int a = std::clamp(attenuation, 0, 100);
  // The square makes low settings change the level gently. 50 gives -2500, halved to -1250 (-12.5
  // dB); 99 gives -4900; 100 gives -10000, which stays silence.
  return HalveVolume(-(a * a));
}

HRESULT SoundSetChannelVolume(int attenuation, int channel) {
  if (!ValidChannel(channel)) return 0;
  SoundChannel& c = Channel(channel);
  if (!c.m_pBuffer) return 0;
  // Remembered unclamped, and before the buffer is asked, so it stays even if SetVolume fails. A
  // missing channel returns 0, which equals S_OK.
  c.m_nAttenuation = attenuation;
  HRESULT hr = c.m_pBuffer->SetVolume(AttenuationToVolume(attenuation));
  if (FAILED(hr)) MessageBoxA(g_hWnd, "ボリュームを変更できませんでした。", "エラー", MB_OK);
  return hr;
}

int SoundInit(HWND hWnd) {
  SoundSystem& s = g_SoundSystem;
  if (DirectSoundCreate(&s.m_guidDevice, &s.m_pDirectSound, nullptr) != DS_OK) {
    s.m_pDirectSound = nullptr;
    MessageBoxA(hWnd, "DirectSoundが使用できません。", "警告", MB_OK);
    return 0;
  }
  if (s.m_pDirectSound->SetCooperativeLevel(hWnd, DSSCL_PRIORITY) != DS_OK) {
    MessageBoxA(hWnd, "DirectSoundオブジェクトに協調レベルを設定できませんでした。", "デバッグ", MB_OK);
    s.m_pDirectSound->Release();
    s.m_pDirectSound = nullptr;
    return 0;
  }
  for (int ch = 0; ch < kSoundChannels; ch++) {
    // The first failure ends the start. The channels made before it stay allocated until
    // SoundRelease.
    if (!SoundCreateChannel(ch)) {
      MessageBoxA(g_hWnd, "DirectSoundのセカンダリバッファ生成に失敗しました。", "デバッグ", MB_OK);
      return 0;
    }
  }
  return 1;
}

// Builds buffer, notifications, events and thread in that order; a step that fails takes back the
// buffer, events and handles made before it. The format block is kept and used again by a later
// attempt.
int SoundCreateChannel(int ch) {
  if (!ValidChannel(ch) || !g_SoundSystem.m_pDirectSound) return 0;
  SoundChannel& c = Channel(ch);
  if (!c.m_pFormat) c.m_pFormat = static_cast<WAVEFORMATEX*>(calloc(1, sizeof(WAVEFORMATEX)));
  if (!c.m_pFormat) return 0;
  WAVEFORMATEX& f = *c.m_pFormat;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = ch == SOUND_VOICE ? 1 : 2;
  f.nSamplesPerSec = ch == SOUND_BGM || ch == SOUND_VOICE ? 44100 : 22050;
  f.wBitsPerSample = 16;
  f.nBlockAlign = (WORD)(f.nChannels * 2);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  f.cbSize = 0;
  c.m_BufferDesc = DSBUFFERDESC{};
  c.m_BufferDesc.dwSize = sizeof(DSBUFFERDESC);
  c.m_BufferDesc.dwFlags = kBufferFlags;
  // Two seconds. HalfBytes reads the size from this description later, so it must stay as it was
  // at creation.
  c.m_BufferDesc.dwBufferBytes = 2 * f.nAvgBytesPerSec;
  c.m_BufferDesc.lpwfxFormat = c.m_pFormat;
  c.m_nDecodedFrames = 0;

  if (g_SoundSystem.m_pDirectSound->CreateSoundBuffer(&c.m_BufferDesc, &c.m_pBuffer, nullptr) != DS_OK) {
    c.m_pBuffer = nullptr;
    MessageBoxA(g_hWnd, "セカンダリ DirectSoundBuffer オブジェクトの生成に失敗しました。", "警告", MB_OK);
    return 0;
  }
  SoundSetChannelVolume(SettingOf(ch), ch);
  c.m_bEndPosted = 0;
  ZeroWholeBuffer(c);

  LPVOID notify = nullptr;
  if (c.m_pBuffer->QueryInterface(IID_IDirectSoundNotify, &notify) != DS_OK) {
    MessageBoxA(g_hWnd, "DirectSoundNotify オブジェクトの生成に失敗しました。", "警告", MB_OK);
    ReleaseBuffer(c);
    return 0;
  }
  c.m_pNotify = static_cast<LPDIRECTSOUNDNOTIFY>(notify);
  for (int i = 0; i < 4; i++) {
    // Auto-reset, so each signal wakes the thread for one pass.
    c.m_ahEvent[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!c.m_ahEvent[i]) {
      MessageBoxA(g_hWnd, "DirectSoundNotify オブジェクトの通知イベント生成に失敗しました。", "警告", MB_OK);
      CloseEvents(c, i);
      ReleaseBuffer(c);
      return 0;
    }
  }
  // DirectSound requires the stop entry to be the last one. Event 3 is not in the list because no
  // playback position sets it, only SoundRelease.
  c.m_aNotify[0] = {0, c.m_ahEvent[0]};
  c.m_aNotify[1] = {HalfBytes(c), c.m_ahEvent[1]};
  c.m_aNotify[2] = {DSBPN_OFFSETSTOP, c.m_ahEvent[2]};
  if (c.m_pNotify->SetNotificationPositions(3, c.m_aNotify) != DS_OK) {
    MessageBoxA(g_hWnd, "DirectSoundNotify オブジェクトの通知設定に失敗しました。", "警告", MB_OK);
    CloseEvents(c, 4);
    ReleaseBuffer(c);
    return 0;
  }
  c.m_hStopAck = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!c.m_hStopAck) {
    CloseEvents(c, 4);
    ReleaseBuffer(c);
    return 0;
  }
  // Started suspended, so that its handle and priority are set before it first runs.
  c.m_hThread = (HANDLE)_beginthreadex(nullptr, kThreadStack, g_apfnSoundChannelThread[ch], &g_SoundSystem,
                                       CREATE_SUSPENDED, &c.m_dwThreadId);
  if (!c.m_hThread) {
    CloseHandle(c.m_hStopAck);
    c.m_hStopAck = nullptr;
    CloseEvents(c, 4);
    ReleaseBuffer(c);
    return 0;
  }
  SetThreadPriority(c.m_hThread, THREAD_PRIORITY_ABOVE_NORMAL);
  ResumeThread(c.m_hThread);
  // Paid for each channel: the 19 channels add at least 1.9 seconds to the start.
  Sleep(100);
  return 1;
}

void SoundRelease() {
  // Channels made by a start that failed part-way are released too.
  for (int ch = 0; ch < kSoundChannels; ch++) {
    SoundChannel& c = Channel(ch);
    if (!c.m_pBuffer) continue;
    // Must come before event 3 is set, because stopping a playing channel waits for the thread's
    // answer.
    StopChannel(ch);
    ReleaseBuffer(c);
    if (c.m_hThread) {
      SetEvent(c.m_ahEvent[3]);
      // The thread waits on the channel's events, so their handles may be closed only once it has
      // ended.
      WaitForSingleObject(c.m_hThread, INFINITE);
      CloseHandle(c.m_hThread);
      c.m_hThread = nullptr;
    }
    CloseEvents(c, 4);
    if (c.m_hStopAck) CloseHandle(c.m_hStopAck);
    c.m_hStopAck = nullptr;
    free(c.m_pFormat);
    c.m_pFormat = nullptr;
  }
  if (g_SoundSystem.m_pDirectSound) g_SoundSystem.m_pDirectSound->Release();
  g_SoundSystem.m_pDirectSound = nullptr;
}

int SoundStopChannel(int channel) {
  if (!g_bSoundEnabled || !ValidChannel(channel)) return 0;
  return StopChannel(channel);
}

// k is the half playback is entering and t the other one, which is filled. If the data ends in
// half 1, m_nEndHalf becomes 1; entering half 1 then silences half 0, and entering half 0 after
// that posts the end.
int SoundRefillHalf(int ch, int k) {
  if (!ValidChannel(ch) || (k != 0 && k != 1)) return 0;
  SoundChannel& c = Channel(ch);
  if (!c.m_pBuffer) return 0;
  const int t = 1 - k;
  const DWORD half = HalfBytes(c);
  BYTE* p = nullptr;
  DWORD n = 0;

  // Playback has entered the half that holds the end: the other becomes silence.
  if (c.m_nEndHalf == k) {
    if (SUCCEEDED(LockHalf(c, t, &p, &n))) {
      memset(p, 0, n);
      c.m_pBuffer->Unlock(p, n, nullptr, 0);
    }
    return 1;
  }
  // The end half has played out.
  if (c.m_nEndHalf != -1) {
    // The buffer keeps looping until the main thread stops it, so this point is reached again
    // every two seconds; the flag keeps the message to one.
    if (c.m_bEndPosted == 0) {
      c.m_bEndPosted = 1;
      c.m_pBuffer->SetVolume(DSBVOLUME_MIN);  // the remembered attenuation stays
      PostMessageA(g_hWnd, WM_SOUNDEND, (WPARAM)ch, 0);
    }
    return 1;
  }

  c.m_nLastHalf = k;
  if (FAILED(LockHalf(c, t, &p, &n))) return 0;
  const char* extension = ExtensionOf(c.m_szName);
  if (!extension) {
    c.m_pBuffer->Unlock(p, n, nullptr, 0);
    return 1;
  }
  const bool loops = c.m_nPlayMode == SPM_LOOP;
  if (EqualsNoCase(extension, ".wav")) {
    DWORD got = 0;
    if (FAILED(ReadWaveData(ch, half, 0, p, &got))) got = 0;
    // A read that fills the half exactly is not yet an end. The next one then gets 0 bytes, and a
    // wholly silent half becomes the end half.
    if (got < half && loops) {
      if (FAILED(SeekWaveData(ch))) {
        c.m_pBuffer->Unlock(p, n, nullptr, 0);
        return 0;
      }
      DWORD again = 0;
      if (FAILED(ReadWaveData(ch, half, got, p, &again))) again = 0;
      // The larger count keeps the first part when the second read gives nothing. The file is
      // wound back once per half; what is still missing becomes silence.
      DWORD filled = std::min(std::max(got, again), half);
      memset(p + filled, 0, half - filled);
    } else if (got < half) {
      memset(p + got, 0, half - got);
      c.m_nEndHalf = t;
    }
  } else {
    // Loop points count only for looping BGM that has a loop start.
    const int clamp = ch == SOUND_BGM && loops && c.m_nLoopStart != -1 ? 1 : 0;
    DWORD got = (DWORD)std::max(ReadOggStream(ch, 0, clamp), 0);
    got = std::min(got, half);
    memcpy(p, c.m_abDecode, got);
    if (got < half && loops) {
      // As unsigned, a loop end of -1 is the largest number, so a loop without an end also goes
      // back to its start. Without loop points the stream restarts at frame 0.
      int frame = clamp == 1 && (unsigned)c.m_nLoopEnd >= (unsigned)c.m_nDecodedFrames ? c.m_nLoopStart : 0;
      if (SeekOggStream(ch, frame)) {
        // The second read continues in m_abDecode at offset got, and its result counts from the
        // start of the half. With got 60000 and total 176400, 116400 bytes are copied.
        DWORD total = (DWORD)std::max(ReadOggStream(ch, (int)got, clamp), 0);
        total = std::min(total, half);
        if (total > got) memcpy(p + got, c.m_abDecode + got, total - got);
        DWORD filled = std::max(got, total);
        memset(p + filled, 0, half - filled);
      } else {
        // A stream that cannot go back ends here (its message was shown once)
        // instead of asking again every second.
        memset(p + got, 0, half - got);
        c.m_nEndHalf = t;
      }
    } else if (got < half) {
      memset(p + got, 0, half - got);
      c.m_nEndHalf = t;
    }
  }
  c.m_pBuffer->Unlock(p, n, nullptr, 0);
  return 1;
}

int SoundPlayFile(const char* path, int ch) {
  if (!g_bSoundEnabled || !ValidChannel(ch) || !path) return 0;
  SoundChannel& c = Channel(ch);
  if (!c.m_pBuffer) return 0;
  const char* cut = strrchr(path, '\\');
  const char* base = cut ? cut + 1 : path;
  if (c.m_szName[0]) {
    // The same file is left playing, so 0 does not always mean a failure.
    if (strcmp(base, c.m_szName) == 0) return 0;
    // A file still on the channel: stopped with the handshake before its
    // stream closes, so that neither the thread nor the mixer still use it.
    CArc* source = c.m_pSourceArc;
    StopChannel(ch);
    // StopChannel returns early for a name without an extension and leaves it, so it is emptied
    // here as well.
    c.m_szName[0] = 0;
    c.m_bEndPosted = 0;
    // The archive belongs to the new path, not to the stream just closed, so it is put back for
    // the opening below.
    c.m_pSourceArc = source;
  }
  const char* dot = strrchr(path, '.');
  if (!dot) {
    ShowSoundFileBox("不正なBGMが指定されました。", "デバッグ", ShownSoundFile(c, path).c_str(),
                     "a sound name ending .ogg or .wav");
    return 0;
  }
  if (EqualsNoCase(dot, ".ogg")) {
    if (OpenOggStream(path, ch) != 0) return 0;
  } else if (EqualsNoCase(dot, ".wav")) {
    // Wave data is read from loose files only: an archive entry's name is no
    // path to open.
    if (c.m_pSourceArc) {
      c.m_pSourceArc = nullptr;
      return 0;
    }
    if (FAILED(OpenWaveFile(path, ch))) return 0;
    // Reading must begin at the sample data. On failure the file is closed here, because the
    // channel has no name yet by which a later stop could find it.
    if (FAILED(SeekWaveData(ch))) {
      mmioClose(c.m_hWave, 0);
      c.m_hWave = nullptr;
      return 0;
    }
  } else {
    char text[1200];
    snprintf(text, sizeof text, "指定サウンドファイル：%s は不正なファイルです。", path);
    ShowSoundFileBox(text, "デバッグ", ShownSoundFile(c, path).c_str(), "a sound name ending .ogg or .wav");
    return 0;
  }
  ZeroWholeBuffer(c);
  const char* name = c.m_pSourceArc ? path : base;
  // Set before the first refill, which picks the decoder by this name's extension.
  snprintf(c.m_szName, sizeof c.m_szName, "%s", name);
  c.m_pBuffer->SetCurrentPosition(0);
  // A mark left from the previous file would make the refill below write silence or post an end
  // instead of decoding.
  c.m_nEndHalf = -1;
  c.m_nLastHalf = 1;
  c.m_nDecodedFrames = 0;
  // Passing 1 fills half 0 before playback starts; half 1 follows when playback enters half 0. A
  // sound shorter than a second marks half 0 as its end, and its end is posted on entering half 1.
  SoundRefillHalf(ch, 1);
  c.m_pBuffer->SetCurrentPosition(0);
  int attenuation = SettingOf(ch);
  if (ch == SOUND_VOICE) {
    int chara = g_nVoiceSpeaker >= 0 && g_nVoiceSpeaker < 128 ? g_anCharaVoiceAtten[g_nVoiceSpeaker] : 0;
    // The speaker's setting covers the range left between the voice setting and silence: 40 with a
    // speaker's 50 gives 40 + 60 * 50 / 100 = 70. A speaker outside the table adds nothing.
    attenuation = g_nVoiceAtten + (100 - g_nVoiceAtten) * chara / 100;
  }
  SoundSetChannelVolume(attenuation, ch);
  g_abFadeActive[ch] = 0;
  // Looped whatever the play mode, because the buffer is a ring; a sound played once ends through
  // WM_SOUNDEND.
  c.m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
  return 1;
}
