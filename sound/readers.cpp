// The stream readers of the channels: Ogg Vorbis through libvorbisfile, from
// a loose file or in place from an archive entry, one block of at most a
// half at a time (cut at the music's loop end); RIFF WAVE data of loose
// files through the multimedia file calls.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/arc.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/thread.h"
#include "sound/sound_internal.h"

namespace {

// A loose file is read through the kernel's file calls (so that its path
// follows the layer's rules); the data source is the channel's OggStream.
size_t LooseReadCallback(void* destination, size_t itemSize, size_t itemCount, void* source) {
  auto* s = static_cast<OggStream*>(source);
  if (itemSize == 0 || itemCount == 0 || !s->m_pFile) return 0;
  size_t bytes = std::min<size_t>(itemSize * itemCount, 1u << 30);
  DWORD got = 0;
  if (!ReadFile(s->m_pFile, destination, (DWORD)bytes, &got, nullptr)) return 0;
  return got / itemSize;
}

int LooseSeekCallback(void* source, ogg_int64_t offset, int origin) {
  auto* s = static_cast<OggStream*>(source);
  DWORD method = origin == SEEK_SET ? FILE_BEGIN : origin == SEEK_CUR ? FILE_CURRENT : origin == SEEK_END ? FILE_END : 99;
  if (method == 99 || !s->m_pFile) return -1;
  LONG high = (LONG)(offset >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(s->m_pFile, (LONG)(DWORD)offset, &high, method);
  return low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR ? -1 : 0;
}

int LooseCloseCallback(void* source) {
  auto* s = static_cast<OggStream*>(source);
  if (s->m_pFile) CloseHandle(s->m_pFile);
  s->m_pFile = nullptr;
  return 0;
}

long LooseTellCallback(void* source) {
  auto* s = static_cast<OggStream*>(source);
  if (!s->m_pFile) return -1;
  LONG high = 0;
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(s->m_pFile, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return (long)(((uint64_t)(DWORD)high << 32) | low);
}

const ov_callbacks g_LooseFileCallbacks = {LooseReadCallback, LooseSeekCallback, LooseCloseCallback,
                                           LooseTellCallback};

// Consecutive holes in the data read past before a block ends.
constexpr int kMaxHoles = 64;

DWORD Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((DWORD)p[3] << 24); }
WORD Le16(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }

constexpr WORD kWaveFormatExtensible = 0xFFFE;

constexpr char kOggExpected[] = "an Ogg Vorbis file";

HRESULT FailWave(SoundChannel& c) {
  if (c.m_hWave) mmioClose(c.m_hWave, 0);
  c.m_hWave = nullptr;
  return E_FAIL;
}

}  // namespace

ov_callbacks g_OggCallbacks = {OggReadCallback, OggSeekCallback, OggCloseCallback, OggTellCallback};

size_t OggReadCallback(void* destination, size_t itemSize, size_t itemCount, void* region) {
  auto* r = static_cast<OggRegion*>(region);
  if (itemSize == 0 || r->m_dwPos >= r->m_dwSize) return 0;
  size_t count = std::min<size_t>((r->m_dwSize - r->m_dwPos) / itemSize, itemCount);
  if (count == 0) return 0;
  // One positioned read: streams of other channels on the same archive file
  // never disturb it.
  uint64_t at = (uint64_t)r->m_dwBase + r->m_dwPos;
  OVERLAPPED ov{};
  ov.Offset = (DWORD)at;
  ov.OffsetHigh = (DWORD)(at >> 32);
  DWORD got = 0;
  if (!ReadFile(r->m_hFile, destination, (DWORD)(count * itemSize), &got, &ov)) return 0;
  r->m_dwPos += got;
  return got;
}

int OggSeekCallback(void* region, ogg_int64_t offset, int origin) {
  auto* r = static_cast<OggRegion*>(region);
  const int64_t low = (int32_t)(uint32_t)offset;  // only the low 32 bits count
  int64_t position;
  switch (origin) {
    case SEEK_SET: position = low; break;
    case SEEK_CUR: position = (int64_t)r->m_dwPos + low; break;
    case SEEK_END: position = (int64_t)r->m_dwSize + low; break;
    default: return -1;
  }
  if (position < 0 || position > (int64_t)UINT32_MAX) return -1;
  r->m_dwPos = (DWORD)position;
  return 0;
}

int OggCloseCallback(void*) { return 0; }

long OggTellCallback(void* region) { return (long)static_cast<OggRegion*>(region)->m_dwPos; }

int OpenArchiveOggRegion(int ch, const char* name) {
  SoundChannel& c = Channel(ch);
  OggRegion& r = c.m_Stream.m_Region;
  CArc* arc = c.m_pSourceArc;
  if (!arc) return 0;
  int size = arc->GetSize(name);
  if (size == -1) return 0;
  HANDLE file = arc->Seek(name);
  const KvaEntry* entry = arc->GetEntry(arc->Find(name));
  DWORD base = 0;
  if (!file || !entry || !arc->GetPosition(*entry, &base)) return 0;
  r.m_dwSize = (DWORD)size;
  r.m_hFile = file;
  r.m_dwBase = base;
  r.m_dwPos = 0;
  return 1;
}

std::string ShownSoundFile(const SoundChannel& c, const char* path) {
  if (c.m_pSourceArc) return ShownMember(*c.m_pSourceArc, path);
  return ShownPath(path);
}

void ShowSoundFileBox(const char* text, const char* caption, const char* file, const char* expected) {
  const std::string what = file ? std::string(file) + " to be " + expected : std::string(expected);
  ReportFault(FaultTopic::kFile, text, what.c_str());
  MessageBoxA(g_hWnd, text, caption, MB_OK);
}

namespace {

void ShowOggBox(const SoundChannel& c, const char* path, const char* text, const char* expected = kOggExpected) {
  ShowSoundFileBox(text, "エラー", ShownSoundFile(c, path).c_str(), expected);
}

}  // namespace

int OpenOggStream(const char* path, int ch) {
  SoundChannel& c = Channel(ch);
  CScopedLock lock(&c.m_Stream.m_Lock);
  if (!c.m_pSourceArc) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    c.m_Stream.m_pFile = file;
    if (ov_open_callbacks(&c.m_Stream, &c.m_OggFile, nullptr, 0, g_LooseFileCallbacks) != 0) {
      ShowOggBox(c, path, "PCMデータのオープンに失敗しました。");
      CloseHandle(file);
      c.m_Stream.m_pFile = nullptr;
      return -1;
    }
    if (ov_seekable(&c.m_OggFile) == 0)
      ShowOggBox(c, path, "seekableではありませんでした。", "a file that can be read anywhere (seekable)");
  } else {
    // A failed open leaves no archive behind, so that the channel's next
    // loose file is not looked for in it.
    if (!OpenArchiveOggRegion(ch, path)) {
      c.m_pSourceArc = nullptr;
      return -1;
    }
    if (ov_open_callbacks(&c.m_Stream.m_Region, &c.m_OggFile, nullptr, 0, g_OggCallbacks) != 0) {
      ShowOggBox(c, path, "PCMデータのオープンに失敗しました。");
      c.m_pSourceArc = nullptr;
      return -1;
    }
    if (ov_seekable(&c.m_OggFile) == 0) ov_clear(&c.m_OggFile);
  }
  if (!ov_info(&c.m_OggFile, -1)) {
    ShowOggBox(c, path, "PCM情報が取得できませんでした。", "an Ogg Vorbis file with its stream's information");
    CloseOggStream(ch);
    c.m_pSourceArc = nullptr;
    return -1;
  }
  c.m_nCarryBytes = 0;
  return 0;
}

