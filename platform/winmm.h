// winmm family: the multimedia clock, wave formats and RIFF file reading.
#pragma once

#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END of mmioSeek

#include "platform/wintypes.h"

typedef UINT MMRESULT;
#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_INVALPARAM 11

struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};
typedef TIMECAPS* LPTIMECAPS;

// The same clock as GetTickCount.
DWORD timeGetTime();
MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

// ---- wave formats ------------------------------------------------------------
#define WAVE_FORMAT_PCM 1

// The format record as a RIFF "fmt " chunk begins: 14 bytes, then the bits
// per sample of PCM data (PCMWAVEFORMAT, 16 bytes in a file).
struct WAVEFORMAT {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
};
struct PCMWAVEFORMAT {
  WAVEFORMAT wf;
  WORD wBitsPerSample;
};
// With the size of the extra bytes that follow it (0 for PCM).
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

// ---- RIFF files through the multimedia file calls ------------------------------
// Files are opened with CreateFileA, so names follow the layer's path rules.
// Offsets are 32-bit; chunk sizes and ids are read little-endian.
typedef DWORD FOURCC;
#define mmioFOURCC(a, b, c, d)                                                                          \
  ((FOURCC)(BYTE)(a) | ((FOURCC)(BYTE)(b) << 8) | ((FOURCC)(BYTE)(c) << 16) | ((FOURCC)(BYTE)(d) << 24))
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')

struct HMMIO__ {
  int unused;
};
typedef HMMIO__* HMMIO;
typedef char* HPSTR;

// A chunk: its id and size as stored; the form or list type of a "RIFF" or
// "LIST" chunk; the file offset of its data (for "RIFF" and "LIST", of the
// type that begins it).
struct MMCKINFO {
  FOURCC ckid;
  DWORD cksize;
  FOURCC fccType;
  DWORD dwDataOffset;
  DWORD dwFlags;
};
typedef MMCKINFO* LPMMCKINFO;
typedef const MMCKINFO* LPCMMCKINFO;

// The state of an open file with its own buffer (MMIO_ALLOCBUF). Between
// mmioGetInfo and mmioSetInfo the caller may read the bytes from pchNext up
// to pchEndRead itself, and mmioAdvance refills the buffer with the bytes
// that follow it.
struct MMIOINFO {
  DWORD dwFlags;
  FOURCC fccIOProc;
  void* pIOProc;
  UINT wErrorRet;  // why mmioOpenA failed
  HANDLE htask;
  LONG cchBuffer;
  HPSTR pchBuffer;
  HPSTR pchNext;
  HPSTR pchEndRead;
  HPSTR pchEndWrite;
  LONG lBufOffset;   // file offset of pchBuffer[0]
  LONG lDiskOffset;  // file offset of the next byte read from the disk
  DWORD adwInfo[3];
  DWORD dwReserved1;
  DWORD dwReserved2;
  HMMIO hmmio;
};
typedef MMIOINFO* LPMMIOINFO;
typedef const MMIOINFO* LPCMMIOINFO;

#define MMIO_READ 0x00000000u
#define MMIO_ALLOCBUF 0x00010000u
#define MMIO_FINDCHUNK 0x0010u
#define MMIO_FINDRIFF 0x0020u
#define MMIO_FINDLIST 0x0040u
#define MMIO_DEFAULTBUFFER 8192

#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)

// Reading only: MMIO_READ, optionally MMIO_ALLOCBUF (a buffer of
// MMIO_DEFAULTBUFFER bytes). Null on failure, with the reason in
// info->wErrorRet when info is given.
HMMIO mmioOpenA(LPSTR name, LPMMIOINFO info, DWORD flags);
MMRESULT mmioClose(HMMIO mmio, UINT flags);
// Bytes read (0 at the end), or -1.
LONG mmioRead(HMMIO mmio, HPSTR buffer, LONG count);
// SEEK_SET, SEEK_CUR or SEEK_END: the new offset, or -1.
LONG mmioSeek(HMMIO mmio, LONG offset, int origin);
// Reads the chunk header at the current offset into *ck (flags 0), or looks
// from there for the chunk with ck->ckid (MMIO_FINDCHUNK), the "RIFF" or
// "LIST" chunk with ck->fccType (MMIO_FINDRIFF, MMIO_FINDLIST), stepping over
// others (and their pad byte when their size is odd), not past the end of
// `parent`. Leaves the offset at the chunk's data (after the type of "RIFF"
// and "LIST"). MMIOERR_CHUNKNOTFOUND when there is none.
MMRESULT mmioDescend(HMMIO mmio, LPMMCKINFO ck, LPCMMCKINFO parent, UINT flags);
// Moves to the end of the chunk (and its pad byte).
MMRESULT mmioAscend(HMMIO mmio, LPMMCKINFO ck, UINT flags);
MMRESULT mmioGetInfo(HMMIO mmio, LPMMIOINFO info, UINT flags);
MMRESULT mmioSetInfo(HMMIO mmio, LPCMMIOINFO info, UINT flags);
// MMIO_READ: the buffer takes the next bytes of the file; at the end of the
// file it succeeds with pchNext equal to pchEndRead. MMIOERR_UNBUFFERED
// without a buffer of its own.
MMRESULT mmioAdvance(HMMIO mmio, LPMMIOINFO info, UINT flags);
