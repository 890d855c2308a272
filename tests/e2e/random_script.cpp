#include "e2e/random_script.h"

#include <algorithm>
#include <random>
#include <sstream>

#include "e2e/run_kiv.h"

namespace rscript {

namespace {

// ---- what the steps say and show -------------------------------------------
// Sentences of one to a few clauses, full-width throughout; joined in pairs
// they run past the window's thirty columns.
const char* const kSentences[] = {
    "波の音が聞こえる。",
    "灯台の明かりが遠くに見えた。",
    "潮風が頬をなでていく。",
    "砂浜に貝がらがひとつ落ちている。",
    "空はまだ少し青い。",
    "カモメが一羽、港の上を回っている。",
    "遠くで船の汽笛が鳴った。",
    "足あとが波に消えていく。",
    "今日はいい天気になりそうだ。",
    "坂の上から町が見わたせる。",
    "風の向きが変わった。",
    "夕焼けが海を赤く染めている。",
    "ポケットの中に小さな石がある。",
    "灯は黙って海を見ていた。",
    "「そろそろ帰ろうか」",
    "「ほら、あそこ。何か光ってる」",
    "「明日もまた来ようね」",
    "「うん、約束だよ」",
    "……静かな朝だった。",
    "時計の針が三時を指している。",
    "古い地図には島がひとつ描かれていた。",
    "桟橋の先に誰かが立っている。",
    "「待って、置いていかないで」",
    "ひとつ、ふたつ、みっつと数えた。",
};
const char* const kSpeakers[] = {"灯", "案内人", "漁師"};
const char* const kItems[] = {"港へ行く", "浜に残る", "灯台に登る", "家に帰る"};
const char* const kWords[] = {"貝がら", "硝子の瓶", "古い鍵", "青い石"};

// Layer changes: what a transition, a fade or a change alone brings.
const char* const kLayerChanges[] = {
    "bgon(\"bg02\", 0, 0)",       "bgon(\"bg01\", 0, 0)",        "chon(1, \"ch01\", 480, 60)",
    "chon(1, \"ch02\", 40, 60)",   "choff(1)",                    "chon(3, \"shell\", 340, 280)",
    "choff(-1)",                  "bgon(\"ev01\", 0, 0)",        "fill(20, 40, 80)",
};
constexpr int kLayerChangeCount = sizeof kLayerChanges / sizeof kLayerChanges[0];

// The transitions of ud the generator takes (not the zooms and turns that
// keep their last picture): the cut, timed ones, blinds and stripes.
const int kTimedTypes[] = {1, 2, 20, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};

int g_nextId = 1;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }
std::string N(int v) { return std::to_string(v); }

// ---- playing a script: its lines and its prompts -------------------------------
// What the lines met so far leave behind, as far as the prompts to come
// depend on it.
struct State {
  int loaderMode = 1;   // the mode GAME was read in: it joins text lines (not in 2)
  int mode = 1;         // the script mode in force
  bool saveFlags = true;  // the engine's save and load flags (only script mode 0 moves them)
  bool logEntry = false;  // the backlog holds an entry
  bool windowShown = false;  // the message window stands on the screen
  int ms = 0;             // timed commands since the last prompt
  bool fell = false;      // a weather fell since the last prompt
  bool unread = false;    // text not read before was shown since the last prompt, with no prompt of its own
};

class Player {
 public:
  explicit Player(const Script& script) : readColour_(script.readColour), textSpeed_(script.textSpeed) {
    state_.loaderMode = state_.mode = script.mode;
  }

  Played Finish(const std::vector<Step>& steps);

 private:
  // Where a step's lines go and whether they run.
  struct Place {
    std::vector<std::string>* lines;
    bool live;
    bool inMacro;
    int loaderMode;  // a macro's lines were joined as START was read (mode 0)
  };

  void Steps(const std::vector<Step>& steps, const Place& at);
  void One(const Step& s, const Place& at);
  void Line(const Place& at, const std::string& line) { at.lines->push_back(line); }
  void Timed(const Place& at, int ms) {
    if (at.live) state_.ms += ms;
  }
  // An effect: timed; it forbids saving while it runs (script mode 0) and
  // allows it at its end.
  void Effect(const Place& at, int ms, bool hidesWindow = true) {
    Timed(at, ms);
    if (!at.live) return;
    if (state_.mode == 0) state_.saveFlags = true;
    if (hidesWindow) state_.windowShown = false;
  }
  void AddPrompt(const Place& at, PromptKind kind, int step, std::string answer, bool read = false);
  // The time the typewriter takes for text (escapes aside): a page at once,
  // or 16 ms a character and more.
  void Typed(const Place& at, const std::string& text) {
    if (textSpeed_ >= 3) return;
    int chars = 0;
    for (size_t i = 0; i < text.size(); i++) {
      const unsigned char c = (unsigned char)text[i];
      if (c == '\\') {
        i++;
      } else if ((c & 0xC0) != 0x80) {
        chars++;
      }
    }
    Timed(at, chars * 24);
  }
  std::string Decide() const { return state_.mode == 0 || state_.mode == 3 ? "wheel -1\n" : "key Return\n"; }
  bool TakesClicks() const { return state_.mode == 1 || state_.mode == 2; }
  // The lines of a message; its prompts `times` times over (a loop plays
  // it again).
  void MessageLines(const Step& s, const Place& at, const std::vector<std::string>& lines, int flags,
                    const std::string& speaker, int times = 1);
  void LayerChange(const Place& at, int change) {
    Line(at, kLayerChanges[std::clamp(change, 0, kLayerChangeCount - 1)]);
  }

