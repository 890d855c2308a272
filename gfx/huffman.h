// Huffman-packed blocks: a 32-bit little-endian unpacked size, then one bit
// stream read most significant bit first: the code tree in pre-order (1 for
// an inner node followed by its 0-subtree and its 1-subtree, 0 for a leaf
// followed by its 8-bit byte value), then the codes of the unpacked bytes.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

// Unpacks the block of `packedSize` bytes at `packed` into `out`, which holds
// `capacity` bytes. Returns the unpacked size (0 for an empty block), or -1
// when the block is cut short (its size field, its tree or its codes run past
// `packedSize`) or its size exceeds `capacity` (or INT_MAX). Nothing is read
// outside the block and nothing is written beyond the unpacked size; after a
// failure the output holds unspecified bytes. Reentrant: the decoder's state
// lives on the caller's stack and nothing is allocated.
int HuffmanDecode(const BYTE* packed, size_t packedSize, BYTE* out, size_t capacity);
