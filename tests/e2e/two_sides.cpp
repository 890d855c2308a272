/*
 * Builds the looping two-sided script, the clicks that save it and the expected read marks, all as
 * plain strings.
 */
#include "e2e/two_sides.h"

#include "e2e/capture.h"

const std::string kShortSide = "a";
const std::string kLongSide(200, 'b');

std::string TwoSidesStart(bool loadFirst) {
  std::string s = "::START\nsaveenable\nloadenable\n";
  s += loadFirst ? "float(2)\n" : "float(0)\n";
  // The condition always holds, so sides A and B keep alternating until the run ends.
  s += "var$pad\n^wh(1 == 1)\n";
  const struct {
    const char* memo;
    const std::string& text;
    const char* fill;
  } sides[] = {{"A", kShortSide, "0, 0, 160"}, {"B", kLongSide, "160, 0, 0"}};
  for (const auto& side : sides) {
    s += "$pad = \"" + side.text + "\"\nglobal($pad, \"" + side.text + "\")\n";
    // "global" leaves the old value in reg: reg is made the same each time.
    s += "str(0)\nmemo(\"" + std::string(side.memo) + "\")\nfill(" + side.fill + ")\nud(0)\nfloat(1)\n";
  }
  return s + "^endw\n";
}

const char kAfterLogo[] = "wait 200\nclick right\nwait 300\n";

std::string SaveIn(int row) {
  // Rows lie 44 pixels apart: row 2 is clicked at y 389 + 88 = 477.
  return "click left 201 " + std::to_string(389 + 44 * row) + "\nwait 300\nclick left 324 338\nwait 300\n" +
         "click right\nwait 300\n";
}

std::string TwoSidesMarks(int32_t line) {
  // The explicit length 16 keeps the four NUL bytes after the 12 characters; without it the string
  // would stop before them.
  return std::string("START,START,\0\0\0\0", 16) + Word(37) + Word(line) + Word(0);
}