  bool readColour_;
  int textSpeed_;
  State state_;
  std::vector<Prompt> prompts_;
  std::vector<std::string> memos_;
  std::vector<std::string> macros_;    // START's macro definitions
  std::vector<std::string> sections_;  // GAME's sections after its main part
};

void Player::AddPrompt(const Place& at, PromptKind kind, int step, std::string answer, bool read) {
  if (!at.live) return;
  Prompt p;
  p.read = read;
  p.kind = kind;
  p.step = step;
  p.mode = state_.mode;
  p.savable = state_.saveFlags && !at.inMacro && kind != PromptKind::kButtons && kind != PromptKind::kPause;
  p.logShown = state_.logEntry;
  p.inMacro = at.inMacro;
  p.windowShown = state_.windowShown;
  p.ms = state_.ms;
  p.weatherBefore = state_.fell;
  p.unreadBefore = state_.unread;
  p.answer = std::move(answer);
  prompts_.push_back(p);
  state_.ms = 0;
  state_.fell = false;
  state_.unread = false;
}

// Text lines make messages: the loader joins consecutive lines into one
// (not when it read the file in script mode 2); after a speaker's name it
// joins them in every mode. A message waits at each \p, then at its end:
// a page prompt when an empty line follows it (not in script mode 2), a
// line prompt otherwise, none after \i.
void Player::MessageLines(const Step& s, const Place& at, const std::vector<std::string>& lines, int flags,
                          const std::string& speaker, int times) {
  std::vector<std::string> text = lines;
  if ((flags & kNoPrompt) && !text.empty() && (text.back().size() < 2 || text.back().substr(text.back().size() - 2) != "\\i"))
    text.back() += "\\i";
  if (!speaker.empty()) Line(at, "[" + speaker + "]");
  for (const std::string& l : text) Line(at, l);
  const bool page = (flags & kPageEnd) && !(flags & kNoPrompt);
  if (page) Line(at, "");
  if (!at.live) return;
  state_.windowShown = true;
  // The messages: a line joins the one before it when it begins with a
  // two-byte character or "@" (a speaker's name joins the lines after it
  // also where the file was read in script mode 2).
  const bool joins = at.loaderMode != 2 || !speaker.empty();
  std::vector<std::string> messages;
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char first = text[i].empty() ? 0 : (unsigned char)text[i][0];
    if (i == 0 || (joins && (first >= 0x80 || first == '@')))
      (messages.empty() ? messages.emplace_back() : messages.back()) += text[i];
    else
      messages.push_back(text[i]);
  }
  for (int pass = 0; pass < times; pass++)
    for (size_t m = 0; m < messages.size(); m++) {
      const std::string& message = messages[m];
      const bool last = m + 1 == messages.size();
      // The message forbids saving (script mode 0) until its page ends.
      if (state_.mode == 0) state_.saveFlags = false;
      state_.logEntry = true;
      // Typed a character at a time (text speed 2), each \p waits; a page
      // at once passes it.
      size_t from = 0;
      for (size_t p = message.find("\\p"); p != std::string::npos; p = message.find("\\p", p + 2)) {
        Typed(at, message.substr(from, p - from) + (pass == 0 && from == 0 ? speaker : ""));
        from = p + 2;
        if (textSpeed_ < 3) AddPrompt(at, PromptKind::kLine, s.id, Decide(), pass > 0);
      }
      Typed(at, message.substr(from) + (pass == 0 && from == 0 ? speaker : ""));
      if (last && (flags & kNoPrompt)) {
        // Text read for the first time without a prompt of its own: skip
        // mode stops at it.
        if (pass == 0) state_.unread = true;
        continue;
      }
      if (last && page && state_.mode != 2) {
        if (state_.mode == 0) state_.saveFlags = true;
        AddPrompt(at, PromptKind::kPage, s.id, Decide(), pass > 0);
      } else {
        AddPrompt(at, PromptKind::kLine, s.id, Decide(), pass > 0);
      }
    }
}

void Player::Steps(const std::vector<Step>& steps, const Place& at) {
  for (const Step& s : steps) One(s, at);
}

