// The running and the installed program, "setup.ini" and the registry
// values of the installation, the CD-ROM search, the save folder and the
// export of files into "save\bmp".
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/path.h"
#include "base/report.h"
#include "scene/saved_file.h"

namespace {

constexpr char kRegistryRoot[] = "Software\\Tavik\\";
constexpr char kSetupIni[] = "setup.ini";

// Case-insensitive comparison of two paths, folding A-Z only.
bool SamePathText(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Both names open the same file (through any spelling, link or letter case).
bool SameFile(const char* a, const char* b) {
  if (SamePathText(a, b)) return true;
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  bool known = false;
  HANDLE ha = CreateFileA(a, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE hb = CreateFileA(b, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE)
    known = GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib);
  if (ha != INVALID_HANDLE_VALUE) CloseHandle(ha);
  if (hb != INVALID_HANDLE_VALUE) CloseHandle(hb);
  return known && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

bool CanOpenForReading(const char* path) {
  if (path == nullptr || path[0] == 0) return false;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool IsExistingFile(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Copies text into a buffer of MAX_PATH + 1 bytes; false (and an empty
// buffer) when it does not fit.
bool CopyPath(char* out, const std::string& text) {
  if (text.size() > MAX_PATH) {
    out[0] = 0;
    return false;
  }
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// A text value of at most MAX_PATH + 1 bytes (with its NUL); false when the
// value is missing, empty, of another type or longer.
bool QueryText(HKEY key, const char* name, std::string* value) {
  char buffer[MAX_PATH + 2] = {};
  DWORD type = 0;
  DWORD size = MAX_PATH + 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ || size > MAX_PATH + 1) return false;
  buffer[size] = 0;
  *value = buffer;
  return !value->empty();
}

void SetExeName(CKivBase* engine, const char* name) {
  size_t n = strlen(name);
  char* copy = new char[n + 1];
  memcpy(copy, name, n + 1);
  delete[] engine->m_strExeName;
  engine->m_strExeName = copy;
}

// The installed program is the running one.
void InstalledIsRunning(CKivBase* engine) {
  engine->m_pathInstalled.Assign(engine->m_pathRunning);
  SetExeName(engine, engine->m_pathRunning.GetFileName());
}

}  // namespace

int CKivBase::SetupPaths() {
  // The program's path fits 260 characters: a folder whose own name does
  // not is given under a shorter one.
  char module[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
  if (n == 0 || n >= sizeof module) module[0] = 0;
  return SetupPathsFromRunningPath(this, module);
}

int SetupPathsFromRunningPath(CKivBase* engine, const char* runningPath) {
  engine->m_bRelaunch = 0;
  engine->m_pathRunning.Assign(runningPath);
  engine->m_bVoiceLocal = 1;
  engine->m_pathInstalled.Assign(engine->m_pathRunning);
  engine->ReadSetupIni();
  // Another program registered as the installation takes over, but only
  // when it exists (a missing one would end this copy with nothing started)
  // and is not this program under another name (which would start a loop).
  if (!SameFile(engine->m_pathInstalled.GetFull(), engine->m_pathRunning.GetFull()) &&
      IsExistingFile(engine->m_pathInstalled.GetFull())) {
    engine->m_bRelaunch = 1;
    return 0;
  }
  return 1;
}

void CKivBase::ReadSetupIni() {
  char cdPath[MAX_PATH + 1] = {};
  int onCd = FindCdFile(cdPath, this, "%s\\setup.ini");
  bool local = CopyPath(m_szSetupIniPath, std::string(m_pathRunning.GetDirectory()) + kSetupIni) &&
               CanOpenForReading(m_szSetupIniPath);
  if (onCd) {
    if (!local) strcpy(m_szSetupIniPath, cdPath);
  } else if (!local) {
    ShowWarning("初期化ファイルが開けませんでした。", "the file setup.ini beside the program",
                {ShownPath(m_szSetupIniPath), "setup.ini at the root of each CD-ROM drive"});
    InstalledIsRunning(this);
    return;
  }

  char subKey[4096] = {};
  GetPrivateProfileStringA("Reg", "SubKey", "0", subKey, sizeof subKey, m_szSetupIniPath);
  if (strcmp(subKey, "0") == 0) {
    const std::string expected = "a line SubKey=NAME in the section [Reg] of " + ShownPath(m_szSetupIniPath);
    ShowWarning("初期化ファイルのレジストリ指定で失敗しました。", expected.c_str());
    InstalledIsRunning(this);
    return;
  }

  std::string keyName = std::string(kRegistryRoot) + subKey;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
      ERROR_SUCCESS) {
    InstalledIsRunning(this);
    m_bVoiceLocal = 1;
    return;
  }

  // "Path" is the installation folder; the separator it should end with is
  // added when missing, so that the program's name does not run into it.
  std::string value;
  if (QueryText(key, "Path", &value)) {
    CPath folder;
    folder.Assign(value.c_str());
    if (folder.GetFileName()[0] != 0) value += '\\';
    m_pathInstalled.Assign((value + m_pathRunning.GetFileName()).c_str());
  } else {
    InstalledIsRunning(this);
  }

  DWORD instType = 0;
  DWORD type = 0;
  DWORD size = sizeof instType;
  if (RegQueryValueExA(key, "InstType", nullptr, &type, reinterpret_cast<BYTE*>(&instType), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof instType || instType == 0) {
    m_bVoiceLocal = 1;
  } else if (instType == 1) {
    m_bVoiceLocal = 0;
  }

  if (QueryText(key, "Exe", &value)) {
    SetExeName(this, value.c_str());
    // An installed path that cannot take the name (too long) names no
    // program: this one stays the installation.
    if (!m_pathInstalled.SetFileName(value.c_str())) InstalledIsRunning(this);
  } else {
    SetExeName(this, m_pathRunning.GetFileName());
  }
  RegCloseKey(key);
}

int FindCdFile(char* outPath, CKivBase* engine, const char* pattern) {
  bool nt = engine != nullptr && engine->m_bNtFamily;
  UINT oldMode = nt ? SetErrorMode(SEM_FAILCRITICALERRORS) : 0;
  // The pattern's "%s" is replaced by the drive ("D:"); nothing else in it
  // is a format.
  std::string text = pattern ? pattern : "";
  size_t slot = text.find("%s");
  int found = 0;
  for (char letter = 'A'; letter <= 'Z' && !found; letter++) {
    char drive[3] = {letter, ':', 0};
    char root[4] = {letter, ':', '\\', 0};
    std::string candidate = slot == std::string::npos ? text : text.substr(0, slot) + drive + text.substr(slot + 2);
    if (candidate.size() > MAX_PATH) continue;
    if (GetDriveTypeA(root) != DRIVE_CDROM) continue;
    memcpy(outPath, candidate.c_str(), candidate.size() + 1);
    if (CanOpenForReading(outPath)) found = 1;
  }
  if (nt) SetErrorMode(oldMode);
  return found;
}

int CKivBase::EnsureSaveFolder(const char* subfolder) {
  std::string path = std::string(m_pathRunning.GetDirectory()) + "save";
  const bool below = subfolder != nullptr && subfolder[0] != 0;
  if (below) path += std::string("\\") + subfolder;
  // The folder "save" may be a link a player made (the saves kept on another
  // disk) and is followed; a folder below it that is a link is not, so that
  // nothing is written outside the save folder through it.
  bool linked = false;
  const auto isFolder = [&] {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    linked = below && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    return !linked;
  };
  if (path.size() <= MAX_PATH) {
    if (isFolder()) return 1;
    // Made by someone else in the meantime.
    if (!linked && (CreateDirectoryA(path.c_str(), nullptr) || isFolder())) return 1;
  }
  // A plain file or a link of that name, a folder that cannot be made, or a
  // path too long for the system.
  std::string text = "指定のフォルダ " + path + " が作成できません。";
  const std::string reported = "指定のフォルダ " + ShownPath(path.c_str()) + " が作成できません。";
  ShowWarning(text.c_str(),
              linked ? "a folder of the save folder's own there, not a symbolic link to a folder elsewhere" : nullptr, {},
              reported.c_str());
  return 0;
}

namespace {

// The name an export may take: not empty, not "." or "..", no control bytes.
bool IsExportName(const char* name) {
  if (name[0] == 0 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; p++)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  return true;
}

}  // namespace

int CKivBase::ExportBmp(const char* fileName, const void* data, DWORD size) {
  if (!EnsureSaveFolder("bmp")) return 0;
  CPath path;
  path.Assign(m_pathRunning.GetDirectory());
  // Each step is refused past 260 characters; any refusal leaves a path to
  // the wrong folder, so the export stops there.
  bool built = path.AppendDir("save") && path.AppendDir("bmp") && fileName != nullptr && path.SetFileName(fileName) &&
               IsExportName(path.GetFileName());
  if (!built) {
    ShowWarning("出力ＢＭＰファイルの生成に失敗しました。");
    return 0;
  }
  const char* target = path.GetFull();
  // An export never overwrites: an existing file counts as written, also one
  // made between the check and the creation.
  if (CanOpenForReading(target) || IsExistingFile(target)) return 1;
  if (size == 0) {
    ShowWarning("出力ＢＭＰファイルの書き込みに失敗しました。");
    return 0;
  }
  // Whole or not there: the bytes go into a new file beside it, flushed, which
  // then takes the name. A cut file would stay for good, since exports never
  // overwrite.
  const std::string saveFolder = std::string(m_pathRunning.GetDirectory()) + "save\\";
  switch (WriteNewSavedFile(target, data, size, saveFolder)) {
    case NewSavedFile::kWritten:
    case NewSavedFile::kThere: return 1;
    case NewSavedFile::kNotCreated: ShowWarning("出力ＢＭＰファイルの生成に失敗しました。"); return 0;
    case NewSavedFile::kNotWritten: break;
  }
  ShowWarning("出力ＢＭＰファイルの書き込みに失敗しました。");
  return 0;
}
