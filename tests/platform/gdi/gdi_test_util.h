// Shared helpers of the gdi tests: memory contexts over DIB sections and a
// surface target that records what was drawn.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi.h"
#include "platform/internal/surface.h"

namespace gditest {

struct Info256 {
  BITMAPINFOHEADER h;
  RGBQUAD colors[256];
};

// A memory context holding a DIB section of the given format.
struct Dib {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t* bits = nullptr;
  int width = 0, height = 0, bitCount = 0, stride = 0;
  bool topDown = false;

  Dib(int w, int h, int bpp, bool top, const std::vector<RGBQUAD>& colors = {}) {
    Info256 info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = w;
    info.h.biHeight = top ? -h : h;
    info.h.biPlanes = 1;
    info.h.biBitCount = (WORD)bpp;
    info.h.biCompression = BI_RGB;
    info.h.biClrUsed = (DWORD)colors.size();
    for (size_t i = 0; i < colors.size() && i < 256; i++) info.colors[i] = colors[i];
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    width = w;
    height = h;
    bitCount = bpp;
    topDown = top;
    stride = (w * bpp + 31) / 32 * 4;
  }
  ~Dib() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  // The bytes of picture row y (row 0 at the top).
  uint8_t* Row(int y) const { return bits + (size_t)(topDown ? y : height - 1 - y) * stride; }
  uint8_t* Px(int x, int y) const { return Row(y) + x * (bitCount / 8); }
  uint32_t Px32(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, Px(x, y), 4);
    return v;
  }
  void Fill32(uint32_t v) {
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) std::memcpy(Px(x, y), &v, 4);
  }
};

// A surface target over its own 32-bit pixels that keeps every reported rectangle.
class RecordingTarget : public plat::SurfaceTarget {
 public:
  RecordingTarget(int w, int h) { Resize(w, h); }
  void Resize(int w, int h) {
    pixels.assign((size_t)w * h, 0);
    surface.bits = reinterpret_cast<uint8_t*>(pixels.data());
    surface.width = w;
    surface.height = h;
    surface.stride = w * 4;
  }
  void OnDrawn(const RECT& r) override { drawn.push_back(r); }
  uint32_t At(int x, int y) const { return pixels[(size_t)y * surface.width + x]; }
  std::vector<uint32_t> pixels;
  std::vector<RECT> drawn;
};

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace gditest
