// The multimedia file calls for reading RIFF files: a file handle of the
// kernel family (so names follow the layer's path rules) with an optional
// buffer of its own, chunk descent and ascent, and direct buffer access.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/kernel.h"
#include "platform/winmm.h"

namespace {

struct MmioFile : HMMIO__ {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool buffered = false;
  std::vector<char> buffer;  // MMIO_DEFAULTBUFFER bytes when buffered
  // The buffer holds the file's bytes [bufOffset, bufOffset + bufLen); the
  // logical offset is bufOffset + next; the file pointer stands at
  // bufOffset + bufLen (where the next disk read starts).
  LONG bufOffset = 0;
  LONG bufLen = 0;
  LONG next = 0;
};

MmioFile* Get(HMMIO h) { return static_cast<MmioFile*>(h); }

LONG FileSize(const MmioFile* m) {
  DWORD high = 0;
  DWORD low = GetFileSize(m->file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  if (high != 0 || low > 0x7FFFFFFFu) return 0x7FFFFFFF;
  return (LONG)low;
}

// Reads at the file pointer: the bytes read, or -1.
LONG DiskRead(MmioFile* m, char* dst, LONG count) {
  LONG done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!ReadFile(m->file, dst + done, (DWORD)(count - done), &got, nullptr)) return -1;
    if (got == 0) break;
    done += (LONG)got;
  }
  return done;
}

// Puts the logical offset at `to`: inside the buffered bytes the buffer
// stays, otherwise it is emptied and the file pointer moved.
bool MoveTo(MmioFile* m, LONG to) {
  if (to < 0) return false;
  if (m->buffered && to >= m->bufOffset && to <= m->bufOffset + m->bufLen) {
    m->next = to - m->bufOffset;
    return true;
  }
  SetLastError(NO_ERROR);
  DWORD r = SetFilePointer(m->file, to, nullptr, FILE_BEGIN);
  if (r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  m->bufOffset = to;
  m->bufLen = 0;
  m->next = 0;
  return true;
}

LONG Tell(const MmioFile* m) { return m->bufOffset + m->next; }

// Refills the buffer with the bytes after its current contents.
bool Refill(MmioFile* m) {
  LONG at = m->bufOffset + m->bufLen;
  LONG got = DiskRead(m, m->buffer.data(), (LONG)m->buffer.size());
  if (got < 0) return false;
  m->bufOffset = at;
  m->bufLen = got;
  m->next = 0;
  return true;
}

LONG Read(MmioFile* m, char* dst, LONG count) {
  if (count <= 0) return 0;
  if (!m->buffered) {
    LONG got = DiskRead(m, dst, count);
    if (got > 0) m->bufOffset += got;
    return got;
  }
  LONG done = 0;
  while (done < count) {
    if (m->next >= m->bufLen) {
      if (!Refill(m)) return -1;
      if (m->bufLen == 0) break;
    }
    LONG n = std::min(count - done, m->bufLen - m->next);
    memcpy(dst + done, m->buffer.data() + m->next, (size_t)n);
    m->next += n;
    done += n;
  }
  return done;
}

DWORD Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((DWORD)p[3] << 24); }

}  // namespace

HMMIO mmioOpenA(LPSTR name, LPMMIOINFO info, DWORD flags) {
  if (info) info->wErrorRet = 0;
  auto fail = [info](UINT code) -> HMMIO {
    if (info) info->wErrorRet = code;
    return nullptr;
  };
  // Reading is all this layer offers.
  if (!name || (flags & ~MMIO_ALLOCBUF) != MMIO_READ) return fail(MMIOERR_CANNOTOPEN);
  HANDLE file =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return fail(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? MMIOERR_FILENOTFOUND : MMIOERR_CANNOTOPEN);
  }
  auto* m = new (std::nothrow) MmioFile;
  if (!m) {
    CloseHandle(file);
    return fail(MMIOERR_OUTOFMEMORY);
  }
  m->file = file;
  if (flags & MMIO_ALLOCBUF) {
    m->buffered = true;
    m->buffer.resize(MMIO_DEFAULTBUFFER);
  }
  return m;
}

MMRESULT mmioClose(HMMIO mmio, UINT) {
  MmioFile* m = Get(mmio);
  if (!m) return MMSYSERR_INVALPARAM;
  BOOL ok = CloseHandle(m->file);
  delete m;
  return ok ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

LONG mmioRead(HMMIO mmio, HPSTR buffer, LONG count) {
  MmioFile* m = Get(mmio);
  if (!m || (!buffer && count > 0) || count < 0) return -1;
  return Read(m, buffer, count);
}

LONG mmioSeek(HMMIO mmio, LONG offset, int origin) {
  MmioFile* m = Get(mmio);
  if (!m) return -1;
  int64_t base;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = Tell(m); break;
    case SEEK_END: {
      LONG size = FileSize(m);
      if (size < 0) return -1;
      base = size;
      break;
    }
    default: return -1;
  }
  int64_t to = base + offset;
  if (to < 0 || to > 0x7FFFFFFF || !MoveTo(m, (LONG)to)) return -1;
  return (LONG)to;
}

