// The keys the program can see: their scenario names, virtual-key codes and
// keyboard scan codes (the DirectInput numbering: scan code, plus 0x80 for
// the extended set).
#include <cstring>

#include "platform/internal/backend.h"
#include "platform/internal/text.h"
#include "platform/user.h"

namespace plat {
namespace {

// A fixed table describes each key once, and two lookups read it: one goes from a key to its row,
// the other from a scenario name to a key. A key's number is its row's index, so the rows must
// stand in the order of the Key enumerators, and a row put in the wrong place gives wrong names
// and codes to the keys after it. The last field tells apart keys that share a scan code: Left and
// Kp4 both have 0x4B, but Left is extended, so in the DirectInput numbering it is 0xCB and Kp4
// stays 0x4B.
const KeyInfo kKeys[] = {
    {"None", 0, 0, false},
    {"Return", VK_RETURN, 0x1C, false},
    {"KpEnter", VK_RETURN, 0x1C, true},
    {"Space", VK_SPACE, 0x39, false},
    {"Up", VK_UP, 0x48, true},
    {"Down", VK_DOWN, 0x50, true},
    {"Left", VK_LEFT, 0x4B, true},
    {"Right", VK_RIGHT, 0x4D, true},
    {"Kp0", VK_NUMPAD0, 0x52, false},
    {"Kp1", VK_NUMPAD1, 0x4F, false},
    {"Kp2", VK_NUMPAD2, 0x50, false},
    {"Kp3", VK_NUMPAD3, 0x51, false},
    {"Kp4", VK_NUMPAD4, 0x4B, false},
    {"Kp5", VK_NUMPAD5, 0x4C, false},
    {"Kp6", VK_NUMPAD6, 0x4D, false},
    {"Kp7", VK_NUMPAD7, 0x47, false},
    {"Kp8", VK_NUMPAD8, 0x48, false},
    {"Kp9", VK_NUMPAD9, 0x49, false},
    {"KpPlus", VK_ADD, 0x4E, false},
    {"KpMinus", VK_SUBTRACT, 0x4A, false},
    {"KpMultiply", VK_MULTIPLY, 0x37, false},
    {"KpDivide", VK_DIVIDE, 0x35, true},
    {"KpPeriod", VK_DECIMAL, 0x53, false},
    {"Shift", VK_LSHIFT, 0x2A, false},
    {"RShift", VK_RSHIFT, 0x36, false},
    {"Ctrl", VK_LCONTROL, 0x1D, false},
    {"RCtrl", VK_RCONTROL, 0x1D, true},
    {"Alt", VK_LMENU, 0x38, false},
    {"RAlt", VK_RMENU, 0x38, true},
    {"PgUp", VK_PRIOR, 0x49, true},
    {"PgDn", VK_NEXT, 0x51, true},
    {"Home", VK_HOME, 0x47, true},
    {"End", VK_END, 0x4F, true},
    {"Insert", VK_INSERT, 0x52, true},
    {"Delete", VK_DELETE, 0x53, true},
    {"Tab", VK_TAB, 0x0F, false},
    {"Escape", VK_ESCAPE, 0x01, false},
    {"Backspace", VK_BACK, 0x0E, false},
    {"F1", VK_F1, 0x3B, false},
    {"F2", VK_F2, 0x3C, false},
    {"F3", VK_F3, 0x3D, false},
    {"F4", VK_F4, 0x3E, false},
    {"F5", VK_F5, 0x3F, false},
    {"F6", VK_F6, 0x40, false},
    {"F7", VK_F7, 0x41, false},
    {"F8", VK_F8, 0x42, false},
    {"F9", VK_F9, 0x43, false},
    {"F10", VK_F10, 0x44, false},
    {"F11", VK_F11, 0x57, false},
    {"F12", VK_F12, 0x58, false},
    {"A", 'A', 0x1E, false},
    {"B", 'B', 0x30, false},
    {"C", 'C', 0x2E, false},
    {"D", 'D', 0x20, false},
    {"E", 'E', 0x12, false},
    {"F", 'F', 0x21, false},
    {"G", 'G', 0x22, false},
    {"H", 'H', 0x23, false},
    {"I", 'I', 0x17, false},
    {"J", 'J', 0x24, false},
    {"K", 'K', 0x25, false},
    {"L", 'L', 0x26, false},
    {"M", 'M', 0x32, false},
    {"N", 'N', 0x31, false},
    {"O", 'O', 0x18, false},
    {"P", 'P', 0x19, false},
    {"Q", 'Q', 0x10, false},
    {"R", 'R', 0x13, false},
    {"S", 'S', 0x1F, false},
    {"T", 'T', 0x14, false},
    {"U", 'U', 0x16, false},
    {"V", 'V', 0x2F, false},
    {"W", 'W', 0x11, false},
    {"X", 'X', 0x2D, false},
    {"Y", 'Y', 0x15, false},
    {"Z", 'Z', 0x2C, false},
    {"0", '0', 0x0B, false},
    {"1", '1', 0x02, false},
    {"2", '2', 0x03, false},
    {"3", '3', 0x04, false},
    {"4", '4', 0x05, false},
    {"5", '5', 0x06, false},
    {"6", '6', 0x07, false},
    {"7", '7', 0x08, false},
    {"8", '8', 0x09, false},
    {"9", '9', 0x0A, false},
    {"Minus", 0xBD, 0x0C, false},
    {"Equals", 0xBB, 0x0D, false},
    {"LeftBracket", 0xDB, 0x1A, false},
    {"RightBracket", 0xDD, 0x1B, false},
    {"Semicolon", 0xBA, 0x27, false},
    {"Apostrophe", 0xDE, 0x28, false},
    {"Grave", 0xC0, 0x29, false},
    {"Backslash", 0xDC, 0x2B, false},
    {"Comma", 0xBC, 0x33, false},
    {"Period", 0xBE, 0x34, false},
    {"Slash", 0xBF, 0x35, false},
    {"CapsLock", VK_CAPITAL, 0x3A, false},
    {"Pause", VK_PAUSE, 0x45, true},
    {"LWin", VK_LWIN, 0x5B, true},
    {"RWin", VK_RWIN, 0x5C, true},
};
// This catches a row added or dropped without its enumerator, but not two rows swapped: the order
// has to be kept by hand.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == (size_t)Key::Count, "one row a key");

}  // namespace

// The reference is into the constant table, so it stays valid for the whole run and the caller
// frees nothing.
const KeyInfo& GetKeyInfo(Key key) {
  size_t i = (size_t)key;
  // A value out of range gets row 0, "None", with zero codes. A negative one becomes a huge size_t
  // in the cast and so fails the same test.
  return kKeys[i < (size_t)Key::Count ? i : 0];
}

// Row 0 is left out of both searches, since "None" ends at the final return anyway. A caller
// therefore can't tell that name from an unknown one.
Key KeyFromName(std::string_view name) {
  for (size_t i = 1; i < (size_t)Key::Count; i++)
    if (name == kKeys[i].name) return (Key)i;
  // "kpenter" misses the exact pass and matches row 2 here, giving KpEnter.
  for (size_t i = 1; i < (size_t)Key::Count; i++)
    if (EqualsNoCase(name, kKeys[i].name)) return (Key)i;
  // The table calls the left-hand modifiers plain "Shift", "Ctrl" and "Alt", so their L forms are
  // accepted here as aliases.
  if (EqualsNoCase(name, "LShift")) return Key::LShift;
  if (EqualsNoCase(name, "LCtrl")) return Key::LCtrl;
  if (EqualsNoCase(name, "LAlt")) return Key::LAlt;
  // "Enter" means the main key; the keypad's needs "KpEnter".
  if (EqualsNoCase(name, "Enter")) return Key::Return;
  return Key::None;
}

}  // namespace plat
