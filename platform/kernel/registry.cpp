// The registry store: an ini file (plat::Settings().registryFile), UTF-8 on
// disk, CP932 to and from the program. One section a key, named by its full
// path; one line a value:
//
//   [HKEY_CURRENT_USER\Software\Tavik\TidewalkLumora]
//   Path=sz:/home/player/games/tidewalk/
//   InstType=dword:1
//   @=sz:the key's default (unnamed) value
//   Data=hex:01,ff,20
//   Other=hex(7):61,00,00
//
// Types: sz (REG_SZ), expand_sz (REG_EXPAND_SZ), dword (REG_DWORD, decimal),
// hex (REG_BINARY) and hex(N) (any type N, also text that is not CP932).
// In names and texts "%" and control characters are written as %XX, and in
// value names "=" too, and a "[" or ";" that begins one; a value named "@"
// is written "%40". Lines starting with ';' are comments. The file is read
// again whenever a key is opened (and parsed again unless its bytes are the
// ones last parsed) and rewritten whole (a temporary file renamed over it)
// whenever a value is set and the text changes. A key that was created but
// holds no value is written only with its first value.
//
// The store is read and written only where it is the user's own and
// private: the file, and the folder that holds it, owned by the user and
// writable by no one else. Another user's store, or one that others may
// change (as in a shared /tmp, where a process with no home of its own
// would keep it), is never read: its Path and Exe would make the game start
// another user's program. The store then lives in memory for the session,
// and one line on the standard error stream says so.
//
// Key paths and value names are kept in UTF-8, as Windows keeps them in
// Unicode: a name is the text the program's CP932 bytes stand for, so bytes
// that are no CP932 character name what U+FFFD names, and the store reads
// back every name it wrote.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/internal/env.h"
#include "platform/internal/text.h"
#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

struct Value {
  std::string name;  // UTF-8; "" is the default value
  DWORD type;
  std::string data;  // the bytes the program sees (REG_SZ with its NUL)
};
struct Key {
  std::string path;  // UTF-8, "HKEY_CURRENT_USER\Software\..."
  std::vector<Value> values;
};

struct Store {
  std::mutex mutex;
  std::vector<Key> keys;             // as last read (or written)
  std::vector<std::string> created;  // keys made by this process, not yet written
  // The bytes last parsed; while `parsed`, keys are what they read as, so
  // the same bytes read again need no parsing. A value set clears it: the
  // keys then hold the value as given, which may read back otherwise.
  std::string text;
  bool parsed = false;
  std::string scratch;  // the file as read now, or as being written
  // The file is not the user's own and private: keys live here alone.
  bool inMemory = false;
};
Store& TheStore() {
  static Store* s = new Store;
  return *s;
}

struct KeyObj : Object {
  KeyObj() : Object(Kind::RegKey) {}
  std::string path;
  REGSAM access = 0;
};

const char* RootName(HKEY key) {
  switch ((ULONG_PTR)key) {
    case (ULONG_PTR)(LONG)0x80000000: return "HKEY_CLASSES_ROOT";
    case (ULONG_PTR)(LONG)0x80000001: return "HKEY_CURRENT_USER";
    case (ULONG_PTR)(LONG)0x80000002: return "HKEY_LOCAL_MACHINE";
    case (ULONG_PTR)(LONG)0x80000003: return "HKEY_USERS";
    case (ULONG_PTR)(LONG)0x80000005: return "HKEY_CURRENT_CONFIG";
    default: return nullptr;
  }
}

// An open key (a root or a handle); obj keeps a handle's key, and so path,
// alive while it is used.
struct OpenedKey {
  std::shared_ptr<KeyObj> obj;
  std::string_view path;
  REGSAM access = 0;
};

// False: not an open key.
bool KeyOf(HKEY key, OpenedKey* out) {
  if (const char* root = RootName(key)) {
    out->path = root;
    out->access = KEY_ALL_ACCESS;
    return true;
  }
  out->obj = Lookup<KeyObj>((HANDLE)key, Kind::RegKey);
  if (!out->obj) return false;
  out->path = out->obj->path;
  out->access = out->obj->access;
  return true;
}

bool IsAscii(std::string_view s) {
  uint64_t bits = 0;  // eight bytes at a time
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    memcpy(&word, s.data() + i, 8);
    bits |= word;
  }
  for (; i < s.size(); i++) bits |= (uint8_t)s[i];
  return !(bits & 0x8080808080808080ull);
}

