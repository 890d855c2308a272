// Named-value lists, the scanners and the frame entries.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "script/frame.h"
#include "script/lists.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;

std::vector<std::string> Names(NamedValueList list) {
  std::vector<std::string> names;
  NamedValue* prev = nullptr;
  for (NamedValue* n = list; n; n = n->next) {
    EXPECT_EQ(n->prev, prev) << n->name;
    prev = n;
    names.push_back(n->name);
  }
  return names;
}

class Lists : public ScriptTest {
 protected:
  void TearDown() override {
    ListClear(&list);
    ScriptTest::TearDown();
  }
  NamedValue* Int(const char* name, int32_t v) { return ListAppend(name, &list, '%', &v, nullptr); }
  NamedValueList list = nullptr;
};

TEST_F(Lists, AppendMakesTheCellOfEachTag) {
  float f = 1.5f;
  int32_t i = -7;
  char header[kLogHeaderSize];
  for (size_t k = 0; k < sizeof header; k++) header[k] = static_cast<char>(k + 1);
  NamedValue* nf = ListAppend("f", &list, '!', &f, nullptr);
  NamedValue* ni = ListAppend("i", &list, '%', &i, nullptr);
  NamedValue* ns = ListAppend("s", &list, '$', "abc", nullptr);
  NamedValue* nl = ListAppend("l", &list, '*', nullptr, nullptr);
  NamedValue* nb = ListAppend("b", &list, '@', "text", header);
  NamedValue* nz = ListAppend("z", &list, '%', nullptr, nullptr);
  NamedValue* ne = ListAppend("e", &list, '$', nullptr, nullptr);
  NamedValue* nx = ListAppend("x", &list, '?', "ignored", nullptr);

  EXPECT_EQ(Names(list), (std::vector<std::string>{"f", "i", "s", "l", "b", "z", "e", "x"}));
  EXPECT_EQ(list, nf);
  EXPECT_FLOAT_EQ(NodeFloat(nf), 1.5f);
  EXPECT_EQ(NodeInt(ni), -7);
  EXPECT_STREQ(NodeText(ns), "abc");
  EXPECT_EQ(nl->sub, nullptr);
  EXPECT_EQ(memcmp(nb->value, header, sizeof header), 0);
  EXPECT_STREQ(static_cast<const char*>(nb->value) + kLogHeaderSize, "text");
  EXPECT_EQ(NodeInt(nz), 0);
  EXPECT_STREQ(NodeText(ne), "");
  EXPECT_EQ(nx->value, nullptr);
  // Sub-lists are lists of their own.
  ListAppend("q", &nl->sub, '%', &i, nullptr);
  ListAppend("q", &nl->sub, '$', "x", nullptr);
  EXPECT_EQ(Names(nl->sub), (std::vector<std::string>{"q", "q"}));
}

TEST_F(Lists, FindTakesTheFirstExactMatch) {
  NamedValue* first = Int("a", 1);
  Int("A", 2);
  Int("a", 3);
  EXPECT_EQ(ListFind(list, "a"), first);
  EXPECT_EQ(NodeInt(ListFind(list, "A")), 2);
  EXPECT_EQ(ListFind(list, "b"), nullptr);
  EXPECT_EQ(ListFind(list, ""), nullptr);
  EXPECT_EQ(ListFind(nullptr, "a"), nullptr);
  EXPECT_EQ(NodeInt(ListLast(list)), 3);
  EXPECT_EQ(ListLast(nullptr), nullptr);
  // Names that share their first bytes: only the whole name matches.
  Int("ab", 4);
  Int("abc", 5);
  Int("12", 6);
  Int("1", 7);
  Int("", 8);
  EXPECT_EQ(NodeInt(ListFind(list, "abc")), 5);
  EXPECT_EQ(NodeInt(ListFind(list, "ab")), 4);
  EXPECT_EQ(NodeInt(ListFind(list, "1")), 7);
  EXPECT_EQ(ListFind(list, "abcd"), nullptr);
  EXPECT_EQ(ListFind(list, "123"), nullptr);
  EXPECT_EQ(NodeInt(ListFind(list, "")), 8);
  EXPECT_EQ(NodeInt(ListPopTo(&list, "ab")), 4);
}

