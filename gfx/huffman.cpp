// Huffman-packed blocks. The tree is read bit by bit into two child tables
// (leaves are byte values 0..255, inner nodes 256..510 in the order their
// markers are read); the codes are then decoded through a lookup table of the
// next kTableBits bits, built from the same child tables. A code longer than
// that goes on through a second table of the inner node the first names (up
// to kSubBits more bits), and only a code longer than both continues bit by
// bit. Large blocks are decoded by two such decoders at once, the second from
// the middle of the codes (DecodeSplit). The result is the same as walking
// the tree one bit at a time for every byte.
#include "gfx/huffman.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kFirstInner = 256;
constexpr int kLastInner = 510;
constexpr int kNodeCount = 511;

// Bits looked up at once. 2^11 entries are filled per block, which costs
// little even for small scripts, and cover every code of ordinary data.
constexpr int kTableBits = 11;
// Lookups after one refill: the refill leaves at least 56 bits.
constexpr int kGroup = 56 / kTableBits;
// Bits of the second tables. A second table of b bits serves a subtree with
// at least b + 1 leaves, so all of them together hold at most
// 256 x 2^8 / 9 < kSubEntries entries.
constexpr int kSubBits = 8;
constexpr int kSubEntries = 8192;

struct HuffmanState {
  // Children of the inner nodes; a child that is never filled reads as the
  // leaf 0.
  int child0[kNodeCount];
  int child1[kNodeCount];
  // The bit reader of the tree: bits still unread in `current`, and the next
  // byte of the block.
  const BYTE* next;
  const BYTE* end;
  int bitsLeft;
  unsigned current;
  int nextNode;
  // A bit past the end of the block was asked for.
  bool overrun;
};

int ReadBit(HuffmanState& s) {
  if (s.bitsLeft == 0) {
    if (s.next == s.end) {
      s.overrun = true;
      return 0;
    }
    s.current = *s.next++;
    s.bitsLeft = 8;
  }
  s.bitsLeft--;
  return (s.current >> s.bitsLeft) & 1;
}

int ReadBits8(HuffmanState& s) {
  int value = 0;
  for (int i = 0; i < 8; i++) value = (value << 1) | ReadBit(s);
  return value;
}

// One node and, for an inner node, its subtrees. The 256th and later inner
// markers become the leaf 0 with no subtrees read. Past the end of the block
// every bit reads 0, so a cut tree ends quickly in leaves (and is refused by
// the caller); the recursion is at most 256 deep.
int ReadHuffmanNode(HuffmanState& s) {
  if (!ReadBit(s)) return ReadBits8(s);
  int n = s.nextNode;
  if (n > kLastInner) return 0;
  s.nextNode = n + 1;
  s.child0[n] = ReadHuffmanNode(s);
  s.child1[n] = ReadHuffmanNode(s);
  return n;
}

// Entries of the one-code table: code length (1..kTableBits) in the high
// byte and the byte value in the low byte; or length 0 with the inner node
// (minus 256) reached after kTableBits bits in the low byte.
void FillTable(const HuffmanState& s, uint16_t* table, int node, int depth, unsigned prefix) {
  if (node < kFirstInner) {
    unsigned first = prefix << (kTableBits - depth);
    unsigned count = 1u << (kTableBits - depth);
    uint16_t entry = static_cast<uint16_t>((depth << 8) | node);
    for (unsigned i = 0; i < count; i++) table[first + i] = entry;
    return;
  }
  if (depth == kTableBits) {
    table[prefix] = static_cast<uint16_t>(node - kFirstInner);
    return;
  }
  FillTable(s, table, s.child0[node], depth + 1, prefix << 1);
  FillTable(s, table, s.child1[node], depth + 1, (prefix << 1) | 1);
}

// Entries of the decoding table: their total length in bits in the low
// byte (what the bit buffer moves on by, taken as it stands), the bytes of
// the one or two whole codes at the start of the looked-up bits in the next
// two, and their number in the top byte. Number 0: a code longer than the
// table, with the inner node (minus 256) the one-code table names in the
// second byte.
void FillPairTable(const uint16_t* single, uint32_t* table) {
  constexpr unsigned kMask = (1u << kTableBits) - 1;
  for (unsigned i = 0; i <= kMask; i++) {
    unsigned first = single[i];
    unsigned len1 = first >> 8;
    if (len1 == 0) {
      table[i] = (first & 0xff) << 8;
      continue;
    }
    // The second code is whole when its length fits in the bits left.
    unsigned second = single[(i << len1) & kMask];
    unsigned len2 = second >> 8;
    if (len2 != 0 && len1 + len2 <= kTableBits) {
      table[i] = (len1 + len2) | (first & 0xff) << 8 | (second & 0xff) << 16 | 2u << 24;
    } else {
      table[i] = len1 | (first & 0xff) << 8 | 1u << 24;
    }
  }
}