// parent + "\" + the components of the CP932 text sub (empty components
// dropped), in UTF-8.
std::string Child(std::string_view parent, const char* sub) {
  std::string_view s = sub ? sub : "";
  std::string out;
  out.reserve(parent.size() + 1 + s.size());
  out = parent;
  size_t start = 0;
  auto flush = [&](size_t end) {
    std::string_view comp = s.substr(start, end - start);
    start = end + 1;
    if (comp.empty()) return;
    out += '\\';
    if (IsAscii(comp)) out += comp;  // ASCII is its own UTF-8
    else out += Cp932ToUtf8(comp);
  };
  for (size_t i = 0; i < s.size(); i++) {
    if ((uint8_t)s[i] >= 0x80) {
      if (IsCp932Lead((uint8_t)s[i]) && i + 1 < s.size()) i++;  // the trail byte may be a "\\"
    } else if (s[i] == '\\') {
      flush(i);
    }
  }
  flush(s.size());
  return out;
}

// Names as Windows compares them; mostly they are spelt alike.
bool SameName(std::string_view a, std::string_view b) { return a == b || EqualsNoCase(a, b); }

bool IsAtOrBelow(const std::string& path, const std::string& key) {
  if (path.size() < key.size()) return false;
  if (path.size() > key.size() && path[key.size()] != '\\') return false;
  return SameName(std::string_view(path).substr(0, key.size()), key);
}

// ---- text form ------------------------------------------------------------------
void AppendEscaped(std::string* out, std::string_view s, bool name) {
  // The bytes written as %XX: 1 everywhere, 2 in names, 4 as a name's first
  // byte (a "[" or ";" there would make the line a key or a comment).
  static constexpr std::array<uint8_t, 256> kEscaped = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 0x20; c++) t[c] = 1;
    t['%'] = t[0x7F] = 1;
    t['='] = 2;
    t['['] = t[';'] = 4;
    return t;
  }();
  static const char kDigits[] = "0123456789ABCDEF";
  uint8_t escaped = name ? 7 : 1;
  size_t plain = 0;  // the first byte not yet written
  for (size_t i = 0; i < s.size(); i++) {
    const unsigned char c = (unsigned char)s[i];
    const bool escape = kEscaped[c] & escaped;
    escaped &= 3;
    if (!escape) continue;
    out->append(s.data() + plain, i - plain);
    const char code[3] = {'%', kDigits[c >> 4], kDigits[c & 15]};
    out->append(code, 3);
    plain = i + 1;
  }
  out->append(s.data() + plain, s.size() - plain);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces *out, made once: the text is never longer than s, and the room
// for one byte more takes the NUL that a text value gets after it.
void Unescape(std::string_view s, std::string* out) {
  out->clear();
  out->reserve(s.size() + 1);
  size_t plain = 0;  // the first byte not yet written
  for (size_t i = s.find('%'); i != std::string_view::npos && i + 2 < s.size(); i = s.find('%', i + 1)) {
    int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) continue;  // a "%" of its own
    out->append(s.data() + plain, i - plain);
    out->push_back((char)(hi * 16 + lo));
    plain = i + 3;
    i += 2;
  }
  out->append(s.data() + plain, s.size() - plain);
}

std::string Unescape(std::string_view s) {
  std::string out;
  Unescape(s, &out);
  return out;
}

// The program's text in UTF-8 (ASCII is both); false when the bytes are not
// all CP932. *view is the text, held in *storage when converted.
bool ToUtf8(std::string_view cp932, std::string* storage, std::string_view* view) {
  if (IsAscii(cp932)) {
    *view = cp932;
    return true;
  }
  *storage = Cp932ToUtf8(cp932);
  *view = *storage;
  return storage->find("\xEF\xBF\xBD") == std::string::npos;
}

void AppendHex(std::string* out, std::string_view data) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); i++) {
    const unsigned char c = (unsigned char)data[i];
    if (i) out->push_back(',');
    const char digits[2] = {kDigits[c >> 4], kDigits[c & 15]};
    out->append(digits, 2);
  }
}

bool ParseHex(std::string_view s, std::string* out) {
  out->clear();
  out->reserve((s.size() + 1) / 3);
  size_t i = 0;
  while (i < s.size()) {
    if (i + 1 >= s.size()) return false;
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back((char)(hi * 16 + lo));
    i += 2;
    if (i < s.size()) {
      if (s[i] != ',') return false;
      i++;
    }
  }
  return true;
}

