// The game of the tests of saves cut short by kills: two sides that a save
// tells apart in every file it writes, and the scenario lines that save.
#pragma once

#include <cstdint>
#include <string>

// The texts of side "A" and side "B".
extern const std::string kShortSide;
extern const std::string kLongSide;

// The game alternates two sides that differ in every file a save writes,
// in content and in length: side "A" (a short text in a variable and in
// the global "pad", a blue screen) and side "B" (a long text, a red
// screen), each named by the memo and each opening the save screen. The
// fourth line opens the load screen in the run that loads (the other runs
// have a line that does nothing there, so that the line numbers stay the
// same).
std::string TwoSidesStart(bool loadFirst);

// The brand logo, cut short by the right button (whose release also closes
// the first screen of the game); then one save into the slot of row `row`
// of the first page: the slot, yes, and the right button leaves the screen.
extern const char kAfterLogo[];
std::string SaveIn(int row);

// The read marks of the one block the game runs, at line `line`.
std::string TwoSidesMarks(int32_t line);
