// The plain decoder of Huffman-packed blocks: every byte walks the tree from
// the root one bit at a time. The table-driven HuffmanDecode must give the
// same bytes and the same result; the tests and the benchmark compare them.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace huffref {

struct Reader {
  const uint8_t* next;
  const uint8_t* end;
  int bitsLeft = 0;
  unsigned current = 0;
  bool overrun = false;

  int Bit() {
    if (bitsLeft == 0) {
      if (next == end) {
        overrun = true;
        return 0;
      }
      current = *next++;
      bitsLeft = 8;
    }
    bitsLeft--;
    return (current >> bitsLeft) & 1;
  }
};

struct Tree {
  int child0[511] = {};
  int child1[511] = {};
  int nextNode = 256;

  int ReadNode(Reader& r) {
    if (!r.Bit()) {
      int v = 0;
      for (int i = 0; i < 8; i++) v = (v << 1) | r.Bit();
      return v;
    }
    int n = nextNode;
    if (n > 510) return 0;
    nextNode = n + 1;
    child0[n] = ReadNode(r);
    child1[n] = ReadNode(r);
    return n;
  }
};

// Same contract as HuffmanDecode.
inline int Decode(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t capacity) {
  if (packedSize < 4) return -1;
  uint32_t size = packed[0] | packed[1] << 8 | packed[2] << 16 | static_cast<uint32_t>(packed[3]) << 24;
  if (size > capacity || size > static_cast<uint32_t>(INT_MAX)) return -1;
  Reader r{packed + 4, packed + packedSize};
  Tree t;
  int root = t.ReadNode(r);
  if (r.overrun) return -1;
  for (uint32_t i = 0; i < size; i++) {
    int node = root;
    while (node >= 256) node = r.Bit() ? t.child1[node] : t.child0[node];
    if (r.overrun) return -1;
    out[i] = static_cast<uint8_t>(node);
  }
  return static_cast<int>(size);
}

}  // namespace huffref
