// The path object.
#include "base/path.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Position just after the last separator (0 when there is none), stepping
// over CP932 double-byte characters.
size_t AfterLastSeparator(const std::string& s, size_t from) {
  // With no separator the result is the starting position: "C:a.txt" searched from 2 gives 2,
  // which leaves the directory empty.
  size_t after = from;
  for (size_t i = from; i < s.size(); i++) {
    if (IsPathLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      i++;
      continue;
    }
    if (IsSeparator(s[i])) after = i + 1;
  }
  return after;
}

// Scans from the start because the last byte alone cannot tell: a 0x5C there may be the second
// half of a double-byte character.
bool EndsWithSeparator(const std::string& s) { return !s.empty() && AfterLastSeparator(s, 0) == s.size(); }

// The C runtime's split of a path: drive, directory, file name, extension.
void SplitText(const std::string& full, std::string* drive, std::string* dir, std::string* name, std::string* ext) {
  size_t pos = 0;
  if (full.size() >= 2 && full[1] == ':' && !IsPathLeadByte(static_cast<unsigned char>(full[0]))) pos = 2;
  *drive = full.substr(0, pos);
  size_t fileStart = AfterLastSeparator(full, pos);
  *dir = full.substr(pos, fileStart - pos);
  // The extension starts at the file part's last "." (no CP932 byte is a ".").
  size_t dot = full.rfind('.');
  // A dot before the file part belongs to a folder: in "v1.2\readme" the dot is at 2 and the file
  // part starts at 5, so the extension is empty.
  if (dot == std::string::npos || dot < fileStart) dot = full.size();
  *name = full.substr(fileStart, dot - fileStart);
  *ext = full.substr(dot);
}

}  // namespace

// An empty path has only empty parts, so it counts as split already.
CPath::CPath() : m_bSplit(true) {}

CPath::CPath(const char* text) : m_strFull(text ? text : ""), m_bSplit(false) {}

void CPath::Assign(const char* text) {
  m_strFull = text ? text : "";
  Split();
}

void CPath::Assign(const CPath& other) {
  if (&other == this) return;
  Assign(other.m_strFull.c_str());
}

void CPath::CopyTo(CPath& other) const { other.Assign(*this); }

void CPath::Split() {
  SplitText(m_strFull, &m_strDrive, &m_strDir, &m_strFileName, &m_strExtension);
  m_bSplit = true;
}

// Needed before any single part is changed: after the text constructor the other parts are still
// empty, and Rebuild would drop them from the path.
void CPath::EnsureSplit() {
  if (!m_bSplit) Split();
}

int CPath::Rebuild() {
  // Joined in a local string so that a result over the limit leaves m_strFull intact, and Split
  // can then undo the caller's change to the parts.
  std::string result = m_strDrive + m_strDir + m_strFileName + m_strExtension;
  if (result.size() > kMaxPath) {
    Split();
    return 0;
  }
  m_strFull = result;
  return 1;
}

const char* CPath::GetDirectory() {
  EnsureSplit();
  m_strScratch = m_strDrive + m_strDir;
  return m_strScratch.c_str();
}

const char* CPath::GetFileName() {
  EnsureSplit();
  m_strScratch = m_strFileName + m_strExtension;
  return m_strScratch.c_str();
}

// The file name and extension stay in place behind the new folder: "C:\game\a.txt" with "save"
// becomes "C:\game\save\a.txt".
int CPath::AppendDir(const char* name) {
  EnsureSplit();
  std::string n = name ? name : "";
  // An empty directory stays relative: no separator is put in front.
  if (!m_strDir.empty() && !EndsWithSeparator(m_strDir)) m_strDir += '\\';
  m_strDir += n;
  if (!n.empty() && !EndsWithSeparator(n)) m_strDir += '\\';
  return Rebuild();
}

void CPath::MakeExtension(std::string& extension) {
  if (!extension.empty() && extension[0] != '.') extension.insert(extension.begin(), '.');
}

int CPath::SetFileName(const char* pathText) {
  EnsureSplit();
  std::string drive, dir;
  // The text's drive and directory go into locals and are dropped: "x\b.png" set on "C:\g\a.txt"
  // gives "C:\g\b.png".
  SplitText(pathText ? pathText : "", &drive, &dir, &m_strFileName, &m_strExtension);
  MakeExtension(m_strExtension);
  return Rebuild();
}

int CPath::SetExtension(const char* extension) {
  EnsureSplit();
  // Null or empty text removes the extension, as MakeExtension puts no dot before an empty string.
  m_strExtension = extension ? extension : "";
  MakeExtension(m_strExtension);
  return Rebuild();
}

// ---- names from game data as file names ----------------------------------------

bool IsPlainFileName(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  for (const char* p = name; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    // The test of p[1] keeps a lead byte at the very end from carrying the scan past the NUL.
    if (IsPathLeadByte(c) && p[1] != 0) {
      p++;
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    // Two dots in a row are refused anywhere in the name, so "a..b" fails while "a.b.c" passes.
    if (c == '.' && p[1] == '.') return false;
  }
  return true;
}

int MakeGamePath(char* out, size_t capacity, const char* folder, const char* name) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = 0;
  if (!IsPlainFileName(name)) return 0;
  std::string path = folder ? folder : "";
  if (!path.empty() && !EndsWithSeparator(path)) path += '\\';
  path += name;
  // The NUL counts too: a path of 9 bytes needs a capacity of 10.
  if (path.size() + 1 > capacity) return 0;
  memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}
