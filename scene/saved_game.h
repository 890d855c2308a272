// The saved-game file shared by its writer (saved_game.cpp) and its loader
// (load_game.cpp): the slot's file names, the section tags, and the word and
// string codings. Every field is a 32-bit little-endian word; a "word
// string" is the bytes, a zero byte and zero bytes up to a whole word; a
// fixed field of n words holds a name, a zero byte and zeros.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scene/scene_entries.h"

// The scratch image of a saved game. States that need more (long pages,
// many variables) still save: the file is as long as the words written.
constexpr size_t kSavedGameImageSize = 65536;
// Byte offsets of the fixed header.
constexpr size_t kSavedMemoAt = 16;
constexpr size_t kSavedCommentAt = 80;
constexpr size_t kSavedVoiceAt = 112;
constexpr size_t kSavedFileAt = 144;
constexpr size_t kSavedLabelAt = 160;
constexpr size_t kSavedBlockAt = 192;
constexpr size_t kSavedLineAt = 224;
constexpr size_t kSavedCursorAt = 228;
constexpr size_t kSavedPageAt = 232;

// A script button's caption offsets are 16-bit values stored as words. A
// switched-off button (its caption empty, its offsets of no use) is saved
// with its picture and this word as its x offset, which no 16-bit value
// gives: the load brings it back off, and "btnon" shows it again. A reader
// that takes the offset's low 16 bits reads 0.
constexpr int32_t kSwitchedOffButtonMark = 0x10000;

// A layer's animation is a 16-bit value stored as a word. A layer command
// changes the layer's record at once and the screen at the next transition;
// a game saved between the two notes it above the value, so that the load
// shows the picture the screen showed and the next transition the record:
// the record has a picture the screen does not show yet, or the record has
// none and the screen still shows the picture written. A reader that takes
// the word's low 16 bits reads the animation.
constexpr int32_t kLayerNotShownYetMark = 0x10000;
constexpr int32_t kLayerStillShownMark = 0x20000;

// A window's opacity is a percentage stored as a word, which the load does
// not take (the setting of now counts). A window on the screen when the
// game is saved (not hidden for an effect or never shown) is marked above
// it, so that the load shows it again also where its page holds no text (a
// window cleared by cls and shown empty). A reader that takes the word's
// low byte reads the opacity.
constexpr int32_t kWindowShownMark = 0x10000;

// The header's reserved word (B+20) is written as 1, which readers skip,
// but where the game's script was read with its text lines joined the other
// way than the saved script mode joins them (the mode changed after the
// file was read): then it is this word, and the load reads the file that
// way, so that the saved line is the line it was.
constexpr int32_t kSavedReservedWord = 1;
constexpr int32_t kSavedLinesJoinedTheOtherWay = 2;
// In the same way a "gsb" entry of the control stack carries this mark in
// its return line number where the caller's file was read with its text
// lines joined the other way than the saved script mode joins them, so
// that the return reads it as it was read. No line number reaches the mark
// (a script of 4 MB has fewer than 2^22 lines).
constexpr int32_t kReturnReadTheOtherWayMark = 0x40000000;

// The main file and the thumbnail of a slot ("<base>\save\fileNN.dat" and
// "fileNNc.dat"): slots 0 to 98 are files 01 to 99, slot 99 file 00, slot
// 100 file 101. False for any other slot.
bool SavedGamePaths(int slot, std::string* mainFile, std::string* thumbnail);
// One of the two (thumbnail 1: the thumbnail's) into out, cut to size bytes
// with its NUL; false, with out untouched, for any other slot.
bool SavedGamePath(int slot, int thumbnail, char* out, size_t size);

// Completes the saves that a writer killed at work left of every slot, so
// that each slot holds its old game and thumbnail or its new ones, whole
// (see CompleteSavedFileSets): at start and whenever the slots are listed.
void CompleteSavedGames();

// The image of the running game as SaveGame writes it.
std::vector<uint8_t> BuildSavedGameImage();

