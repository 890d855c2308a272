// The command table: 255 command words indexed by their code. Codes 0x00 to
// 0x7f read the raw rest of their line from the output buffer; codes 0x80 to
// 0xfe read the parsed argument slots.
#pragma once

#include <array>
#include <string>

constexpr int kCommandCount = 255;
// The first code whose handler receives parsed arguments.
constexpr int kFirstArgCommand = 0x80;

// A handler takes no arguments: it reads its input from the output buffer or
// the argument slots, and g_nCommandCode.
typedef void (*CommandHandler)();

// What the line step does besides calling the handler.
enum CommandFlags : unsigned {
  kCmdPlain = 0,
  kCmdSpriteSet = 1,    // changes the layers at once: m_bSpriteChanged := 1
  kCmdSpriteClear = 2,  // runs an effect: m_bSpriteChanged and m_nSpriteChangeState := 0
  kCmdYield = 4,        // ends the batch of lines of this pass
  // Needs the arguments its list names before any "[": a line that gives
  // fewer is reported (base/report.h), though the command runs.
  kCmdAllArguments = 8,
};

struct CommandRow {
  int code;
  const char* name;
  CommandHandler handler;
  unsigned flags;
  // What a line writes after the word, as the script reference gives it and
  // the reports quote it: "(image, x, y)"; "(type[, a1, a2])" for arguments
  // that may be left out (those in brackets), "(values...)" for any number;
  // "" for a command of no arguments, " name value" for a declaration read
  // from the raw text. Null for the words that do nothing. A line that gives
  // more arguments than the list names is reported (base/report.h).
  const char* arguments = nullptr;
};

// One row a code, in code order.
extern const CommandRow kCommandRows[kCommandCount];
// The command words in code order, ended by an empty string at position 255
// (a table for FindKeyword: CommandNameTable.data()).
extern const std::array<const char*, kCommandCount + 1> CommandNameTable;
// The code of the command word `word` (its first row), or -1: what
// FindKeyword(CommandNameTable.data(), word) gives, found among the words
// that begin with the same byte.
int FindCommandWord(const char* word);
// The word of row `code` and what it takes: "bgon(image, x, y)"; the word
// alone for the words that do nothing.
std::string CommandUsage(int code);
// The arguments row `code` names before any "[" (0 for none); an argument
// written "values..." stands for any number of them, none too.
int CommandRequiredArguments(int code);
// All the arguments row `code` names, those in brackets too; -1 for any
// number (a list with "...", a declaration, a word that does nothing).
int CommandMostArguments(int code);
// The handlers in code order. Not const: a test may put its own handler in.
extern std::array<CommandHandler, kCommandCount> CommandHandlerTable;

// The handler of the rows that do nothing.
void CmdNone();

// Variable commands.
void CmdDebug();
void CmdDef();
void CmdVar();
void CmdArray();
void CmdQue();
void CmdStack();
void CmdPool();
void CmdEnque();
void CmdDeque();
void CmdPush();
void CmdPop();
void CmdGlobal();
// System commands.
void CmdTitle();
void CmdMemo();
void CmdMode();
void CmdExit();
void CmdPause();
void CmdWait();
void CmdBackTitle();
void CmdFloat();
void CmdFnt();
void CmdSaveEnable();
void CmdSaveDisable();
void CmdLoadEnable();
void CmdLoadDisable();
void CmdSkipEnable();
void CmdSkipDisable();
void CmdMax();
void CmdMin();
void CmdNum();
void CmdStr();
void CmdRand();
void CmdClrBacklog();
// Windows, buttons and gauges.
void CmdWbl();
void CmdWnd();
void CmdBtn();
void CmdGg();
void CmdCls();
void CmdWndOn();
void CmdWndOff();
void CmdBtnSet();
void CmdBtnReset();
void CmdBtnOn();
void CmdBtnOff();
void CmdBtnEnable();
void CmdBtnDisable();
void CmdRbtn();
void CmdGgOn();
void CmdGgOff();
// Sprites, effects and overlays.
void CmdSpr();
void CmdCh();
void CmdBg();
void CmdFill();
void CmdMono();
void CmdEf();
void CmdEfex();
void CmdBout();
void CmdBin();
void CmdWout();
void CmdWin();
void CmdUd();
void CmdReadal();
void CmdChOn();
void CmdChOff();
void CmdBgOn();
void CmdBgOff();  // also "cgoff"
void CmdCgOn();
void CmdAnmNum();
void CmdRaster();
void CmdBmp();
void CmdFall();
void CmdFilter();
// Sound and movie.
void CmdCv();
void CmdBgmOn();
void CmdBgmOff();
void CmdEnvOn();
void CmdEnvOff();
void CmdSeOn();
void CmdSeOff();
void CmdCvOn();
void CmdCvOff();
void CmdAvi();
void CmdMovie();
