// How often this process's threads went to sleep: the kernel's ids of the
// threads and each one's count of voluntary context switches, for tests that
// check that a thread sleeps while it has nothing to do.
#pragma once

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>

namespace test_support {

inline std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ids.insert(e->d_name);
    closedir(d);
  }
  return ids;
}

inline long VoluntarySwitches(const std::string& tid) {
  std::ifstream status("/proc/self/task/" + tid + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

}  // namespace test_support
