#include "e2e/reshow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace rscript {

namespace {

// ---- the game ------------------------------------------------------------------
// The prompt icons: one square cell each (a picture of one cell shows the
// same at every moment), a triangle for the line prompt, a checked square for
// the page prompt.
std::string IconBmp(bool page) {
  constexpr int kSize = 24;
  std::string b = "BM";
  const uint32_t data = kSize * kSize * 3, size = 54 + data;
  auto word = [&](uint32_t v) { b += Word((int32_t)v); };
  auto half = [&](uint16_t v) { b += std::string{(char)(v & 255), (char)(v >> 8)}; };
  word(size), word(0), word(54), word(40), word(kSize), word(kSize), half(1), half(24);
  word(0), word(data), word(0), word(0), word(0), word(0);
  for (int row = kSize - 1; row >= 0; row--)
    for (int x = 0; x < kSize; x++) {
      const bool ink = page ? (x >= 4 && x < 20 && row >= 4 && row < 20 && (x + row) % 6 < 3)
                            : (row >= 4 && row <= 20 && std::abs(x - 12) <= (row - 4) / 2);
      const uint32_t c = ink ? (page ? 0x28DCFF : 0xFFC828) : 0x102040;
      b += std::string{(char)(c & 255), (char)(c >> 8 & 255), (char)(c >> 16)};
    }
  return b;
}

std::string MakeGame(const std::string& run, const Script& script, const Played& p) {
  const std::string game = LinkGame(run);
  if (script.textSpeed != 3) {
    std::filesystem::create_directories(game + "/save");
    std::ofstream(game + "/save/system.dat", std::ios::binary) << SettingsWith(8, script.textSpeed);
  }
  WriteScript(game + "/txt/START.TXT", p.start);
  WriteScript(game + "/txt/TITLE.TXT", p.title);
  WriteScript(game + "/txt/GAME.TXT", p.game);
  std::ofstream(game + "/GRP/kivline.bmp", std::ios::binary) << IconBmp(false);
  std::ofstream(game + "/GRP/kivpage.bmp", std::ios::binary) << IconBmp(true);
  return game;
}

// ---- the scenarios -----------------------------------------------------------------
// The brand logo's screens are cut short by the control key held at the
// start (a run takes a quarter of the time it takes with them); START waits
// until the key is up (Play()), and the game begins within kLogo.
constexpr int kLogo = 1000;
constexpr int kMargin = 600;  // beyond the timed commands before a prompt
const char kCorner[] = "move 790 10\nwait 150\n";
const std::string kStart = std::string("key Ctrl down\nwait 100\nkey Ctrl up\n") + kCorner;

std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }
std::string Shot(const std::string& name) { return "capture " + name + ".bmp\n"; }
std::string Yes() { return Click(324, 338); }

// A slot of the save and load screens (ten a page), its page chosen first.
std::string Slot(int slot) {
  const int page = slot / 10, i = slot % 10;
  return Click(13 + 48 * page + 16, 348) + Wait(300) + Click((i < 5 ? 13 : 404) + 188, 369 + 44 * (i % 5) + 20);
}
std::string SaveInto(int slot) {
  return "key Z\n" + Wait(1000) + Slot(slot) + Wait(500) + "key Return\n" + Wait(500) + Yes() + Wait(900) +
         "click right\n" + Wait(1000) + kCorner;
}
std::string LoadFrom(int slot) { return Slot(slot) + Wait(800) + Yes() + Wait(1300) + kCorner; }

bool Clicks(const Prompt& p) { return p.mode == 1 || p.mode == 2; }
bool Reads(const Prompt& p) {
  return p.kind == PromptKind::kLine || p.kind == PromptKind::kPage || p.kind == PromptKind::kChoice;
}

