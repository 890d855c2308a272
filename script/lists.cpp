// Named-value lists and the small scanners every part of the interpreter uses.
#include "base/base.h"
#include "script/lists.h"

#include <cstring>


NamedValueList g_pLineList = nullptr;
NamedValueList g_pMacroList = nullptr;
NamedValueList g_pLogList = nullptr;
NamedValueList g_pReadMarkList = nullptr;
NamedValueList g_pGlobalVarList = nullptr;

size_t CutLength(const char* text, size_t max) {
  size_t n = 0;
  while (text[n]) {
    size_t step = IsSjisLeadByte(static_cast<unsigned char>(text[n])) && text[n + 1] ? 2 : 1;
    if (n + step > max) break;
    n += step;
  }
  return n;
}

void CopyCut(char* field, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = CutLength(text, size - 1);
  memcpy(field, text, n);
  field[n] = 0;
}

namespace {

void* MakeCell(char tag, const void* value, const void* header) {
  switch (tag) {
    case '!': {
      float* cell = static_cast<float*>(EngineAlloc(sizeof(float)));
      if (cell && value) *cell = *static_cast<const float*>(value);
      return cell;
    }
    case '%': {
      int32_t* cell = static_cast<int32_t*>(EngineAlloc(sizeof(int32_t)));
      if (cell && value) *cell = *static_cast<const int32_t*>(value);
      return cell;
    }
    case '$': {
      const char* text = value ? static_cast<const char*>(value) : "";
      size_t len = strlen(text);
      char* cell = static_cast<char*>(EngineAlloc(len + 3));
      if (cell) memcpy(cell, text, len);
      return cell;
    }
    case '@': {
      const char* text = value ? static_cast<const char*>(value) : "";
      size_t len = strlen(text);
      char* cell = static_cast<char*>(EngineAlloc(len + kLogHeaderSize + 3));
      if (cell) {
        if (header) memcpy(cell, header, kLogHeaderSize);
        memcpy(cell + kLogHeaderSize, text, len);
      }
      return cell;
    }
    default:
      return nullptr;
  }
}

void FreeNode(NamedValue* node) {
  if (node->tag == '*')
    ListClear(&node->sub);
  else
    EngineFree(node->value);
  EngineFree(node);
}

}  // namespace

NamedValue* ListAppendAfter(NamedValue* last, const char* name, NamedValueList* list, char tag, const void* value,
                            const void* header) {
  NamedValue* node = static_cast<NamedValue*>(EngineAlloc(sizeof(NamedValue)));
  if (!node) return nullptr;
  CopyCut(node->name, sizeof node->name, name ? name : "");
  node->tag = tag;
  if (tag == '*')
    node->sub = nullptr;
  else
    node->value = MakeCell(tag, value, header);
  if (last) {
    last->next = node;
    node->prev = last;
  } else {
    *list = node;
  }
  return node;
}

NamedValue* ListAppend(const char* name, NamedValueList* list, char tag, const void* value, const void* header) {
  return ListAppendAfter(ListLast(*list), name, list, tag, value, header);
}

namespace {

// The node's name is the first `len` bytes of `name`. The first bytes are
// compared before the names: lookups walk whole lists of lines and labels.
bool NameIs(const NamedValue* node, const char* name, size_t len) {
  return node->name[0] == name[0] && memcmp(node->name, name, len) == 0 && node->name[len] == 0;
}

}  // namespace

NamedValue* ListFind(NamedValueList list, const char* name) {
  size_t len = CutLength(name, kNameMax);
  for (NamedValue* node = list; node; node = node->next)
    if (NameIs(node, name, len)) return node;
  return nullptr;
}

NamedValue* ListLast(NamedValue* first) {
  if (!first) return nullptr;
  while (first->next) first = first->next;
  return first;
}

NamedValue* ListPopTo(NamedValueList* list, const char* name) {
  size_t len = CutLength(name, kNameMax);
  NamedValue* node = ListLast(*list);
  while (node) {
    if (NameIs(node, name, len)) {
      node->next = nullptr;
      return node;
    }
    NamedValue* prev = node->prev;
    FreeNode(node);
    node = prev;
  }
  *list = nullptr;
  return nullptr;
}

void ListUnlink(NamedValue** ref) {
  NamedValue* node = *ref;
  if (!node) return;
  NamedValue* next = node->next;
  if (node->prev) node->prev->next = next;
  if (next) next->prev = node->prev;
  *ref = next;
  FreeNode(node);
}

void ListClear(NamedValueList* list) {
  NamedValue* node = *list;
  *list = nullptr;
  while (node) {
    NamedValue* next = node->next;
    FreeNode(node);
    node = next;
  }
}

int FindKeyword(const char* const* table, const char* word) {
  // The first bytes are compared before the words: the command table alone
  // has 255 of them.
  for (int i = 0; table[i][0]; i++)
    if (table[i][0] == word[0] && strcmp(table[i], word) == 0) return i;
  return -1;
}

void SkipToLineEnd(const char** cursor) {
  // The C library looks through the text a stretch at a time: the lines the
  // loader skips may run for megabytes. [p, end) holds no NUL; the stretches
  // grow, so that a short line costs no long look ahead.
  const char* p = *cursor;
  const char* end = p;
  size_t stretch = 64;
  for (;;) {
    if (p == end) {
      end = p + strnlen(p, stretch);
      if (p == end) break;  // the NUL
      if (stretch < 4096) stretch *= 2;
    }
    const char* cr = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(end - p)));
    if (!cr) {
      p = end;
    } else if (cr[1] == '\n') {
      p = cr;
      break;
    } else {
      p = cr + 1;
    }
  }
  *cursor = p;
}

void SkipBlanks(const char** cursor) {
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') p++;
  *cursor = p;
}
