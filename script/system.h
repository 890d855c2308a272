// State of the system commands that other parts read: the memo of "memo"
// (stored with every saved game and offered as its comment).
#pragma once

#include <cstddef>

// The memo holds at most kMemoSize - 1 bytes, as the saved game's memo field.
constexpr size_t kMemoSize = 64;
extern char g_szMemo[kMemoSize];

// The caption of the main window for the title and the memo: the title
// alone while the memo is empty, else "title － memo". Cut (never inside a
// two-byte character) at size bytes with its NUL.
void MakeWindowCaption(char* buffer, size_t size);
