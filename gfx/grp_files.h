// Reading graphic files: loose files of the program's graphics folder and
// the boxes of a failed look-up. Shared by the graphic readers and the
// sprite loader.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win.h"

class CArc;

enum class LooseRead {
  kMissing,  // the file does not open
  kFailed,   // it opens, but its size cannot be read, it is larger than the
             // buffer, the read fails or gives no byte
  kRead,
};

// "<program folder>\<folder>\<name>" through MakeGamePath: false (out empty)
// when the name is refused or the path is too long.
bool GrpPath(char* out, size_t capacity, const char* folder, const char* name);
// Reads a whole loose file into buffer (capacity bytes); *size receives its
// length.
LooseRead ReadLooseInto(const char* path, BYTE* buffer, DWORD capacity, DWORD* size);
// Reads a whole loose file of at most `capacity` bytes into a new engine heap
// block.
LooseRead ReadLooseBlock(const char* path, DWORD capacity, BYTE** block, DWORD* size);
// A whole archive member of at most `capacity` bytes into a new engine heap
// block: the block, or null when it is absent or cannot be read.
BYTE* ReadMemberBlock(CArc* archive, const char* name, DWORD capacity, DWORD* size);
// The engine's graphics archive, or null before the engine exists.
CArc* EngineGrpArchive();

// "不正なグラフィック指定：<name>" captioned "ファイルオープンエラー"; the
// report beside it (base/report.h) lists the places tried.
void ShowGraphicNotFound(const char* name, const std::vector<std::string>& tried = {});
// The same box for a name longer than a picture record holds (`limit`
// bytes); its line names the limit.
void ShowGraphicNameTooLong(const char* name, size_t limit);
// The same line without the box, for a picture whose absence shows none:
// `expected` says what was looked for.
void ReportGraphicNotFound(const char* name, const char* expected, const std::vector<std::string>& tried);
// The same text followed by the path (or member name), captioned
// "ファイルリードエラー". The line beside it says what is known of the file
// (RefusedPicture).
struct RefusedPicture {
  // The place that held it, when the path does not say it (ShownMember;
  // DamagedPlace: what is wrong with it).
  std::vector<std::string> found;
  // Its bytes, when it was read whole and refused as a picture: the line
  // names the packing of a packed BMP.
  const BYTE* data = nullptr;
  size_t size = 0;
  // It was read as a rule mask: the line says what a mask must be.
  bool ruleMask = false;
};
void ShowGraphicReadError(const char* path, const RefusedPicture& refused = {});
// A picture file that was read and is cut short (PictureDataWhole) is told
// to the author, naming the place it was found (ShownPath, ShownMember);
// there is no box, and the picture is drawn with what it holds.
void ReportCutShortPicture(const std::string& place, const BYTE* data, size_t size);
