/*
 * Turns the examples of a Markdown text into one scripted run of the program and checks what each
 * one showed. ReadExamples cuts the text into examples with numbered parts, and FillParts puts
 * those parts into a case's script, files and player lines. RunBatch writes all the cases into a
 * single START script, runs it once, then sorts the event log by marker boxes and standard error
 * by script line, so that each case is judged on its own output. The sorting relies on the line
 * numbers and marker names fixed while START is built. The helpers at the end measure captures for
 * the cases' checks.
 */
#include "e2e/reference_examples.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

namespace {

// An empty line counts as blank too, since the search then finds nothing.
bool Blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool Ascii(const std::string& s) {
  // The bytes are taken as unsigned because a plain char may be signed, and a byte above 0x7F
  // would then be negative and pass as ASCII.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// A block's line without the note written after it ("%shells = 3   stores
// 3"): two or more blanks after the code, then more text.
std::string WithoutNote(const std::string& line) {
  // The lazy group stops at the first gap of two blanks that has text after it, so "%shells = 3
  // stores 3" gives "%shells = 3". The group takes in the blanks at the front, so deeper
  // indentation inside a block is kept.
  static const std::regex note(R"(^(\s*\S.*?\S)\s{2,}\S.*$)");
  std::smatch m;
  return std::regex_match(line, m, note) ? m[1].str() : line;
}

// Splits the paragraph in two passes: first the code spans go into parts, then the quotes are
// looked for in what is left, so a double quote inside a code span never opens a quoted text. With
// the text: say `x` for "灯", parts becomes {x} and quoted becomes {灯}.
void ReadParagraph(Example* e) {
  std::string outside;  // the text with its code spans left out
  size_t at = 0;
  for (;;) {
    const size_t open = e->text.find('`', at);
    if (open == std::string::npos) break;
    const size_t close = e->text.find('`', open + 1);
    // A backquote without a partner ends the search, and the rest of the paragraph counts as plain
    // text.
    if (close == std::string::npos) break;
    outside += e->text.substr(at, open - at) + " ";
    // An empty span is stored as well and takes a number, so "{2}" is the second pair of
    // backquotes whatever the first one holds.
    e->parts.push_back(e->text.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  outside += e->text.substr(at);
  for (size_t open = outside.find('"'); open != std::string::npos;) {
    const size_t close = outside.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string q = outside.substr(open + 1, close - open - 1);
    if (!Ascii(q)) e->quoted.push_back(q);
    open = outside.find('"', close + 1);
  }
}

// The line must begin with "box ", which both callers check first. The search for the arrow runs
// from the end, so an arrow within the text stays: "box A | x -> y -> OK" gives "A | x -> y".
std::string BoxOf(const std::string& logLine) {
  // "box CAPTION | TEXT -> ANSWER"
  std::string s = logLine.substr(4);
  const size_t arrow = s.rfind(" -> ");
  return arrow == std::string::npos ? s : s.substr(0, arrow);
}

// A box's text as its line on standard error gives it: a line break and the
// indent after it are one blank there.
std::string AsLine(const std::string& boxText) {
  // Matches a backslash and the letter n as two characters, not a real line break: the log keeps
  // each box on one line.
  static const std::regex lineBreak(R"(\\n *)");
  return std::regex_replace(boxText, lineBreak, " ");
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "\n    " + l;
  return s;
}

// This name ties a case to its marker box, its line on standard error and its capture files. It is
// compared whole or with a separator after it ("case1 | ", "case1-"), so case1 is not taken for
// case10.
std::string Marker(size_t i) { return "case" + std::to_string(i); }

}  // namespace

std::string ReferencePath() { return std::string(KIV_SOURCE_DIR) + "/docs/script-reference.md"; }

// Walks the lines once, remembering the last heading. An indented line opens a block only after a
// blank line or at the start of the text, so an indented continuation of a paragraph is not read
// as a script.
std::vector<Example> ReadExamples(const std::string& markdown) {
  std::vector<std::string> lines;
  {
    std::stringstream ss(markdown);
    std::string l;
    while (std::getline(ss, l)) {
      // getline leaves the carriage return of a CRLF file on the line, where it would end up in
      // the parts.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
  }
  std::vector<Example> out;
  std::string heading;
  bool afterBlank = true;
  for (size_t i = 0; i < lines.size();) {
    const std::string& l = lines[i];
    if (l.rfind("#", 0) == 0) heading = Trim(l.substr(l.find_first_not_of('#')));
    if (afterBlank && l.rfind("    ", 0) == 0 && !Blank(l)) {
      Example e;
      e.line = (int)i + 1;
      e.heading = heading;
      e.block = true;
      size_t j = i;
      std::vector<std::string> body;
      // A blank line belongs to the block only when the very next line is indented again, so blank
      // lines at the end are left out, and two empty lines in a row end the block.
      while (j < lines.size() && (lines[j].rfind("    ", 0) == 0 ||
                                  (Blank(lines[j]) && j + 1 < lines.size() && lines[j + 1].rfind("    ", 0) == 0))) {
        body.push_back(lines[j].size() > 4 ? lines[j].substr(4) : std::string());
        j++;
      }
      for (size_t k = 0; k < body.size(); k++) {
        e.text += (k ? "\n" : "") + body[k];
        e.parts.push_back(WithoutNote(body[k]));
      }
      out.push_back(e);
      i = j;
      afterBlank = false;
      continue;
    }
    if (l.rfind("Example:", 0) == 0) {
      Example e;
      e.line = (int)i + 1;
      e.heading = heading;
      size_t j = i;
      while (j < lines.size() && !Blank(lines[j])) {
        e.text += (j > i ? " " : "") + Trim(lines[j]);
        j++;
      }
      ReadParagraph(&e);
      out.push_back(e);
      i = j;
      continue;
    }
    afterBlank = Blank(l);
    i++;
  }
  return out;
}

// Copies the text and replaces "{N}" and "{block}". Parts count from 1, so "{0}" or a number past
// the last part fails the test and adds nothing. What is filled in is not searched again, so
// braces inside a part stay as they are.
std::string FillParts(const std::string& text, const Example& example) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t open = text.find('{', at);
    if (open == std::string::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at);
    const size_t close = text.find('}', open);
    const std::string key = close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
    if (key == "block") {
      for (size_t k = 0; k < example.parts.size(); k++) out += (k ? "\n" : "") + example.parts[k];
    } else if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos) {
      const size_t k = std::stoul(key);
      EXPECT_TRUE(k >= 1 && k <= example.parts.size()) << "{" << key << "} of the example at line " << example.line;
      if (k >= 1 && k <= example.parts.size()) out += example.parts[k - 1];
    } else {
      // Any other brace is plain text. Only the brace itself is copied and the search goes on
      // right after it, so in "{x{2}}" the inner "{2}" is still replaced.
      out += "{";
      at = open + 1;
      continue;
    }
    at = close + 1;
  }
  return out;
}

// The path must match the name RunBatch gives the capture: "shown" of the third case is
// case2-shown.bmp.
Capture Seen::Shot(const std::string& name) const { return LoadCapture(workDir + "/" + shotPrefix + name + ".bmp"); }

void RunBatch(const Batch& batch, const std::vector<Planned>& cases,
              const std::map<std::string, std::string>& expectedToDisagree) {
  const std::string game = LinkGame(batch.name);
  for (const auto& [path, source] : batch.assets) {
    // The copy's files are links to the sample game's: replace, never write through.
    const std::string target = game + "/" + path;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    std::filesystem::remove(target, error);
    EXPECT_TRUE(std::filesystem::copy_file(source, target, error)) << source << ": " << error.message();
  }

  // START: the prelude, then each case after its marker box and a pause
  // that the player's click ends; the lines of each case are remembered.
  std::vector<std::string> start = {"::START"};
  // Splits the text so that each entry of start is exactly one line of the script. The line ranges
  // below are counted from its size and would be wrong if an entry held a line break.
  auto add = [&start](const std::string& text) {
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) start.push_back(l);
  };
  add(batch.prelude);
  std::vector<std::pair<int, int>> lineRange(cases.size());
  std::map<std::string, size_t> fileOwner;
  std::string scenario = "wait 4000\n";  // the brand logo
  // The scenario's time: its waits, and the taps, held for 60 ms.
  std::vector<int> atMs(cases.size());
  // Adds up the scenario so far. A key line with "down" or "up" is only half a tap and adds
  // nothing.
  auto timeOf = [](const std::string& scenario) {
    int ms = 0;
    std::stringstream ss(scenario);
    for (std::string verb, rest; ss >> verb && std::getline(ss, rest);) {
      if (verb == "wait") ms += std::stoi(rest);
      if (verb == "click" ||
          (verb == "key" && rest.find(" down") == std::string::npos && rest.find(" up") == std::string::npos))
        ms += 60;
    }
    return ms;
  };
  for (size_t i = 0; i < cases.size(); i++) {
    // Taken before the case's own click is added. The first case starts at 4000; with the default
    // player the second starts at 4000 + 60 + 200 + 200 = 4460.
    atMs[i] = timeOf(scenario);
    const Case& c = *cases[i].c;
    lineRange[i].first = (int)start.size() + 1;
    add("debug(\"" + Marker(i) + "\")\npause\n" + FillParts(c.script, *cases[i].example));
    lineRange[i].second = (int)start.size();
    // File names must differ between the cases of a batch: a later case would replace the text and
    // become the owner of its error lines.
    for (const auto& [file, text] : c.files) {
      WriteScript(game + "/txt/" + file + ".TXT", FillParts(text, *cases[i].example));
      fileOwner[file] = i;
    }
    // The click ends the pause before the case; the player's last wait
    // leaves the case some time to reach the pause after it.
    scenario += "click left 2 2\n";
    std::stringstream player(FillParts(c.player, *cases[i].example));
    // All cases write into one folder, so each capture gets its case's marker in front: "capture
    // shown" becomes "capture case2-shown.bmp".
    for (std::string l; std::getline(player, l);)
      scenario += l.rfind("capture ", 0) == 0 ? "capture " + Marker(i) + "-" + l.substr(8) + ".bmp\n" : l + "\n";
    scenario += "wait 200\n";
  }
  // The "done" box closes the last case's segment, and the endless loop after it keeps the script
  // going until the player closes the game.
  add("debug(\"done\")\n^wh(1 == 1)\nwait(1000)\n^endw\n::END");
  std::string text;
  for (const std::string& l : start) text += l + "\n";
  WriteScript(game + "/txt/START.TXT", text);
  // The quit question of the sample game, answered with its Yes button.
  scenario += "click left 2 2\nwait 500\nclose\nwait 300\nclick left 324 338\nwait 500\n";
  // A missing asset or a wrong part number would make the run's results meaningless, so the
  // program is not started. A failure noted earlier in the same test stops it as well.
  if (::testing::Test::HasFailure()) return;