// Whether a way of showing again acts at a prompt. At a pause right clicks,
// the backlog and Z do nothing, which is what is looked at there; the window's
// quick-save button saves (a quick load would need the question's answer,
// which a pause must not take for a click).
bool Acts(Reshow how, const Prompt& p) {
  switch (how) {
    case Reshow::kRightClicks:
      return Reads(p) || p.kind == PromptKind::kPause;
    case Reshow::kBacklog:
      return (Reads(p) && p.logShown) || p.kind == PromptKind::kPause;
    case Reshow::kSaveScreen:
    case Reshow::kNewRun:
      return Reads(p) && p.savable;
    case Reshow::kQuickLoad:
      if (p.kind == PromptKind::kPause) return Clicks(p) && !p.inMacro && p.windowShown;
      return Reads(p) && p.savable;
    case Reshow::kSkip:
      return p.kind == PromptKind::kLine || p.kind == PromptKind::kPage;
  }
  return false;
}

std::string ShowAgain(Reshow how, const Prompt& p, int n) {
  switch (how) {
    case Reshow::kRightClicks:
      return "click right\n" + Wait(300) + "click right\n" + Wait(300);
    case Reshow::kBacklog:
      return "wheel 1\n" + Wait(700) + "click right\n" + Wait(700);
    case Reshow::kSaveScreen:
      return SaveInto(n);
    case Reshow::kQuickLoad:
      if (p.kind == PromptKind::kPause) return Click(474, 450) + Wait(700) + kCorner;
      if (Clicks(p)) return Click(474, 450) + Wait(700) + Click(526, 450) + Wait(700) + Yes() + Wait(1300) + kCorner;
      // The window's buttons take no decide input: the save and load screens.
      return SaveInto(0) + "key X\n" + Wait(1000) + LoadFrom(0);
    default:
      return "";
  }
}

std::string Before(const std::vector<Prompt>& prompts, size_t n) {
  return Wait(prompts[n].ms + kMargin + (n == 0 ? kLogo : 0));
}

// Straight play: each prompt captured twice (the second time a moment later,
// to see that the screen rests there).
std::string StraightScenario(const std::vector<Prompt>& prompts) {
  std::string s = kStart;
  for (size_t n = 0; n < prompts.size(); n++) {
    const std::string id = "A-" + std::to_string(n);
    s += Before(prompts, n) + Shot(id) + Wait(250) + Shot(id + "b") + prompts[n].answer;
  }
  return s + "end\n";
}

std::string ReshowScenario(Reshow how, const std::vector<Prompt>& prompts, const std::string& tag) {
  std::string s = kStart;
  for (size_t n = 0; n < prompts.size(); n++) {
    const std::string id = tag + "-" + std::to_string(n);
    s += Before(prompts, n) + Shot(id);
    if (Acts(how, prompts[n])) s += ShowAgain(how, prompts[n], (int)n) + Shot(id + "r");
    s += prompts[n].answer;
  }
  return s + "end\n";
}

// Skip mode from each line or page prompt: it runs on to the next text not
// read before (with a prompt or not), a choice or a button menu, through the
// pauses between. It is
// not started where a weather fell before a prompt it would pass or stop at:
// skipping cuts the waits that let the particles go.
struct SkipPlan {
  std::vector<bool> pressed, passed;
};
SkipPlan PlanSkips(const std::vector<Prompt>& prompts) {
  SkipPlan plan{std::vector<bool>(prompts.size(), false), std::vector<bool>(prompts.size(), false)};
  auto passes = [](const Prompt& p) {
    if (p.unreadBefore) return false;
    return p.kind == PromptKind::kPause || (p.read && (p.kind == PromptKind::kLine || p.kind == PromptKind::kPage));
  };
  for (size_t n = 0; n + 1 < prompts.size(); n++) {
    if (plan.passed[n] || !Acts(Reshow::kSkip, prompts[n])) continue;
    size_t stop = n + 1;
    while (stop < prompts.size() && passes(prompts[stop])) stop++;
    bool fell = false;
    for (size_t k = n + 1; k <= stop && k < prompts.size(); k++) fell = fell || prompts[k].weatherBefore;
    if (fell) continue;
    plan.pressed[n] = true;
    for (size_t k = n + 1; k < stop; k++) plan.passed[k] = true;
  }
  return plan;
}

std::string SkipScenario(const std::vector<Prompt>& prompts) {
  const SkipPlan plan = PlanSkips(prompts);
  std::string s = kStart;
  int waited = 0;
  for (size_t n = 0; n < prompts.size(); n++) {
    waited += prompts[n].ms;
    if (plan.passed[n]) continue;
    s += Wait(waited + kMargin + (n == 0 ? kLogo : 0)) + Shot("S-" + std::to_string(n));
    waited = 0;
    const bool last = n + 1 == prompts.size();
    if (last) break;
    s += plan.pressed[n] ? "key V\n" : prompts[n].answer;
  }
  return s + "end\n";
}