int ReadOggStream(int ch, int offset, int clamp) {
  SoundChannel& c = Channel(ch);
  CScopedLock lock(&c.m_Stream.m_Lock);
  // One block is one second of the channel (a half of its buffer), whatever
  // the stream's own format: a stream of another rate or channel count
  // plays wrongly but never runs past the half or the decode buffer.
  const int align = std::max<int>(c.m_pFormat->nBlockAlign, 1);
  int want = (int)c.m_pFormat->nAvgBytesPerSec;
  offset = std::clamp(offset, 0, want);
  // Cut at the loop end: only the bytes after `offset` are new.
  if (clamp == 1 && (unsigned)c.m_nDecodedFrames < (unsigned)c.m_nLoopEnd &&
      (unsigned)c.m_nDecodedFrames + (unsigned)(want - offset) / align > (unsigned)c.m_nLoopEnd)
    want = offset + (int)((unsigned)c.m_nLoopEnd - (unsigned)c.m_nDecodedFrames) * align;
  if (c.m_nCarryBytes != 0 && c.m_nCarryBytes + want <= (int)kSoundDecodeBytes)
    memmove(c.m_abDecode, c.m_abDecode + want, (size_t)c.m_nCarryBytes);
  int total = std::min(c.m_nCarryBytes + offset, want);
  c.m_nCarryBytes = 0;
  int holes = 0;
  while (total < want) {
    int bitstream = 0;
    long n = ov_read(&c.m_OggFile, reinterpret_cast<char*>(c.m_abDecode) + total, want - total, 0, 2, 1, &bitstream);
    // A hole in the data is skipped; the end or any other error ends the block.
    if (n == OV_HOLE && ++holes <= kMaxHoles) continue;
    if (n <= 0) break;
    holes = 0;
    c.m_nDecodedFrames += (int)(n / align);
    total += (int)n;
  }
  c.m_nCarryBytes = total > want ? total - want : 0;
  return total;
}