void Player::One(const Step& s, const Place& at) {
  const std::string id = N(s.id);
  // Every step is announced by its memo (the window's caption), so that the
  // event log shows which steps ran; it also keeps text lines of two steps
  // from joining.
  Line(at, "memo(\"s" + id + "\")");
  if (at.live) memos_.push_back("s" + id);
  const auto v = [&](size_t i, int otherwise = 0) { return i < s.v.size() ? s.v[i] : otherwise; };
  switch (s.kind) {
    case Kind::kMessage:
      MessageLines(s, at, s.text, v(0), s.name);
      break;
    case Kind::kChoice: {
      // The decide input picks an item: no choice where it does not reach
      // the script (script modes 0 and 3).
      if (at.live && !TakesClicks()) break;
      std::string line = "/";
      for (const std::string& item : s.text) line += item + "/";
      Line(at, line + "/");
      std::string answer;
      for (int i = 0; i <= v(0); i++) answer += "key Down\nwait 100\n";
      answer += "key Return\nwait 100\nmove 790 10\n";
      if (at.live) state_.windowShown = true;
      AddPrompt(at, PromptKind::kChoice, s.id, answer);
      if (at.live) state_.logEntry = true;
      if (v(1)) {
        Line(at, "^if(%reg == " + N(v(0)) + ")");
        MessageLines(s, at, {"選んだ道を進む。"}, 0, "");
        Line(at, "^else");
        MessageLines(s, {at.lines, false, at.inMacro, at.loaderMode}, {"違う道だった。"}, 0, "");
        Line(at, "^endi");
      }
      break;
    }
    case Kind::kButtons: {
      const int setup = v(0), show = v(1), ask = v(2), answer = v(3), after = v(4);
      if (at.live && answer >= 0 && !TakesClicks()) break;
      Line(at, "btnset(0, \"tbtn01\", 290, 110, \"はい\", 60, 14)");
      Line(at, "btnset(1, \"tbtn01\", 290, 166, \"いいえ\", 60, 14)");
      Line(at, "rbtn(9)");
      // A button switched off, and on again after the question (a game
      // saved at it holds the button switched off).
      if (setup == kButtonOffOn) Line(at, "btnoff(1)");
      if (setup == kButtonResetOn) Line(at, "btnreset(1)");
      if (ask == kAskPrompt) MessageLines(s, at, {"どちらにしますか。"}, 0, "");
      if (setup != kButtonsPlain) Line(at, "btnon(-1)");
      if (show == kShowByCut) {
        Line(at, "ud(0)");
        Effect(at, 0, false);
      } else {
        Line(at, "wndoff(0)");
        Line(at, "wndon(300)");
        Effect(at, 300, false);
        if (at.live) state_.windowShown = true;
      }
      if (ask == kAskNoPrompt) MessageLines(s, at, {"どちらですか？\\i"}, kNoPrompt, "");
      Line(at, "btnenable(0)");
      AddPrompt(at, PromptKind::kButtons, s.id,
                answer < 0 ? "click right\n" : Click(400, 134 + 56 * answer) + "wait 100\nmove 790 10\n");
      if (after == kAfterReset) Line(at, "btnreset(-1)");
      if (after == kAfterOff) Line(at, "btnoff(-1)");
      break;
    }
    case Kind::kGauge: {
      const std::string g = N(v(0));
      Line(at, "gg(" + g + ", VALUE, " + N(v(1)) + ")");
      if (v(2) == 2) {
        Line(at, "ggoff(" + g + ")");
      } else {
        Line(at, v(2) == 1 ? "ggon(" + g + ", 0)" : "ggon(" + g + ")");
      }
      break;
    }
    case Kind::kWait:
      Line(at, "wait(" + N(v(0)) + ")");
      Timed(at, v(0));
      break;
    case Kind::kPause:
      if (at.live && !TakesClicks()) break;
      Line(at, "pause");
      AddPrompt(at, PromptKind::kPause, s.id, Decide());
      break;
    case Kind::kTransition: {
      LayerChange(at, v(0));
      const int type = v(1), a1 = v(2);
      if (type == 0) {
        Line(at, "ud(0)");
        Effect(at, 0, false);
      } else if (type == 2) {
        Line(at, "ud(OL_MASK, \"mask01\", " + N(a1) + ")");
        Effect(at, a1);
      } else if (type >= 10 && type <= 13) {
        Line(at, "ud(" + N(type) + ", " + N(a1) + ")");
        Effect(at, (a1 > 0 ? a1 : 12) * 33 + 66);
      } else if (type >= 15 && type <= 18) {
        Line(at, "ud(" + N(type) + ", " + N(a1) + ")");
        const int p = a1 > 0 ? a1 : 12;
        Effect(at, ((type <= 16 ? 800 : 600) / p + 12) * 33 + 66);
      } else {
        Line(at, "ud(" + N(type) + ", " + N(a1) + ")");
        Effect(at, a1 > 0 ? a1 : 1000);
      }
      break;
    }
    case Kind::kMotion: {
      const std::string ms = N(v(1));
      switch (v(0)) {
        case 0:  // a move across the screen
          Line(at, "chon(3, \"shell\", 100, 280)");
          Line(at, "ef(3, 5, 560, 280, 0, " + ms + ")");
          Effect(at, v(1));
          break;
        case 1:  // a slide to the right
          Line(at, "chon(1, \"ch02\", 40, 60)");
          Line(at, "ef(1, EF_L2R, 40, 60, 200, " + ms + ")");
          Effect(at, v(1));
          break;
        case 2:  // the whole screen shaken (the window stays)
          Line(at, "ef(-1, EF_SLR)");
          Effect(at, 600, false);
          break;
        case 3:  // a quake of the whole screen (the window stays)
          Line(at, "ef(-1, 18, 8, 8, " + ms + ")");
          Effect(at, v(1), false);
          break;
        case 4:  // two layers moved together
          Line(at, "chon(1, \"ch02\", 40, 60)");
          Line(at, "efex(1, 11, 240, 60)");
          Line(at, "efex(3, 12, 600, 300, \"shell\", 100, 300)");
          Line(at, "efex(0, 1, " + ms + ")");
          Effect(at, v(1));
          break;
        case 5:  // moved away fading out
          Line(at, "chon(3, \"shell\", 340, 280)");
          Line(at, "ef(3, 7, 600, 280, 0, " + ms + ")");
          Effect(at, v(1));
          break;
        case 6:  // a layer turned away
          Line(at, "chon(1, \"ch01\", 480, 60)");
          Line(at, "ef(1, 30, 640, 300, 0, " + ms + ")");
          Effect(at, v(1));
          break;
        default:  // the whole screen squeezed and back
          Line(at, "ef(-1, 20)");
          Effect(at, 700);
          break;
      }
      break;
    }
    case Kind::kFade: {
      const std::string ms = N(v(1));
      Line(at, std::string(v(0) ? "wout(" : "bout(") + ms + ")");
      LayerChange(at, v(2));
      Line(at, std::string(v(0) ? "win(" : "bin(") + ms + ")");
      Effect(at, 2 * v(1));
      break;
    }
    case Kind::kWeather:
      // Falling and gone again before the next prompt: the particles move
      // with time, and a prompt is looked at more than once.
      Line(at, "fall(" + N(v(0)) + ")");
      Line(at, "wait(800)");
      Line(at, "fall(0)");
      Line(at, "wait(2500)");
      Timed(at, 3300);
      if (at.live) state_.fell = true;
      break;
    case Kind::kLayer:
      LayerChange(at, v(0));
      break;
    case Kind::kSound:
      switch (v(0)) {
        case 0:
          Line(at, "bgmon(\"bgm01\")");
          break;
        case 1:
          Line(at, "bgmon(\"bgm02\")");
          Line(at, "bgmoff(0, 600)");
          Timed(at, 600);
          break;
        case 2:
          Line(at, "envon(\"env01\")");
          break;
        case 3:
          Line(at, "seon(\"se01\", 0, 0)");
          break;
        case 4:
          Line(at, "cvon(\"ha0001\")");
          break;
        case 5:
          Line(at, "bgmoff(1)");
          break;
        case 6:
          // A voice in a message, named by the cv prefix.
          Line(at, "cv(\"aa\")");
          MessageLines(s, at, {"\\c0001「おはよう。いい朝だね」"}, 0, "");
          break;
        default:
          Line(at, "envoff(0, 500)");
          Timed(at, 500);
          break;
      }
      break;
    case Kind::kCls:
      Line(at, "cls(0)");
      break;
    case Kind::kWindowFade:
      Line(at, "wndoff(" + N(v(0)) + ")");
      if (v(0) > 0) Effect(at, v(0));
      if (at.live) state_.windowShown = false;
      if (v(1) >= 0) {
        Line(at, "wndon(" + N(v(1)) + ")");
        Effect(at, v(1) > 0 ? v(1) : 100, false);
        if (at.live) state_.windowShown = true;
      }
      break;
    case Kind::kSubroutine: {
      Line(at, "^gsb(.SUB" + id + ")");
      std::vector<std::string> section{"::SUB" + id};
      Steps(s.body, {&section, at.live, at.inMacro, at.loaderMode});
      section.push_back("^ret");
      sections_.insert(sections_.end(), section.begin(), section.end());
      break;
    }
    case Kind::kMacro: {
      Line(at, "mc" + id);
      std::vector<std::string> body{"^macro(\"mc" + id + "\")"};
      Steps(s.body, {&body, at.live, true, 0});
      body.push_back("^endm");
      macros_.insert(macros_.end(), body.begin(), body.end());
      break;
    }
    case Kind::kIf: {
      const std::string var = "%v" + id;
      Line(at, "var " + var);
      Line(at, var + " = " + N(v(0)));
      Line(at, "^if(" + var + " == " + N(v(1)) + ")");
      const bool taken = v(0) == v(1);
      Steps(s.body, {at.lines, at.live && taken, at.inMacro, at.loaderMode});
      if (!s.orElse.empty()) {
        Line(at, "^else");
        Steps(s.orElse, {at.lines, at.live && !taken, at.inMacro, at.loaderMode});
      }
      Line(at, "^endi");
      break;
    }
    case Kind::kVariable: {
      if (v(0) == 1) {
        // A stack of two; the one on top taken off and shown.
        const std::string list = "l" + id, var = "t" + id;
        Line(at, "stack(\"" + list + "\", \"一番目\")");
        Line(at, "push(\"" + list + "\", \"二番目\")");
        MessageLines(s, at, {"袋の中に二つ入れた。"}, 0, "");
        Line(at, "pop(\"" + list + "\")");
        Line(at, "var $" + var);
        Line(at, "$" + var + " = $reg");
        MessageLines(s, at, {"取り出したのは\\s" + var + "だった。"}, 0, "");
        break;
      }
      const std::string var = s.name.empty() ? "s" + id : s.name;
      if (!s.list.empty()) Line(at, s.list + "(\"l" + id + "\", \"" + kWords[s.id % 4] + "\")");
      Line(at, "var $" + var);
      Line(at, "$" + var + " = \"" + kWords[(s.id + 1) % 4] + "\"");
      MessageLines(s, at, {"拾ったのは\\s" + var + "だった。"}, 0, "");
      Line(at, "$" + var + " += \"の欠片\"");
      MessageLines(s, at, {"手の中に\\s" + var + "がある。"}, 0, "");
      break;
    }
    case Kind::kMode:
      Line(at, "mode(" + N(v(0)) + ")");
      if (at.live) state_.mode = v(0);
      break;
    case Kind::kClearLog:
      Line(at, "clrbacklog");
      if (at.live) state_.logEntry = false;
      break;
    case Kind::kRepeat: {
      // The second time the message is text already read: its line lies
      // below the mark of the label's block.
      const std::string var = "%r" + id, label = "r" + id;
      Line(at, "var " + var);
      Line(at, var + " = 0");
      Line(at, ":" + label);
      MessageLines(s, at, s.text, 0, "", 2);
      Line(at, var + " += 1");
      Line(at, "^if(" + var + " < 2)");
      Line(at, "^jp(" + label + ")");
      Line(at, "^endi");
      break;
    }
    case Kind::kCounts:
      if (v(0) == 0) {
        Line(at, "spr(7)");
        Line(at, "bgon(\"bg02\", 0, 0)");
        Line(at, "chon(6, \"ch02\", 480, 40)");
        Line(at, "ud(OL_RGB, 300)");
        Effect(at, 300);
      } else if (v(0) == 1) {
        Line(at, "btn(8, MEMBER)");
        Line(at, "btnset(7, \"tbtn01\", 540, 60, \"ほか\", 60, 14)");
        Line(at, "ud(0)");
        Effect(at, 0, false);
      } else {
        Line(at, "gg(4, NUM)");
        Line(at, "gg(-1, SIZE, 200, 12)");
        Line(at, "gg(-1, MAX, 10)");
        Line(at, "gg(0, POS, 60, 330)");
        Line(at, "gg(1, POS, 60, 350)");
        Line(at, "gg(2, POS, 60, 370)");
        Line(at, "gg(3, POS, 560, 20)");
        Line(at, "gg(3, COLOR, 0x40FF80)");
        Line(at, "gg(3, VALUE, 7)");
        Line(at, "ggon(3)");
      }
      break;
  }
}