// The code bits: a left-aligned 64-bit buffer of `count` valid bits. At the
// end of the block zero bytes are appended and counted in `pad`; the codes
// have run past the block as soon as fewer than `pad` bits are left.
struct BitBuffer {
  uint64_t bits;
  int count;
  int pad;
  const BYTE* next;
  const BYTE* end;

  // Called with count below 56; leaves at least 56 bits.
  inline void Refill() {
    if (end - next >= 8) {
      uint64_t word;
      memcpy(&word, next, 8);
      word = __builtin_bswap64(word);
      bits |= word >> count;
      next += (63 - count) >> 3;
      count |= 56;
    } else {
      while (count <= 56) {
        uint64_t byte = 0;
        if (next < end) {
          byte = *next++;
        } else {
          pad += 8;
        }
        bits |= byte << (56 - count);
        count += 8;
      }
    }
  }
};

// The second tables, one for each inner node reached after kTableBits bits:
// entries as in the first table, the length counted from the end of the
// first table's bits, or length 0 with the inner node (minus 256) reached
// after the second table's bits.
struct SubTables {
  uint16_t entries[kSubEntries];
  int used = 0;
  int16_t start[kNodeCount - kFirstInner];  // -1: none
  uint8_t bits[kNodeCount - kFirstInner];

  // The depth of the subtree below node, at most cap.
  static int Depth(const HuffmanState& s, int node, int cap) {
    if (node < kFirstInner || cap == 0) return 0;
    return 1 + std::max(Depth(s, s.child0[node], cap - 1), Depth(s, s.child1[node], cap - 1));
  }

  void Fill(const HuffmanState& s, int base, int bitCount, int node, int depth, unsigned prefix) {
    if (node < kFirstInner) {
      unsigned first = prefix << (bitCount - depth);
      unsigned count = 1u << (bitCount - depth);
      uint16_t entry = static_cast<uint16_t>((depth << 8) | node);
      for (unsigned i = 0; i < count; i++) entries[base + first + i] = entry;
      return;
    }
    if (depth == bitCount) {
      entries[base + prefix] = static_cast<uint16_t>(node - kFirstInner);
      return;
    }
    Fill(s, base, bitCount, s.child0[node], depth + 1, prefix << 1);
    Fill(s, base, bitCount, s.child1[node], depth + 1, (prefix << 1) | 1);
  }

  // Builds the second table of every inner node the first table names.
  void Build(const HuffmanState& s, const uint16_t* single) {
    memset(start, -1, sizeof start);
    for (unsigned i = 0; i < (1u << kTableBits); i++) {
      if (single[i] >> 8) continue;
      int n = single[i] & 0xff;
      if (start[n] >= 0) continue;
      int b = Depth(s, kFirstInner + n, kSubBits);
      if (b == 0 || used + (1 << b) > kSubEntries) continue;
      start[n] = static_cast<int16_t>(used);
      bits[n] = static_cast<uint8_t>(b);
      Fill(s, used, b, kFirstInner + n, 0, 0);
      used += 1 << b;
    }
  }
};

// Finishes a code longer than the table: consumes the table's bits, looks
// the next bits up in the inner node's second table and, past that, walks
// on bit by bit. Children always have higher numbers than their parent, so
// the walk ends within 255 steps.
inline BYTE DecodeLong(const HuffmanState& s, const SubTables& sub, BitBuffer& b, unsigned entry) {
  b.bits <<= kTableBits;
  b.count -= kTableBits;
  int n = static_cast<int>(entry & 0xff);
  if (sub.start[n] >= 0) {
    const int bitCount = sub.bits[n];
    if (b.count < bitCount) b.Refill();
    unsigned e = sub.entries[sub.start[n] + static_cast<int>(b.bits >> (64 - bitCount))];
    unsigned len = e >> 8;
    if (len) {
      b.bits <<= len;
      b.count -= static_cast<int>(len);
      return static_cast<BYTE>(e);
    }
    b.bits <<= bitCount;
    b.count -= bitCount;
    n = static_cast<int>(e & 0xff);
  }
  int node = kFirstInner + n;
  do {
    if (b.count == 0) b.Refill();
    int bit = static_cast<int>(b.bits >> 63);
    b.bits <<= 1;
    b.count--;
    node = bit ? s.child1[node] : s.child0[node];
  } while (node >= kFirstInner);
  return static_cast<BYTE>(node);
}

