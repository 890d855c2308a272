// The one container of the interpreter: a doubly linked list of named values.
// Script lines, labels, variables, constants, the control stack, macros, the
// backlog, the read-already marks and the persistent globals are all lists of
// these nodes, allocated zero-filled from the engine heap.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest name a node holds, without its NUL.
constexpr size_t kNameMax = 242;
// The header of a backlog entry ("@"): thirteen 32-bit words.
constexpr size_t kLogHeaderSize = 52;

struct NamedValue {
  char name[kNameMax + 1];  // compared byte for byte
  // '!' float, '$' string, '%' integer, '*' sub-list, '@' backlog entry;
  // any other tag carries no value.
  char tag;
  union {
    void* value;      // the separately allocated cell of '!', '$', '%', '@'
    NamedValue* sub;  // '*': the first node of the sub-list, null when empty
  };
  NamedValue* prev;  // null at the first node
  NamedValue* next;  // null at the last node
};

// A list is a pointer to its first node; null is the empty list.
typedef NamedValue* NamedValueList;

// Creates a node with a value cell made from `value` by the tag: '!' a float
// (value points to a float), '%' a 32-bit integer (points to an int32_t), '$'
// a copy of the text, '*' an empty sub-list, '@' the 52-byte `header`
// followed by the text. A null value gives 0, 0.0 or the empty text; a null
// header zeros. The name is cut at kNameMax bytes, never inside a two-byte
// character. The node is appended at the tail and returned.
NamedValue* ListAppend(const char* name, NamedValueList* list, char tag, const void* value, const void* header);
// The same node, linked after `last` (the list's last node, or null for an
// empty list): for builders that keep their own tail.
NamedValue* ListAppendAfter(NamedValue* last, const char* name, NamedValueList* list, char tag, const void* value,
                            const void* header);
// The first node whose name equals `name` (cut as ListAppend cuts it), or null.
NamedValue* ListFind(NamedValueList list, const char* name);
// The last node of the list starting at `first`; null for an empty list.
NamedValue* ListLast(NamedValue* first);
// Walks from the last node towards the first and returns the first node named
// `name`, after freeing every node behind it. When none matches, every node
// is freed, the list becomes empty and the result is null.
NamedValue* ListPopTo(NamedValueList* list, const char* name);
// Removes the node that *ref holds and frees it with its value: a node with a
// previous node is cut out between its neighbours, otherwise *ref (then the
// list's head) takes the next node. Afterwards *ref holds the next node.
void ListUnlink(NamedValue** ref);
// Frees every node with its value (a sub-list with all its nodes).
void ListClear(NamedValueList* list);

// The lists that are searched by name over and over (the script's lines by
// their numbers and its file labels at every jump, the macros by name at
// every command word, the read-already marks at every new block) keep an
// index beside them: the first node of each name and the last node, so that
// ListFind and ListAppend find them without a walk, with the same results.
// The index follows its list through the functions above (appends at the
// tail, ListClear, ListPopTo, ListUnlink); these lists are never linked by
// hand.
//
// How many times one of them was emptied by ListClear (0 for another list):
// a holder of facts about its nodes knows from it when they are gone.
uint32_t ListClearCount(const NamedValueList* list);

// Index of the first string equal to `word` in a table ended by an empty
// string, or -1.
int FindKeyword(const char* const* table, const char* word);

// The lead bytes of a two-byte CP932 character (the IBM extension rows 0xFA
// to 0xFC among them); each such byte is copied together with the byte after it.
constexpr bool IsSjisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The scanners of runs of text bytes. Past its first bytes a run is looked
// through sixteen bytes at a time, a stretch at a time: a run of megabytes
// (a packed script of a few bytes may unpack to that much of one byte) costs
// little, and a short one is not read far past its end.
//
// Advances to the next CR LF pair (not past it) or the NUL.
void SkipToLineEnd(const char** cursor);
// Advances over spaces and tabs.
void SkipBlanks(const char** cursor);

// The bytes that end a run for SpanBefore: the NUL, the bytes of `stops` (at
// most five) and, with `withLeads`, the lead bytes of two-byte characters.
struct ByteStops {
  constexpr ByteStops(const char* stops, bool withLeads) : leads(withLeads) {
    has[0] = true;
    for (int n = 0; n < 5 && stops[n]; n++) {
      bytes[n] = static_cast<unsigned char>(stops[n]);
      has[bytes[n]] = true;
    }
    for (int c = 0; c < 256 && leads; c++)
      if (IsSjisLeadByte(static_cast<unsigned char>(c))) has[c] = true;
  }
  bool has[256] = {};
  unsigned char bytes[5] = {};  // unused places hold the NUL
  bool leads;
};
// The number of bytes at `text` before the first one that `stops` holds. The
// first bytes are looked at here, one by one (most runs are short); a longer
// run goes on in SpanBeyond from `done` bytes in.
size_t SpanBeyond(const char* text, size_t done, const ByteStops& stops);
inline size_t SpanBefore(const char* text, const ByteStops& stops) {
  for (size_t i = 0; i < 16; i++)
    if (stops.has[static_cast<unsigned char>(text[i])]) return i;
  return SpanBeyond(text, 16, stops);
}
// The number of bytes at `text` that whole two-byte characters take: lead
// bytes each followed by a byte other than NUL, CR and LF.
size_t PairSpan(const char* text);

// The length of the longest start of `text` of at most `max` bytes that does
// not end inside a two-byte character.
size_t CutLength(const char* text, size_t max);
// Copies `text` into a field of `size` bytes (NUL included), cut as CutLength.
void CopyCut(char* field, size_t size, const char* text);

// The value cells.
inline const char* NodeText(const NamedValue* node) {
  return node && node->tag == '$' && node->value ? static_cast<const char*>(node->value) : "";
}
inline int32_t NodeInt(const NamedValue* node) {
  return node && node->tag == '%' && node->value ? *static_cast<const int32_t*>(node->value) : 0;
}
inline float NodeFloat(const NamedValue* node) {
  return node && node->tag == '!' && node->value ? *static_cast<const float*>(node->value) : 0.0f;
}

// The lists of the interpreter that are not part of a script frame.
extern NamedValueList g_pLineList;       // '$' lines of the loaded script, named "1", "2", ...
extern NamedValueList g_pMacroList;      // '*' macros, each a sub-list of '$' body lines
extern NamedValueList g_pLogList;        // '@' backlog entries
extern NamedValueList g_pReadMarkList;   // '%' read-already marks
extern NamedValueList g_pGlobalVarList;  // persistent global variables