TEST_F(Lists, LongNamesAreCutAtACharacterBoundary) {
  std::string ascii(250, 'a');
  NamedValue* n = Int(ascii.c_str(), 1);
  EXPECT_EQ(strlen(n->name), kNameMax);
  EXPECT_EQ(ListFind(list, ascii.c_str()), n);
  // A two-byte character that would straddle the limit is left out whole.
  std::string wide = std::string(241, 'b') + "\x82\xa0" + "cc";
  NamedValue* w = Int(wide.c_str(), 2);
  EXPECT_EQ(strlen(w->name), 241u);
  EXPECT_EQ(ListFind(list, wide.c_str()), w);
  EXPECT_EQ(CutLength("\x82\xa0\x82\xa2", 3), 2u);
  EXPECT_EQ(CutLength("ab\x82", 5), 3u);
  char field[4];
  CopyCut(field, sizeof field, "a\x82\xa0\x82\xa2");
  EXPECT_STREQ(field, "a\x82\xa0");
}

TEST_F(Lists, PopToKeepsTheMatchAndFreesWhatIsBehindIt) {
  Int("top", 0);
  NamedValue* gsb = ListAppend("gsb", &list, '*', nullptr, nullptr);
  ListAppend("gsb", &gsb->sub, '$', "FILE", nullptr);
  Int("wh", 10);
  ListAppend("jsb", &list, '*', nullptr, nullptr);
  Int("wh", 20);
  NamedValue* hit = ListPopTo(&list, "gsb");
  EXPECT_EQ(hit, gsb);
  EXPECT_EQ(hit->next, nullptr);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"top", "gsb"}));
  // The nearest match from the end wins.
  Int("wh", 30);
  Int("wh", 40);
  EXPECT_EQ(NodeInt(ListPopTo(&list, "wh")), 40);
  // No match: everything goes.
  EXPECT_EQ(ListPopTo(&list, "none"), nullptr);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(ListPopTo(&list, "top"), nullptr);
}

TEST_F(Lists, UnlinkHeadMiddleAndLast) {
  Int("a", 1);
  Int("b", 2);
  Int("c", 3);
  Int("d", 4);
  NamedValue* ref = list->next;  // "b": cut out between its neighbours
  ListUnlink(&ref);
  EXPECT_STREQ(ref->name, "c");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "d"}));
  ListUnlink(&list);  // the head: the list takes the next node
  EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "d"}));
  NamedValue* last = list->next;
  ListUnlink(&last);
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"c"}));
  ListUnlink(&list);
  EXPECT_EQ(list, nullptr);
  ListUnlink(&list);  // nothing to remove
}

TEST_F(Lists, ClearFreesNestedLists) {
  NamedValue* q = ListAppend("q", &list, '*', nullptr, nullptr);
  NamedValue* inner = ListAppend("inner", &q->sub, '*', nullptr, nullptr);
  ListAppend("x", &inner->sub, '$', "deep", nullptr);
  ListAppend("y", &q->sub, '$', "text", nullptr);
  ListClear(&list);
  EXPECT_EQ(list, nullptr);
  ListClear(&list);
}

