// Named-value lists and the small scanners every part of the interpreter uses.
#include "base/base.h"
#include "script/lists.h"
#include "script/frame.h"

#include <emmintrin.h>

#include <cstring>
#include <string_view>
#include <unordered_map>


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

// The index of one of the searched lists (see lists.h). It is stale after a
// change it cannot follow (a node cut out by ListUnlink or ListPopTo) and is
// then built again from the list at its next use.
struct ListIndex {
  explicit ListIndex(NamedValueList* of) : list(of) {}
  NamedValueList* list;
  std::unordered_map<std::string_view, NamedValue*> first;  // keys point into the nodes' names
  NamedValue* last = nullptr;
  bool stale = true;
  uint32_t clears = 0;
};

ListIndex s_indexes[] = {ListIndex(&g_pLineList), ListIndex(&g_ScriptFrame.labels), ListIndex(&g_pMacroList),
                         ListIndex(&g_pReadMarkList)};

ListIndex* IndexOf(const NamedValueList* list) {
  for (ListIndex& index : s_indexes)
    if (index.list == list) return &index;
  return nullptr;
}

// The index of the list whose first node is `head`, brought up to date.
ListIndex* FreshIndex(ListIndex* index) {
  if (!index || !index->stale) return index;
  index->first.clear();
  index->last = nullptr;
  for (NamedValue* node = *index->list; node; node = node->next) {
    index->first.emplace(node->name, node);
    index->last = node;
  }
  index->stale = false;
  return index;
}

ListIndex* IndexOfHead(const NamedValue* head) {
  if (!head) return nullptr;
  for (ListIndex& index : s_indexes)
    if (*index.list == head) return FreshIndex(&index);
  return nullptr;
}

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
  if (ListIndex* index = IndexOf(list); index && !index->stale) {
    index->first.emplace(node->name, node);
    index->last = node;
  }
  return node;
}

NamedValue* ListAppend(const char* name, NamedValueList* list, char tag, const void* value, const void* header) {
  ListIndex* index = FreshIndex(IndexOf(list));
  return ListAppendAfter(index ? index->last : ListLast(*list), name, list, tag, value, header);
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
  if (ListIndex* index = IndexOfHead(list)) {
    auto found = index->first.find(std::string_view(name, len));
    return found == index->first.end() ? nullptr : found->second;
  }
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
  if (ListIndex* index = IndexOf(list)) index->stale = true;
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
  for (ListIndex& index : s_indexes) {
    if (index.stale) continue;
    auto found = index.first.find(node->name);
    if (index.last == node || (found != index.first.end() && found->second == node)) index.stale = true;
  }
  NamedValue* next = node->next;
  if (node->prev) node->prev->next = next;
  if (next) next->prev = node->prev;
  *ref = next;
  FreeNode(node);
}

void ListClear(NamedValueList* list) {
  if (ListIndex* index = IndexOf(list)) {
    index->first.clear();
    index->last = nullptr;
    index->stale = false;
    index->clears++;
  }
  NamedValue* node = *list;
  *list = nullptr;
  while (node) {
    NamedValue* next = node->next;
    FreeNode(node);
    node = next;
  }
}

uint32_t ListClearCount(const NamedValueList* list) {
  const ListIndex* index = IndexOf(list);
  return index ? index->clears : 0;
}

int FindKeyword(const char* const* table, const char* word) {
  // The first bytes are compared before the words: the command table alone
  // has 255 of them.
  for (int i = 0; table[i][0]; i++)
    if (table[i][0] == word[0] && strcmp(table[i], word) == 0) return i;
  return -1;
}

namespace {

typedef unsigned char uchar;

// Sixteen bytes at once (SSE2): loads, the bytes in a range, and a mask of
// one bit a byte.
inline __m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i InRange(__m128i v, uchar lo, uchar hi) {
  const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(static_cast<char>(hi - lo))), _mm_setzero_si128());
}

inline __m128i LeadBytes16(__m128i v) { return _mm_or_si128(InRange(v, 0x81, 0x9F), InRange(v, 0xE0, 0xFC)); }