Played Player::Finish(const std::vector<Step>& steps) {
  std::vector<std::string> game{"::START", "bgon(\"bg01\", 0, 0)", "ud(0)"};
  Steps(steps, {&game, true, false, state_.loaderMode});
  // The closing page: the last prompt, after which the game goes back to
  // its title.
  Step end;
  end.kind = Kind::kMessage;
  end.id = 0;
  end.text = {"おわり。"};
  end.v = {kPageEnd};
  One(end, {&game, true, false, state_.loaderMode});
  game.push_back("backtitle");
  game.insert(game.end(), sections_.begin(), sections_.end());
  game.push_back("::END");

  Played p;
  std::ostringstream start;
  // The sample game's window and its buttons; prompt icons of one cell, so
  // that what the screen shows at a prompt does not change with time.
  // The scenarios hold the control key for the first moments, to cut the
  // brand logo short: the game begins once it is up.
  start << "::START\nwait(200)\nmode(" << state_.loaderMode << ")\nfnt(20, 0xFFFFFF, 2, 0x402010)\n^gsb(SETUP)\n"
        << "wnd(0, FP, \"kivpage\", 716, 156)\nwnd(0, PP, \"kivline\")\n"
        << "gg(2, NUM)\ngg(-1, SIZE, 200, 12)\ngg(-1, MAX, 10)\ngg(0, POS, 60, 330)\ngg(1, POS, 60, 350)\n"
        << "gg(0, COLOR, 0xFF8000)\ngg(1, COLOR, 0x40C0FF)\n";
  if (!readColour_) start << "readal(0)\n";
  for (const std::string& l : macros_) start << l << "\n";
  start << "^go(TITLE)\n::END\n";
  p.start = start.str();
  // A game with the global kivresume opens the load screen at its title.
  p.title = "::START\nglobal(%kivresume, -1)\n^if(%reg == 1)\nfloat(2)\n^endi\n^go(GAME)\n::END\n";
  for (const std::string& l : game) p.game += l + "\n";
  p.prompts = prompts_;
  p.memos = memos_;
  return p;
}

