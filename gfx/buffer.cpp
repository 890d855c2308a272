// Pixel buffers: construction, storage in its two owned forms, views.
#include "gfx/buffer.h"

#include <cstdint>
#include <cstring>

// Sets up pixel memory behind one descriptor, either owned by it or borrowed as a view. Create,
// AttachDib and InitImageHeader all go through SetFormat, so header, stride and bytes per pixel
// agree before the pixel pointer is used. Destroy undoes what Create acquired, including after a
// failed Create, and must be called explicitly because the destructor frees nothing.
CBuffer g_bufScreen;
CBuffer g_bufScene;

CBuffer::CBuffer()
    : m_hDC(nullptr),
      m_hDib(nullptr),
      m_hOldBitmap(nullptr),
      m_pPixels(nullptr),
      m_pHeapBlock(nullptr),
      m_nBitsPerPixel(32),
      m_nUnused1{0, 0},
      m_Header{},
      m_nStride(0),
      m_wBytesPerPixel(0),
      m_pMmx(nullptr),
      m_nUnused2{0, 0} {}

CBuffer::~CBuffer() {}

LRESULT CBuffer::OnMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

int CBuffer::Height() const {
  LONG h = m_Header.biHeight;
  // INT32_MIN has no positive counterpart, so negating it would overflow; it reads as height 0
  // instead.
  if (h == INT32_MIN) return 0;
  return h < 0 ? -h : h;
}

void CBuffer::SetFormat(int width, int bitsPerPixel, int height) {
  int bytesPerPixel = bitsPerPixel / 8;
  memset(&m_Header, 0, sizeof(m_Header));
  m_Header.biSize = sizeof(BITMAPINFOHEADER);
  m_Header.biWidth = width;
  // A negative biHeight marks a DIB as top-down, so the first row in memory is the top one;
  // Height() removes the sign again.
  m_Header.biHeight = -height;
  m_Header.biPlanes = 1;
  m_Header.biBitCount = (WORD)bitsPerPixel;
  m_Header.biCompression = BI_RGB;
  m_Header.biSizeImage = (DWORD)((uint64_t)(uint32_t)width * (uint32_t)bytesPerPixel * (uint32_t)height);
  // Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 pixels of 3 bytes give
  // 15, then 18, then 16.
  m_nStride = (int)(((int64_t)width * bytesPerPixel + 3) & ~(int64_t)3);
  m_wBytesPerPixel = (WORD)bytesPerPixel;
}

int CBuffer::Create(int mode, int width, int height, int* mmxSwitch) {
  // Storage left from an earlier Create goes first, so that a second Create
  // without Destroy does not leak it.
  if (m_hDC || m_hDib || m_pHeapBlock) Destroy();

  if (mode == 0) {
    SetFormat(width, 32, height);
    m_hDC = CreateCompatibleDC(nullptr);
    if (!m_hDC) return 3;
    void* bits = nullptr;
    m_hDib = CreateDIBSection(m_hDC, reinterpret_cast<const BITMAPINFO*>(&m_Header), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_hDib || !bits) return 4;
    m_pPixels = static_cast<BYTE*>(bits);
    m_hOldBitmap = SelectObject(m_hDC, m_hDib);
    if (!m_hOldBitmap) return 3;
  } else if (mode == 1) {
    SetFormat(width, 32, height);
    if (width < 0 || height < 0) return 1;
    // Computed in 64 bits so that the limit test sees the true size: 40000 x 40000 needs
    // 6400000016 bytes and is refused instead of wrapping.
    uint64_t bytes = (uint64_t)width * (uint64_t)height * 4 + 16;
    if (bytes > UINT32_MAX) return 1;
    m_pHeapBlock = EngineAlloc((size_t)bytes);
    if (!m_pHeapBlock) return 1;
    // Rounding up to 8 moves the start by at most 7 bytes, which the 16 spare bytes cover.
    // EngineFree needs the unrounded address, hence the separate m_pHeapBlock.
    uintptr_t p = ((uintptr_t)m_pHeapBlock + 7) & ~(uintptr_t)7;
    m_pPixels = reinterpret_cast<BYTE*>(p);
    memset(m_pPixels, 0, (size_t)width * (size_t)height * 4);
  }
  m_nBitsPerPixel = 32;
  m_nUnused1[0] = m_nUnused1[1] = 0;
  m_pMmx = mmxSwitch;
  return 0;
}

void CBuffer::Destroy() {
  bool owned = m_hDib || m_pHeapBlock;
  // GDI does not delete a bitmap while it is selected into a DC, so the old one goes back first.
  if (m_hDC && m_hOldBitmap) SelectObject(m_hDC, m_hOldBitmap);
  if (m_hDib) DeleteObject(m_hDib);
  if (m_hDC) DeleteDC(m_hDC);
  if (m_pHeapBlock) EngineFree(m_pHeapBlock);
  m_hDC = nullptr;
  m_hDib = nullptr;
  m_hOldBitmap = nullptr;
  m_pHeapBlock = nullptr;
  // The pixels of owned storage are gone; a view keeps its pointer.
  if (owned) m_pPixels = nullptr;
  memset(&m_Header, 0, sizeof(m_Header));
}

void CBuffer::AttachDib(const void* packedDib) {
  const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(packedDib);
  int bits = h->biBitCount;
  SetFormat(h->biWidth, bits, h->biHeight);
  m_nBitsPerPixel = bits;
  DWORD colours = 0;
  // biClrUsed ends at byte 36 of the header, so a shorter header has none to read. With 8 bits and
  // no count, 256 entries of 4 bytes follow: after a 40-byte header the pixels start at byte 1064.
  if (h->biSize >= 36 && h->biClrUsed != 0) {
    colours = h->biClrUsed;
  } else if (bits <= 8) {
    colours = 1u << bits;
  }
  m_pPixels = const_cast<BYTE*>(static_cast<const BYTE*>(packedDib)) + h->biSize + 4 * (size_t)colours;
}

int InitImageHeader(CBuffer* view, int width, int bitsPerPixel, int height, void* pixels) {
  view->SetFormat(width, bitsPerPixel, height);
  view->m_pPixels = static_cast<BYTE*>(pixels);
  return view->m_nStride;
}

HBITMAP CreateBufferDib(CBuffer* buffer, void** pixelsOut) {
  HDC screen = GetDC(nullptr);
  // The buffer records neither handle nor address, so Destroy will not release this section; the
  // caller must delete it.
  HBITMAP dib = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&buffer->m_Header), DIB_RGB_COLORS,
                                 pixelsOut, nullptr, 0);
  ReleaseDC(nullptr, screen);
  return dib;
}

void ConvertTo24Bit(CBuffer* src, int rows, int width, CBuffer* dst) {
  if (!src || !dst || !src->m_pPixels || !dst->m_pPixels) return;
  if (src->m_wBytesPerPixel != 4 || dst->m_wBytesPerPixel != 3) return;
  if (width > dst->Width()) width = dst->Width();
  if (rows > dst->Height()) rows = dst->Height();
  if (width > src->Width()) width = src->Width();
  if (rows > src->Height()) rows = src->Height();
  if (width <= 0 || rows <= 0) return;
  for (int y = 0; y < rows; y++) {
    // Each row starts from its own stride, since 24-bit rows can end in padding that the pixel
    // steps do not cross.
    const BYTE* s = src->m_pPixels + (size_t)y * src->m_nStride;
    BYTE* d = dst->m_pPixels + (size_t)y * dst->m_nStride;
    for (int x = 0; x < width; x++) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      s += 4;
      d += 3;
    }
  }
}