// The value's line, without its line break.
void AppendValue(std::string* out, const Value& v) {
  if (v.name.empty()) *out += "@";
  else if (v.name == "@") *out += "%40";
  else AppendEscaped(out, v.name, true);
  if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
    // The text form stands for the text and its NUL: text without one (as
    // another program may have stored it) keeps its bytes in the hex form.
    std::string_view body(v.data), text;
    std::string converted;
    if (!body.empty() && body.back() == '\0' && body.find('\0') == body.size() - 1 &&
        ToUtf8(body.substr(0, body.size() - 1), &converted, &text)) {
      *out += v.type == REG_SZ ? "=sz:" : "=expand_sz:";
      AppendEscaped(out, text, false);
      return;
    }
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t d = (uint8_t)v.data[0] | (uint8_t)v.data[1] << 8 | (uint8_t)v.data[2] << 16 | (uint32_t)(uint8_t)v.data[3] << 24;
    *out += "=dword:";
    *out += std::to_string(d);
    return;
  } else if (v.type == REG_BINARY) {
    *out += "=hex:";
    AppendHex(out, v.data);
    return;
  }
  *out += "=hex(";
  *out += std::to_string(v.type);
  *out += "):";
  AppendHex(out, v.data);
}

bool ParseValue(std::string_view line, Value* v) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view name = line.substr(0, eq), rest = line.substr(eq + 1);
  if (name == "@") v->name.clear();
  else Unescape(name, &v->name);
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view type = rest.substr(0, colon), data = rest.substr(colon + 1);
  if (type == "sz" || type == "expand_sz") {
    v->type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
    Unescape(data, &v->data);
    if (!IsAscii(v->data)) v->data = Utf8ToCp932(v->data);  // ASCII is both
    v->data.push_back('\0');
    return true;
  }
  if (type == "dword") {
    std::string digits(data);
    char* end = nullptr;
    errno = 0;
    unsigned long long d = strtoull(digits.c_str(), &end, 0);
    if (digits.empty() || *end || errno || d > 0xFFFFFFFFull) return false;
    v->type = REG_DWORD;
    v->data = std::string{(char)(d & 0xFF), (char)((d >> 8) & 0xFF), (char)((d >> 16) & 0xFF), (char)(d >> 24)};
    return true;
  }
  if (type == "hex") {
    v->type = REG_BINARY;
    return ParseHex(data, &v->data);
  }
  if (type.size() > 5 && type.substr(0, 4) == "hex(" && type.back() == ')') {
    std::string digits(type.substr(4, type.size() - 5));
    char* end = nullptr;
    unsigned long t = strtoul(digits.c_str(), &end, 10);
    if (digits.empty() || *end || t > 0xFFFFFFFFul) return false;
    v->type = (DWORD)t;
    return ParseHex(data, &v->data);
  }
  return false;
}

// ---- the file -----------------------------------------------------------------------
// Calls f for every line of the file that is not empty or a comment, without
// its line break.
template <class F>
void ForEachLine(std::string_view text, F f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    f(line);
  }
}

// A line that starts with "[": the key path (as written) of a header
// "[path]", or false for a line that is none and says nothing.
bool HeaderPath(std::string_view line, std::string_view* path) {
  size_t close = line.rfind(']');
  if (close == std::string_view::npos || close == 0) return false;
  *path = line.substr(1, close - 1);
  return true;
}

void Parse(std::string_view text, std::vector<Key>* keys) {
  keys->clear();
  // The keys first, each with room for the lines below its header, so that
  // its values are stored once each and not moved again as the list grows;
  // then the values.
  std::string_view path;
  size_t lines = 0;
  ForEachLine(text, [&](std::string_view line) {
    if (line[0] != '[') {
      lines++;
    } else if (HeaderPath(line, &path)) {
      if (!keys->empty()) keys->back().values.reserve(lines);
      keys->push_back(Key{Unescape(path), {}});
      lines = 0;
    }
  });
  if (!keys->empty()) keys->back().values.reserve(lines);
  Key* key = nullptr;
  size_t headers = 0;
  Value v;
  ForEachLine(text, [&](std::string_view line) {
    if (line[0] == '[') {
      if (HeaderPath(line, &path)) key = &(*keys)[headers++];
    } else if (key && ParseValue(line, &v)) {
      key->values.push_back(std::move(v));
    }
  });
}