// ---- describing ---------------------------------------------------------------
std::string Strings(const std::vector<std::string>& v) {
  std::string s = "{";
  for (size_t i = 0; i < v.size(); i++) {
    std::string escaped;
    for (char c : v[i]) escaped += c == '\\' ? "\\\\" : std::string(1, c);
    s += (i ? ", " : "") + Quote(escaped);
  }
  return s + "}";
}

std::string Ints(const std::vector<int>& v, size_t from = 0) {
  std::string s;
  for (size_t i = from; i < v.size(); i++) s += (i > from ? ", " : "") + N(v[i]);
  return s;
}

std::string DescribeSteps(const std::vector<Step>& steps);

std::string DescribeStep(const Step& s) {
  const auto v = [&](size_t i) { return i < s.v.size() ? s.v[i] : 0; };
  switch (s.kind) {
    case Kind::kMessage: {
      std::string d = "Message(" + Strings(s.text);
      if (v(0) || !s.name.empty()) d += ", " + N(v(0));
      if (!s.name.empty()) d += ", " + Quote(s.name);
      return d + ")";
    }
    case Kind::kChoice:
      return "Choice(" + Strings(s.text) + ", " + N(v(0)) + (v(1) ? ", true)" : ")");
    case Kind::kButtons: {
      static const char* const setups[] = {"kButtonsPlain", "kButtonOffOn", "kButtonResetOn"};
      static const char* const shows[] = {"kShowByWindow", "kShowByCut"};
      static const char* const asks[] = {"kAskNone", "kAskNoPrompt", "kAskPrompt"};
      static const char* const afters[] = {"kAfterReset", "kAfterOff", "kAfterKeep"};
      return std::string("Buttons(") + setups[v(0) % 3] + ", " + shows[v(1) % 2] + ", " + asks[v(2) % 3] + ", " +
             N(v(3)) + ", " + afters[v(4) % 3] + ")";
    }
    case Kind::kGauge: return "Gauge(" + Ints(s.v) + ")";
    case Kind::kWait: return "Wait(" + Ints(s.v) + ")";
    case Kind::kPause: return "Pause()";
    case Kind::kTransition: return "Transition(" + Ints(s.v) + ")";
    case Kind::kMotion: return "Motion(" + Ints(s.v) + ")";
    case Kind::kFade: return std::string("Fade(") + (v(0) ? "true" : "false") + ", " + Ints(s.v, 1) + ")";
    case Kind::kWeather: return "Weather(" + Ints(s.v) + ")";
    case Kind::kLayer: return "Layer(" + Ints(s.v) + ")";
    case Kind::kSound: return "Sound(" + Ints(s.v) + ")";
    case Kind::kCls: return "Cls()";
    case Kind::kWindowFade: return "WindowFade(" + Ints(s.v) + ")";
    case Kind::kSubroutine: return "Subroutine(" + DescribeSteps(s.body) + ")";
    case Kind::kMacro: return "Macro(" + DescribeSteps(s.body) + ")";
    case Kind::kIf: {
      std::string d = "If(" + Ints(s.v) + ", " + DescribeSteps(s.body);
      if (!s.orElse.empty()) d += ", " + DescribeSteps(s.orElse);
      return d + ")";
    }
    case Kind::kVariable:
      if (v(0) == 1) return "StackShown()";
      return "Variable(" + Quote(s.name) + (s.list.empty() ? "" : ", " + Quote(s.list)) + ")";
    case Kind::kMode: return "Mode(" + Ints(s.v) + ")";
    case Kind::kClearLog: return "ClearLog()";
    case Kind::kCounts: return "Counts(" + Ints(s.v) + ")";
    case Kind::kRepeat: return "Repeat(" + Strings(s.text) + ")";
  }
  return "?";
}

