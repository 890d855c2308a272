// The program's folder as the engine is shown it, and back: its own name
// when that fits the engine's CP932 paths, else the root of drive "C:".
#include <unistd.h>

#include <climits>
#include <mutex>

#include "platform/internal/program_folder.h"
#include "platform/internal/text.h"
#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

// The engine's paths hold 260 bytes; a folder shown by its own name leaves
// room for the names it makes below it ("save\bmp\" and an export's name,
// "movie\" and a movie's).
constexpr size_t kMaxPlainFolder = MAX_PATH - 100;

std::mutex g_mutex;
std::string g_override;
std::shared_ptr<const ProgramFolder> g_folder;

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

ProgramFolder PresentProgramFolder(const std::string& programFile) {
  ProgramFolder pf;
  size_t slash = programFile.rfind('/');
  if (programFile.empty() || programFile[0] != '/' || slash == std::string::npos) return pf;
  pf.known = true;
  pf.folder = slash == 0 ? "/" : programFile.substr(0, slash);
  pf.presentedName = Utf8ToCp932(programFile.substr(slash + 1));
  bool lossy = false;
  std::string folder = Utf8ToCp932(pf.folder, &lossy);
  // A name is kept only when CP932 gives it back unchanged: some characters
  // come back as others (U+301C as U+FF5E), and a backslash in a name would
  // split it in two.
  bool plain = !lossy && Cp932ToUtf8(folder) == pf.folder && pf.folder.find('\\') == std::string::npos &&
               folder.size() <= kMaxPlainFolder && folder.size() + 1 + pf.presentedName.size() <= MAX_PATH;
  if (plain) {
    pf.presented = (folder == "/" ? "" : folder) + "/" + pf.presentedName;
  } else {
    pf.mapped = true;
    pf.presented = "C:\\" + pf.presentedName;
  }
  return pf;
}

std::shared_ptr<const ProgramFolder> TheProgramFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_folder) {
    std::string file = g_override;
    if (file.empty()) {
      char buf[PATH_MAX];
      ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf));
      if (n > 0) file.assign(buf, (size_t)n);
    }
    g_folder = std::make_shared<const ProgramFolder>(PresentProgramFolder(file));
  }
  return g_folder;
}

void OverrideProgramFile(const std::string& programFile) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = programFile;
  g_folder.reset();
}

}  // namespace plat::kern

namespace plat {

std::string WithRealFolderName(std::string_view text) {
  std::shared_ptr<const kern::ProgramFolder> pf = kern::TheProgramFolder();
  if (!pf->mapped) return std::string(text);
  // "C:\save" reads as "<folder>/save", as paths below a folder shown by its
  // own name read.
  const std::string below = pf->folder == "/" ? "/" : pf->folder + "/";
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    bool drive =
        text[i] == 'C' && i + 1 < text.size() && text[i + 1] == ':' && (i == 0 || !kern::IsAsciiAlnum(text[i - 1]));
    if (drive) {
      char next = i + 2 < text.size() ? text[i + 2] : 0;
      if (next == '\\' || next == '/') {
        out += below;
        i += 2;
        continue;
      }
      if (!kern::IsAsciiAlnum(next)) {
        out += pf->folder;
        i += 1;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace plat