// ---- where the store lies --------------------------------------------------------------
bool OwnAndPrivate(const struct stat& st) { return st.st_uid == geteuid() && !(st.st_mode & 022); }

std::string FolderOfFile(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// From here on the store lives in memory; the line that says why.
void KeepInMemory(Store& s, const std::string& path, const struct stat& st) {
  if (s.inMemory) return;
  s.inMemory = true;
  fprintf(stderr,
          "kiv: the registry store %s is not used: %s %s is not the user's own and private (owner uid %u, mode "
          "%04o); the store is kept in memory for this session\n",
          Settings().registryFile.c_str(), S_ISDIR(st.st_mode) ? "its folder" : "the file", path.c_str(),
          (unsigned)st.st_uid, (unsigned)(st.st_mode & 07777));
}

// Whether the folder of the store, when it is there, may hold it; when it
// may not, the store is kept in memory from now on.
bool FolderMayHoldTheStore(Store& s, const std::string& file) {
  const std::string folder = FolderOfFile(file);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return true;  // nothing there to read
  if (S_ISDIR(st.st_mode) && OwnAndPrivate(st)) return true;
  KeepInMemory(s, folder, st);
  return false;
}

// Reads the store into s.keys; a missing file is an empty store. False (with
// the error set) when the file exists but cannot be read.
// Called with s.mutex held, which also guards the read buffer.
bool Load(Store& s) {
  static char buf[65536];
  if (s.inMemory) return true;
  const std::string& file = Settings().registryFile;
  if (!file.empty() && !FolderMayHoldTheStore(s, file)) return true;
  std::string& text = s.scratch;
  text.clear();
  // Only a regular file is read: a FIFO, a device or a folder there fails
  // the store.
  struct stat st;
  int fd = file.empty() ? -1 : OpenRegularFile(file.c_str(), O_RDONLY, 0, &st);
  if (fd < 0 && !file.empty() && errno != ENOENT && errno != ENOTDIR) {
    SetLastErrno(errno);
    s.keys.clear();
    s.parsed = false;
    return false;
  }
  if (fd >= 0 && !OwnAndPrivate(st)) {
    close(fd);
    KeepInMemory(s, file, st);
    return true;
  }
  if (fd >= 0) {
    for (;;) {
      ssize_t n = read(fd, buf, sizeof(buf));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {  // a folder, a device error
        int e = errno;
        close(fd);
        SetLastErrno(e);
        s.keys.clear();
        s.parsed = false;
        return false;
      }
      if (n == 0) break;
      text.append(buf, (size_t)n);
      if (text.size() > (64u << 20)) break;
    }
    close(fd);
  }
  if (s.parsed && text == s.text) return true;
  s.text.swap(text);
  Parse(s.text, &s.keys);
  s.parsed = true;
  return true;
}

bool MakeFolders(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  std::string dir = file.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeFolders(dir)) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes the whole store, unless `current`, the file's bytes as just read,
// are already its text; false with the error set.
bool Save(Store& s, std::string_view current) {
  if (s.inMemory) return true;
  const std::string& file = Settings().registryFile;
  if (file.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::string& text = s.scratch;
  text = "; kiv registry store: [key path], then Name=type:data (types sz, expand_sz, dword, hex, hex(N))\n";
  for (const Key& k : s.keys) {
    text += "\n[";
    AppendEscaped(&text, k.path, false);
    text += "]\n";
    for (const Value& v : k.values) {
      AppendValue(&text, v);
      text += '\n';
    }
  }
  if (text == current) return true;  // never so for a missing file: the text is never empty
  static std::atomic<unsigned> counter{0};
  std::string temp = file + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  // The folders made for the store are the user's own and private; one
  // that was there is looked at again, as it may have come meanwhile.
  if (!MakeFolders(file)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!FolderMayHoldTheStore(s, file)) return true;
  int fd = open(temp.c_str(), flags, 0600);
  if (fd < 0) {
    SetLastErrno(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  bool ok = done == text.size() && fsync(fd) == 0;
  int e = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), file.c_str()) != 0) {
    e = errno;
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    SetLastError(ErrnoToWin(e, ERROR_WRITE_FAULT));
  }
  return ok;
}

Key* FindKey(Store& s, std::string_view path) {
  for (Key& k : s.keys)
    if (SameName(k.path, path)) return &k;
  return nullptr;
}

// Whether the key exists: it or a key below it is in the store. *path then
// becomes the spelling under which it is known.
bool Existing(const Store& s, std::string* path) {
  if (path->find('\\') == std::string::npos) return true;  // a root
  auto known = [path](const std::string& stored) {
    if (!IsAtOrBelow(stored, *path)) return false;
    path->assign(stored, 0, path->size());
    return true;
  };
  for (const Key& k : s.keys)
    if (known(k.path)) return true;
  for (const std::string& c : s.created)
    if (known(c)) return true;
  return false;
}

LONG OpenKey(HKEY key, LPCSTR subKey, REGSAM access, PHKEY result, bool create, LPDWORD disposition) {
  if (result) *result = nullptr;
  OpenedKey parent;
  if (!KeyOf(key, &parent)) return ERROR_INVALID_HANDLE;
  if (!result) return ERROR_INVALID_PARAMETER;
  std::string path = Child(parent.path, subKey);
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!Load(s)) return (LONG)GetLastError();
  if (!Existing(s, &path)) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    s.created.push_back(path);
    if (disposition) *disposition = REG_CREATED_NEW_KEY;
  } else if (disposition) {
    *disposition = REG_OPENED_EXISTING_KEY;
  }
  auto k = std::make_shared<KeyObj>();
  k->path = std::move(path);
  k->access = access;
  *result = (HKEY)InsertHandle(std::move(k));
  return ERROR_SUCCESS;
}

}  // namespace