// The lists searched through an index (the lines, the file labels, the
// macros, the read marks) answer as a plain list given the same steps: every
// name found at the same place, every append at the tail, after appends of
// names old and new, cuts at the head, the middle and the tail, pops and
// clears in a random order.
TEST_F(Lists, IndexedListsAnswerAsAPlainOneThroughEveryKindOfChange) {
  NamedValueList* const indexed[] = {&g_pLineList, &g_ScriptFrame.labels, &g_pMacroList, &g_pReadMarkList};
  const char* const names[] = {"1", "2", "10", "START", "m", "T,START,", "T,START,if3", ""};
  std::mt19937 rng(7);
  for (NamedValueList* other : indexed) {
    ListClear(other);
    const uint32_t clears = ListClearCount(other);
    EXPECT_EQ(ListClearCount(&list), 0u);
    auto place = [](NamedValueList l, const NamedValue* node) {
      int at = 0;
      for (NamedValue* n = l; n; n = n->next, at++)
        if (n == node) return at;
      return node ? -2 : -1;
    };
    auto nth = [](NamedValueList l, int at) {
      while (l && at-- > 0) l = l->next;
      return l;
    };
    for (int step = 0; step < 3000; step++) {
      const char* name = names[rng() % 8];
      int32_t v = step;
      const int size = static_cast<int>(Names(list).size());
      switch (rng() % 12) {
        case 0:
          if (size) {
            int at = static_cast<int>(rng() % size);
            NamedValue* a = nth(list, at);
            NamedValue* b = nth(*other, at);
            at ? ListUnlink(&a) : ListUnlink(&list);
            at ? ListUnlink(&b) : ListUnlink(other);
          }
          break;
        case 1:
          ListPopTo(&list, name);
          ListPopTo(other, name);
          break;
        case 2:
          if (rng() % 8 == 0) {
            ListClear(&list);
            ListClear(other);
          }
          break;
        case 3:
          ListAppendAfter(ListLast(list), name, &list, '%', &v, nullptr);
          ListAppendAfter(ListLast(*other), name, other, '%', &v, nullptr);
          break;
        default:
          ListAppend(name, &list, '%', &v, nullptr);
          ListAppend(name, other, '%', &v, nullptr);
      }
      ASSERT_EQ(Names(*other), Names(list)) << "step " << step;
      for (const char* n : names) {
        ASSERT_EQ(place(*other, ListFind(*other, n)), place(list, ListFind(list, n))) << n;
        // From a node inside the list, the search walks from there.
        ASSERT_EQ(place(*other, ListFind(nth(*other, 1), n)), place(list, ListFind(nth(list, 1), n))) << n;
      }
    }
    EXPECT_GT(ListClearCount(other), clears);
    ListClear(&list);
    ListClear(other);
  }
}

TEST(Scanners, KeywordsLineEndsAndBlanks) {
  const char* const table[] = {"jp", "go", "go", "g", "gos", ""};
  EXPECT_EQ(FindKeyword(table, "go"), 1);
  EXPECT_EQ(FindKeyword(table, "g"), 3);
  EXPECT_EQ(FindKeyword(table, "gos"), 4);
  EXPECT_EQ(FindKeyword(table, "gosub"), -1);
  EXPECT_EQ(FindKeyword(table, "Go"), -1);
  EXPECT_EQ(FindKeyword(table, ""), -1);

  const char* text = "ab\rc\nd\r\nnext";
  const char* p = text;
  SkipToLineEnd(&p);
  EXPECT_EQ(p - text, 6);  // a lone CR or LF ends nothing
  p = "abc";
  SkipToLineEnd(&p);
  EXPECT_EQ(*p, 0);
  p = " \t \tx ";
  SkipBlanks(&p);
  EXPECT_STREQ(p, "x ");

  // Long texts, looked through a stretch at a time: the same stop as a walk
  // byte by byte, with line ends and lone CRs near and across the stretches.
  std::mt19937 rng(5);
  for (int round = 0; round < 400; round++) {
    size_t size = rng() % 3 ? rng() % 300 : rng() % 20000;
    std::string t(size, 'a');
    for (int marks = rng() % 6; marks > 0 && size; marks--) t[rng() % size] = "\r\n\r"[rng() % 3];
    if (round % 4 == 0)  // runs of lone CRs
      for (size_t i = 0; i < size; i++)
        if (rng() % 2) t[i] = '\r';
    size_t start = size ? rng() % size : 0;
    const char* walk = t.c_str() + start;
    while (*walk && !(walk[0] == '\r' && walk[1] == '\n')) walk++;
    p = t.c_str() + start;
    SkipToLineEnd(&p);
    ASSERT_EQ(p - t.c_str(), walk - t.c_str()) << "round " << round;
  }

  EXPECT_TRUE(IsSjisLeadByte(0x81));
  EXPECT_TRUE(IsSjisLeadByte(0x9F));
  EXPECT_TRUE(IsSjisLeadByte(0xE0));
  EXPECT_TRUE(IsSjisLeadByte(0xEF));
  EXPECT_TRUE(IsSjisLeadByte(0xFA));
  EXPECT_TRUE(IsSjisLeadByte(0xFC));
  EXPECT_FALSE(IsSjisLeadByte(0x80));
  EXPECT_FALSE(IsSjisLeadByte(0xA0));
  EXPECT_FALSE(IsSjisLeadByte(0xFD));
}