std::string DescribeSteps(const std::vector<Step>& steps) {
  std::string d = "{";
  for (size_t i = 0; i < steps.size(); i++) d += (i ? ", " : "") + DescribeStep(steps[i]);
  return d + "}";
}

// ---- the generator ---------------------------------------------------------------
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  Script Make(uint64_t seed) {
    Script s;
    s.seed = seed;
    // Script mode 1 most often (the sample game's), then 2, 0 and 3.
    static const int modes[] = {1, 1, 1, 1, 2, 2, 0, 3};
    s.mode = modes[Below(8)];
    mode_ = s.mode;
    s.readColour = readColour_ = OneIn(3);
    s.textSpeed = OneIn(3) ? 2 : 3;
    const int n = 3 + Below(4);
    for (int i = 0; i < n; i++) s.steps.push_back(Top());
    return s;
  }

 private:
  int Below(int n) { return (int)(rng_() % (uint64_t)n); }
  bool OneIn(int n) { return Below(n) == 0; }
  template <class T, size_t N>
  const T& Pick(const T (&a)[N]) {
    return a[Below((int)N)];
  }
  bool Clicks() const { return mode_ == 1 || mode_ == 2; }

  std::string Sentence() {
    std::string s = Pick(kSentences);
    if (OneIn(4)) s += Pick(kSentences);
    return s;
  }

  Step MakeMessage() {
    const int lines = OneIn(3) ? 2 + Below(2) : 1;
    std::vector<std::string> text;
    for (int i = 0; i < lines; i++) {
      std::string l = Sentence();
      // A prompt or a line break inside the line (halfway: every character
      // takes three bytes), a picture character at its end.
      const int escape = Below(12);
      if (escape < 2) l.insert(l.size() / 6 * 3, escape == 0 ? "\\p" : "\\n");
      if (OneIn(12)) l += "\\1";
      text.push_back(l);
    }
    int flags = OneIn(3) ? kPageEnd : 0;
    if (!flags && OneIn(8)) flags = kNoPrompt;
    const std::string speaker = OneIn(4) ? Pick(kSpeakers) : "";
    return Message(text, flags, speaker);
  }

  // (Every draw in its own statement: the order of a call's arguments is
  // not fixed, and a seed must make the same script everywhere.)
  Step MakeChoice() {
    std::vector<std::string> items{kItems[0], kItems[1]};
    if (OneIn(2)) items.push_back(kItems[2]);
    const int pick = Below((int)items.size());
    const bool check = OneIn(2);
    return Choice(items, pick, check);
  }

  Step MakeButtons() {
    const int answer = Clicks() && OneIn(2) ? Below(2) : -1;
    const auto setup = (ButtonSetup)Below(3);
    const auto show = (ButtonShow)Below(2);
    const auto ask = (ButtonAsk)Below(3);
    const auto after = (ButtonAfter)Below(3);
    return Buttons(setup, show, ask, answer, after);
  }

  Step MakeGauge() {
    const int g = Below(2), value = Below(11), how = Below(3);
    return Gauge(g, value, how);
  }

  Step MakeTransition() {
    const int change = Below(kLayerChangeCount);
    int type = 0, a1 = 0;
    switch (Below(5)) {
      case 0:
        break;
      case 1:
        type = 10 + Below(4);
        a1 = 8 + Below(12);
        break;
      case 2:
        type = 15 + Below(4);
        a1 = 60 + Below(60);
        break;
      default:
        type = Pick(kTimedTypes);
        a1 = 200 + 100 * Below(6);
        break;
    }
    return Transition(change, type, a1);
  }

  // A step that may stand inside another (a subroutine, a macro, a branch).
  Step Inner() {
    switch (Below(10)) {
      case 0: case 1: case 2: case 3: return MakeMessage();
      case 4: return Clicks() ? MakeChoice() : MakeMessage();
      case 5: return Wait(100 * (1 + Below(8)));
      case 6: return MakeTransition();
      case 7: return Cls();
      case 8: return Layer(Below(kLayerChangeCount));
      default: return MakeGauge();
    }
  }

  std::vector<Step> Inners(int most) {
    std::vector<Step> v;
    const int n = 1 + Below(most);
    for (int i = 0; i < n; i++) v.push_back(Inner());
    return v;
  }

  Step Top() {
    switch (Below(30)) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: return MakeMessage();
      case 7: return Clicks() ? MakeChoice() : MakeMessage();
      case 8: return MakeButtons();
      case 9: return MakeGauge();
      case 10: return Wait(100 * (1 + Below(12)));
      case 11: return Clicks() ? Pause() : Wait(300);
      case 12: case 13: return MakeTransition();
      case 14: {
        const int how = Below(8), ms = 200 + 100 * Below(6);
        return Motion(how, ms);
      }
      case 15: {
        const bool white = OneIn(2);
        const int ms = 200 + 100 * Below(5), change = Below(kLayerChangeCount);
        return Fade(white, ms, change);
      }
      case 16: return Weather(1 + Below(3));
      case 17: return Layer(Below(kLayerChangeCount));
      case 18: return Sound(Below(8));
      case 19: case 20: return Cls();
      case 21: {
        static const int fades[][2] = {{0, -1}, {300, 300}, {0, 0}, {0, 200}};
        const auto& f = Pick(fades);
        return WindowFade(f[0], f[1]);
      }
      case 22: return Subroutine(Inners(2));
      case 23: return Macro(Inners(2));
      case 24: {
        const int value = Below(3), test = Below(3);
        std::vector<Step> then = Inners(2), orElse;
        if (OneIn(2)) orElse = Inners(1);
        return If(value, test, then, orElse);
      }
      case 25: {
        if (OneIn(3)) return StackShown();
        // A name of the list kinds' own, after a list of that kind, now and
        // then (each at most once a script).
        static const char* const lists[] = {"que", "stack", "pool"};
        const int k = Below(3);
        if (OneIn(3) && !(usedNames_ & 1 << k)) {
          usedNames_ |= 1 << k;
          return Variable(lists[k], lists[k]);
        }
        return Variable("");
      }
      case 26: {
        static const int modes[] = {1, 1, 2, 2, 0, 3};
        mode_ = Pick(modes);
        return Mode(mode_);
      }
      case 27: return ClearLog();
      case 28: return Counts(Below(3));
      default: {
        if (!readColour_) return Sound(6);
        std::vector<std::string> lines{Sentence()};
        return Repeat(lines);
      }
    }
  }

  std::mt19937_64 rng_;
  int mode_ = 1;
  bool readColour_ = false;
  int usedNames_ = 0;
};