  KivOptions options;
  options.gameDir = game;
  options.env = batch.env;
  options.timeoutSeconds = 240;
  const KivRun run = RunKiv(batch.name, scenario, options);
  EXPECT_EQ(run.exitCode, 0) << run.log << run.errors;

  // The log's segments, from each marker box to the next.
  std::vector<std::vector<std::string>> segments(cases.size());
  std::vector<bool> reached(cases.size(), false);
  {
    // The case whose segment is being read; -1 before the first marker and after "done", where
    // lines are dropped. A debug box with any other text falls through and is kept as a line of
    // the case.
    long current = -1;
    for (const std::string& l : Lines(run.log)) {
      if (l.rfind("box debugコマンド実行 | ", 0) == 0) {
        const std::string what = BoxOf(l).substr(std::string("debugコマンド実行 | ").size());
        if (what == "done") {
          current = -1;
          continue;
        }
        bool marker = false;
        for (size_t i = 0; i < cases.size() && !marker; i++)
          if (what == Marker(i)) {
            current = (long)i;
            reached[i] = marker = true;
          }
        if (marker) continue;
      }
      if (current >= 0) segments[(size_t)current].push_back(l);
    }
  }
  // The lines on standard error, by the case whose line they name.
  std::vector<std::vector<std::string>> errors(cases.size());
  std::vector<std::string> unplaced;
  {
    static const std::regex where(R"(^kiv: txt/([^/:]+)\.TXT:(\d+): (.*)$)");
    for (const std::string& l : Lines(run.errors)) {
      std::smatch m;
      if (!std::regex_match(l, m, where)) {
        if (l.rfind("kiv: ", 0) == 0) unplaced.push_back(l);
        continue;
      }
      const std::string file = m[1].str(), rest = m[3].str();
      const int line = std::stoi(m[2].str());
      long owner = -1;
      if (file == "START") {
        for (size_t i = 0; i < cases.size(); i++)
          if (line >= lineRange[i].first && line <= lineRange[i].second) owner = (long)i;
      } else if (fileOwner.count(file)) {
        owner = (long)fileOwner[file];
      }
      if (owner < 0) {
        // The marker after the last case, and the prelude, which says nothing.
        if (!(file == "START" && rest.rfind("done |", 0) == 0)) unplaced.push_back(l);
        continue;
      }
      errors[(size_t)owner].push_back(rest);
    }
  }
  EXPECT_TRUE(unplaced.empty()) << "lines on standard error of no example:" << Joined(unplaced);

  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = *cases[i].c;
    const Example& e = *cases[i].example;
    Seen seen;
    seen.gameDir = run.gameDir;
    seen.workDir = run.workDir;
    seen.shotPrefix = Marker(i) + "-";
    seen.atMs = atMs[i];
    seen.log = segments[i];
    // A copy to strike lines from: each box takes away its own line, and what remains is what the
    // case must account for.
    std::vector<std::string> lines = errors[i];
    for (const std::string& l : lines)
      if (l.rfind(Marker(i) + " | ", 0) != 0) seen.allLines.push_back(l);
    // The marker's own line, and each box's line.
    std::vector<std::string> shown = {"debugコマンド実行 | " + Marker(i)};
    for (const std::string& l : seen.log)
      if (l.rfind("box ", 0) == 0) {
        seen.boxes.push_back(BoxOf(l));
        shown.push_back(BoxOf(l));
      }
    for (const std::string& box : shown) {
      // The text after the caption. It is compared as the beginning of a line, since more may
      // follow it there, and one box strikes at most one line, so two equal boxes need two lines.
      const std::string said = AsLine(box.substr(box.find(" | ") + 3));
      for (auto it = lines.begin(); it != lines.end(); ++it)
        if (it->rfind(said, 0) == 0) {
          lines.erase(it);
          break;
        }
    }
    seen.lines = lines;

