// gfx/ is pixels, images and text: the pixel buffers (here), blits, blends,
// filters and scaling, the image and Huffman readers, the layers, sprites and
// transitions, the anti-aliased font, the four virtual screens and the
// presenters of the display modes. It includes base/, platform/, from app/
// the application and engine objects and the display, and the few records
// of scene/ and sound/ that its drawing reads (the scene records and the
// message window, the speaking character check).
//
// Pixel buffers: the descriptor of every 32-bit picture the engine draws.
//
// Pixels are B, G, R, A bytes (the little-endian word 0xAARRGGBB), rows
// top-down, the row stride rounded up to 4 bytes. A buffer owns a DIB section
// with its memory DC (mode 0), owns a heap block (mode 1), or is a view over
// pixels that somebody else owns.
#pragma once

#include "base/base.h"
#include "base/hooks.h"
#include "platform/win.h"

class CBuffer : public IWinHook {
 public:
  // Clears every field; 32 bits per pixel, no MMX switch.
  CBuffer();
  // Releases nothing: owners call Destroy.
  ~CBuffer() override;
  // A buffer handles no window message.
  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Mode 0: a DIB section selected into a memory DC compatible with the
  // screen; mode 1: a zero-filled heap block with 8-aligned pixels; any other
  // mode sets only the bit depth and the switch. Returns 0, or 1 (heap block
  // not allocated, also when width x height x 4 + 16 exceeds 32 bits), 3 (no
  // memory DC, or the section cannot be selected into it), 4 (no DIB section).
  // What was created before a failure stays for Destroy.
  int Create(int mode, int width, int height, int* mmxSwitch = &g_pGround->m_bMmx);
  // Selects the previous bitmap back, deletes the section and the DC, frees
  // the heap block and clears the header (width and height read 0).
  void Destroy();
  // Fills the header (top-down), the stride and the bytes per pixel.
  void SetFormat(int width, int bitsPerPixel, int height);
  // Makes this buffer a view over a packed DIB (header, colour table,
  // pixels), rows in memory order.
  void AttachDib(const void* packedDib);

  int Width() const { return m_Header.biWidth; }
  // The absolute height: views may carry a positive (bottom-up) height.
  int Height() const;

  HDC m_hDC;
  HBITMAP m_hDib;
  HGDIOBJ m_hOldBitmap;
  BYTE* m_pPixels;
  void* m_pHeapBlock;
  int m_nBitsPerPixel;
  int m_nUnused1[2];
  BITMAPINFOHEADER m_Header;
  int m_nStride;
  WORD m_wBytesPerPixel;
  // The switch that selects the MMX paths of the kernels: taken when it
  // points at 1. Null: never.
  int* m_pMmx;
  int m_nUnused2[2];

  CBuffer(const CBuffer&) = delete;
  CBuffer& operator=(const CBuffer&) = delete;
};

// Sets up a view: the header as SetFormat, and the pixel pointer. The MMX
// switch is left as it is. Returns the stride.
int InitImageHeader(CBuffer* view, int width, int bitsPerPixel, int height, void* pixels);

// A DIB section from the buffer's header, made on the screen DC; its pixel
// address goes to *pixelsOut. Null on failure.
HBITMAP CreateBufferDib(CBuffer* buffer, void** pixelsOut);

// Copies B, G, R of the first rows x width pixels of a 32-bit source into a
// 24-bit view, row for row from the top, cut to both buffers.
void ConvertTo24Bit(CBuffer* src, int rows, int width, CBuffer* dst);

// Frees an engine heap block when there is one and clears the pointer.
template <class T>
inline void FreeAndNull(T*& block) {
  if (block) {
    EngineFree((void*)block);
    block = nullptr;
  }
}

// Views bound over two of the screens at start-up.
extern CBuffer g_bufScreen;
extern CBuffer g_bufScene;
