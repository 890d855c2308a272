// The KVA archive writer: a 273-byte header (0 at byte 0, the data base at
// byte 4, the index size at byte 8, zeros up to byte 273), the index of
// 40-byte entries (name, zero-filled to 32 bytes; offset from the data base;
// size), then the members in the order given. The data base is the end of
// the index. Header-only so that the tests can make archives too.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvatool {

struct KvaMember {
  std::string name;
  std::vector<uint8_t> data;
};

inline void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Checks the names (1 to 31 bytes, no zero byte, no two equal, not even
// ignoring the case of A-Z, which the reader could not tell apart) and the
// size (every member below 4 GB from the file's start). `error` says what is
// wrong.
inline bool CheckMembers(const std::vector<KvaMember>& members, std::string* error) {
  uint64_t end = 273 + 40 * static_cast<uint64_t>(members.size());
  for (size_t i = 0; i < members.size(); i++) {
    const std::string& name = members[i].name;
    if (name.empty() || name.size() > 31 || name.find('\0') != std::string::npos) {
      *error = "member name \"" + name + "\" must have 1 to 31 bytes";
      return false;
    }
    for (size_t j = 0; j < i; j++)
      if (members[j].name == name) {
        *error = "member name \"" + name + "\" is given twice";
        return false;
      } else if (SameNameIgnoringCase(members[j].name, name)) {
        *error = "member names \"" + members[j].name + "\" and \"" + name + "\" differ only in letter case";
        return false;
      }
    end += members[i].data.size();
  }
  if (end > 0xFFFFFFFFu || members.empty()) {
    *error = members.empty() ? "an archive needs at least one member" : "the archive would pass 4 GB";
    return false;
  }
  return true;
}

// The archive's bytes; members are not checked here (see CheckMembers).
inline std::vector<uint8_t> BuildKva(const std::vector<KvaMember>& members) {
  const uint32_t indexSize = static_cast<uint32_t>(40 * members.size());
  const uint32_t dataBase = 273 + indexSize;
  size_t total = dataBase;
  for (const KvaMember& m : members) total += m.data.size();
  std::vector<uint8_t> out(dataBase, 0);
  out.reserve(total);
  PutLe32(out, 4, dataBase);
  PutLe32(out, 8, indexSize);
  uint32_t offset = 0;
  for (size_t i = 0; i < members.size(); i++) {
    size_t at = 273 + 40 * i;
    memcpy(&out[at], members[i].name.data(), members[i].name.size() < 32 ? members[i].name.size() : 32);
    PutLe32(out, at + 32, offset);
    PutLe32(out, at + 36, static_cast<uint32_t>(members[i].data.size()));
    offset += static_cast<uint32_t>(members[i].data.size());
  }
  for (const KvaMember& m : members) out.insert(out.end(), m.data.begin(), m.data.end());
  return out;
}

}  // namespace kvatool