// A section tag as its word: two or three ASCII letters and zero bytes.
constexpr uint32_t SavedTag(const char (&t)[4]) {
  return (uint32_t)(uint8_t)t[0] | (uint32_t)(uint8_t)t[1] << 8 | (uint32_t)(uint8_t)t[2] << 16;
}
constexpr uint32_t SavedTag(const char (&t)[3]) { return (uint32_t)(uint8_t)t[0] | (uint32_t)(uint8_t)t[1] << 8; }

// Builds an image word by word.
class SavedGameWriter {
 public:
  SavedGameWriter() { bytes.reserve(kSavedGameImageSize); }
  void Word(int32_t value) {
    const uint32_t v = (uint32_t)value;
    for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(v >> (8 * i)));
  }
  void Tag(uint32_t tag) { Word((int32_t)tag); }
  void Float(float value) {
    int32_t bits;
    memcpy(&bits, &value, 4);
    Word(bits);
  }
  // At most `max` bytes of the text (none past its NUL).
  void String(const char* text, size_t max = SIZE_MAX) {
    const size_t len = text ? strnlen(text, max) : 0;
    bytes.insert(bytes.end(), text, text + len);
    bytes.resize(bytes.size() + (len + 4) / 4 * 4 - len, 0);
  }
  // A fixed field of `words` words: the name cut to leave its zero byte.
  void Fixed(const char* name, size_t fieldBytes, int words) {
    const size_t field = (size_t)words * 4;
    const size_t len = name ? strnlen(name, std::min(fieldBytes, field - 1)) : 0;
    const size_t at = bytes.size();
    bytes.resize(at + field, 0);
    if (len) memcpy(bytes.data() + at, name, len);
  }

  std::vector<uint8_t> bytes;
};

// Reads an image within its bytes: each read that would leave them fails,
// moves nothing, and marks the reader as failed.
class SavedGameReader {
 public:
  SavedGameReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Failed() const { return failed_; }
  size_t Left() const { return size_ - pos_; }
  size_t Position() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos <= size_ ? pos : size_; }

  int32_t Word() {
    int32_t v = 0;
    if (!PeekAt(0, &v)) {
      failed_ = true;
      return 0;
    }
    pos_ += 4;
    return v;
  }
  // The word `ahead` words after the position, false past the end.
  bool PeekAt(size_t ahead, int32_t* value) const {
    if (Left() < 4 || (Left() - 4) / 4 < ahead) return false;
    const uint8_t* p = data_ + pos_ + ahead * 4;
    *value = (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    return true;
  }
  bool TagAt(size_t ahead, uint32_t tag) const {
    int32_t v;
    return PeekAt(ahead, &v) && (uint32_t)v == tag;
  }
  // Consumes the tag when it is next.
  bool Take(uint32_t tag) {
    if (!TagAt(0, tag)) return false;
    pos_ += 4;
    return true;
  }
  // The tag must come next.
  void Expect(uint32_t tag) {
    if (!Take(tag)) failed_ = true;
  }
  float Float() {
    const int32_t bits = Word();
    float f;
    memcpy(&f, &bits, 4);
    return f;
  }
  // A word string; its zero byte must lie within the data. The text is cut
  // to `max` bytes.
  std::string String(size_t max) {
    const void* nul = failed_ ? nullptr : memchr(data_ + pos_, 0, Left());
    if (!nul) {
      failed_ = true;
      return std::string();
    }
    const size_t len = (size_t)((const uint8_t*)nul - (data_ + pos_));
    const size_t field = (len + 4) / 4 * 4;
    if (field > Left()) {
      failed_ = true;
      return std::string();
    }
    std::string text((const char*)data_ + pos_, std::min(len, max));
    pos_ += field;
    return text;
  }
  // A fixed field of `words` words; the name ends at its first zero byte or
  // the field's end, and is cut to `max` bytes.
  std::string Fixed(int words, size_t max) {
    const size_t field = (size_t)words * 4;
    if (failed_ || field > Left()) {
      failed_ = true;
      return std::string();
    }
    const char* p = (const char*)data_ + pos_;
    std::string name(p, strnlen(p, std::min(field, max)));
    pos_ += field;
    return name;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};