int SeekOggStream(int ch, int frame) {
  SoundChannel& c = Channel(ch);
  CScopedLock lock(&c.m_Stream.m_Lock);
  if (ov_pcm_seek(&c.m_OggFile, frame) != 0) {
    MessageBoxA(g_hWnd, "oggデータのシークに失敗しました。", "エラー", MB_OK);
    return 0;
  }
  c.m_nDecodedFrames = frame;
  return 1;
}

int CloseOggStream(int ch) {
  SoundChannel& c = Channel(ch);
  CScopedLock lock(&c.m_Stream.m_Lock);
  if (ov_clear(&c.m_OggFile) != 0) {
    MessageBoxA(g_hWnd, "PCMデータのクローズに失敗しました。", "エラー", MB_OK);
    return 0;
  }
  if (c.m_pSourceArc) c.m_pSourceArc = nullptr;
  else c.m_Stream.m_pFile = nullptr;  // closed by ov_clear
  memset(c.m_abDecode, 0, sizeof c.m_abDecode);
  return 1;
}

HRESULT OpenWaveFile(const char* path, int ch) {
  SoundChannel& c = Channel(ch);
  c.m_hWave = mmioOpenA(const_cast<LPSTR>(path), nullptr, MMIO_ALLOCBUF | MMIO_READ);
  if (!c.m_hWave) return E_FAIL;
  return ReadWaveFormat(ch);
}

HRESULT ReadWaveFormat(int ch) {
  SoundChannel& c = Channel(ch);
  HMMIO h = c.m_hWave;
  if (!h) return E_FAIL;
  c.m_ckRiff = MMCKINFO{};
  if (mmioDescend(h, &c.m_ckRiff, nullptr, 0) != MMSYSERR_NOERROR || c.m_ckRiff.ckid != FOURCC_RIFF ||
      c.m_ckRiff.fccType != mmioFOURCC('W', 'A', 'V', 'E'))
    return FailWave(c);
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(h, &fmt, &c.m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || fmt.cksize < 16) return FailWave(c);
  BYTE raw[16];
  if (mmioRead(h, reinterpret_cast<HPSTR>(raw), 16) != 16) return FailWave(c);
  PCMWAVEFORMAT format{};
  format.wf.wFormatTag = Le16(raw);
  format.wf.nChannels = Le16(raw + 2);
  format.wf.nSamplesPerSec = Le32(raw + 4);
  format.wf.nAvgBytesPerSec = Le32(raw + 8);
  format.wf.nBlockAlign = Le16(raw + 12);
  format.wBitsPerSample = Le16(raw + 14);
  // The sub-format of the extensible form: the first two bytes of its GUID,
  // 22 bytes into the extra bytes.
  WORD subFormat = 0;
  if (format.wf.wFormatTag != WAVE_FORMAT_PCM) {
    // The extra format bytes are read; only the extensible form's sub-format
    // is used: the data is otherwise copied as it is, in the channel's own
    // format (rate and channel count).
    BYTE size[2];
    if (mmioRead(h, reinterpret_cast<HPSTR>(size), 2) != 2) return FailWave(c);
    LONG at = 0;
    for (LONG left = Le16(size); left > 0;) {
      BYTE scratch[256];
      LONG n = std::min<LONG>(left, sizeof scratch);
      if (mmioRead(h, reinterpret_cast<HPSTR>(scratch), n) != n) return FailWave(c);
      for (LONG i = 0; i < n; i++, at++) {
        if (at == 6) subFormat = scratch[i];
        if (at == 7) subFormat = (WORD)(subFormat | scratch[i] << 8);
      }
      left -= n;
    }
  }
  if (mmioAscend(h, &fmt, 0) != MMSYSERR_NOERROR) return FailWave(c);
  const WORD bits = format.wBitsPerSample;
  const bool pcm = format.wf.wFormatTag == WAVE_FORMAT_PCM ||
                   (format.wf.wFormatTag == kWaveFormatExtensible && subFormat == WAVE_FORMAT_PCM);
  const bool whole = format.wf.nChannels > 0 && format.wf.nBlockAlign == format.wf.nChannels * (bits / 8);
  if (bits != 16 && !(pcm && whole && (bits == 8 || bits == 24 || bits == 32))) {
    // Samples the channel cannot take: played, they would be noise. (The
    // script's line names the sound.)
    char expected[160];
    snprintf(expected, sizeof expected,
             "a RIFF WAVE of 16-bit samples, or of whole 8, 24 or 32-bit PCM samples (this one: format %u, %u bits)",
             format.wf.wFormatTag, bits);
    ShowSoundFileBox("PCMデータのオープンに失敗しました。", "エラー", nullptr, expected);
    return FailWave(c);
  }
  c.m_wWaveBits = bits;
  return S_OK;
}

