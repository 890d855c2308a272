// The full-screen stretch presenter of display mode 1: the 800x600 picture
// kept in one texture and drawn as one linear-filtered quad into the largest
// 4:3 rectangle of the desktop, centred.
#pragma once

#include "base/thread.h"
#include "platform/d3d9.h"
#include "platform/win.h"

class CDirect3D {
 public:
  CDirect3D() = default;
  ~CDirect3D() { Release(); }

  // 1 on success, 0 on failure.
  int Init(HWND hWnd, int desktopWidth, int desktopHeight);
  // Fits the picture to a desktop of another size: the back buffer becomes
  // the new fitted rectangle (the device is reset with it). 1 on success.
  int Refit(int desktopWidth, int desktopHeight);
  // Uploads the rectangle (of the picture, right and bottom exclusive) from
  // the 800x600 32-bit frame, its source corner at (srcX, srcY), and shows
  // the whole picture. The result of the scene: negative on failure, 0 when
  // there is nothing to do.
  HRESULT Present(const RECT* rect, int srcX, int srcY, const void* pixels);
  // The same from a 32-bit picture of another size and row pitch (the movie
  // surface); nothing is read outside it.
  HRESULT PresentImage(const RECT* rect, int srcX, int srcY, const void* pixels, int width, int height, int stride);
  // Releases the vertex buffer (and its cell), the texture, the device and
  // the interface; each becomes null.
  void Release();

  IDirect3D9* m_pD3d = nullptr;
  IDirect3DDevice9* m_pDevice = nullptr;
  D3DPRESENT_PARAMETERS m_Params{};
  IDirect3DTexture9* m_pTexture = nullptr;
  IDirect3DVertexBuffer9** m_ppVertexBuffer = nullptr;  // a heap cell holding the quad's buffer
  int m_nTexW = 0;
  int m_nTexH = 0;
  int m_nOffsetX = 0;
  int m_nOffsetY = 0;
  int m_nFitW = 0;
  int m_nFitH = 0;
  int m_bReady = 0;
  // The main thread's presents and the movie player's render thread share
  // the device: one present at a time.
  CCriticalSection m_Lock;

  CDirect3D(const CDirect3D&) = delete;
  CDirect3D& operator=(const CDirect3D&) = delete;

 private:
  int CreateDevice(HWND hWnd);
  int SetQuad();
  void UploadFrame(const RECT* rect, int srcX, int srcY, const void* pixels, int width, int height, int stride);
  void DrawQuad();
  void PresentToWindow();
};

// The smallest power of two, at least 2, not below n.
int NextPowerOfTwo(int n);

// One vertex of the quad (transformed, lit, textured: FVF 0x144).
struct QuadVertex {
  float x, y, z, rhw;
  DWORD diffuse;
  float u, v;
};
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
