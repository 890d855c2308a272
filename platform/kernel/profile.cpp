// GetPrivateProfileStringA / GetPrivateProfileIntA: an ini reader with the
// Windows rules. The file is read at every call; its bytes (CP932) pass
// through unchanged.
//   - section and key names compare without ASCII letter case;
//   - blanks around names and values are dropped, and one pair of matching
//     double or single quotes around a value;
//   - lines starting with ';' are comments; CR LF or LF ends a line;
//   - the first matching section, and in it the first matching key, wins;
//   - keys above the first section header belong to a section named "".
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

constexpr size_t kMaxProfileBytes = 16u << 20;

struct Entry {
  std::string_view key;
  std::string_view value;
};
struct Section {
  std::string_view name;
  std::vector<Entry> entries;
};

void ReadProfile(const char* fileName, std::string* text) {
  ResolvedPath rp;
  if (!fileName || !ResolvePath(fileName, &rp) || !rp.exists || rp.isDir) return;
  int fd = open(rp.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buf, (size_t)n);
    if (text->size() >= kMaxProfileBytes) {
      text->resize(kMaxProfileBytes);  // larger files are read only so far
      break;
    }
  }
  close(fd);
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) b++;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) e--;
  return s.substr(b, e - b);
}

std::vector<Section> Parse(std::string_view text) {
  std::vector<Section> sections;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      sections.push_back(Section{Trim(name), {}});
      continue;
    }
    if (sections.empty()) sections.push_back(Section{std::string_view(), {}});
    size_t eq = line.find('=');
    Entry e;
    if (eq == std::string_view::npos) {
      e.key = line;
    } else {
      e.key = Trim(line.substr(0, eq));
      e.value = Trim(line.substr(eq + 1));
      if (e.value.size() >= 2 && (e.value[0] == '"' || e.value[0] == '\'') && e.value.back() == e.value[0])
        e.value = e.value.substr(1, e.value.size() - 2);
    }
    sections.back().entries.push_back(e);
  }
  return sections;
}

DWORD CopyString(std::string_view v, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = v.size() <= size - 1 ? v.size() : Cp932Prefix(v, size - 1);
  if (n) memcpy(buffer, v.data(), n);
  buffer[n] = 0;
  return (DWORD)n;
}

// Names each ended by NUL, and one more NUL after the last; cut short, the
// last name is cut and followed by two NULs, and the result is size - 2.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  std::string all;
  for (std::string_view n : names) {
    all.append(n);
    all.push_back('\0');
  }
  if (all.size() + 1 <= size) {
    memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = 0;
    if (all.empty()) buffer[1] = 0;
    return (DWORD)all.size();
  }
  memcpy(buffer, all.data(), size - 2);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

}  // namespace
}  // namespace plat::kern

using namespace plat::kern;

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  std::string text;
  ReadProfile(fileName, &text);  // a missing file reads as empty
  std::vector<Section> sections = Parse(text);
  if (!section) {
    std::vector<std::string_view> names;
    for (const Section& s : sections) names.push_back(s.name);
    return CopyList(names, buffer, size);
  }
  const Section* found = nullptr;
  for (const Section& s : sections) {
    if (EqualsNoCaseCp932(s.name, section)) {
      found = &s;
      break;
    }
  }
  if (!key) {
    std::vector<std::string_view> names;
    if (found)
      for (const Entry& e : found->entries) names.push_back(e.key);
    return CopyList(names, buffer, size);
  }
  if (found) {
    for (const Entry& e : found->entries)
      if (EqualsNoCaseCp932(e.key, key)) return CopyString(e.value, buffer, size);
  }
  std::string_view def = defaultValue ? defaultValue : "";
  while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.remove_suffix(1);
  DWORD n = CopyString(def, buffer, size);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return n;
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  if (!section || !key) return (UINT)defaultValue;
  char buf[256];
  if (GetPrivateProfileStringA(section, key, "", buf, sizeof(buf), fileName) == 0) return (UINT)defaultValue;
  // Leading decimal digits with an optional sign; no digits gives 0.
  const char* p = buf;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + (uint32_t)(*p++ - '0');
  return negative ? (UINT)(0u - v) : (UINT)v;
}