// Loads in a new run, from the title: each game saved, then a few prompts
// played on, then back to the title (by the game's own end, or the menu's).
std::string NewRunScenario(const std::vector<Prompt>& prompts, const std::vector<int>& saves, int playedOn) {
  std::string s = kStart + Wait(kLogo + 1000);
  for (int slot : saves) {
    s += LoadFrom(slot) + Shot("C-" + std::to_string(slot));
    size_t n = (size_t)slot;
    for (int k = 0; k < playedOn && n + 1 < prompts.size(); k++, n++)
      s += prompts[n].answer + Before(prompts, n + 1) + Shot("C-" + std::to_string(slot) + "-" + std::to_string(n + 1));
    if (n + 1 == prompts.size()) {
      s += prompts[n].answer + Wait(1500);
    } else {
      s += "menu 112\n" + Wait(900) + Yes() + Wait(1500);
    }
  }
  return s + "end\n";
}

// ---- the event log ---------------------------------------------------------------
// The memos (the caption's part after the title), the boxes, and where each
// capture was made.
struct Events {
  std::vector<std::string> tokens;      // "memo X", "box ..." (a caption set again unchanged is left out)
  std::map<std::string, size_t> shots;  // capture name -> index into tokens (the tokens before it)
};

Events ReadEvents(const std::string& log) {
  Events e;
  std::string last;
  for (const std::string& line : Lines(log)) {
    if (line.rfind("caption ", 0) == 0) {
      const size_t dash = line.find(" － ");
      const std::string memo = "memo " + (dash == std::string::npos ? std::string() : line.substr(dash + strlen(" － ")));
      if (memo != last) e.tokens.push_back(memo);
      last = memo;
    } else if (line.rfind("box ", 0) == 0) {
      e.tokens.push_back(line);
    } else if (line.rfind("capture ", 0) == 0) {
      std::string name = line.substr(8);
      const size_t slash = name.rfind('/');
      if (slash != std::string::npos) name = name.substr(slash + 1);
      if (name.size() > 4) name.resize(name.size() - 4);
      e.shots[name] = e.tokens.size();
    }
  }
  return e;
}

bool Shot(const Events& e, const std::string& name, size_t* at) {
  auto it = e.shots.find(name);
  if (it == e.shots.end()) return false;
  *at = it->second;
  return true;
}

std::vector<std::string> Between(const Events& e, size_t from, size_t to) {
  if (to < from) return {};
  return {e.tokens.begin() + (long)from, e.tokens.begin() + (long)to};
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& t : v) s += (s.empty() ? "" : ", ") + t;
  return s.empty() ? "nothing" : s;
}

// The memo in force at a token index.
std::string MemoAt(const Events& e, size_t at) {
  for (size_t i = std::min(at, e.tokens.size()); i-- > 0;)
    if (e.tokens[i].rfind("memo ", 0) == 0) return e.tokens[i];
  return "";
}

// ---- the pictures --------------------------------------------------------------------
struct Area {
  const char* what;
  int x0, y0, x1, y1;
};
// Where a difference lies, the first area that holds it: the name plate, the
// message window, the script buttons, the gauges, else the scene.
const Area kAreas[] = {
    {"name plate", 37, 432, 179, 464}, {"window", 20, 400, 780, 590}, {"buttons", 290, 110, 510, 214},
    {"buttons", 540, 60, 760, 108},    {"gauge", 60, 330, 260, 382},  {"gauge", 560, 20, 760, 32},
};

