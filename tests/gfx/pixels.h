// Test pictures: 32-bit (or 8-bit) views over exactly sized heap blocks, so
// that AddressSanitizer sees any byte a kernel writes past a picture.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/buffer.h"

// Owns a zeroed pixel block and a CBuffer header over it, which kernels draw through while tests
// read and write the same bytes with At, Px and Set. Px, Set and Fill move four bytes per pixel,
// so they suit 32-bit pictures; 8-bit ones go through At.
struct Pic {
  int w, h, bpp;
  std::vector<uint8_t> mem;
  CBuffer buf;

  Pic(int width, int height, int* mmx = nullptr, int bytesPerPixel = 4) : w(width), h(height), bpp(bytesPerPixel) {
    // Rows round up to a multiple of 4 bytes: 13 one-byte pixels take 16.
    int stride = (width * bytesPerPixel + 3) & ~3;
    mem.assign((size_t)stride * height, 0);
    InitImageHeader(&buf, width, bytesPerPixel * 8, height, mem.data());
    buf.m_pMmx = mmx;
  }
  // The header must be rebuilt over the copied block, or it would still point at the other
  // picture's pixels.
  Pic(const Pic& o) : w(o.w), h(o.h), bpp(o.bpp), mem(o.mem) {
    InitImageHeader(&buf, w, bpp * 8, h, mem.data());
    buf.m_pMmx = o.buf.m_pMmx;
  }
  Pic& operator=(const Pic&) = delete;
  int Stride() const { return buf.m_nStride; }
  uint8_t* At(int x, int y) { return &mem[(size_t)y * Stride() + (size_t)x * bpp]; }
  uint32_t Px(int x, int y) {
    uint32_t v;
    memcpy(&v, At(x, y), 4);
    return v;
  }
  void Set(int x, int y, uint32_t v) { memcpy(At(x, y), &v, 4); }
  void Fill(uint32_t v) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) Set(x, y, v);
  }
  void Random(uint32_t seed) {
    std::mt19937 rng(seed);
    size_t i = 0;
    // Fills row padding too, so comparing whole blocks also covers it.
    for (; i + 4 <= mem.size(); i += 4) {
      uint32_t v = rng();
      memcpy(&mem[i], &v, 4);
    }
    for (; i < mem.size(); i++) mem[i] = (uint8_t)rng();
  }
  // Random pixels whose fourth byte is mostly 0 or 255, as in real sprites.
  void RandomSprite(uint32_t seed) {
    Random(seed);
    std::mt19937 rng(seed ^ 0x5a5a5a5au);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // 2 and 3 keep the byte Random wrote.
        uint32_t r = rng() % 4;
        if (r == 0) At(x, y)[3] = 0;
        if (r == 1) At(x, y)[3] = 255;
      }
  }
};

inline uint32_t Bgra(int b, int g, int r, int a) {
  // Components must be 0 to 255, as nothing is masked: (1, 2, 3, 4) gives 0x04030201.
  return (uint32_t)b | (uint32_t)g << 8 | (uint32_t)r << 16 | (uint32_t)a << 24;
}

inline std::string Hex(uint32_t v) {
  char s[16];
  snprintf(s, sizeof s, "%08X", v);
  return s;
}
