// HuffmanDecode against hand-made blocks, the packer and the plain decoder.
#include "gfx/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/gfx/huffman_reference.h"
#include "tools/kvatool/huff_pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes from an exactly sized heap copy of the block into an exactly sized
// output, so that any read or write outside them trips the sanitizer.
int Decode(const Bytes& block, size_t capacity, Bytes* out) {
  std::unique_ptr<uint8_t[]> in(new uint8_t[block.size() ? block.size() : 1]);
  if (!block.empty()) memcpy(in.get(), block.data(), block.size());
  std::unique_ptr<uint8_t[]> buf(new uint8_t[capacity ? capacity : 1]);
  int n = HuffmanDecode(in.get(), block.size(), buf.get(), capacity);
  out->assign(buf.get(), buf.get() + (n > 0 ? n : 0));
  return n;
}

int Reference(const Bytes& block, size_t capacity, Bytes* out) {
  Bytes buf(capacity ? capacity : 1);
  int n = huffref::Decode(block.data(), block.size(), buf.data(), capacity);
  out->assign(buf.begin(), buf.begin() + (n > 0 ? n : 0));
  return n;
}

// Bits written most significant first, as the block's stream is.
struct Stream {
  Bytes bytes;
  int used = 8;
  void Bit(int b) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (b) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
    used++;
  }
  void Bits(unsigned v, int n) {
    for (int i = n - 1; i >= 0; i--) Bit((v >> i) & 1);
  }
  void Leaf(unsigned v) {
    Bit(0);
    Bits(v, 8);
  }
  Bytes Block(uint32_t size) const {
    Bytes b(4 + bytes.size());
    for (int i = 0; i < 4; i++) b[i] = static_cast<uint8_t>(size >> (8 * i));
    std::copy(bytes.begin(), bytes.end(), b.begin() + 4);
    return b;
  }
};

TEST(HuffmanDecode, HandMadeBlocks) {
  // Two leaves: the 0-subtree is read first, codes start mid-byte.
  Stream twoLeaves;
  twoLeaves.Bit(1);
  twoLeaves.Leaf('x');
  twoLeaves.Leaf('y');
  for (int b : {1, 1, 0, 1, 0, 0, 0}) twoLeaves.Bit(b);
  // Three levels, codes 0, 10, 11 across byte borders.
  Stream three;
  three.Bit(1);
  three.Leaf('a');
  three.Bit(1);
  three.Leaf('b');
  three.Leaf('c');
  for (int b : {0, 1, 0, 1, 1, 1, 0, 1, 1, 0}) three.Bit(b);

  struct Case {
    const char* what;
    Bytes block;
    std::string want;
  } cases[] = {
      {"two leaves a b", {0x02, 0, 0, 0, 0x98, 0x4C, 0x48}, "ab"},
      {"one leaf repeats without code bits", {0x03, 0, 0, 0, 0x20, 0x80}, "AAA"},
      {"size 0 with a tree", {0, 0, 0, 0, 0x20, 0x80}, ""},
      {"size 0 with a two-leaf tree", {0, 0, 0, 0, 0x98, 0x4C, 0x48}, ""},
      {"bits after the last code are ignored", {0x01, 0, 0, 0, 0x98, 0x4C, 0x48, 0xFF}, "a"},
      {"two leaves, mid-byte codes", twoLeaves.Block(7), "yyxyxxx"},
      {"three levels", three.Block(6), "abcbca"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out, ref;
    ASSERT_EQ(Decode(c.block, 64, &out), static_cast<int>(c.want.size()));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.want);
    ASSERT_EQ(Reference(c.block, 64, &ref), static_cast<int>(c.want.size()));
    EXPECT_EQ(ref, out);
  }
}

