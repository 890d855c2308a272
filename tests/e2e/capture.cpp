/*
 * Turns what a run leaves behind (bitmaps, sound files, log text) into values the tests can
 * compare, and builds the inputs a run starts from. ReadCapture yields the pixel array that the
 * counting and comparing helpers index, so callers check `ok` before looking at pixels. Boxes and
 * Memos are filters over WithPrefix. The save-file builders concatenate little-endian words from
 * Word, so the order of their appends is the file layout. GameWithStart goes through
 * GameWithScripts, which copies the game first and then replaces scripts in the copy.
 */
#include "e2e/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "e2e/run_kiv.h"

Capture ReadCapture(const std::string& path, int width, int height) {
  Capture c;
  const std::string b = ReadFile(path);
  // The two BMP headers take 54 bytes; checking that first keeps the fixed-offset reads below
  // inside the string.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return c;
  uint32_t off;
  int32_t w, h;
  uint16_t bits;
  memcpy(&off, &b[10], 4);
  memcpy(&w, &b[18], 4);
  memcpy(&h, &b[22], 4);
  memcpy(&bits, &b[28], 2);
  // BMP rows are padded to a multiple of four bytes: 800 pixels give 2400 with no padding, 5
  // pixels give 15, rounded up to 16.
  const size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
  // `off` is compared before the subtraction, which is unsigned and would wrap. A top-down bitmap
  // stores a negative height, so it fails the comparison with `height`.
  if (w != width || h != height || bits != 24 || off > b.size() || stride * height > b.size() - off) return c;
  c.ok = true;
  c.w = w;
  c.h = h;
  c.px.resize((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Row h - 1 - y undoes the bottom-up order; each pixel's bytes are stored blue, green, red.
      const unsigned char* p = reinterpret_cast<const unsigned char*>(&b[off + (size_t)(h - 1 - y) * stride + x * 3]);
      c.px[(size_t)y * w + x] = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
  return c;
}

std::vector<int16_t> WavSamples(const std::string& bytes) {
  std::vector<int16_t> samples;
  // Chunks start after the 12-byte RIFF header.
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      // A size larger than the bytes present is cut to what is there, and an odd last byte is
      // dropped.
      const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
      samples.resize(n);
      memcpy(samples.data(), bytes.data() + at + 8, n * 2);
      break;
    }
    // RIFF chunks are padded to even length: a 5-byte chunk advances 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return samples;
}

Capture LoadCapture(const std::string& path) {
  Capture c = ReadCapture(path);
  EXPECT_TRUE(c.ok) << path;
  return c;
}

int Differing(const Capture& a, const Capture& b, int x0, int y0, int x1, int y1, int tolerance, int step) {
  int n = 0;
  for (int y = y0; y < y1; y += step)
    for (int x = x0; x < x1; x += step) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      // The three channel differences are summed before the comparison: 10, 0 and 5 count as
      // differing at tolerance 14 but not at 15.
      n += std::abs(R(p) - R(q)) + std::abs(G(p) - G(q)) + std::abs(B(p) - B(q)) > tolerance;
    }
  return n;
}

bool Has(const std::string& log, const std::string& line) {
  for (const std::string& l : Lines(log))
    if (l == line) return true;
  return false;
}

size_t Count(const std::string& log, const std::string& line) {
  size_t n = 0;
  for (const std::string& l : Lines(log)) n += l == line;
  return n;
}

std::string Last(const std::string& log) {
  std::vector<std::string> lines = Lines(log);
  return lines.empty() ? std::string() : lines.back();
}

std::vector<std::string> WithPrefix(const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(log))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

std::vector<std::string> Boxes(const std::string& log) { return WithPrefix(log, "box "); }

std::vector<std::string> Memos(const std::string& log, const std::string& title) {
  std::vector<std::string> memos;
  // A caption holding the title alone lacks the separator and is left out.
  const std::string prefix = "caption " + title + " － ";
  for (const std::string& line : WithPrefix(log, prefix)) memos.push_back(line.substr(prefix.size()));
  return memos;
}

