// KVA archive reader.
#include "base/arc.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

DWORD LoadLe32(const void* p) {
  const BYTE* b = static_cast<const BYTE*>(p);
  return static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
         static_cast<DWORD>(b[3]) << 24;
}

int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Whole-name comparison folding only A-Z. The entry's name ends at its NUL or
// after its 32 bytes; the wanted name is read no further than its own NUL.
bool NameEquals(const char* want, const char* entry) {
  for (int i = 0; i < 32; i++) {
    int a = FoldAscii(static_cast<unsigned char>(want[i]));
    int b = FoldAscii(static_cast<unsigned char>(entry[i]));
    if (a != b) return false;
    if (a == 0) return true;
  }
  return want[32] == 0;
}

// The cheap test on the first two bytes, as signed bytes: equal, or both
// differing by the letter-case distance in the same direction.
bool QuickMatch(int c0, int c1, const char* entry) {
  int e0 = static_cast<signed char>(entry[0]);
  int e1 = static_cast<signed char>(entry[1]);
  return (c0 == e0 && c1 == e1) || (c0 == e0 + 32 && c1 == e1 + 32) || (c0 + 32 == e0 && c1 + 32 == e1);
}

}  // namespace

CArc::CArc()
    : m_dwDataBase(0),
      m_dwIndexSize(0),
      m_qwFileSize(0),
      m_pszOpenFault(nullptr),
      m_hFile(nullptr),
      m_pIndex(nullptr),
      m_nLastHit(0),
      m_nChunkSize(0) {
  m_szPath[0] = 0;
}

CArc::~CArc() {
  Close();
  delete[] m_pIndex;
}

void CArc::Reset() {
  Close();
  delete[] m_pIndex;
  m_pIndex = nullptr;
  m_dwDataBase = 0;
  m_dwIndexSize = 0;
  m_qwFileSize = 0;
  m_pszOpenFault = nullptr;
  m_szPath[0] = 0;
  m_nLastHit.store(0, std::memory_order_relaxed);
}

int CArc::Open(const char* path, int sectorFlag) {
  Reset();
  if (path == nullptr || path[0] == 0 || strlen(path) > MAX_PATH) return 0;
  if (sectorFlag == 1) SetSectorSize(path[0]);
  // The path stays after a failure too: the author's reports name it among
  // the places a member was looked for.
  strcpy(m_szPath, path);
  // The file is there: a failure from here on is the file's fault.
  auto fail = [&](const char* fault) {
    Reset();
    strcpy(m_szPath, path);
    m_pszOpenFault = fault;
    return 0;
  };

  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return 0;
  m_hFile = h;

  BYTE header[kKvaHeaderSize] = {};
  DWORD fileHigh = 0;
  SetLastError(NO_ERROR);
  DWORD fileLow = GetFileSize(h, &fileHigh);
  uint64_t fileSize = static_cast<uint64_t>(fileHigh) << 32 | fileLow;
  if (fileLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) fileSize = 0;
  if (fileSize < kKvaHeaderSize) return fail("shorter than its header");
  if (ReadAt(0, header, kKvaHeaderSize) != static_cast<int>(kKvaHeaderSize)) return fail("its header cannot be read");
  DWORD indexSize = LoadLe32(header + 8);
  // An index of 0 bytes cannot be read; one larger than the rest of the file
  // is damage, not an allocation to make.
  if (indexSize == 0) return fail("its index is empty");
  if (indexSize > fileSize - kKvaHeaderSize) return fail("its index passes the end of the file");
  // Room for the whole index as stored, with its incomplete last entry.
  size_t entries = indexSize / kKvaEntrySize + 1;
  m_pIndex = new (std::nothrow) KvaEntry[entries]();
  if (m_pIndex == nullptr) return fail("its index is too large to load");
  if (ReadAt(kKvaHeaderSize, m_pIndex, indexSize) != static_cast<int>(indexSize))
    return fail("its index cannot be read");
  for (size_t i = 0; i < indexSize / kKvaEntrySize; i++) {
    KvaEntry& e = m_pIndex[i];
    e.offset = LoadLe32(&e.offset);
    e.size = LoadLe32(&e.size);
  }
  m_dwDataBase = LoadLe32(header + 4);
  m_dwIndexSize = indexSize;
  m_qwFileSize = fileSize;
  return 1;
}

