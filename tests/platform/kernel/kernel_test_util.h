// Helpers of the kernel family's tests: a temporary folder, file contents,
// CP932 names, and settings pointed at the temporary folder.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/internal/env.h"
#include "platform/internal/text.h"
#include "platform/kernel.h"

namespace kiv_test {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kiv-kernel-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // The Linux path of a name below the folder (UTF-8).
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// CP932 bytes of a UTF-8 text, as the program holds names.
inline std::string Sjis(const std::string& utf8) { return plat::Utf8ToCp932(utf8); }

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Changes the driver settings for one test and restores them after.
class ScopedSettings {
 public:
  explicit ScopedSettings(const std::function<void(plat::DriverSettings&)>& change) : saved_(plat::Settings()) {
    plat::DriverSettings s = saved_;
    change(s);
    plat::OverrideSettings(s);
  }
  ~ScopedSettings() { plat::OverrideSettings(saved_); }
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

 private:
  plat::DriverSettings saved_;
};

}  // namespace kiv_test