HRESULT SeekWaveData(int ch) {
  SoundChannel& c = Channel(ch);
  HMMIO h = c.m_hWave;
  if (!h || mmioSeek(h, (LONG)(c.m_ckRiff.dwDataOffset + 4), SEEK_SET) == -1) return E_FAIL;
  c.m_ckData = MMCKINFO{};
  c.m_ckData.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(h, &c.m_ckData, &c.m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return E_FAIL;
  // Only the data the file holds counts: a cut file ends where its bytes do.
  LONG start = (LONG)c.m_ckData.dwDataOffset;
  LONG end = mmioSeek(h, 0, SEEK_END);
  if (end < 0 || mmioSeek(h, start, SEEK_SET) != start) return E_FAIL;
  c.m_ckData.cksize = std::min<DWORD>(c.m_ckData.cksize, (DWORD)(end - start));
  return S_OK;
}

HRESULT ReadWaveData(int ch, DWORD wanted, DWORD start, BYTE* destination, DWORD* read) {
  SoundChannel& c = Channel(ch);
  *read = 0;
  HMMIO h = c.m_hWave;
  MMIOINFO info{};
  if (!h || mmioGetInfo(h, &info, 0) != MMSYSERR_NOERROR) return E_FAIL;
  auto next = [&](BYTE* b) {
    if (info.pchNext == info.pchEndRead &&
        (mmioAdvance(h, &info, MMIO_READ) != MMSYSERR_NOERROR || info.pchNext == info.pchEndRead))
      return false;
    *b = (BYTE)*info.pchNext++;
    return true;
  };
  // n is where the bytes end in the destination; they start at `start`.
  DWORD n;
  const DWORD width = c.m_wWaveBits == 8 || c.m_wWaveBits == 24 || c.m_wWaveBits == 32 ? c.m_wWaveBits / 8u : 0;
  if (width == 0) {
    n = std::min(wanted, c.m_ckData.cksize);
    for (DWORD i = start; i < n; i++) {
      if (!next(&destination[i])) {
        mmioSetInfo(h, &info, 0);
        return E_FAIL;
      }
    }
    if (n > start) c.m_ckData.cksize -= n - start;
  } else {
    // Each sample becomes 16 bits: its two most significant bytes (8-bit
    // samples are unsigned, their midpoint 128 the silence).
    n = (DWORD)std::min<uint64_t>(wanted, (uint64_t)(c.m_ckData.cksize / width) * 2) & ~1u;
    for (DWORD i = start; i + 1 < n; i += 2) {
      BYTE sample[4] = {};
      for (DWORD k = 0; k < width; k++) {
        if (!next(&sample[k])) {
          mmioSetInfo(h, &info, 0);
          return E_FAIL;
        }
      }
      if (width == 1) {
        destination[i] = 0;
        destination[i + 1] = (BYTE)(sample[0] ^ 0x80);
      } else {
        destination[i] = sample[width - 2];
        destination[i + 1] = sample[width - 1];
      }
    }
    if (n > start) c.m_ckData.cksize -= (n - start) / 2 * width;
  }
  if (mmioSetInfo(h, &info, 0) != MMSYSERR_NOERROR) return E_FAIL;
  *read = n;
  return S_OK;
}
