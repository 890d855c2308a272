// The one path resolver behind every call that takes a file name: Windows
// separators and drives (the program's folder when it is shown as "C:", the
// CD drives), CP932 names stored as UTF-8, and components found ignoring
// ASCII letter case when the exact name is missing.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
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

// What a byte of a name is: a separator, the lead byte of a two-byte CP932
// character, or a byte of a component.
constexpr uint8_t kSeparator = 1, kLead = 2;
constexpr std::array<uint8_t, 256> kNameByte = [] {
  std::array<uint8_t, 256> t{};
  t['/'] = t['\\'] = kSeparator;
  for (int b = 0x81; b <= 0x9F; b++) t[b] = kLead;
  for (int b = 0xE0; b <= 0xFC; b++) t[b] = kLead;
  return t;
}();

// Appends a component to a path that ends in its folder (a root ends in "/").
void AppendComponent(std::string* path, std::string_view part) {
  if (path->back() != '/') path->push_back('/');
  path->append(part);
}

// Appends the components of an absolute Linux path.
void AppendLinux(std::string_view linux, ParsedPath* out) {
  size_t i = 0;
  while (i < linux.size()) {
    size_t j = linux.find('/', i);
    if (j == std::string_view::npos) j = linux.size();
    if (j > i) {
      AppendComponent(&out->path, linux.substr(i, j - i));
      out->count++;
    }
    i = j + 1;
  }
}

// The entry of the open folder `fd` whose name equals `name` ignoring ASCII
// letter case, the first in byte order when several do. The folder is read
// straight into a buffer on the stack: a folder stream allocates a block of
// its own at every open.
bool FindEntryNoCase(int fd, const std::string& name, std::string* actual) {
  alignas(8) char buf[8192];
  bool found = false;
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
      at += e->d_reclen;
      std::string_view entry(e->d_name);
      if (entry == "." || entry == "..") continue;
      if (!EqualsNoCase(entry, name)) continue;
      if (!found || entry < std::string_view(*actual)) *actual = std::string(entry);
      found = true;
    }
  }
  return found;
}

// The current folder's components. Its own function: the buffer it takes
// on the stack is then no cost to the absolute names, which are nearly all.
[[gnu::noinline]] bool AppendCurrentFolder(ParsedPath* out) {
  char buf[4096];
  if (!getcwd(buf, sizeof(buf))) return false;
  AppendLinux(buf, out);
  return true;
}

}  // namespace

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

size_t ParsedPath::PrefixEnd(size_t k) const {
  size_t end = baseLength;
  for (size_t n = 0; n < k; n++) {
    // Component n starts after its "/" (for the first, the base's own last one when it ends in one).
    const size_t from = n == 0 && path[end - 1] == '/' ? end : end + 1;
    end = std::min(path.find('/', from), path.size());
  }
  return end;
}

std::string_view ParsedPath::Part(size_t k) const {
  const size_t begin = PrefixEnd(k);
  const size_t from = k == 0 && path[begin - 1] == '/' ? begin : begin + 1;
  return std::string_view(path).substr(from, std::min(path.find('/', from), path.size()) - from);
}