MMRESULT mmioDescend(HMMIO mmio, LPMMCKINFO ck, LPCMMCKINFO parent, UINT flags) {
  MmioFile* m = Get(mmio);
  if (!m || !ck) return MMSYSERR_INVALPARAM;
  const FOURCC wantId = ck->ckid, wantType = ck->fccType;
  FOURCC listId = 0;
  if (flags & MMIO_FINDRIFF) listId = FOURCC_RIFF;
  else if (flags & MMIO_FINDLIST) listId = FOURCC_LIST;
  // The parent's data ends at its data offset plus its size.
  const int64_t end = parent ? (int64_t)parent->dwDataOffset + parent->cksize : INT64_MAX;
  for (;;) {
    const int64_t start = Tell(m);
    if (start + 8 > end) return MMIOERR_CHUNKNOTFOUND;
    unsigned char header[12];
    if (Read(m, (char*)header, 8) != 8) return MMIOERR_CHUNKNOTFOUND;
    MMCKINFO found{};
    found.ckid = Le32(header);
    found.cksize = Le32(header + 4);
    found.dwDataOffset = (DWORD)(start + 8);
    const bool isList = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
    if (isList) {
      if (Read(m, (char*)header + 8, 4) != 4) return MMIOERR_CHUNKNOTFOUND;
      found.fccType = Le32(header + 8);
    }
    bool match = true;
    if (flags & MMIO_FINDCHUNK) match = found.ckid == wantId;
    else if (listId) match = found.ckid == listId && found.fccType == wantType;
    if (match) {
      *ck = found;
      return MMSYSERR_NOERROR;
    }
    // Over the chunk and its pad byte to the next one.
    int64_t after = start + 8 + (int64_t)found.cksize + (found.cksize & 1);
    if (after > 0x7FFFFFFF || !MoveTo(m, (LONG)after)) return MMIOERR_CHUNKNOTFOUND;
  }
}

MMRESULT mmioAscend(HMMIO mmio, LPMMCKINFO ck, UINT) {
  MmioFile* m = Get(mmio);
  if (!m || !ck) return MMSYSERR_INVALPARAM;
  int64_t after = (int64_t)ck->dwDataOffset + ck->cksize + (ck->cksize & 1);
  if (after > 0x7FFFFFFF || !MoveTo(m, (LONG)after)) return MMIOERR_CANNOTSEEK;
  return MMSYSERR_NOERROR;
}

MMRESULT mmioGetInfo(HMMIO mmio, LPMMIOINFO info, UINT) {
  MmioFile* m = Get(mmio);
  if (!m || !info) return MMSYSERR_INVALPARAM;
  *info = MMIOINFO{};
  info->dwFlags = m->buffered ? MMIO_ALLOCBUF : 0;
  info->hmmio = mmio;
  if (m->buffered) {
    char* b = m->buffer.data();
    info->cchBuffer = (LONG)m->buffer.size();
    info->pchBuffer = b;
    info->pchNext = b + m->next;
    info->pchEndRead = b + m->bufLen;
    info->pchEndWrite = b + m->buffer.size();
  }
  info->lBufOffset = m->bufOffset;
  info->lDiskOffset = m->bufOffset + m->bufLen;
  return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO mmio, LPCMMIOINFO info, UINT) {
  MmioFile* m = Get(mmio);
  if (!m || !info) return MMSYSERR_INVALPARAM;
  // Only how far the caller has read is taken back.
  if (m->buffered && info->pchBuffer == m->buffer.data()) {
    ptrdiff_t at = info->pchNext - m->buffer.data();
    if (at >= 0 && at <= m->bufLen) m->next = (LONG)at;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT mmioAdvance(HMMIO mmio, LPMMIOINFO info, UINT flags) {
  MmioFile* m = Get(mmio);
  if (!m || flags != MMIO_READ) return MMSYSERR_INVALPARAM;
  if (!m->buffered) return MMIOERR_UNBUFFERED;
  if (!Refill(m)) return MMIOERR_CANNOTREAD;
  if (info) mmioGetInfo(mmio, info, 0);
  return MMSYSERR_NOERROR;
}