// The run scanners look through sixteen bytes at a time, a stretch at a time:
// on texts of short and long runs they stop where a walk byte by byte stops,
// and read nothing past the NUL (each text is a block of its exact size).
TEST(Scanners, RunsStopWhereAByteWalkStops) {
  const std::string bytes = std::string("  \t\t\r\n#]/ax\x81\x9f\xe0\xfc\xfd\xa0\x80", 18);
  const ByteStops code("\r# \t", true), name("\r]", false);
  auto walkBefore = [](const char* w, const char* stops, bool leads) {
    while (*w && !strchr(stops, *w) && !(leads && IsSjisLeadByte(static_cast<unsigned char>(*w)))) w++;
    return w;
  };
  std::mt19937 rng(9);
  for (int round = 0; round < 300; round++) {
    std::vector<char> t;
    for (int runs = 1 + rng() % 8; runs > 0; runs--) {
      // A run of one byte or of one pair, short or over several stretches.
      size_t n = rng() % 3 ? rng() % 40 : rng() % 12000;
      char a = bytes[rng() % bytes.size()], b = rng() % 2 ? a : bytes[rng() % bytes.size()];
      for (size_t i = 0; i < n; i++) t.push_back(i % 2 ? b : a);
    }
    t.push_back(0);
    for (int starts = 0; starts < 20; starts++) {
      const char* at = t.data() + rng() % t.size();
      const char* w = at;
      while (*w == ' ' || *w == '\t') w++;
      const char* p = at;
      SkipBlanks(&p);
      ASSERT_EQ(p, w) << "round " << round;
      ASSERT_EQ(at + SpanBefore(at, code), walkBefore(at, "\r# \t", true)) << "round " << round;
      ASSERT_EQ(at + SpanBefore(at, name), walkBefore(at, "\r]", false)) << "round " << round;
      w = at;
      while (IsSjisLeadByte(static_cast<unsigned char>(w[0])) && w[1] && w[1] != '\r' && w[1] != '\n') w += 2;
      ASSERT_EQ(at + PairSpan(at), w) << "round " << round;
    }
  }
}

TEST_F(Lists, ControlStackCutsBackToTop) {
  int32_t zero = 0;
  ListAppend("top", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
  ListAppend("gsb", &g_ScriptFrame.controlStack, '*', nullptr, nullptr);
  ListAppend("wh", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
  CutControlStackToTop();
  EXPECT_EQ(Names(g_ScriptFrame.controlStack), (std::vector<std::string>{"top"}));
  // Without its bottom node the stack gets it back instead of staying empty.
  ListClear(&g_ScriptFrame.controlStack);
  ListAppend("wh", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
  CutControlStackToTop();
  EXPECT_EQ(IntNodes(g_ScriptFrame.controlStack), (std::vector<std::pair<std::string, int>>{{"top", 0}}));
}

TEST_F(Lists, ScriptPositionFieldsAreCutToTheirSize) {
  SetScriptPosition("START", "LABEL", "");
  EXPECT_STREQ(g_ScriptFrame.fileName, "START");
  EXPECT_STREQ(g_ScriptFrame.labelName, "LABEL");
  EXPECT_STREQ(g_ScriptFrame.blockTag, "");
  SetScriptPosition("ABCDEFGHIJKLMN\x82\xa0", std::string(40, 'L').c_str(), "^if12");
  EXPECT_STREQ(g_ScriptFrame.fileName, "ABCDEFGHIJKLMN");
  EXPECT_EQ(strlen(g_ScriptFrame.labelName), 31u);
  EXPECT_STREQ(g_ScriptFrame.blockTag, "^if12");
}

TEST_F(Lists, VariablesOfTheRunningFrameComeFirst) {
  int32_t one = 1, two = 2;
  ScriptFrame child{};
  ListAppend("a", &g_ScriptFrame.variables, '%', &one, nullptr);
  ListAppend("b", &g_ScriptFrame.variables, '%', &one, nullptr);
  ListAppend("a", &child.variables, '%', &two, nullptr);
  EXPECT_EQ(NodeInt(FindFrameVariable(&child, "a")), 2);
  EXPECT_EQ(NodeInt(FindFrameVariable(&child, "b")), 1);
  EXPECT_EQ(NodeInt(FindFrameVariable(&g_ScriptFrame, "a")), 1);
  EXPECT_EQ(FindFrameVariable(&child, "c"), nullptr);
  ListClear(&child.variables);
}

}  // namespace