bool ParsePath(const char* name, ParsedPath* out) {
  out->path.clear();
  out->baseLength = out->count = 0;
  out->trailingSeparator = false;
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string_view s(name);
  std::string& path = out->path;
  size_t i = 0;
  if (s.size() >= 2 && isalpha((unsigned char)s[0]) && s[1] == ':') {
    char letter = (char)toupper((unsigned char)s[0]);
    if (!DriveRoot(letter, &path)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    i = 2;
  } else {
    // The root. Not `path = "/"`: GCC 12 takes that copy for an overlapping
    // one and warns at -O3.
    path.assign(1, '/');
  }
  out->baseLength = path.size();
  // Room for the name as given; only names with CP932 characters grow.
  path.reserve(path.size() + s.size() + 1);
  if (i == 0 && s[0] != '/' && s[0] != '\\') {
    // Relative: below the current folder, whose components ".." may remove.
    if (!AppendCurrentFolder(out)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
  }

  bool bad = false;
  auto add = [&](std::string_view part, bool ascii) {
    if (part == ".") return;
    if (part == "..") {
      if (out->count > 0) {
        // Back to the "/" before the last component, or to the base.
        path.resize(std::max(path.rfind('/'), out->baseLength));
        out->count--;
      }
      return;
    }
    if (ascii) {
      AppendComponent(&path, part);  // the same bytes in UTF-8
    } else {
      std::string utf8 = Cp932ToUtf8(part);
      if (utf8.find("\xEF\xBF\xBD") != std::string::npos) bad = true;  // bytes that are not CP932
      AppendComponent(&path, utf8);
    }
    out->count++;
  };
  bool trailing = false;
  while (i < s.size()) {
    if (kNameByte[(uint8_t)s[i]] == kSeparator) {
      trailing = true;
      i++;
      continue;
    }
    trailing = false;
    // A component: up to the next separator. A trail byte may be 0x5C ("ソ"
    // is 83 5C): it is never a separator.
    const size_t start = i;
    uint8_t high = 0;
    while (i < s.size()) {
      const uint8_t b = (uint8_t)s[i];
      const uint8_t kind = kNameByte[b];
      if (kind == kSeparator) break;
      high |= b;
      i += kind == kLead && i + 1 < s.size() ? 2 : 1;
    }
    add(s.substr(start, i - start), !(high & 0x80));
  }
  if (bad) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  out->trailingSeparator = trailing && out->count > 0;
  return true;
}

bool FindEntry(const std::string& dir, const std::string& name, std::string* actual) {
  struct stat st;
  if (stat(JoinPath(dir, name).c_str(), &st) == 0) {
    *actual = name;
    return true;
  }
  if (errno != ENOENT || !HasAsciiLetter(name)) return false;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool found = FindEntryNoCase(fd, name, actual);
  close(fd);
  return found;
}

bool ResolveFolders(const ParsedPath& parsed, size_t count, std::string* dir) {
  std::string exact = parsed.path.substr(0, parsed.PrefixEnd(count));
  struct stat st;
  if (stat(exact.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *dir = std::move(exact);
    return true;
  }
  std::string cur(parsed.Base());
  for (size_t k = 0; k < count; k++) {
    std::string actual;
    if (!FindEntry(cur, std::string(parsed.Part(k)), &actual)) {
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

namespace {

// The look-up of a name whose folders are spelt as on disk, as nearly every
// name the program makes is: one stat finds an existing entry (its folders
// exist then), and a missing one costs the folder's stat or, where letter
// case could matter, one read of the folder (`missing`: the path is known
// not to be there as spelt, and is not looked up again). The path is the
// parsed one, taken over on success; false, with *out and p untouched, when
// a folder on the way is not there as spelt.
bool ResolveSpelt(ParsedPath* p, bool missing, ResolvedPath* out) {
  std::string& path = p->path;
  const size_t nameAt = p->LastAt();
  // The folder: the path up to its last separator, which a root keeps. It
  // is given to the system as the path cut there for the call.
  const auto withFolder = [&](auto call) {
    if (nameAt <= 1) return call("/");
    path[nameAt - 1] = '\0';
    auto result = call(path.c_str());
    path[nameAt - 1] = '/';
    return result;
  };
  std::string name = path.substr(nameAt);
  struct stat st;
  bool exists = !missing && stat(path.c_str(), &st) == 0;
  if (!exists) {
    if (!missing && errno != ENOENT) return false;
    if (HasAsciiLetter(name)) {
      int fd = withFolder([](const char* folder) { return open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
      if (fd < 0) return false;
      std::string actual;
      if (FindEntryNoCase(fd, name, &actual)) {
        exists = fstatat(fd, actual.c_str(), &st, 0) == 0;
        name = std::move(actual);
        path.replace(nameAt, std::string::npos, name);
      }
      close(fd);
    } else if (withFolder([&](const char* folder) { return stat(folder, &st); }) != 0 || !S_ISDIR(st.st_mode)) {
      return false;
    }
  }
  out->exists = exists;
  if (exists) out->st = st;
  out->isDir = exists && S_ISDIR(st.st_mode);
  out->name = std::move(name);
  out->path = std::move(path);
  return true;
}

}  // namespace

std::string ResolvedPath::Parent() const {
  if (isRoot) return path;
  size_t slash = path.rfind('/');
  return path.substr(0, slash > 0 ? slash : 1);
}

bool ResolvePath(const char* name, ResolvedPath* out) {
  *out = ResolvedPath();
  ParsedPath p;
  return ParsePath(name, &p) && ResolveParsed(&p, false, out);
}

bool ResolveParsed(ParsedPath* parsed, bool missing, ResolvedPath* out) {
  ParsedPath& p = *parsed;
  out->trailingSeparator = p.trailingSeparator;
  if (p.count == 0) {
    out->path = std::move(p.path);
    out->isRoot = true;
    if (stat(out->path.c_str(), &out->st) != 0 || !S_ISDIR(out->st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    out->exists = out->isDir = true;
    return true;
  }
  if (!ResolveSpelt(&p, missing, out)) {
    // A folder on the way spelt in another letter case than on disk.
    std::string folder;
    if (!ResolveFolders(p, p.count - 1, &folder)) return false;
    const std::string last = p.path.substr(p.LastAt());
    std::string actual;
    if (FindEntry(folder, last, &actual)) {
      out->name = actual;
      out->path = JoinPath(folder, actual);
      out->exists = stat(out->path.c_str(), &out->st) == 0;
      out->isDir = out->exists && S_ISDIR(out->st.st_mode);
    } else {
      out->name = last;
      out->path = JoinPath(folder, out->name);
    }
  }
  if (out->trailingSeparator && out->exists && !out->isDir) {
    SetLastError(ERROR_INVALID_NAME);  // "file\" names a folder that is a file
    return false;
  }
  return true;
}

}  // namespace plat::kern
