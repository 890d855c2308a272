// scriptconv: turns a script written in UTF-8 into the game's form, CP932
// with CR LF line ends.
//   scriptconv IN OUT
// A byte order mark is dropped; LF, CR LF and CR all become CR LF, and a last
// line without a line end gets one. A text that is not UTF-8, or holds a
// character that CP932 lacks, is refused with the line and column (counted in
// characters from 1) and the character or byte at fault: exit code 1 and no
// OUT written. Exit code 2 on wrong usage.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int Fail(const std::string& message) {
  fprintf(stderr, "scriptconv: %s\n", message.c_str());
  return 1;
}

// The text with every line ended by CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  return out;
}

// Converts one line (UTF-8, ending in CR LF) to CP932; false when it cannot.
bool ConvertLine(iconv_t cd, const std::string& line, std::string* out) {
  char* in = const_cast<char*>(line.data());
  size_t inLeft = line.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out->append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    // glibc counts characters converted in a non-reversible way: refuse them.
    if (r != static_cast<size_t>(-1) && r > 0) return false;
  }
  return true;
}

// The length of the UTF-8 sequence that starts with this byte, or 0 when no
// sequence starts with it.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Why a line that failed to convert failed: its first character that is not
// UTF-8 or has no CP932 form, with its column.
std::string LineFault(iconv_t cd, const std::string& line) {
  char hex[16];
  size_t at = 0;
  for (int column = 1; at < line.size(); column++) {
    const unsigned char lead = static_cast<unsigned char>(line[at]);
    size_t n = SequenceLength(lead);
    bool wellFormed = n > 0 && at + n <= line.size();
    for (size_t k = 1; wellFormed && k < n; k++)
      wellFormed = (static_cast<unsigned char>(line[at + k]) & 0xC0) == 0x80;
    if (!wellFormed) {
      snprintf(hex, sizeof hex, "0x%02X", lead);
      return std::to_string(column) + ": not UTF-8 (the byte " + hex + ")";
    }
    const std::string character = line.substr(at, n);
    std::string converted;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (!ConvertLine(cd, character, &converted)) {
      uint32_t code = n == 1 ? lead : lead & (0x7F >> n);
      for (size_t k = 1; k < n; k++) code = code << 6 | (static_cast<unsigned char>(character[k]) & 0x3F);
      snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
      return std::to_string(column) + ": the character " + character + " (" + hex + ") has no CP932 form";
    }
    at += n;
  }
  return " not UTF-8, or a character that CP932 lacks";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: scriptconv IN OUT\n");
    return 2;
  }
  const std::string inPath = argv[1];
  const std::string outPath = argv[2];
  std::ifstream in(inPath, std::ios::binary);
  if (!in) return Fail("cannot read " + inPath);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("cannot read " + inPath);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  text = WithCrLf(text);

  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return Fail("the CP932 conversion is not available");
  std::string converted;
  size_t start = 0;
  for (int lineNo = 1; start < text.size(); lineNo++) {
    size_t end = text.find("\r\n", start) + 2;
    const std::string line = text.substr(start, end - start);
    if (!ConvertLine(cd, line, &converted)) {
      const std::string fault = LineFault(cd, line);
      iconv_close(cd);
      return Fail(inPath + ":" + std::to_string(lineNo) + ":" + fault);
    }
    start = end;
  }
  iconv_close(cd);

  // Written under another name first, so that a failed write leaves no file.
  const std::string partial = outPath + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
    out.close();
    if (out.fail()) {
      std::remove(partial.c_str());
      return Fail("cannot write " + outPath);
    }
  }
  if (std::rename(partial.c_str(), outPath.c_str()) != 0) {
    std::remove(partial.c_str());
    return Fail("cannot write " + outPath);
  }
  return 0;
}