// "" when the two are the same; else where they differ most, and a detail.
std::string ComparePictures(const Capture& want, const Capture& got, std::string* detail) {
  std::map<std::string, int> counts;
  int x0 = 800, y0 = 600, x1 = -1, y1 = -1, n = 0, deepest = 0;
  for (int y = 0; y < want.h; y++)
    for (int x = 0; x < want.w; x++) {
      const uint32_t a = want.At(x, y), b = got.At(x, y);
      if (a == b) continue;
      n++;
      deepest = std::max({deepest, std::abs(R(a) - R(b)), std::abs(G(a) - G(b)), std::abs(B(a) - B(b))});
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      const char* where = "scene";
      for (const Area& r : kAreas)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
          where = r.what;
          break;
        }
      counts[where]++;
    }
  if (n == 0) return "";
  std::string most;
  int best = -1;
  std::string parts;
  for (const auto& [where, count] : counts) {
    parts += (parts.empty() ? "" : ", ") + where + " " + std::to_string(count);
    if (count > best) best = count, most = where;
  }
  *detail = std::to_string(n) + " pixels differ (" + parts + "), within x " + std::to_string(x0) + ".." +
            std::to_string(x1) + ", y " + std::to_string(y0) + ".." + std::to_string(y1) + ", by up to " +
            std::to_string(deepest) + " levels";
  return most;
}

// ---- the runs ----------------------------------------------------------------------------
struct Run {
  std::string tag;
  std::string scenario;
  std::string saves;  // a folder whose save files go into the game's "save" first
  KivRun result;
  Events events;
};

// The runs, `parallel` at once (the next starts as the oldest ends).
void RunAll(std::vector<Run*>& runs, const std::string& name, const Script& script, const Played& played, int parallel,
            int* count) {
  std::deque<std::pair<Run*, KivProcess>> running;
  size_t next = 0;
  while (next < runs.size() || !running.empty()) {
    while (next < runs.size() && running.size() < (size_t)std::max(parallel, 1)) {
      Run* r = runs[next++];
      const std::string run = name + "-" + r->tag;
      KivOptions o;
      o.gameDir = MakeGame(run, script, played);
      if (!r->saves.empty()) {
        std::filesystem::create_directories(o.gameDir + "/save");
        for (const auto& f : std::filesystem::directory_iterator(r->saves)) {
          const std::string file = f.path().filename().string();
          if (file.rfind("file", 0) == 0) std::filesystem::copy_file(f.path(), o.gameDir + "/save/" + file);
        }
        std::ofstream(o.gameDir + "/save/global.dat", std::ios::binary) << IntGlobal("kivresume", 1);
      }
      o.timeoutSeconds = 300;
      running.push_back({r, StartKiv(run, r->scenario, o)});
      ++*count;
    }
    auto [r, p] = running.front();
    running.pop_front();
    r->result = WaitKiv(p, 300);
    r->events = ReadEvents(r->result.log);
  }
}

class Judge {
 public:
  Judge(const Played& played, const Run& straight) : played_(played), a_(straight) {}

  // What straight play shows against the script's model.
  std::string Model() const {
    const Events& e = a_.events;
    std::vector<std::string> memos;
    for (const std::string& t : e.tokens) {
      if (t.rfind("box ", 0) == 0) return "straight play shows a box: " + t;
      if (t != "memo ") memos.push_back(t.substr(5));
    }
    if (a_.result.exitCode != 0) return "straight play ended with " + std::to_string(a_.result.exitCode);
    // The final memo "s0" comes a second time when the game starts again
    // after its end (backtitle); the scenario ends before.
    if (memos != played_.memos && !(memos.size() > played_.memos.size() &&
                                    std::equal(played_.memos.begin(), played_.memos.end(), memos.begin())))
      return "the memos are " + Join(memos) + ", the model's " + Join(played_.memos);
    for (size_t n = 0; n < played_.prompts.size(); n++) {
      const std::string id = "A-" + std::to_string(n);
      size_t at = 0, again = 0;
      if (!Shot(e, id, &at) || !Shot(e, id + "b", &again)) return "straight play has no capture at prompt " + id;
      const std::string memo = MemoAt(e, at), want = "memo s" + std::to_string(played_.prompts[n].step);
      if (memo != want) return "at prompt " + std::to_string(n) + " the memo is " + memo + ", not " + want;
      if (again != at) return "straight play moves on at prompt " + std::to_string(n);
      std::string detail;
      const Capture one = Picture(a_, id), two = Picture(a_, id + "b");
      if (!one.ok || !two.ok) return "straight play's capture " + id + " cannot be read";
      if (!ComparePictures(one, two, &detail).empty())
        return "the screen at prompt " + std::to_string(n) + " moves: " + detail;
    }
    return "";
  }

