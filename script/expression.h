// Integer expressions, relational conditions and the assignment lines.
#pragma once

#include <cstdint>

#include "script/frame.h"

// Parentheses nest at most this deep in one expression.
constexpr int kMaxExprDepth = 256;
// The longest text a string assignment makes, without its NUL.
constexpr size_t kStringAssignMax = 65535;

// expression := term { ("&" | "+" | "-" | "^" | "|") term }, left to right.
int32_t EvalIntExpr(const char** cursor);
// term := factor { ("*" | "/" | "%" | "`") factor }.
int32_t EvalIntTerm(const char** cursor);
// factor := "(" expression ")" | "!" float variable | "%" integer variable |
// number literal. Any other byte gives 0 and is not consumed.
int32_t EvalIntFactor(const char** cursor);
// One relation read after the opening parenthesis (the closing one is not
// read): 1 when it holds, else 0.
int EvalCondition(const char** cursor);

// The value kinds a script reads out of a variable. A variable that holds
// another value kind is converted: numbers into each other, a text reads as 0
// and a number as the empty text. A missing variable or one that holds no
// value shows its box (with `caption`) and gives 0 or "".
int32_t ReadIntVariable(NamedValue* node, const char* name, const char* caption);
double ReadFloatVariable(NamedValue* node, const char* name, const char* caption);
const char* ReadTextVariable(NamedValue* node, const char* name, const char* caption);
// "変数 %s が宣言されていません。" with `caption`.
void ShowUndeclaredVariable(const char* name, const char* caption);
// What a report says is expected where a variable or a named constant is missing.
extern const char kDeclaredExpected[];
extern const char kNamedConstantExpected[];