constexpr int kShift = 64 - kTableBits;

// One lookup of a decoder: one or two codes, or a long one.
inline void Step(const HuffmanState& s, const SubTables& sub, const uint32_t* table, BitBuffer& b, BYTE*& o) {
  if (b.count < 2 * kTableBits) b.Refill();
  uint32_t entry = table[b.bits >> kShift];
  if (entry >> 24) {
    o[0] = static_cast<BYTE>(entry >> 8);
    o[1] = static_cast<BYTE>(entry >> 16);
    o += entry >> 24;
    unsigned len = entry & 63;
    b.bits <<= len;
    b.count -= static_cast<int>(len);
  } else {
    *o++ = DecodeLong(s, sub, b, entry >> 8);
  }
}

// The bit position of a decoder in the stream that starts at base (before
// it has run into the zero bytes appended at the end).
inline int64_t Position(const BitBuffer& b, const BYTE* base) { return (int64_t)(b.next - base) * 8 - b.count; }

// Blocks of at least this many bytes are decoded by two decoders at once.
constexpr uint32_t kSplitBytes = 1u << 16;
// Code starts of the second decoder kept to find where the first joins it.
constexpr int kMarks = 4096;

// Two decoders at once, for a processor that can run two chains of lookups
// side by side: the first from the start, the second from the middle of the
// codes, where it starts in the middle of some code but, as the codes of a
// Huffman code do, falls in step with the true code starts after a few codes.
// The first goes on until it reaches one of the code starts the second went
// through; from there on the second's bytes are the first's, so they are
// taken over and decoding goes on where the second stopped. When they never
// meet, the first simply goes on alone. b and o are left where the bytes
// are complete; the caller decodes the rest, and any fault, as usual.
void DecodeSplit(const HuffmanState& s, const SubTables& sub, const uint32_t* table, const BYTE* base, BitBuffer& b,
                 BYTE*& o, BYTE* oEnd) {
  const int64_t start = Position(b, base), total = (int64_t)(b.end - base) * 8;
  const uint32_t size = static_cast<uint32_t>(oEnd - o);
  if (size < kSplitBytes || total - start < 8 * (int64_t)kSplitBytes) return;
  const int64_t middle = start + (total - start) / 2;
  BitBuffer c{0, 0, 0, base + middle / 8, b.end};
  c.Refill();
  c.bits <<= middle % 8;
  c.count -= static_cast<int>(middle % 8);
  // The second decoder's bytes, kept between blocks.
  thread_local std::vector<BYTE> scratch;
  if (scratch.size() < (size_t)size + 2) scratch.resize((size_t)size + 2);
  BYTE* const second = scratch.data();
  BYTE* oc = second;
  struct Mark {
    int64_t position, index;
  };
  Mark marks[kMarks];
  int nMarks = 0;
  // Groups of lookups after one refill, as in the single decoder, the two
  // decoders' lookups side by side. The second stops well before the end of
  // the block, so that it never reads into the bytes appended there.
  while (Position(b, base) < middle && oEnd - o > 2 * kGroup && second + size - oc > 2 * kGroup &&
         c.end - c.next >= 64) {
    b.Refill();
    c.Refill();
    if (nMarks < kMarks) marks[nMarks++] = Mark{Position(c, base), oc - second};
    bool longB = false, longC = false;
    for (int i = 0; i < kGroup; i++) {
      if (!longB) {
        uint32_t e = table[b.bits >> kShift];
        if (e >> 24) {
          o[0] = static_cast<BYTE>(e >> 8);
          o[1] = static_cast<BYTE>(e >> 16);
          o += e >> 24;
          b.bits <<= e & 63;
          b.count -= static_cast<int>(e & 63);
        } else {
          longB = true;
        }
      }
      if (!longC) {
        uint32_t e = table[c.bits >> kShift];
        if (e >> 24) {
          oc[0] = static_cast<BYTE>(e >> 8);
          oc[1] = static_cast<BYTE>(e >> 16);
          oc += e >> 24;
          c.bits <<= e & 63;
          c.count -= static_cast<int>(e & 63);
        } else {
          longC = true;
        }
      }
    }
    if (longB) *o++ = DecodeLong(s, sub, b, table[b.bits >> kShift] >> 8);
    if (longC) *oc++ = DecodeLong(s, sub, c, table[c.bits >> kShift] >> 8);
  }
  // The first decoder goes on alone to the middle.
  while (Position(b, base) < middle && oEnd - o >= 2) Step(s, sub, table, b, o);
  // The first decoder steps on to one of the second's code starts.
  int r = 0;
  while (oEnd - o >= 2) {
    const int64_t at = Position(b, base);
    while (r < nMarks && marks[r].position < at) r++;
    if (r == nMarks) return;
    if (marks[r].position == at) break;
    Step(s, sub, table, b, o);
  }
  if (r == nMarks || oEnd - o < 2) return;
  const int64_t have = (oc - second) - marks[r].index;
  const int64_t take = std::min<int64_t>(have, oEnd - o);
  memcpy(o, second + marks[r].index, (size_t)take);
  o += take;
  if (take == have) b = c;
}

}  // namespace