int CArc::Reopen() {
  Close();
  if (m_szPath[0] == 0 || m_pIndex == nullptr) return 0;
  HANDLE h =
      CreateFileA(m_szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return 0;
  m_hFile = h;
  return 1;
}

int CArc::Close() {
  if (m_hFile != nullptr) CloseHandle(m_hFile);
  m_hFile = nullptr;
  return 1;
}

int CArc::ReadChunked(void* buffer, DWORD n) {
  if (m_hFile == nullptr || n == 0 || n > static_cast<DWORD>(INT_MAX)) return -1;
  BYTE* dst = static_cast<BYTE*>(buffer);
  DWORD chunk = ChunkSize();
  DWORD done = 0;
  while (done < n) {
    DWORD ask = n - done < chunk ? n - done : chunk;
    DWORD got = 0;
    // Advance by what arrived: a short read is not a whole chunk.
    if (!ReadFile(m_hFile, dst + done, ask, &got, nullptr) || got == 0 || got > ask) return -1;
    done += got;
  }
  return static_cast<int>(n);
}

int CArc::ReadAt(uint64_t position, void* buffer, DWORD n) const {
  if (m_hFile == nullptr || n == 0 || n > static_cast<DWORD>(INT_MAX)) return -1;
  BYTE* dst = static_cast<BYTE*>(buffer);
  DWORD chunk = ChunkSize();
  DWORD done = 0;
  while (done < n) {
    DWORD ask = n - done < chunk ? n - done : chunk;
    uint64_t at = position + done;
    OVERLAPPED ov = {};
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(m_hFile, dst + done, ask, &got, &ov) || got == 0 || got > ask) return -1;
    done += got;
  }
  return static_cast<int>(n);
}

unsigned CArc::GetCount() { return m_dwIndexSize / kKvaEntrySize; }

const KvaEntry* CArc::GetEntry(int index) const {
  if (m_pIndex == nullptr || index < 0 || static_cast<unsigned>(index) >= m_dwIndexSize / kKvaEntrySize) return nullptr;
  return &m_pIndex[index];
}

int CArc::Find(const char* name) {
  if (m_hFile == nullptr || m_pIndex == nullptr || name == nullptr) return -1;
  const int count = static_cast<int>(GetCount());
  const int start = m_nLastHit.load(std::memory_order_relaxed);
  const bool fromHit = start >= 0 && start < count;
  const int c0 = static_cast<signed char>(name[0]);
  const int c1 = c0 != 0 ? static_cast<signed char>(name[1]) : 0;
  int found = -1;
  // Quick test first, from the last hit and then from the start; then the
  // full comparison of every entry in the same two ranges.
  for (int i = fromHit ? start : count; i < count && found < 0; i++)
    if (QuickMatch(c0, c1, m_pIndex[i].name) && NameEquals(name, m_pIndex[i].name)) found = i;
  for (int i = 0; i < count && found < 0; i++)
    if (QuickMatch(c0, c1, m_pIndex[i].name) && NameEquals(name, m_pIndex[i].name)) found = i;
  for (int i = fromHit ? start : count; i < count && found < 0; i++)
    if (NameEquals(name, m_pIndex[i].name)) found = i;
  for (int i = 0; i < count && found < 0; i++)
    if (NameEquals(name, m_pIndex[i].name)) found = i;
  if (found >= 0) m_nLastHit.store(found, std::memory_order_relaxed);
  return found;
}

int CArc::GetSize(const char* name) {
  int index = Find(name);
  m_nLastHit.store(index, std::memory_order_relaxed);
  if (index < 0 || m_pIndex[index].size > static_cast<DWORD>(INT_MAX)) return -1;
  return static_cast<int>(m_pIndex[index].size);
}

int CArc::Read(const char* name, void* buffer, DWORD capacity) {
  int index = Find(name);
  m_nLastHit.store(index, std::memory_order_relaxed);
  if (index < 0) return -1;
  const KvaEntry& e = m_pIndex[index];
  DWORD p = 0;
  if (e.size > capacity || buffer == nullptr || !GetPosition(e, &p)) return -1;
  return ReadAt(p, buffer, e.size);
}

HANDLE CArc::Seek(const char* name) {
  int index = Find(name);
  m_nLastHit.store(index, std::memory_order_relaxed);
  if (index < 0) return nullptr;
  // The position is below 4 GB; the high half of the distance is 0.
  DWORD p = 0;
  if (!GetPosition(m_pIndex[index], &p)) return nullptr;
  LONG high = 0;
  SetLastError(NO_ERROR);
  DWORD r = SetFilePointer(m_hFile, static_cast<LONG>(p), &high, FILE_BEGIN);
  if (r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return nullptr;
  return m_hFile;
}

const char* CArc::GetMemberFault(const char* name) const {
  if (m_pIndex == nullptr || name == nullptr) return nullptr;
  for (unsigned i = 0; i < m_dwIndexSize / kKvaEntrySize; i++) {
    const KvaEntry& e = m_pIndex[i];
    if (!NameEquals(name, e.name)) continue;
    DWORD p = 0;
    if (!GetPosition(e, &p)) return "its position passes 4 GB";
    if (e.size == 0) return "it is empty";
    if (static_cast<uint64_t>(p) + e.size > m_qwFileSize) return "it passes the end of the archive";
    return nullptr;
  }
  return nullptr;
}

int CArc::SetSectorSize(char driveLetter) {
  char root[4] = {driveLetter, ':', '\\', 0};
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) return 0;
  if (sectorsPerCluster == 0xFFFF || bytesPerSector == 0 || bytesPerSector > static_cast<DWORD>(INT_MAX)) return 0;
  m_nChunkSize = static_cast<int>(bytesPerSector);
  return m_nChunkSize;
}