  // The first difference of a run whose captures are tag-n on arrival at
  // the prompts looked at and tag-nr after showing the prompt again where
  // that acts.
  bool Compare(const Run& r, Reshow how, const std::vector<bool>& looked, const std::vector<bool>& showed,
               Difference* d) const {
    d->how = how;
    size_t previous = 0, fromA = 0;
    int lastShown = -1;
    for (size_t n = 0; n < played_.prompts.size(); n++) {
      if (!looked[n]) continue;
      const std::string id = r.tag + "-" + std::to_string(n);
      if (Found(r, id, n, lastShown, &previous, fromA, false, d)) return true;
      if (showed[n]) {
        lastShown = (int)n;
        if (Found(r, id + "r", n, lastShown, &previous, fromA, true, d)) return true;
      }
      fromA = AShot(n, "b");
    }
    return false;
  }

  // A load in a new run: its capture after the load, and the prompts played
  // on after it, against straight play's.
  bool CompareLoad(const Run& r, int slot, int playedOn, Difference* d) const {
    d->how = Reshow::kNewRun;
    const std::string id = "C-" + std::to_string(slot);
    size_t at = 0;
    if (!Shot(r.events, id, &at)) return Fail(d, slot, slot, "out of step", "no capture after the load");
    const std::string memo = MemoAt(r.events, at), want = MemoAt(a_.events, AShot((size_t)slot));
    if (memo != want) return Fail(d, slot, slot, "out of step", "after the load the memo is " + memo + ", not " + want);
    if (Pixels(r, id, (size_t)slot, slot, d)) return true;
    size_t previous = at;
    for (int k = 1; k <= playedOn && slot + k < (int)played_.prompts.size(); k++) {
      const size_t n = (size_t)(slot + k);
      if (Found(r, id + "-" + std::to_string(n), n, slot, &previous, AShot(n - 1, "b"), false, d)) return true;
    }
    return false;
  }

  const Played& played() const { return played_; }

 private:
  static Capture Picture(const Run& r, const std::string& id) { return ReadCapture(r.result.workDir + "/" + id + ".bmp"); }
  size_t AShot(size_t n, const char* suffix = "") const {
    size_t at = 0;
    Shot(a_.events, "A-" + std::to_string(n) + suffix, &at);
    return at;
  }

  bool Fail(Difference* d, int prompt, int after, const std::string& what, const std::string& detail) const {
    d->prompt = prompt;
    d->after = after;
    d->kind = played_.prompts[(size_t)std::max(after, 0)].kind;
    d->step = played_.prompts[(size_t)prompt].step;
    d->what = what;
    d->detail = detail;
    return true;
  }

  bool Pixels(const Run& r, const std::string& id, size_t n, int after, Difference* d) const {
    const Capture want = Picture(a_, "A-" + std::to_string(n)), got = Picture(r, id);
    if (!got.ok) return Fail(d, (int)n, after, "out of step", "no picture " + id);
    std::string detail;
    const std::string where = ComparePictures(want, got, &detail);
    if (where.empty()) return false;
    return Fail(d, (int)n, after, where, id + ": " + detail);
  }

  // The events before capture `id` (at prompt n) since the run's capture
  // before it, against straight play's since token `fromA` (after the
  // capture of the prompt looked at before) up to prompt n; none before a
  // capture after showing again. Then the picture.
  bool Found(const Run& r, const std::string& id, size_t n, int after, size_t* previous, size_t fromA, bool again,
             Difference* d) const {
    size_t at = 0;
    if (!Shot(r.events, id, &at))
      return Fail(d, (int)n, after, "out of step",
                  "no capture " + id + " (the run ended with " + std::to_string(r.result.exitCode) + ")");
    const std::vector<std::string> want = again ? std::vector<std::string>{} : Between(a_.events, fromA, AShot(n));
    const std::vector<std::string> got = Between(r.events, *previous, at);
    *previous = at;
    if (got != want)
      return Fail(d, (int)n, after, "out of step", "before " + id + ": " + Join(got) + "; straight play: " + Join(want));
    return Pixels(r, id, n, after, d);
  }

  const Played& played_;
  const Run& a_;
};