Step Make(Kind kind, std::vector<int> v = {}) {
  Step s;
  s.kind = kind;
  s.id = g_nextId++;
  s.v = std::move(v);
  return s;
}

}  // namespace

const char* PromptName(PromptKind k) {
  switch (k) {
    case PromptKind::kLine: return "line prompt";
    case PromptKind::kPage: return "page prompt";
    case PromptKind::kChoice: return "choice";
    case PromptKind::kButtons: return "button menu";
    case PromptKind::kPause: return "pause";
  }
  return "?";
}

Played Play(const Script& script) { return Player(script).Finish(script.steps); }

Script RandomScript(uint64_t seed) {
  ResetIds();
  return Generator(seed).Make(seed);
}

std::string Describe(const Script& script) {
  std::string d = "script mode " + N(script.mode) + (script.readColour ? ", read text in its colour" : "") +
                  (script.textSpeed != 3 ? ", text speed " + N(script.textSpeed) : "") + ":\n";
  for (const Step& s : script.steps) d += "    " + DescribeStep(s) + ",\n";
  return d;
}

void ResetIds(int first) { g_nextId = first; }

Step Message(std::vector<std::string> lines, int flags, std::string speaker) {
  Step s = Make(Kind::kMessage, {flags});
  s.text = std::move(lines);
  s.name = std::move(speaker);
  return s;
}
Step Choice(std::vector<std::string> items, int pick, bool check) {
  Step s = Make(Kind::kChoice, {pick, check ? 1 : 0});
  s.text = std::move(items);
  return s;
}
Step Buttons(ButtonSetup setup, ButtonShow show, ButtonAsk ask, int answer, ButtonAfter after) {
  return Make(Kind::kButtons, {setup, show, ask, answer, after});
}
Step Gauge(int g, int value, int how) { return Make(Kind::kGauge, {g, value, how}); }
Step Wait(int ms) { return Make(Kind::kWait, {ms}); }
Step Pause() { return Make(Kind::kPause); }
Step Transition(int change, int type, int a1) { return Make(Kind::kTransition, {change, type, a1}); }
Step Motion(int how, int ms) { return Make(Kind::kMotion, {how, ms}); }
Step Fade(bool white, int ms, int change) { return Make(Kind::kFade, {white ? 1 : 0, ms, change}); }
Step Weather(int kind) { return Make(Kind::kWeather, {kind}); }
Step Layer(int change) { return Make(Kind::kLayer, {change}); }
Step Sound(int how) { return Make(Kind::kSound, {how}); }
Step Cls() { return Make(Kind::kCls); }
Step WindowFade(int off, int on) { return Make(Kind::kWindowFade, {off, on}); }
Step Subroutine(std::vector<Step> body) {
  Step s = Make(Kind::kSubroutine);
  s.body = std::move(body);
  return s;
}
Step Macro(std::vector<Step> body) {
  Step s = Make(Kind::kMacro);
  s.body = std::move(body);
  return s;
}
Step If(int value, int test, std::vector<Step> then, std::vector<Step> orElse) {
  Step s = Make(Kind::kIf, {value, test});
  s.body = std::move(then);
  s.orElse = std::move(orElse);
  return s;
}
Step Variable(std::string name, std::string list) {
  Step s = Make(Kind::kVariable, {0});
  s.name = std::move(name);
  s.list = std::move(list);
  return s;
}
Step StackShown() { return Make(Kind::kVariable, {1}); }
Step Mode(int mode) { return Make(Kind::kMode, {mode}); }
Step ClearLog() { return Make(Kind::kClearLog); }
Step Counts(int what) { return Make(Kind::kCounts, {what}); }
Step Repeat(std::vector<std::string> lines) {
  Step s = Make(Kind::kRepeat);
  s.text = std::move(lines);
  return s;
}

}  // namespace rscript
