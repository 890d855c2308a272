// Drive letters: "C:" is the fixed disk (it names no folder, unless the
// program's folder is shown as its root), "D:" upward the CD-ROM drives:
// folders given in KIV_CDROM, then the mounted disc file systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/internal/env.h"
#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

std::atomic<UINT> g_errorMode{0};

// Mount points escape blanks and backslashes as octal ("\040").
std::string UnescapeMountField(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char* d = s.data() + i + 1;
      if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' && d[2] <= '7') {
        out.push_back((char)((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string ReadMounts(int fd) {
  std::string text;
  if (lseek(fd, 0, SEEK_SET) != 0) return text;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > (1u << 22)) break;
    text.append(buf, (size_t)n);
  }
  return text;
}

// The mounted disc file systems. The table is read again only after it
// changed: the kernel reports every mount and unmount to a reader of
// /proc/self/mounts as a priority event (a CD search asks for each of the
// 26 letters, and a path on a CD asks for every component). That question
// is a system call too, so it is asked at most once a millisecond: a disc
// mounted since then shows a millisecond later.
std::shared_ptr<const std::vector<std::string>> DiscMounts() {
  static std::mutex mutex;
  static int fd = -1;
  static std::chrono::steady_clock::time_point asked;
  static std::shared_ptr<const std::vector<std::string>> mounts;
  std::lock_guard<std::mutex> lock(mutex);
  if (fd < 0) fd = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::make_shared<const std::vector<std::string>>();
  const auto now = std::chrono::steady_clock::now();
  if (mounts && now - asked < std::chrono::milliseconds(1)) return mounts;
  asked = now;
  pollfd changed{fd, POLLPRI, 0};
  if (mounts && poll(&changed, 1, 0) == 0) return mounts;
  mounts = std::make_shared<const std::vector<std::string>>(ParseDiscMounts(ReadMounts(fd)));
  return mounts;
}

// "X:", "X:\" or "X:/": the drive letter, else 0.
char RootLetter(const char* root) {
  if (!root || !isalpha((unsigned char)root[0]) || root[1] != ':') return 0;
  if (root[2] == 0 || ((root[2] == '\\' || root[2] == '/') && root[3] == 0)) return (char)toupper((unsigned char)root[0]);
  return 0;
}

}  // namespace

std::vector<std::string> ParseDiscMounts(std::string_view mounts) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < mounts.size()) {
    size_t end = mounts.find('\n', pos);
    if (end == std::string_view::npos) end = mounts.size();
    std::string_view line = mounts.substr(pos, end - pos);
    pos = end + 1;
    std::string_view field[3];
    size_t k = 0, i = 0;
    while (k < 3 && i < line.size()) {
      while (i < line.size() && line[i] == ' ') i++;
      size_t j = line.find(' ', i);
      if (j == std::string_view::npos) j = line.size();
      if (j > i) field[k++] = line.substr(i, j - i);
      i = j;
    }
    if (k < 3) continue;
    if (field[2] == "iso9660" || field[2] == "udf") out.push_back(UnescapeMountField(field[1]));
  }
  return out;
}

std::vector<Drive> CdDrives() {
  std::vector<Drive> drives;
  char letter = 'D';
  for (const std::string& folder : Settings().cdromFolders) {
    if (letter > 'Z') return drives;
    drives.push_back({letter++, folder});
  }
  for (const std::string& mount : *DiscMounts()) {
    if (letter > 'Z') break;
    drives.push_back({letter++, mount});
  }
  return drives;
}

bool CdDriveRoot(char letter, std::string* root) {
  if (letter < 'D' || letter > 'Z') return false;
  // The letters as CdDrives gives them, without making the list: a search
  // of the drives asks for each letter.
  size_t index = (size_t)(letter - 'D');
  const std::vector<std::string>& folders = Settings().cdromFolders;
  if (index < folders.size()) {
    *root = folders[index];
    return true;
  }
  std::shared_ptr<const std::vector<std::string>> mounts = DiscMounts();
  index -= folders.size();
  if (index >= mounts->size()) return false;
  *root = (*mounts)[index];
  return true;
}

bool DriveRoot(char letter, std::string* root) {
  if (letter != 'C') return CdDriveRoot(letter, root);
  std::shared_ptr<const ProgramFolder> pf = TheProgramFolder();
  if (!pf->mapped) return false;
  *root = pf->folder;
  return true;
}

}  // namespace plat::kern

using namespace plat::kern;

UINT GetDriveTypeA(LPCSTR root) {
  if (!root) return DRIVE_FIXED;  // the current folder's drive
  std::string folder;
  if (char letter = RootLetter(root)) {
    if (letter == 'C') return DRIVE_FIXED;
    return CdDriveRoot(letter, &folder) ? DRIVE_CDROM : DRIVE_NO_ROOT_DIR;
  }
  ResolvedPath rp;
  if (!ResolvePath(root, &rp) || !rp.isDir) return DRIVE_NO_ROOT_DIR;
  for (const Drive& d : CdDrives()) {
    struct stat st;
    if (stat(d.root.c_str(), &st) == 0 && st.st_dev == rp.st.st_dev && st.st_ino == rp.st.st_ino) return DRIVE_CDROM;
  }
  return DRIVE_FIXED;
}

DWORD GetLogicalDrives() {
  DWORD mask = 1u << 2;  // C:
  for (const Drive& d : CdDrives()) mask |= 1u << (d.letter - 'A');
  return mask;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters) {
  std::string folder = "/";
  bool cd = false;
  if (char letter = RootLetter(root)) {
    if (letter != 'C') {
      if (!CdDriveRoot(letter, &folder)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
      }
      cd = true;
    } else {
      DriveRoot(letter, &folder);  // the program's folder when it is shown there
    }
  } else if (root) {
    ResolvedPath rp;
    if (!ResolvePath(root, &rp)) return FALSE;
    if (!rp.isDir) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    folder = rp.path;
  }
  struct statvfs vfs {};
  bool haveVfs = statvfs(folder.c_str(), &vfs) == 0;
  if (!haveVfs && !cd) {
    SetLastErrno(errno);
    return FALSE;
  }
  auto clamp = [](unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)v; };
  DWORD spc, bps, freeC, total;
  if (cd) {
    // A disc: 2048-byte sectors, one a cluster, nothing free.
    spc = 1;
    bps = 2048;
    freeC = 0;
    total = haveVfs ? clamp((unsigned long long)vfs.f_blocks * vfs.f_frsize / 2048) : 0;
  } else {
    unsigned long long cluster = vfs.f_frsize ? vfs.f_frsize : 4096;
    bps = 512;
    spc = (DWORD)(cluster >= 512 ? cluster / 512 : 1);
    freeC = clamp(vfs.f_bavail);
    total = clamp(vfs.f_blocks);
  }
  if (sectorsPerCluster) *sectorsPerCluster = spc;
  if (bytesPerSector) *bytesPerSector = bps;
  if (freeClusters) *freeClusters = freeC;
  if (totalClusters) *totalClusters = total;
  return TRUE;
}

UINT SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }
