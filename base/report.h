// Lines for the game's author on the standard error stream: one beside each
// box about a script or a game file, saying where the fault is (the script's
// file and line number, and the line as written), what the box says, what
// was expected and, for a missing file, the paths tried. The boxes keep their
// own texts; these lines only add what a box does not say.
//
// A line reads
//   kiv: txt/START.TXT:12: <the box's text> | line: <the line> | expected: ... | tried: ... | note: ...
// with the parts that are not known left out. Text comes in as CP932 and goes
// out as UTF-8.
#pragma once

#include <string>
#include <vector>

// Where the interpreter is: the script line being read or run. The script
// folder fills it (base knows no subsystem).
struct FaultPlace {
  std::string file;   // the script file as its author finds it ("txt/START.TXT"), CP932
  int line = 0;       // its line number there; 0: the file as a whole
  std::string text;   // the line as written
  bool utf8 = false;  // `text` is UTF-8 (the file is), not CP932
  std::string note;   // what is wrong with a whole file, said once for each file
};

// What a report is about: a script (the place is always wanted), or a game
// file (the place only while a script line runs or a script loads, since a
// menu screen's pictures, say, have nothing to do with the last line run).
enum class FaultTopic { kScript, kFile };

// Fills the place; false when there is none for this topic.
typedef bool (*FaultPlaceSource)(FaultTopic topic, FaultPlace* place);
// The interpreter installs its source of places (null: none).
void SetFaultPlaceSource(FaultPlaceSource source);

class CArc;

// A path as the author reads it in a report: "/" between the folders.
std::string ShownPath(const char* path);
// A member looked for in an archive, as a place tried: "<path> (member
// NAME)", or what keeps it from being read: the archive is there but not
// readable, or the member is damaged.
std::string ShownMember(const CArc& archive, const char* member);
// A place tried (ShownPath, ShownMember) where a file was found that is
// damaged: "<path> (damaged: FAULT)", "<path> (member NAME damaged: FAULT)".
std::string DamagedPlace(const std::string& place, const char* fault);

// Writes one line: the place, `text` (a box's text or a message of its own),
// what was expected and the paths tried; null and empty parts are left out.
void ReportFault(FaultTopic topic, const char* text, const char* expected = nullptr,
                 const std::vector<std::string>& tried = {});
