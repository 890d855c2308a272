// script/ is the script language: the loader and its macros, the lines and
// their tokens, expressions and variables, the control flow, the lists, and
// the commands that drive the other subsystems (pictures, sprites, windows,
// sound, the screens). It includes base/, platform/, the subsystems its
// commands drive (gfx/, scene/, sound/, screens/), and from app/ the
// application and engine objects, the display and the key manager.
//
// The interpreter's entries used by the engine frame.
#pragma once

// Loads a script and starts it at a label; 1 on success.
int LoadScript(const char* name, const char* label);
// Consecutive text lines are joined into one message as a script is read,
// in the script modes other than 2, so that its line numbers follow the
// mode in force when it was read. ScriptLinesJoined says how the main
// script was read; LoadScriptJoiningLines loads as LoadScript does but
// joins as `joinLines` says, whatever the mode (a saved game's script is
// read again as it was read when the game was saved).
bool ScriptLinesJoined();
int LoadScriptJoiningLines(const char* name, const char* label, bool joinLines);
// The main script frame's current file, label and block tag.
void SetScriptPosition(const char* file, const char* label, const char* blockTag);
// Cuts the main frame's control stack back to its bottom node "top".
void CutControlStackToTop();

// The predefined variables "reg" (text), "dbg" (integer) and "bgm" (text),
// appended to the main frame's variables in this order.
void AppendPredefinedVariables();
// The 49 predefined named constants, appended to the main frame's constants.
void AppendPredefinedConstants();
// Ends every running macro frame: the main frame runs the next line.
void EndMacroFrames();
// Whether a macro's body is running. A saved game holds the script's line,
// not a place inside a macro, so saving is refused meanwhile.
bool RunningMacro();

// Runs a persistent global declaration such as "%Mode01, 1)" (the text after
// the opening parenthesis); the variable is written to "global.dat".
void RunGlobalDeclaration(const char* text);
// The declaration itself, as the script's "global" runs it: the old value (or
// -1 for a new global) goes to `reg`; "%name, -1)" only reads.
void DeclareGlobalVar(const char* text);

// The script's "mode" (0 after start-up): in modes 0 and 3 the engine frame's
// input dispatch passes no decide input to the scene.
extern int g_nScriptMode;