inline unsigned Bits16(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// The length of a run that starts `done` bytes into the text, looked for a
// stretch at a time: scan(p, have) is given a stretch [p, p + have) that
// holds no NUL (p[have], the NUL or the next byte, may be read too) and
// returns how far the run goes from p. A run that reaches the stretch's end,
// or a character that ends past it, goes on in the next stretch. The
// stretches grow, so that a short run costs no long look ahead.
template <class Scan>
size_t ScanStretches(const char* text, size_t done, Scan scan) {
  size_t stretch = 64;
  for (;;) {
    const char* p = text + done;
    const size_t have = strnlen(p, stretch);
    const size_t run = scan(p, have);
    done += run;
    if (run < have || have < stretch) return done;
    if (stretch < 4096) stretch *= 2;
  }
}

bool IsTrailByte(uchar c) { return c != 0 && c != '\r' && c != '\n'; }

}  // namespace

void SkipToLineEnd(const char** cursor) {
  // The lines the loader skips may run for megabytes: the C library looks
  // for the CRs, and past a lone CR for the next LF, whose byte before it is
  // then the only CR that may start the line end.
  *cursor += ScanStretches(*cursor, 0, [](const char* p, size_t have) -> size_t {
    const char* const end = p + have;
    const char* q = p;
    for (;;) {
      const char* cr = static_cast<const char*>(memchr(q, '\r', static_cast<size_t>(end - q)));
      if (!cr) return have;
      if (cr[1] == '\n') return static_cast<size_t>(cr - p);
      const char* lf = static_cast<const char*>(memchr(cr + 1, '\n', static_cast<size_t>(end - cr - 1)));
      if (!lf) return end[-1] == '\r' && end[0] == '\n' ? have - 1 : have;
      if (lf[-1] == '\r') return static_cast<size_t>(lf - 1 - p);
      q = lf + 1;
    }
  });
}

void SkipBlanks(const char** cursor) {
  const char* p = *cursor;
  // The first bytes one by one: most runs are short.
  size_t n = 0;
  for (; n < 16; n++)
    if (p[n] != ' ' && p[n] != '\t') {
      *cursor = p + n;
      return;
    }
  *cursor = p + ScanStretches(p, n, [](const char* q, size_t have) -> size_t {
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    size_t i = 0;
    for (; i + 16 <= have; i += 16) {
      const __m128i v = Load16(q + i);
      const unsigned other = ~Bits16(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab))) & 0xFFFF;
      if (other) return i + static_cast<size_t>(__builtin_ctz(other));
    }
    while (i < have && (q[i] == ' ' || q[i] == '\t')) i++;
    return i;
  });
}

size_t SpanBeyond(const char* text, size_t done, const ByteStops& stops) {
  return ScanStretches(text, done, [&stops](const char* p, size_t have) -> size_t {
    // Five comparisons for every set: unused places hold the NUL, which
    // never comes up inside a stretch.
    const __m128i b0 = _mm_set1_epi8(static_cast<char>(stops.bytes[0])),
                  b1 = _mm_set1_epi8(static_cast<char>(stops.bytes[1])),
                  b2 = _mm_set1_epi8(static_cast<char>(stops.bytes[2])),
                  b3 = _mm_set1_epi8(static_cast<char>(stops.bytes[3])),
                  b4 = _mm_set1_epi8(static_cast<char>(stops.bytes[4]));
    const __m128i leads = stops.leads ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= have; i += 16) {
      const __m128i v = Load16(p + i);
      __m128i hit = _mm_and_si128(LeadBytes16(v), leads);
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, b0), _mm_cmpeq_epi8(v, b1)));
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, b2), _mm_cmpeq_epi8(v, b3)));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, b4));
      if (unsigned stop = Bits16(hit)) return i + static_cast<size_t>(__builtin_ctz(stop));
    }
    while (i < have && !stops.has[static_cast<uchar>(p[i])]) i++;
    return i;
  });
}

size_t PairSpan(const char* text) {
  auto whole = [](const char* p) { return IsSjisLeadByte(static_cast<uchar>(p[0])) && IsTrailByte(static_cast<uchar>(p[1])); };
  // The first characters one by one: most runs are short.
  size_t n = 0;
  for (; n < 16; n += 2)
    if (!whole(text + n)) return n;
  return ScanStretches(text, n, [&whole](const char* p, size_t have) -> size_t {
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    size_t i = 0;
    for (; i + 16 <= have; i += 16) {
      const __m128i v = Load16(p + i);
      // Byte 2k a lead byte and byte 2k + 1 a second byte, for each k.
      const unsigned lead = Bits16(LeadBytes16(v));
      const unsigned trail = ~Bits16(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
      const unsigned bad = ~(lead & (trail >> 1)) & 0x5555;
      if (bad) return i + static_cast<size_t>(__builtin_ctz(bad));
    }
    while (i < have && whole(p + i)) i += 2;
    return i;
  });
}
