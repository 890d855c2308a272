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

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

constexpr size_t kMaxProfileBytes = 16u << 20;

void ReadProfile(const char* fileName, std::string* text) {
  text->clear();
  ResolvedPath rp;
  if (!fileName || !ResolvePath(fileName, &rp) || !rp.exists) return;
  // Only a regular file: a FIFO, a device or a folder reads as no file.
  struct stat st;
  int fd = OpenRegularFile(rp.path.c_str(), O_RDONLY, 0, &st);
  if (fd < 0) return;
  // Read straight into the text, sized for the file as it was found. A read
  // that brings it to that size with room to spare has met the end; one that
  // fills the room means the file has grown since, and it is read on.
  const size_t found = (size_t)st.st_size;
  size_t have = 0;
  text->resize(std::min(found + 1, kMaxProfileBytes));
  for (;;) {
    if (have == text->size()) {
      if (have >= kMaxProfileBytes) break;  // larger files are read only so far
      text->resize(std::min(2 * have, kMaxProfileBytes));
    }
    ssize_t n = read(fd, text->data() + have, text->size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += (size_t)n;
    if (have == found && have < text->size()) break;
  }
  text->resize(have);
  close(fd);
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) b++;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) e--;
  return s.substr(b, e - b);
}

// A line that says something: a section header or an entry.
struct Line {
  bool header;
  std::string_view name;   // the section's, or the entry's key
  std::string_view value;  // an entry's
};

// Calls f for every header and entry line in order while f returns true.
template <class F>
void ForEachLine(std::string_view text, F f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    Line l{false, {}, {}};
    if (line[0] == '[') {
      size_t close = line.find(']');
      l.header = true;
      l.name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else {
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) {
        l.name = line;
      } else {
        l.name = Trim(line.substr(0, eq));
        l.value = Trim(line.substr(eq + 1));
        if (l.value.size() >= 2 && (l.value[0] == '"' || l.value[0] == '\'') && l.value.back() == l.value[0])
          l.value = l.value.substr(1, l.value.size() - 2);
      }
    }
    if (!f(l)) return;
  }
}

// The section names in order; entries above the first header make a section
// named "" that comes first.
template <class F>
void ForEachSection(std::string_view text, F f) {
  bool begun = false;
  ForEachLine(text, [&](const Line& l) {
    if (l.header || !begun) f(l.header ? l.name : std::string_view());
    begun = true;
    return true;
  });
}

// The entries of the first section named `section`, in order, while f
// returns true.
template <class F>
void ForEachEntry(std::string_view text, std::string_view section, F f) {
  bool begun = false, inside = false;
  ForEachLine(text, [&](const Line& l) {
    if (l.header) {
      if (inside) return false;
      inside = EqualsNoCaseCp932(l.name, section);
    } else if (!begun) {
      inside = EqualsNoCaseCp932(std::string_view(), section);
    }
    begun = true;
    return l.header || !inside || f(l);
  });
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
class ListOut {
 public:
  ListOut(LPSTR buffer, DWORD size) : buffer_(buffer), size_(buffer ? size : 0) {}
  void Add(std::string_view name) {
    for (char c : name) Put(c);
    Put('\0');
  }
  DWORD End() {
    if (size_ == 0) return 0;
    if (size_ == 1) {
      buffer_[0] = 0;
      return 0;
    }
    if (length_ + 1 <= size_) {
      buffer_[length_] = 0;
      if (length_ == 0) buffer_[1] = 0;
      return (DWORD)length_;
    }
    buffer_[size_ - 2] = 0;
    buffer_[size_ - 1] = 0;
    return size_ - 2;
  }

 private:
  void Put(char c) {
    if (length_ < size_) buffer_[length_] = c;
    length_++;
  }
  LPSTR buffer_;
  DWORD size_;
  size_t length_ = 0;
};

}  // namespace
}  // namespace plat::kern

using namespace plat::kern;

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  // One text for a thread's calls, unless a large file made it large.
  thread_local std::string text;
  struct Release {
    ~Release() {
      if (text.capacity() > 65536) std::string().swap(text);
    }
  } release;
  ReadProfile(fileName, &text);  // a missing file reads as empty
  if (!section) {
    ListOut out(buffer, size);
    ForEachSection(text, [&](std::string_view name) { out.Add(name); });
    return out.End();
  }
  if (!key) {
    ListOut out(buffer, size);
    ForEachEntry(text, section, [&](const Line& e) {
      out.Add(e.name);
      return true;
    });
    return out.End();
  }
  bool found = false;
  std::string_view value;
  ForEachEntry(text, section, [&](const Line& e) {
    if (!EqualsNoCaseCp932(e.name, key)) return true;
    found = true;
    value = e.value;
    return false;
  });
  if (found) return CopyString(value, buffer, size);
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
