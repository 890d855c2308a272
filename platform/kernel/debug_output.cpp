// Debugging output: the standard error stream.
#include <cstdio>
#include <string>

#include "platform/internal/program_folder.h"
#include "platform/internal/text.h"
#include "platform/kernel.h"

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::string out;
  for (const WCHAR* p = text; *p; p++) {
    uint32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    plat::AppendUtf8(&out, c);
  }
  // The lines are for the game's author: the program's folder, where the
  // engine is shown it as "C:", is written by its real name, as in a box.
  out = plat::WithRealFolderName(out);
  fwrite(out.data(), 1, out.size(), stderr);
  fflush(stderr);
}