int HuffmanDecode(const BYTE* packed, size_t packedSize, BYTE* out, size_t capacity) {
  if (packed == nullptr || packedSize < 4) return -1;
  uint32_t size = static_cast<uint32_t>(packed[0]) | static_cast<uint32_t>(packed[1]) << 8 |
                  static_cast<uint32_t>(packed[2]) << 16 | static_cast<uint32_t>(packed[3]) << 24;
  if (size > capacity || size > static_cast<uint32_t>(INT_MAX)) return -1;

  HuffmanState s;
  memset(s.child0, 0, sizeof s.child0);
  memset(s.child1, 0, sizeof s.child1);
  s.next = packed + 4;
  s.end = packed + packedSize;
  s.bitsLeft = 0;
  s.current = 0;
  s.nextNode = kFirstInner;
  s.overrun = false;

  int root = ReadHuffmanNode(s);
  if (s.overrun) return -1;
  if (size == 0) return 0;
  if (root < kFirstInner) {
    // A tree of one leaf: every byte is that leaf and no code bit is read.
    memset(out, root, size);
    return static_cast<int>(size);
  }

  uint16_t single[1 << kTableBits];
  FillTable(s, single, root, 0, 0);
  uint32_t table[1 << kTableBits];
  FillPairTable(single, table);
  SubTables sub;
  sub.Build(s, single);

  BitBuffer b;
  b.count = s.bitsLeft;
  b.bits = s.bitsLeft ? static_cast<uint64_t>(s.current & ((1u << s.bitsLeft) - 1)) << (64 - s.bitsLeft) : 0;
  b.pad = 0;
  b.next = s.next;
  b.end = s.end;

  BYTE* o = out;
  BYTE* const oEnd = out + size;
  DecodeSplit(s, sub, table, packed + 4, b, o, oEnd);

  // kGroup lookups per refill while the output has room for two bytes from
  // each: both bytes of an entry are stored, the second is overwritten when
  // the entry holds one code.
  while (oEnd - o >= 2 * kGroup) {
    b.Refill();
    int i = 0;
    for (; i < kGroup; i++) {
      // The next lookup waits only for this load and the shift.
      uint32_t entry = table[b.bits >> kShift];
      uint32_t codes = entry >> 24;
      if (codes == 0) break;
      // (The length is below 64: masking with 63 lets the shift take it as
      // the entry stands.)
      unsigned len = entry & 63;
      o[0] = static_cast<BYTE>(entry >> 8);
      o[1] = static_cast<BYTE>(entry >> 16);
      o += codes;
      b.bits <<= len;
      b.count -= static_cast<int>(len);
    }
    if (i < kGroup) *o++ = DecodeLong(s, sub, b, table[b.bits >> kShift] >> 8);
    if (b.count < b.pad) return -1;
  }
  // The last bytes, one code at a time.
  while (o < oEnd) {
    if (b.count < kTableBits) b.Refill();
    unsigned entry = single[b.bits >> kShift];
    unsigned len = entry >> 8;
    if (len == 0) {
      *o++ = DecodeLong(s, sub, b, entry);
    } else {
      *o++ = static_cast<BYTE>(entry);
      b.bits <<= len;
      b.count -= static_cast<int>(len);
    }
    if (b.count < b.pad) return -1;
  }
  return static_cast<int>(size);
}