void ForgetRegistryState() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.keys = {};
  s.created = {};
  s.text = {};
  s.scratch = {};
  s.parsed = false;
  s.inMemory = false;
}

}  // namespace plat::kern

using namespace plat;
using namespace plat::kern;

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition) {
  return OpenKey(key, subKey, access, result, true, disposition);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return OpenKey(key, subKey, access, result, false, nullptr);
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  OpenedKey opened;
  if (!KeyOf(key, &opened)) return ERROR_INVALID_HANDLE;
  if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  if (!(opened.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::string_view name = valueName ? valueName : "";
  std::string converted;
  if (!IsAscii(name)) {  // ASCII is its own UTF-8
    converted = Cp932ToUtf8(name);
    name = converted;
  }
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Key* k = FindKey(s, opened.path);
  const Value* v = nullptr;
  if (k)
    for (const Value& candidate : k->values)
      if (SameName(candidate.name, name)) {
        v = &candidate;
        break;
      }
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  DWORD needed = (DWORD)v->data.size();
  if (!dataSize) return ERROR_SUCCESS;
  if (!data) {
    *dataSize = needed;
    return ERROR_SUCCESS;
  }
  if (*dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  memcpy(data, v->data.data(), needed);
  *dataSize = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  OpenedKey opened;
  if (!KeyOf(key, &opened)) return ERROR_INVALID_HANDLE;
  const std::string_view path = opened.path;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  if (!(opened.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (path.find('\\') == std::string_view::npos) return ERROR_ACCESS_DENIED;  // no values on a root
  Value v;
  v.name = Cp932ToUtf8(valueName ? valueName : "");
  v.type = type;
  v.data.assign((const char*)data, data ? dataSize : 0);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Text is kept up to its NUL, and always with one.
    size_t nul = v.data.find('\0');
    if (nul != std::string::npos) v.data.resize(nul);
    v.data.push_back('\0');
  }
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!Load(s)) return (LONG)GetLastError();
  s.parsed = false;  // the keys now take the value as given
  Key* k = FindKey(s, path);
  if (!k) {
    s.keys.push_back(Key{std::string(path), {}});
    k = &s.keys.back();
  }
  bool replaced = false;
  for (Value& old : k->values) {
    if (SameName(old.name, v.name)) {
      v.name = old.name;
      old = std::move(v);
      replaced = true;
      break;
    }
  }
  if (!replaced) k->values.push_back(std::move(v));
  if (!Save(s, s.text)) {  // s.text: the file as the Load above read it
    LONG e = (LONG)GetLastError();
    Load(s);  // forget the value that was not written
    return e;
  }
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (RootName(key)) return ERROR_SUCCESS;
  return RemoveHandle((HANDLE)key, KindBit(Kind::RegKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