// The runs' folders go, or move to "kept" beside them to be looked at (the
// test's own tidying would take them away when it passes).
void Tidy(const std::vector<std::string>& folders, bool keep) {
  std::error_code error;
  for (const std::string& f : folders) {
    if (f.empty()) continue;
    if (!keep) {
      std::filesystem::remove_all(f, error);
      continue;
    }
    const std::filesystem::path from(f), to = from.parent_path() / "kept" / from.filename();
    std::filesystem::create_directories(to.parent_path(), error);
    std::filesystem::remove_all(to, error);
    std::filesystem::rename(from, to, error);
  }
}

const char* const kTags[] = {"rc", "S", "log", "save", "ql", "C"};
const char* Tag(Reshow how) { return kTags[(int)how]; }

}  // namespace

const char* ReshowName(Reshow how) {
  switch (how) {
    case Reshow::kRightClicks: return "two right clicks";
    case Reshow::kSkip: return "skip mode";
    case Reshow::kBacklog: return "the backlog";
    case Reshow::kSaveScreen: return "the save screen";
    case Reshow::kQuickLoad: return "quick save and load";
    case Reshow::kNewRun: return "load in a new run";
  }
  return "?";
}

const Difference* Verdict::Find(Reshow how) const {
  for (const Difference& d : differences)
    if (d.how == how) return &d;
  return nullptr;
}

std::string DescribeDifference(const Difference& d) {
  std::string s = std::string(ReshowName(d.how)) + ": " + d.what + " at prompt " + std::to_string(d.prompt) +
                  " (step " + std::to_string(d.step) + ")";
  if (d.after >= 0 && d.after != d.prompt) s += ", after showing prompt " + std::to_string(d.after) + " again";
  if (d.after >= 0) s += std::string(" [") + PromptName(d.kind) + "]";
  return s + ": " + d.detail;
}

