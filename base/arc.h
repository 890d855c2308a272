// Reader of one KVA archive. The file holds a 273-byte header (the data base
// at byte 4 and the index size at byte 8, both unsigned 32-bit little-endian;
// the rest is reserved), the index from byte 273 on (40-byte entries), and the
// members' bytes, each at data base + entry offset (a position below 4 GB).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win.h"

// One index entry as the file holds it: a NUL-terminated name (a name that
// fills all 32 bytes is compared as those 32 bytes), the offset from the data
// base and the size.
struct KvaEntry {
  char name[32];
  DWORD offset;
  DWORD size;
};
static_assert(sizeof(KvaEntry) == 40, "index entries are 40 bytes");

constexpr DWORD kKvaHeaderSize = 273;
constexpr DWORD kKvaEntrySize = 40;

// The reader is not locked. Find, GetSize, Read and ReadAt may run on several
// threads at once (the sound channels read members of one archive); they
// read with positioned reads and never depend on the file pointer, which
// only Seek and ReadChunked use. Open, Reopen and Close must not overlap any
// other call.
class CArc {
 public:
  CArc();
  ~CArc();

  // Opens the archive and loads its index: 1, or 0 when the file is missing,
  // shorter than its header, its index size is 0 or larger than the rest of
  // the file, or the index cannot be read. After a failure the reader has no
  // open file and no index, as for a missing archive, and keeps the path
  // (GetPath). With `sectorFlag` 1 the chunk size is first taken from the
  // drive of the path's first character.
  virtual int Open(const char* path, int sectorFlag);
  // Closes and opens the stored path again, keeping the loaded index: 1 when
  // the file opened, 0 otherwise (also when no path is stored or no index
  // was loaded).
  virtual int Reopen();
  // Closes the file; the index stays. Always 1.
  virtual int Close();
  // Reads n bytes at the file pointer, in chunks: n, or -1 when a read fails,
  // the file ends first, or n is 0.
  virtual int ReadChunked(void* buffer, DWORD n);
  virtual unsigned GetCount();
  // Index of the member (letter case of A-Z ignored), -1 when absent or when
  // no file is open. Starts at the last hit, so neighbouring look-ups are cheap.
  virtual int Find(const char* name);
  // The member's size, -1 when absent. Sets the last hit.
  virtual int GetSize(const char* name);
  // Reads the whole member into the buffer of `capacity` bytes: its size, or
  // -1 when absent, larger than the buffer, of size 0, not wholly in the file
  // or damaged (GetPosition). Sets the last hit.
  virtual int Read(const char* name, void* buffer, DWORD capacity);
  // Moves the file pointer to the member's first byte and returns the file
  // handle (the caller must not close it), or null when absent or damaged.
  // Sets the last hit.
  virtual HANDLE Seek(const char* name);
  // Takes the chunk size from the bytes per sector of the drive with this
  // letter: that size, or 0 when the drive gives none (the chunk size stays).
  virtual int SetSectorSize(char driveLetter);

  // Reads n bytes at the file position `position`, in chunks, leaving the
  // file pointer alone: n, or -1 as ReadChunked.
  int ReadAt(uint64_t position, void* buffer, DWORD n) const;
  // The loaded entry, or null when the index is out of range.
  const KvaEntry* GetEntry(int index) const;
  // The file position of an entry's first byte: data base + offset. False
  // when the sum passes 4 GB: positions are 32-bit, and the entry is damaged
  // (wrapped round, it would name other bytes of the archive).
  bool GetPosition(const KvaEntry& entry, DWORD* position) const {
    if (entry.offset > 0xFFFFFFFFu - m_dwDataBase) return false;
    *position = m_dwDataBase + entry.offset;
    return true;
  }
  DWORD GetDataBase() const { return m_dwDataBase; }
  // The open file, or null.
  HANDLE GetFile() const { return m_hFile; }
  // The path of the last Open, also of one that failed (the archive is not
  // there, or damaged); empty before any.
  const char* GetPath() const { return m_szPath; }
  int GetLastHit() const { return m_nLastHit.load(std::memory_order_relaxed); }
  // Why the last Open failed although a file of that path opened: the file is
  // no archive this reader can read ("shorter than its header", say). Null
  // after a successful Open, or when the file was not there.
  const char* GetOpenFault() const { return m_pszOpenFault; }
  // Why a member of the loaded index cannot be read whole ("it passes the
  // end of the archive", say), or null: it can, or the index has no such member.
  const char* GetMemberFault(const char* name) const;

  CArc(const CArc&) = delete;
  CArc& operator=(const CArc&) = delete;

 private:
  void Reset();
  DWORD ChunkSize() const { return m_nChunkSize > 0 ? static_cast<DWORD>(m_nChunkSize) : 32768u; }

  DWORD m_dwDataBase;
  DWORD m_dwIndexSize;
  uint64_t m_qwFileSize;  // the file's size when the index was read
  const char* m_pszOpenFault;
  HANDLE m_hFile;
  KvaEntry* m_pIndex;
  std::atomic<int> m_nLastHit;
  int m_nChunkSize;
  char m_szPath[MAX_PATH + 1];
};