    // Kept as a function because it runs in two ways: directly, or with its failures caught for a
    // known mismatch.
    auto evaluate = [&] {
      if (!reached[i]) {
        ADD_FAILURE() << "the run never reached it (the run stopped before: see the case before it)";
        return;
      }
      if (c.exact) {
        EXPECT_EQ(seen.boxes, c.boxes) << "boxes";
      }
      // An exact case is checked both ways: each expected text must be found, and each remaining
      // line must be expected. A loose one is checked only the first way, with the lines of its
      // boxes included.
      const std::vector<std::string>& among = c.exact ? seen.lines : seen.allLines;
      for (const std::string& want : c.lines) {
        bool found = false;
        for (const std::string& l : among) found |= l.find(want) != std::string::npos;
        EXPECT_TRUE(found) << "no line on standard error holds \"" << want << "\"; its lines:" << Joined(among);
      }
      for (const std::string& l : c.exact ? seen.lines : std::vector<std::string>()) {
        bool expected = false;
        for (const std::string& want : c.lines) expected |= l.find(want) != std::string::npos;
        EXPECT_TRUE(expected) << "a line on standard error not expected: " << l;
      }
      for (const std::string& want : c.logLines) {
        bool found = false;
        // Log lines must be equal as a whole, unlike the lines on standard error, where a part is
        // enough.
        for (const std::string& l : seen.log) found |= l == want;
        EXPECT_TRUE(found) << "the log has no line \"" << want << "\"; its segment:" << Joined(seen.log);
      }
      if (c.check) c.check(seen);
    };
    SCOPED_TRACE("example at docs/script-reference.md:" + std::to_string(e.line) + " (" + e.heading + "), case \"" +
                 c.name + "\"");
    const auto known = expectedToDisagree.find(c.name);
    if (known == expectedToDisagree.end()) {
      evaluate();
      continue;
    }
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter intercept(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      // The failures go into the array instead of the test. The inner block ends the catching
      // before the ADD_FAILURE below, which would otherwise be swallowed too.
      evaluate();
    }
    if (failures.size() == 0) {
      ADD_FAILURE() << "the known mismatch \"" << c.name << "\" (" << known->second
                    << ") now agrees with the reference: take it out of the known mismatches";
    } else {
      printf("known mismatch \"%s\" (%s), as expected: %s\n", c.name.c_str(), known->second.c_str(),
             failures.GetTestPartResult(0).message());
    }
  }
}

int WhitePixels(const Capture& c, int x0, int y0, int x1, int y1) { return Count(c, x0, y0, x1, y1, White); }

// One differing pixel is enough to count a column, and the right and bottom edges are left out.
// Columns between the two results may be equal: differences in 12 and 15 alone give {12, 15}.
std::pair<int, int> DifferingColumns(const Capture& a, const Capture& b, int x0, int y0, int x1, int y1) {
  int first = -1, last = -1;
  for (int x = x0; x < x1; x++)
    for (int y = y0; y < y1; y++)
      if (a.At(x, y) != b.At(x, y)) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

std::pair<int, int> DifferingRows(const Capture& a, const Capture& b, int x0, int y0, int x1, int y1) {
  int first = -1, last = -1;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (a.At(x, y) != b.At(x, y)) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

// The rectangle must hold at least one pixel, as the sum is divided by its area; the right and
// bottom edges are left out. A channel other than 0 or 1 is read as blue.
double Mean(const Capture& c, int channel, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const uint32_t p = c.At(x, y);
      sum += channel == 0 ? R(p) : channel == 1 ? G(p) : B(p);
    }
  return sum / ((double)(x1 - x0) * (y1 - y0));
}