Verdict CheckScript(const Script& script, const std::string& name, const CheckOptions& options) {
  Verdict v;
  const Played played = Play(script);
  const std::vector<Prompt>& prompts = played.prompts;
  auto asked = [&](Reshow how) {
    return std::find(options.reshows.begin(), options.reshows.end(), how) != options.reshows.end();
  };

  Run a{"A", StraightScenario(prompts), "", {}, {}};
  std::vector<Run> same;
  for (Reshow how : {Reshow::kRightClicks, Reshow::kBacklog, Reshow::kSaveScreen, Reshow::kQuickLoad})
    if (asked(how) || (how == Reshow::kSaveScreen && asked(Reshow::kNewRun)))
      same.push_back({Tag(how), ReshowScenario(how, prompts, Tag(how)), "", {}, {}});
  Run skip{"S", SkipScenario(prompts), "", {}, {}};
  std::vector<Run*> first{&a};
  for (Run& r : same) first.push_back(&r);
  if (asked(Reshow::kSkip)) first.push_back(&skip);
  RunAll(first, name, script, played, options.parallel, &v.runs);
  std::vector<std::string> folders;
  for (Run* r : first) folders.insert(folders.end(), {r->result.workDir, r->result.gameDir});

  const Judge judge(played, a);
  v.model = judge.Model();
  if (!v.model.empty()) {
    Tidy(folders, options.keepRuns);
    return v;
  }

  const std::vector<bool> all(prompts.size(), true);
  int savedUpTo = (int)prompts.size();  // the save screen's run is as straight play up to here
  for (const Run& r : same) {
    const Reshow how = r.tag == "rc" ? Reshow::kRightClicks
                       : r.tag == "log" ? Reshow::kBacklog
                       : r.tag == "save" ? Reshow::kSaveScreen
                                         : Reshow::kQuickLoad;
    std::vector<bool> showed(prompts.size());
    for (size_t n = 0; n < prompts.size(); n++) showed[n] = Acts(how, prompts[n]);
    Difference d;
    if (judge.Compare(r, how, all, showed, &d)) {
      if (how == Reshow::kSaveScreen) savedUpTo = d.after >= 0 ? d.after : d.prompt;
      if (asked(how)) v.differences.push_back(d);
    }
  }
  if (asked(Reshow::kSkip)) {
    const SkipPlan plan = PlanSkips(prompts);
    std::vector<bool> looked(prompts.size()), none(prompts.size(), false);
    for (size_t n = 0; n < prompts.size(); n++) looked[n] = !plan.passed[n];
    Difference d;
    if (judge.Compare(skip, Reshow::kSkip, looked, none, &d)) {
      // What shows at a prompt reached by skipping is the skip's from the
      // prompt before it.
      for (int k = d.prompt - 1; k >= 0; k--)
        if (looked[(size_t)k]) {
          d.after = k;
          d.kind = prompts[(size_t)k].kind;
          break;
        }
      v.differences.push_back(d);
    }
  }

  if (asked(Reshow::kNewRun)) {
    // Every game the save screen saved while its run was as straight play
    // (a difference at one load ends the look: the loads after it come in a
    // run gone out of step).
    std::vector<int> saves;
    for (size_t n = 0; n < prompts.size() && (int)n < savedUpTo && n < 100; n++)
      if (Acts(Reshow::kNewRun, prompts[n])) saves.push_back((int)n);
    const Run* saver = nullptr;
    for (const Run& r : same)
      if (r.tag == "save") saver = &r;
    // One run loads every game in turn; where text read before is drawn in
    // its own colour, a run of its own for each load, since a run that played
    // on after one load has read what the next shows.
    std::vector<std::vector<int>> batches;
    if (script.readColour) {
      for (int slot : saves) batches.push_back({slot});
    } else if (!saves.empty()) {
      batches.push_back(saves);
    }
    std::deque<Run> loads;
    std::vector<Run*> order;
    for (size_t b = 0; saver && b < batches.size(); b++) {
      loads.push_back({"C" + (b ? std::to_string(b) : std::string()),
                       NewRunScenario(prompts, batches[b], options.playedOn), saver->result.gameDir + "/save", {}, {}});
      order.push_back(&loads.back());
    }
    RunAll(order, name + "-new", script, played, options.parallel, &v.runs);
    for (const Run* r : order) folders.insert(folders.end(), {r->result.workDir, r->result.gameDir});
    // The first difference, in the order of the saves.
    bool found = false;
    for (size_t b = 0; b < order.size() && !found; b++)
      for (int slot : batches[b]) {
        Difference d;
        if (judge.CompareLoad(*order[b], slot, options.playedOn, &d)) {
          v.differences.push_back(d);
          found = true;
          break;
        }
      }
  }
  Tidy(folders, options.keepRuns);
  return v;
}

Script Shrink(const Script& script, const std::string& name, const Difference& d, int* runs) {
  CheckOptions o;
  o.reshows = {d.how};
  int tries = 0;
  auto fails = [&](const std::vector<Step>& steps) {
    Script s = script;
    s.steps = steps;
    const Verdict v = CheckScript(s, name + "-shrink" + std::to_string(tries++), o);
    if (runs) *runs += v.runs;
    const Difference* got = v.Find(d.how);
    return v.model.empty() && got && got->what == d.what;
  };
  // Delta debugging over the steps: the script split into n parts, each
  // part and each complement tried; a smaller list that still fails is kept.
  std::vector<Step> c = script.steps;
  size_t n = 2;
  while (c.size() >= 2) {
    const size_t size = (c.size() + n - 1) / n;
    bool reduced = false;
    for (size_t start = 0; start < c.size() && !reduced; start += size) {
      std::vector<Step> part(c.begin() + (long)start, c.begin() + (long)std::min(c.size(), start + size));
      if (part.size() < c.size() && fails(part)) {
        c = part;
        n = 2;
        reduced = true;
      }
    }
    for (size_t start = 0; start < c.size() && !reduced && n > 2; start += size) {
      std::vector<Step> rest(c.begin(), c.begin() + (long)start);
      rest.insert(rest.end(), c.begin() + (long)std::min(c.size(), start + size), c.end());
      if (fails(rest)) {
        c = rest;
        n = std::max<size_t>(n - 1, 2);
        reduced = true;
      }
    }
    if (!reduced) {
      if (n >= c.size()) break;
      n = std::min(2 * n, c.size());
    }
  }
  Script shrunk = script;
  shrunk.steps = c;
  return shrunk;
}

}  // namespace rscript
