// The Huffman packer: writes blocks that HuffmanDecode unpacks. A block is
// the unpacked size (32-bit little-endian), then one bit stream, most
// significant bit first: the code tree in pre-order (1, 0-subtree, 1-subtree
// for an inner node; 0 and eight bits for a leaf), then the codes, padded
// with zero bits to a whole byte. Header-only so that the tests and the
// benchmark can make blocks too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

namespace kvatool {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Writes the low `len` bits of `value` (len at most 56), highest first.
  void Bits(uint64_t value, int len) {
    acc_ = (acc_ << len) | (value & ((uint64_t{1} << len) - 1));
    n_ += len;
    while (n_ >= 8) {
      n_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> n_));
    }
    acc_ &= (uint64_t{1} << n_) - 1;
  }
  void Flush() {
    if (n_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - n_)));
    acc_ = 0;
    n_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int n_ = 0;
};

// Packs `size` bytes (at most 4 GB - 1; larger input gives an empty result).
// An input of no bytes, or of one byte value only, gets a tree that is one
// leaf and no code bits.
inline std::vector<uint8_t> HuffPack(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  if (size > 0xFFFFFFFFu) return out;
  out.reserve(size / 2 + 64);
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(size >> (8 * i)));

  uint64_t freq[256] = {};
  for (size_t i = 0; i < size; i++) freq[data[i]]++;

  // Nodes 0..255 are the byte values; inner nodes follow.
  struct Node {
    int child0 = -1, child1 = -1;
  };
  std::vector<Node> nodes(256);
  using Item = std::pair<uint64_t, int>;  // weight, node (ties go to the lower node: deterministic)
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  for (int v = 0; v < 256; v++)
    if (freq[v]) queue.push({freq[v], v});
  int root = 0;
  if (queue.size() == 1) root = queue.top().second;
  while (queue.size() > 1) {
    Item a = queue.top();
    queue.pop();
    Item b = queue.top();
    queue.pop();
    nodes.push_back({a.second, b.second});
    root = static_cast<int>(nodes.size()) - 1;
    queue.push({a.first + b.first, root});
  }

  // The tree in pre-order, and every leaf's code. At most 255 inner nodes,
  // so the depth and the code length stay below 256.
  std::vector<std::vector<uint8_t>> codes(256);
  BitWriter w(out);
  std::vector<uint8_t> path;
  struct Walker {
    std::vector<Node>& nodes;
    std::vector<std::vector<uint8_t>>& codes;
    BitWriter& w;
    std::vector<uint8_t>& path;
    void Visit(int n) {
      if (n < 256) {
        w.Bits(0, 1);
        w.Bits(static_cast<uint64_t>(n), 8);
        codes[n] = path;
        return;
      }
      w.Bits(1, 1);
      path.push_back(0);
      Visit(nodes[n].child0);
      path.back() = 1;
      Visit(nodes[n].child1);
      path.pop_back();
    }
  } walker{nodes, codes, w, path};
  walker.Visit(root);

  // Codes of up to 56 bits go out in one piece.
  uint64_t value[256] = {};
  int length[256] = {};
  for (int v = 0; v < 256; v++) {
    length[v] = static_cast<int>(codes[v].size());
    for (uint8_t bit : codes[v]) value[v] = (value[v] << 1) | bit;
  }
  if (root >= 256) {
    for (size_t i = 0; i < size; i++) {
      int v = data[i];
      if (length[v] <= 56) {
        w.Bits(value[v], length[v]);
      } else {
        for (uint8_t bit : codes[v]) w.Bits(bit, 1);
      }
    }
  }
  w.Flush();
  return out;
}

inline std::vector<uint8_t> HuffPack(const std::vector<uint8_t>& data) { return HuffPack(data.data(), data.size()); }

}  // namespace kvatool
