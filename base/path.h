// A file path held as its whole text and as its parts: drive ("C:", empty on
// Linux paths), directory (with its leading and trailing separator), file
// name without extension, and extension with its leading ".". Both "\" and
// "/" separate; CP932 double-byte characters are kept whole (their second
// byte may be 0x5C).
#pragma once

#include <string>

class CPath {
 public:
  // Longest whole path that a rebuild may produce.
  static constexpr size_t kMaxPath = 260;

  CPath();
  // The whole path; the parts are split from it when first needed.
  explicit CPath(const char* text);

  // The whole path becomes the text (or the other path's text), then split.
  void Assign(const char* text);
  void Assign(const CPath& other);
  // The other path takes this whole path and splits it.
  void CopyTo(CPath& other) const;
  // The parts from the whole path.
  void Split();
  // The whole path from the parts: 1; or 0 when it would be longer than
  // kMaxPath, and the parts are split again from the unchanged whole path.
  int Rebuild();

  // Drive and directory (ending with a separator), or file name and
  // extension. The text stays valid until the next call of either.
  const char* GetDirectory();
  const char* GetFileName();
  const char* GetFull() const { return m_strFull.c_str(); }

  // Each changes the parts and rebuilds; the rebuild's result is returned.
  // A folder appended to the directory; a separator follows it unless the
  // name is empty or already ends with one.
  int AppendDir(const char* name);
  // File name and extension from the text's own (its directory is ignored).
  int SetFileName(const char* pathText);
  // The extension, with a "." put in front when it lacks one.
  int SetExtension(const char* extension);

 private:
  void EnsureSplit();
  static void MakeExtension(std::string& extension);

  std::string m_strFull;
  std::string m_strDrive;
  std::string m_strDir;
  std::string m_strFileName;
  std::string m_strExtension;
  std::string m_strScratch;
  bool m_bSplit;
};

// 1 when the byte starts a CP932 double-byte character.
inline bool IsPathLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }


// ---- names from game data as file names ----------------------------------------
// Names that scripts, saved games and list files give become paths only
// through MakeGamePath.
//
// 1 when the name may name a file inside a folder: not empty, and no "/",
// "\" or ":" (so it is neither absolute nor reaching into another folder or
// drive), no "..", no control byte. The second byte of a CP932 double-byte
// character belongs to its character (it may be 0x5C).
bool IsPlainFileName(const char* name);
// "folder\name" into out (capacity bytes, NUL included); a folder that ends
// with a separator gets no second one, an empty folder none at all. 1, or 0
// with out empty when the name is refused or the path does not fit.
int MakeGamePath(char* out, size_t capacity, const char* folder, const char* name);
