// The examples of the script reference (docs/script-reference.md) read from
// the file itself, and the runs that play them: many examples one after the
// other in one program run, each in a segment of its own between two marker
// boxes, with what the player does meanwhile; then each example's boxes,
// lines on standard error, log lines and captures, kept apart.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

// An example: an indented block (a script, a folder, commands), or a
// paragraph that begins with "Example:".
struct Example {
  int line = 0;         // where it begins in the file (from 1)
  std::string heading;  // the heading it stands under
  bool block = false;
  // A block: its lines without the indent, joined by "\n". A paragraph: its
  // lines trimmed and joined by blanks.
  std::string text;
  // A block: its lines, each without the note an author wrote after two or
  // more blanks ("%shells = 3             stores 3"). A paragraph: the texts
  // between backquotes, in order.
  std::vector<std::string> parts;
  // A paragraph: the texts it quotes in double quotes outside backquotes
  // that hold more than ASCII (the program's own texts).
  std::vector<std::string> quoted;
};

std::vector<Example> ReadExamples(const std::string& markdown);
std::string ReferencePath();

// What one example's segment of a run showed.
struct Seen {
  std::vector<std::string> boxes;     // "CAPTION | TEXT", in order
  std::vector<std::string> lines;     // its lines on standard error, those of its boxes left out
  std::vector<std::string> allLines;  // its lines on standard error, those of its boxes too
  std::vector<std::string> log;       // its lines of the event log (boxes, captions, captures)
  std::string gameDir, workDir;
  int atMs = 0;            // the time of the scenario at which the player's click starts the case
  std::string shotPrefix;  // the captures of the segment are named by it
  // The capture the player's line "capture NAME" wrote (an empty capture,
  // with a failed expectation, when there is none).
  Capture Shot(const std::string& name) const;
};

// One thing to show of an example. Scripts and the player's lines name the
// example's parts: "{1}", "{2}", ... its parts, "{block}" a block's parts
// joined by "\n". Written as Case(name, script).Boxes({...}).Check(...).
struct Case {
  Case(std::string name, std::string script) : name(std::move(name)), script(std::move(script)) {}

  std::string name;    // unique over the table; the known mismatches name it
  std::string script;  // the lines of START that run it (after the player's click)
  // The player, from the click that starts the segment: scenario lines;
  // "capture NAME" writes a capture that Seen::Shot reads back.
  std::string player = "wait 200\n";
  std::vector<std::string> boxes;  // "CAPTION | TEXT", exactly these in order
  // Lines on standard error besides those of the boxes: each text must be
  // part of one of them, and each of them must hold one of the texts.
  std::vector<std::string> lines;
  std::vector<std::string> logLines;  // lines the log must hold within the segment
  // Scripts besides START (NAME, text), with the same parts filled in; the
  // lines on standard error about them count as the case's.
  std::vector<std::pair<std::string, std::string>> files;
  std::function<void(const Seen&)> check;
  // Not exact: the boxes are not compared, and `lines` need only be found
  // among all its lines (those of boxes too). For what is still to be
  // decided in its details.
  bool exact = true;
  // Played after the other cases of its run: for a case that may leave the
  // script waiting.
  bool last = false;

  Case&& Player(std::string p) && {
    player = std::move(p);
    return std::move(*this);
  }
  Case&& Boxes(std::vector<std::string> b) && {
    boxes = std::move(b);
    return std::move(*this);
  }
  Case&& Lines(std::vector<std::string> l) && {
    lines = std::move(l);
    return std::move(*this);
  }
  Case&& Log(std::vector<std::string> l) && {
    logLines = std::move(l);
    return std::move(*this);
  }
  Case&& File(std::string name, std::string text) && {
    files.emplace_back(std::move(name), std::move(text));
    return std::move(*this);
  }
  Case&& Check(std::function<void(const Seen&)> f) && {
    check = std::move(f);
    return std::move(*this);
  }
  Case&& Loose() && {
    exact = false;
    return std::move(*this);
  }
  Case&& Last() && {
    last = true;
    return std::move(*this);
  }
};

// A case with the example it shows.
struct Planned {
  const Case* c = nullptr;
  const Example* example = nullptr;
};

struct Batch {
  std::string name;     // the run's folder
  std::string prelude;  // START's lines before the first case
  // Files the cases presume, copied into the game: (game path, source path).
  std::vector<std::pair<std::string, std::string>> assets;
  std::map<std::string, std::string> env;
};

std::string FillParts(const std::string& text, const Example& example);

// Plays the cases one after the other in one run of the program (START
// made of them; the player clicks at the start of each) and evaluates each:
// its boxes, lines and log lines, then its check. A case named in
// `expectedToDisagree` is evaluated apart: its failures are reported as
// notes, and it fails only when it passes, for then its entry must go.
void RunBatch(const Batch& batch, const std::vector<Planned>& cases,
              const std::map<std::string, std::string>& expectedToDisagree);

// ---- checks on captures ----------------------------------------------------------------

// The game's white text in a rectangle: its pixels.
int WhitePixels(const Capture& c, int x0, int y0, int x1, int y1);
// The columns (rows) of a rectangle in which two captures differ, as the
// first and the last one; {-1, -1} when they do not differ.
std::pair<int, int> DifferingColumns(const Capture& a, const Capture& b, int x0, int y0, int x1, int y1);
std::pair<int, int> DifferingRows(const Capture& a, const Capture& b, int x0, int y0, int x1, int y1);
// The mean of a channel over a rectangle (0 red, 1 green, 2 blue).
double Mean(const Capture& c, int channel, int x0, int y0, int x1, int y1);