// 255 inner nodes in a chain, each with a leaf as its 0-child, and then a
// 256th inner marker: it is the leaf 0 and its subtrees are not read, so the
// codes follow right after its marker bit. Codes reach 255 bits, far longer
// than the decoder's table.
TEST(HuffmanDecode, TheTwoHundredFiftySixthInnerNodeIsLeafZero) {
  Stream s;
  for (int i = 0; i < 255; i++) {
    s.Bit(1);
    s.Leaf(static_cast<unsigned>(i + 1));  // leaf i+1 has code 1^i 0
  }
  s.Bit(1);  // 256th marker, taken as the 1-child leaf 0 (code 1^255)
  std::vector<int> want = {0, 1, 255, 17, 0, 200, 1, 1};
  for (int v : want) {
    int ones = v == 0 ? 255 : v - 1;
    for (int i = 0; i < ones; i++) s.Bit(1);
    if (v != 0) s.Bit(0);
  }
  Bytes block = s.Block(static_cast<uint32_t>(want.size()));
  Bytes out, ref;
  ASSERT_EQ(Decode(block, want.size(), &out), static_cast<int>(want.size()));
  ASSERT_EQ(Reference(block, want.size(), &ref), static_cast<int>(want.size()));
  EXPECT_EQ(out, ref);
  EXPECT_EQ(out, Bytes(want.begin(), want.end()));
}

Bytes RandomData(std::mt19937& rng, size_t n, int kind) {
  Bytes d(n);
  std::geometric_distribution<int> geo(kind == 2 ? 0.02 : 0.3);
  for (size_t i = 0; i < n; i++) {
    switch (kind) {
      case 0:  // every byte value about as often: codes of about 8 bits
        d[i] = static_cast<uint8_t>(rng());
        break;
      case 1:  // skewed: short codes
      case 2:  // mildly skewed over many values: codes past the table length
        d[i] = static_cast<uint8_t>(std::min(geo(rng), 255));
        break;
      default:  // two values
        d[i] = (rng() & 7) ? 'a' : 'b';
    }
  }
  return d;
}

// Fibonacci-like counts give the deepest trees the packer can make.
Bytes DeepTreeData() {
  Bytes d;
  uint64_t a = 1, b = 1;
  for (int v = 0; v < 16; v++) {
    for (uint64_t i = 0; i < a; i++) d.push_back(static_cast<uint8_t>(v));
    uint64_t c = a + b;
    a = b;
    b = c;
  }
  return d;
}

TEST(HuffmanDecode, RoundTripsThroughThePacker) {
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"one symbol", Bytes(1000, 0xEE)},
      {"one symbol 0", Bytes(33, 0)},
      {"deep tree", DeepTreeData()},
      {"script text", {}},
  };
  std::string text;
  for (int i = 0; i < 200; i++)
    text += "::START\r\n^wnd 0\r\n\x82\xa0\x82\xa2\x81\x41 line " + std::to_string(i) + "\r\n";
  inputs.back().second.assign(text.begin(), text.end());
  for (int kind = 0; kind < 4; kind++)
    for (size_t n : {1, 2, 5, 6, 7, 11, 64, 4099, 100000}) {
      inputs.push_back({"kind " + std::to_string(kind) + " size " + std::to_string(n), RandomData(rng, n, kind)});
    }
  for (const auto& [what, data] : inputs) {
    SCOPED_TRACE(what);
    Bytes block = kvatool::HuffPack(data);
    Bytes out, ref;
    ASSERT_EQ(Decode(block, data.size(), &out), static_cast<int>(data.size()));
    EXPECT_TRUE(out == data);
    ASSERT_EQ(Reference(block, data.size(), &ref), static_cast<int>(data.size()));
    EXPECT_TRUE(ref == data);
  }
}

