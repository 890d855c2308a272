// HuffmanDecode on arbitrary blocks, checked against the plain decoder.
#include "gfx/huffman.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/gfx/huffman_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Output blocks of a few sizes, so that sizes above the capacity are met too.
  static std::vector<uint8_t> out(1 << 20), ref(1 << 20);
  size_t capacity = size > 0 ? (static_cast<size_t>(data[size - 1]) << 12) : 0;
  // An exact copy of the input, so that a read past it is caught.
  std::vector<uint8_t> block(data, data + size);
  int n = HuffmanDecode(block.data(), block.size(), out.data(), capacity);
  if (n > static_cast<int>(capacity)) abort();
  int r = huffref::Decode(block.data(), block.size(), ref.data(), capacity);
  if (n != r) abort();
  if (n > 0 && memcmp(out.data(), ref.data(), static_cast<size_t>(n)) != 0) abort();
  return 0;
}
