// Reading the program's captures (and the game's own pictures, which have the
// same form) and the checks the end-to-end tests make on them and on the log;
// and copies of the sample game with scripts of a test's own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// An 800x600 (or width x height) 24-bit BMP (bottom-up rows) as 0xRRGGBB
// pixels, top row first. A file of any other form reads as an empty capture
// (ok false, w 0).
struct Capture {
  bool ok = false;
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[(size_t)y * w + x]; }
};

Capture ReadCapture(const std::string& path, int width = 800, int height = 600);
// ReadCapture with a failed expectation (naming the file) when it is not one.
Capture LoadCapture(const std::string& path);

inline int R(uint32_t c) { return (int)(c >> 16 & 255); }
inline int G(uint32_t c) { return (int)(c >> 8 & 255); }
inline int B(uint32_t c) { return (int)(c & 255); }
inline int Brightness(uint32_t c) { return R(c) + G(c) + B(c); }

// The game's white text, and the grey of a choice's items not under the pointer.
inline bool White(uint32_t c) { return R(c) > 0xE8 && G(c) > 0xE8 && B(c) > 0xE8; }
inline bool Grey(uint32_t c) {
  return R(c) >= 0xB0 && R(c) <= 0xD0 && G(c) >= 0xB0 && G(c) <= 0xD0 && B(c) >= 0xB0 && B(c) <= 0xD0;
}

// Pixels of the rectangle x0 <= x < x1, y0 <= y < y1 that pass a test.
template <class Test>
int Count(const Capture& c, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += test(c.At(x, y)) ? 1 : 0;
  return n;
}

// Pixels of the rectangle (every `step`th column and row) whose channels
// differ between two captures by more than `tolerance` steps in all.
int Differing(const Capture& a, const Capture& b, int x0, int y0, int x1, int y1, int tolerance = 0, int step = 1);

// The sample game's window buttons (their light outlines along y 438..462
// from x 346): the pixels of that strip brighter than the window behind them.
inline int WindowButtonPixels(const Capture& c) {
  return Count(c, 346, 438, 758, 463, [](uint32_t p) { return Brightness(p) > 450; });
}

// Pixels of the rectangle that pass a test in one capture and not in the other.
template <class Test>
int DifferingBy(const Capture& a, const Capture& b, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += test(a.At(x, y)) != test(b.At(x, y));
  return n;
}

// The 16-bit samples of a WAV file's data chunk (the program's KIV_AUDIO_OUT).
std::vector<int16_t> WavSamples(const std::string& bytes);

// The log's lines: whether one is there, how often, the last one, those that
// start with a prefix, and the message boxes.
bool Has(const std::string& log, const std::string& line);
size_t Count(const std::string& log, const std::string& line);
std::string Last(const std::string& log);
std::vector<std::string> WithPrefix(const std::string& log, const std::string& prefix);
std::vector<std::string> Boxes(const std::string& log);
// The memos shown in order: each becomes the window caption "title － memo".
std::vector<std::string> Memos(const std::string& log, const std::string& title);

// A 32-bit word as the program's files hold it (little-endian).
std::string Word(int32_t v);
// "global.dat" records: every name byte plus 0x80, the end mark 0x80, zero
// bytes to floor((L + 5) / 4) words, the type (37 an integer, 36 a text),
// then the value: a word, or the text with its zero byte, padded to a word.
// The file ends with "RF\0\0".
std::string IntGlobal(const std::string& name, int32_t value);
std::string TextGlobal(const std::string& name, const std::string& text);

// "system.dat" of the default settings, as the program writes it (1292
// bytes), and the same with the 32-bit word `word` set to `value`.
std::string DefaultSettings();
std::string SettingsWith(size_t word, int32_t value);

// Script lines that make the sample game's message window as its START does
// (at 20, 400; text from 60, 478 in lines 26 pixels apart, thirty
// characters wide), in script mode 1, where the decide input advances text.
extern const char kMessageWindowLines[];

// Converts a script's text (UTF-8, "\n" or "\r\n" line ends) into `target`.
// An existing target is replaced, never written through: a game copy's files
// may be links to the sample game's. Expects success, and returns it.
bool WriteScript(const std::string& target, const std::string& text);
// A fresh copy of the sample game with the loose scripts NAME (in its "txt"
// folder) replaced by the given texts.
std::string GameWithScripts(const std::string& name, const std::vector<std::pair<std::string, std::string>>& scripts);
// The same with START only.
std::string GameWithStart(const std::string& name, const std::string& text);