std::string Word(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 24)};
}

namespace {

std::string GlobalName(const std::string& name) {
  std::string b;
  for (char c : name) b += static_cast<char>(static_cast<uint8_t>(c) + 0x80);
  b += '\x80';
  // Rounds up so that at least one zero follows the end mark: a 2-byte name fills 4 bytes, a
  // 3-byte name 8.
  b.resize((name.size() + 5) / 4 * 4, 0);
  return b;
}

}  // namespace

std::string IntGlobal(const std::string& name, int32_t value) { return GlobalName(name) + Word(37) + Word(value); }

std::string TextGlobal(const std::string& name, const std::string& text) {
  std::string value = text;
  // A text of 3 bytes takes one word; one of 4 takes two, as its zero byte needs room.
  value.resize((text.size() + 4) / 4 * 4, 0);
  return GlobalName(name) + Word(36) + value;
}

std::string DefaultSettings() {
  // The default face in CP932 (13 bytes: the face takes words 11 to 14).
  static const std::string kDefaultFace = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
  std::string b;
  for (int32_t v : {0, 1, 1, 1, 0, 65, 0, 50, 3, 1, 1}) b += Word(v);
  b += kDefaultFace;
  // The eleven words before the face end at byte 44; padding to byte 60 makes the next value word
  // 15, whatever the face's length.
  b.resize(15 * 4, 0);
  for (int32_t v : {20, 1, 0, 0, 3, 0, 50, 1, 0, 0, 70, 0, 1}) b += Word(v);
  for (int i = 0; i < 128; i++) b += Word(0);
  for (int i = 0; i < 128; i++) b += Word(1);
  b.resize(1292, 0);
  return b;
}

// Four bytes replace four, so the size holds for `word` below 323 (1292 / 4).
std::string SettingsWith(size_t word, int32_t value) { return DefaultSettings().replace(word * 4, 4, Word(value)); }

const char kMessageWindowLines[] =
    "mode(1)\n"
    "fnt(20, 0xFFFFFF, 2, 0x402010)\n"
    "wnd(1, MEMBER)\n"
    "wnd(0, SIZE, 760, 190)\n"
    "wnd(0, POS, 20, 400)\n"
    "wnd(0, TXT, 40, 78, 6, 0, 4, 30)\n"
    "wnd(0, 5, 0, 0, 760, 190, 0x102040)\n"
    "wnd(0, FRM, \"msgwnd01\", 0, 30)\n"
    "wnd(0, FP, \"pageicon\", 716, 156)\n"
    "wnd(0, PP, \"lineicon\")\n";

bool WriteScript(const std::string& target, const std::string& text) {
  static const std::string scriptconv = std::string(KIV_BINARY_DIR) + "/tools/scriptconv/scriptconv";
  const std::string source = target + ".utf8";
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // converter reads it.
  bool written = (bool)(std::ofstream(source, std::ios::binary) << text);
  const std::string command = "rm -f '" + target + "' && " + scriptconv + " '" + source + "' '" + target + "'";
  // When the source could not be written the command is skipped, and an existing target stays.
  written = written && system(command.c_str()) == 0;
  std::remove(source.c_str());
  EXPECT_TRUE(written) << target;
  return written;
}

std::string GameWithScripts(const std::string& name, const std::vector<std::pair<std::string, std::string>>& scripts) {
  const std::string game = CopyGame(name);
  // A failed conversion is recorded as a test failure, not returned; a caller that must stop
  // checks HasFailure.
  for (const auto& [script, text] : scripts) WriteScript(game + "/txt/" + script + ".TXT", text);
  return game;
}

std::string GameWithStart(const std::string& name, const std::string& text) {
  return GameWithScripts(name, {{"START", text}});
}
