// The one path resolver behind every call that takes a file name: Windows
// separators and drives (the program's folder when it is shown as "C:", the
// CD drives), CP932 names stored as UTF-8, and components found ignoring
// ASCII letter case when the exact name is missing.
#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/internal/text.h"
#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

bool HasAsciiLetter(const std::string& s) {
  for (char c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

// Splits an absolute Linux path into components.
void SplitLinux(const std::string& path, std::vector<std::string>* parts) {
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts->push_back(path.substr(i, j - i));
    i = j + 1;
  }
}

}  // namespace

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool ParsePath(const char* name, ParsedPath* out) {
  *out = ParsedPath();
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string_view s(name);
  size_t i = 0;
  if (s.size() >= 2 && isalpha((unsigned char)s[0]) && s[1] == ':') {
    char letter = (char)toupper((unsigned char)s[0]);
    if (!DriveRoot(letter, &out->base)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    i = 2;
  } else if (s[0] == '/' || s[0] == '\\') {
    out->base = "/";
  } else {
    // Relative: below the current folder, whose components ".." may remove.
    char buf[4096];
    if (!getcwd(buf, sizeof(buf))) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    out->base = "/";
    SplitLinux(buf, &out->parts);
  }

  std::string comp;
  bool bad = false;
  auto flush = [&]() {
    if (comp.empty()) return;
    if (comp == ".") {
    } else if (comp == "..") {
      if (!out->parts.empty()) out->parts.pop_back();
    } else {
      std::string utf8 = Cp932ToUtf8(comp);
      if (utf8.find("\xEF\xBF\xBD") != std::string::npos) bad = true;  // bytes that are not CP932
      out->parts.push_back(std::move(utf8));
    }
    comp.clear();
  };
  bool trailing = false;
  while (i < s.size()) {
    uint8_t b = (uint8_t)s[i];
    if (b == '\\' || b == '/') {
      flush();
      trailing = true;
      i++;
      continue;
    }
    trailing = false;
    // A trail byte may be 0x5C ("ソ" is 83 5C): it is never a separator.
    if (IsCp932Lead(b) && i + 1 < s.size()) {
      comp.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    comp.push_back((char)b);
    i++;
  }
  flush();
  if (bad) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  out->trailingSeparator = trailing && !out->parts.empty();
  return true;
}

bool FindEntry(const std::string& dir, const std::string& name, std::string* actual) {
  struct stat st;
  if (stat(JoinPath(dir, name).c_str(), &st) == 0) {
    *actual = name;
    return true;
  }
  if (errno != ENOENT || !HasAsciiLetter(name)) return false;
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (!EqualsNoCase(entry, name)) continue;
    if (!found || entry < std::string_view(*actual)) *actual = std::string(entry);
    found = true;
  }
  closedir(d);
  return found;
}

bool ResolveFolders(const ParsedPath& parsed, size_t count, std::string* dir) {
  std::string exact = parsed.base;
  for (size_t k = 0; k < count; k++) exact = JoinPath(exact, parsed.parts[k]);
  struct stat st;
  if (stat(exact.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *dir = exact;
    return true;
  }
  std::string cur = parsed.base;
  for (size_t k = 0; k < count; k++) {
    std::string actual;
    if (!FindEntry(cur, parsed.parts[k], &actual)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    cur = JoinPath(cur, actual);
    if (stat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
  }
  *dir = cur;
  return true;
}

bool ResolvePath(const char* name, ResolvedPath* out) {
  *out = ResolvedPath();
  ParsedPath p;
  if (!ParsePath(name, &p)) return false;
  out->trailingSeparator = p.trailingSeparator;
  if (p.parts.empty()) {
    out->path = out->parent = p.base;
    out->isRoot = true;
    if (stat(p.base.c_str(), &out->st) != 0 || !S_ISDIR(out->st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    out->exists = out->isDir = true;
    return true;
  }
  if (!ResolveFolders(p, p.parts.size() - 1, &out->parent)) return false;
  std::string actual;
  if (FindEntry(out->parent, p.parts.back(), &actual)) {
    out->name = actual;
    out->path = JoinPath(out->parent, actual);
    out->exists = stat(out->path.c_str(), &out->st) == 0;
    out->isDir = out->exists && S_ISDIR(out->st.st_mode);
  } else {
    out->name = p.parts.back();
    out->path = JoinPath(out->parent, out->name);
  }
  if (out->trailingSeparator && out->exists && !out->isDir) {
    SetLastError(ERROR_INVALID_NAME);  // "file\" names a folder that is a file
    return false;
  }
  return true;
}

}  // namespace plat::kern