// Large blocks, which two decoders share: a picture (codes of 7 to 13 bits),
// one-bit codes, a deep tree; whole, cut short near the middle and the end,
// and with a size beyond the codes: the same bytes and result as the plain
// decoder.
TEST(HuffmanDecode, LargeBlocksAgreeWithThePlainDecoder) {
  std::mt19937 rng(5);
  Bytes picture;
  for (int y = 0; y < 300; y++)
    for (int x = 0; x < 800; x++) {
      picture.push_back(static_cast<uint8_t>(x * 255 / 800 / 2 + ((x / 50 + y / 50) & 1) * 60 + (rng() & 7)));
      picture.push_back(static_cast<uint8_t>(y * 255 / 300 / 2 + 40 + (rng() & 7)));
    }
  Bytes deep;
  while (deep.size() < 600000) {
    Bytes d = DeepTreeData();
    deep.insert(deep.end(), d.begin(), d.end());
  }
  std::shuffle(deep.begin(), deep.end(), rng);
  for (const Bytes& data : {picture, RandomData(rng, 2000000, 3), RandomData(rng, 400000, 1), deep}) {
    Bytes block = kvatool::HuffPack(data);
    Bytes out, ref;
    ASSERT_EQ(Decode(block, data.size(), &out), static_cast<int>(data.size()));
    ASSERT_TRUE(out == data);
    for (size_t cut : {block.size() / 2, block.size() - 9, block.size() - 1}) {
      Bytes shortBlock(block.begin(), block.begin() + cut);
      int n = Decode(shortBlock, data.size(), &out);
      ASSERT_EQ(n, Reference(shortBlock, data.size(), &ref)) << cut;
      ASSERT_EQ(n, -1);
    }
    Bytes larger = block;
    larger[2] += 1;  // 64 KiB more than were packed
    ASSERT_EQ(Decode(larger, data.size() + 65536, &out), -1);
    ASSERT_EQ(Reference(larger, data.size() + 65536, &ref), -1);
  }
}

TEST(HuffmanDecode, RefusesBlocksCutShortOrTooLarge) {
  std::mt19937 rng(11);
  std::vector<Bytes> blocks = {kvatool::HuffPack(Bytes{}), kvatool::HuffPack(Bytes(9, 'q')),
                               kvatool::HuffPack(RandomData(rng, 300, 1)), kvatool::HuffPack(RandomData(rng, 300, 0)),
                               kvatool::HuffPack(DeepTreeData())};
  for (const Bytes& block : blocks) {
    uint32_t size = block[0] | block[1] << 8 | block[2] << 16;
    // Every cut of the block loses the size field, tree bits or code bits:
    // the packer's last byte always holds a bit that is read.
    for (size_t cut = 0; cut < block.size(); cut++) {
      SCOPED_TRACE(cut);
      Bytes shortBlock(block.begin(), block.begin() + cut);
      Bytes out, ref;
      EXPECT_EQ(Decode(shortBlock, size + 8, &out), -1);
      EXPECT_EQ(Reference(shortBlock, size + 8, &ref), -1);
    }
    Bytes out;
    EXPECT_EQ(Decode(block, size, &out), static_cast<int>(size));
    if (size > 0) {
      EXPECT_EQ(Decode(block, size - 1, &out), -1);
    }
  }

  // A size larger than the codes the stream holds.
  Bytes block = kvatool::HuffPack(RandomData(rng, 5000, 0));
  block[1] += 1;  // 256 bytes more than were packed
  Bytes out;
  EXPECT_EQ(Decode(block, 1 << 20, &out), -1);
  // A size field of 4 GB - 1 against a large buffer.
  Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x98, 0x4C, 0x48};
  EXPECT_EQ(Decode(huge, 1 << 16, &out), -1);
  EXPECT_EQ(HuffmanDecode(huge.data(), huge.size(), nullptr, SIZE_MAX), -1);
}

// Arbitrary bytes as blocks: the table decoder and the plain decoder agree on
// the result and on every byte.
TEST(HuffmanDecode, AgreesWithThePlainDecoderOnArbitraryBlocks) {
  std::mt19937 rng(3);
  for (int iter = 0; iter < 3000; iter++) {
    Bytes block(4 + rng() % 200);
    for (auto& b : block) b = static_cast<uint8_t>(rng());
    // Mostly small sizes, so that many blocks decode completely.
    uint32_t size = rng() % 300;
    for (int i = 0; i < 4; i++) block[i] = static_cast<uint8_t>(size >> (8 * i));
    // Every third tree is one leaf.
    if (iter % 3 == 0 && block.size() > 4) block[4] &= 0x7F;
    Bytes out, ref;
    int n = Decode(block, 512, &out);
    ASSERT_EQ(n, Reference(block, 512, &ref)) << iter;
    ASSERT_EQ(out, ref) << iter;
  }
}

}  // namespace
