// The handle table, the thread's last error and errno translation.
#include <cerrno>
#include <unordered_map>

#include "platform/internal/text.h"
#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

// Maps handle values to shared objects and keeps the error code of each thread. InsertHandle gives
// the table a reference, LookupHandle returns a further one that keeps the object alive during a
// call, and RemoveHandle takes the table's own out, so an object dies with its last holder. One
// mutex guards both the map and the counter. The CP932 helpers step by whole characters, so a
// trail byte is not taken for a letter.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = 0x1000;
};

// Never destroyed: threads may still close handles while the process exits.
HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

thread_local DWORD t_lastError = 0;

}  // namespace

HANDLE InsertHandle(std::shared_ptr<Object> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  uintptr_t value = t.next;
  // Values run 0x1000, 0x1004 and so on and are not reused after removal, so a stale handle does
  // not reach a newer object.
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return (HANDLE)value;
}

std::shared_ptr<Object> LookupHandle(HANDLE h) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find((uintptr_t)h);
  return it == t.objects.end() ? nullptr : it->second;
}

// kinds is a mask of KindBit values; an object of another kind stays in the table and gives null,
// like an unknown handle.
std::shared_ptr<Object> RemoveHandle(HANDLE h, unsigned kinds) {
  HandleTable& t = Table();
  std::shared_ptr<Object> object;
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find((uintptr_t)h);
  if (it == t.objects.end() || !(kinds & KindBit(it->second->kind))) return nullptr;
  object = std::move(it->second);
  t.objects.erase(it);
  return object;  // released by the caller, outside the table's lock
}

DWORD ErrnoToWin(int e, DWORD fallback) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EIO: return ERROR_GEN_FAILURE;
    case ENOLCK:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;  // a file system without locks
    default: return fallback;
  }
}

void SetLastErrno(int e) { t_lastError = ErrnoToWin(e); }

bool EqualsNoCaseCp932(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    uint8_t ca = (uint8_t)a[i], cb = (uint8_t)b[i];
    if (IsCp932Lead(ca) && i + 1 < a.size()) {
      // Trail bytes can lie in the ASCII letter range, so both bytes must be equal: 83 41 and 83
      // 61 are different characters.
      if (ca != cb || a[i + 1] != b[i + 1]) return false;
      i++;
      continue;
    }
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return false;
  }
  return true;
}

// The longest length up to max that splits no character: for the bytes 41 83 41 and max 2 it is 1.
size_t Cp932Prefix(std::string_view s, size_t max) {
  if (max >= s.size()) return s.size();
  size_t i = 0;
  while (i < max) {
    size_t len = IsCp932Lead((uint8_t)s[i]) && i + 1 < s.size() ? 2 : 1;
    if (i + len > max) break;
    i += len;
  }
  return i;
}

}  // namespace plat::kern

using namespace plat::kern;

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

BOOL CloseHandle(HANDLE h) {
  // The pseudo handle has no table entry, so closing it succeeds and does nothing.
  if (h == CurrentThreadPseudoHandle()) return TRUE;
  // Heaps are left out: HeapDestroy ends them, and the process heap is used through a raw pointer
  // that relies on its handle staying.
  constexpr unsigned kClosable =
      KindBit(Kind::File) | KindBit(Kind::Find) | KindBit(Kind::Event) | KindBit(Kind::Mutex) | KindBit(Kind::Thread);
  std::shared_ptr<Object> object = RemoveHandle(h, kClosable);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
