// FindFirstFileA / FindNextFileA / FindClose: the entries of one folder
// whose names match a pattern of "*" and "?", without letter case, returned
// as CP932.
#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "platform/internal/text.h"
#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

// A search takes its whole listing up front: FindFirstFileA resolves the folder, then collects,
// sorts and converts the matching entries into a FindObj, hands out the first and puts the object
// in the handle table. FindNextFileA only steps through that snapshot, so later changes in the
// folder do not show. FindClose drops the table's reference, while a FindNextFileA still running
// keeps the object alive through its own.
struct FindObj : Object {
  FindObj() : Object(Kind::Find) {}
  std::mutex mutex;
  std::vector<WIN32_FIND_DATAA> items;
  size_t next = 0;
};

// Only ASCII letters fold: 'A' (65) becomes 97, while accented letters must match exactly.
uint32_t Fold(uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// One element per code point, so that "?" stands for a character and not for one UTF-8 byte.
std::vector<uint32_t> CodePoints(std::string_view s) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < s.size()) out.push_back(Fold(DecodeUtf8(s, &i)));
  return out;
}

// "*" matches any run of characters, "?" exactly one.
bool Match(const std::vector<uint32_t>& p, const std::vector<uint32_t>& s) {
  // star is the place of the last "*" met, SIZE_MAX while there is none; mark is where the text
  // after its run begins.
  size_t pi = 0, si = 0, star = SIZE_MAX, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
      pi++;
      si++;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != SIZE_MAX) {
      // On a mismatch the last "*" takes one more character. With "*ab" and "aab", 'b' fails on
      // the second 'a', so mark becomes 1 and "ab" matches from there.
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') pi++;
  return pi == p.size();
}

// As on Windows, a pattern ending in ".*" also matches names without an
// extension ("*.*" matches every name).
bool MatchName(const std::string& pattern, const std::string& name) {
  std::vector<uint32_t> s = CodePoints(name);
  if (Match(CodePoints(pattern), s)) return true;
  // "read*.*" is tried again as "read*", which finds "readme".
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
    return Match(CodePoints(pattern.substr(0, pattern.size() - 2)), s);
  return false;
}

// Unix time 0 gives 116444736000000000.
FILETIME ToFileTime(const struct timespec& ts) {
  // 100 ns units since 1601-01-01.
  uint64_t t = ((uint64_t)ts.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)ts.tv_nsec / 100;
  return FILETIME{(DWORD)t, (DWORD)(t >> 32)};
}

// False when the name cannot be given in CP932 or is too long.
bool Fill(const std::string& dir, const std::string& name, WIN32_FIND_DATAA* d) {
  struct stat st;
  // stat follows links, so a link shows its target's data and a dangling one is left out.
  if (stat(JoinPath(dir, name).c_str(), &st) != 0) return false;
  bool lossy = false;
  std::string cp = Utf8ToCp932(name, &lossy);
  // At most MAX_PATH - 1 bytes, so the zero from the memset ends the name.
  if (lossy || cp.size() >= MAX_PATH) return false;
  memset(d, 0, sizeof(*d));
  d->dwFileAttributes = FileAttributes(st);
  d->ftCreationTime = ToFileTime(st.st_mtim);
  d->ftLastAccessTime = ToFileTime(st.st_atim);
  d->ftLastWriteTime = ToFileTime(st.st_mtim);
  // 5 GiB is split into high 1 and low 1073741824.
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : (uint64_t)st.st_size;
  d->nFileSizeHigh = (DWORD)(size >> 32);
  d->nFileSizeLow = (DWORD)size;
  memcpy(d->cFileName, cp.data(), cp.size());
  return true;
}

}  // namespace
}  // namespace plat::kern

using namespace plat::kern;

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ParsedPath p;
  if (!ParsePath(pattern, &p)) return INVALID_HANDLE_VALUE;
  if (p.count == 0 || p.trailingSeparator) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // a root or "folder\": no name to look for
    return INVALID_HANDLE_VALUE;
  }
  std::string dir;
  if (!ResolveFolders(p, p.count - 1, &dir)) return INVALID_HANDLE_VALUE;
  const std::string pat = p.path.substr(p.LastAt());

  auto find = std::make_shared<FindObj>();
  if (pat.find_first_of("*?") == std::string::npos) {
    std::string actual;
    WIN32_FIND_DATAA d;
    if (FindEntry(dir, pat, &actual) && Fill(dir, actual, &d)) find->items.push_back(d);
  } else {
    std::vector<std::string> names;
    // A folder that cannot be opened leaves no names and ends as ERROR_FILE_NOT_FOUND.
    if (DIR* dp = opendir(dir.c_str())) {
      bool root = dir == "/" || (p.count == 1 && p.Base() != "/");
      while (dirent* e = readdir(dp)) {
        std::string name = e->d_name;
        if (root && (name == "." || name == "..")) continue;
        if (MatchName(pat, name)) names.push_back(std::move(name));
      }
      closedir(dp);
    }
    // Names that differ only in case fall back to byte order, so the result does not depend on
    // readdir's order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
      if (rank(a) != rank(b)) return rank(a) < rank(b);
      int c = plat::CompareNoCase(a, b);
      return c != 0 ? c < 0 : a < b;
    });
    for (const std::string& name : names) {
      WIN32_FIND_DATAA d;
      if (Fill(dir, name, &d)) find->items.push_back(d);
    }
  }
  if (find->items.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = find->items[0];
  // Set before InsertHandle, since no other thread can reach the object until then.
  find->next = 1;
  return InsertHandle(std::move(find));
}

BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  auto find = Lookup<FindObj>(h, Kind::Find);
  if (!find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(find->mutex);
  if (find->next >= find->items.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  // A null data still uses up the entry.
  if (data) *data = find->items[find->next];
  find->next++;
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  if (!RemoveHandle(h, KindBit(Kind::Find))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
