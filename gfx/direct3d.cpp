/*
 * Shows 32-bit frames scaled to the desktop through a windowed Direct3D 9 device. Init must
 * succeed first: it fits the picture, creates the device, the texture and the quad, and only then
 * sets m_bReady, without which presenting and refitting do nothing. Each present runs under
 * m_Lock: PresentImage clears the back buffer, UploadFrame copies the changed rectangle into the
 * texture, DrawQuad draws the whole texture picture, and PresentToWindow hands over the result.
 * Refit takes the same lock, because it resets the device and rewrites the quad those steps use.
 */
#include "gfx/direct3d.h"

#include <algorithm>
#include <cstring>

#include "app/display.h"
#include "base/base.h"
#include "base/thread.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"

// Doubles from 2 until n is reached, so 600 and 800 both give 1024 and anything up to 2 gives 2.
// The bound at 1 << 30 stops the shift before it overflows a signed int; a larger n gets 1 << 30
// back.
int NextPowerOfTwo(int n) {
  int p = 2;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

int CDirect3D::CreateDevice(HWND hWnd) {
  m_pD3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!m_pD3d) return 0;
  D3DCAPS9 caps{};
  if (FAILED(m_pD3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))) return 0;
  // Without vertex shader 1.1 in hardware the device is created with software vertex processing.
  DWORD processing = caps.VertexShaderVersion < D3DVS_VERSION(1, 1) ? D3DCREATE_SOFTWARE_VERTEXPROCESSING
                                                                    : D3DCREATE_HARDWARE_VERTEXPROCESSING;
  return SUCCEEDED(m_pD3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd, processing, &m_Params, &m_pDevice))
             ? 1
             : 0;
}

int CDirect3D::Init(HWND hWnd, int desktopWidth, int desktopHeight) {
  FittedRect fit = FitToDesktop(desktopWidth, desktopHeight);
  // An empty fit must stop here: in windowed mode Direct3D reads a zero back buffer size as the
  // size of the window's client area.
  if (fit.width <= 0 || fit.height <= 0) return 0;
  m_Params = D3DPRESENT_PARAMETERS{};
  m_Params.BackBufferWidth = (UINT)fit.width;
  m_Params.BackBufferHeight = (UINT)fit.height;
  // An unknown format means the current desktop format, which Direct3D accepts only because the
  // device is windowed.
  m_Params.BackBufferFormat = D3DFMT_UNKNOWN;
  m_Params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  m_Params.hDeviceWindow = hWnd;
  m_Params.Windowed = TRUE;
  m_Params.EnableAutoDepthStencil = TRUE;
  m_Params.AutoDepthStencilFormat = D3DFMT_D16;
  if (!CreateDevice(hWnd)) return 0;

  m_nTexW = NextPowerOfTwo(800);
  m_nTexH = NextPowerOfTwo(600);
  // The larger side is used for both, which makes the texture square: 1024x1024 for the 800x600
  // picture.
  m_nTexW = m_nTexH = std::max(m_nTexW, m_nTexH);
  m_nOffsetX = fit.x;
  m_nOffsetY = fit.y;
  m_nFitW = fit.width;
  m_nFitH = fit.height;

  // The texture and the vertex buffer are needed by every present: without
  // them the presenter counts as failed.
  if (FAILED(D3DXCreateTexture(m_pDevice, (UINT)m_nTexW, (UINT)m_nTexH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                               &m_pTexture)))
    return 0;
  m_ppVertexBuffer = (IDirect3DVertexBuffer9**)EngineAlloc(sizeof(IDirect3DVertexBuffer9*));
  if (!m_ppVertexBuffer) return 0;
  if (FAILED(m_pDevice->CreateVertexBuffer(4 * sizeof(QuadVertex), 0, kQuadFvf, D3DPOOL_MANAGED, m_ppVertexBuffer,
                                           nullptr)))
    return 0;
  if (!SetQuad()) return 0;

  D3DLOCKED_RECT locked;
  if (FAILED(m_pTexture->LockRect(0, &locked, nullptr, 0))) return 0;
  // A new texture has undefined contents, so all its rows are zeroed. The pitch is used because a
  // locked row can be longer than 4 bytes times the width.
  memset(locked.pBits, 0, (size_t)locked.Pitch * m_nTexH);
  m_pTexture->UnlockRect(0);
  m_bReady = 1;
  return 1;
}

int CDirect3D::Refit(int desktopWidth, int desktopHeight) {
  FittedRect fit = FitToDesktop(desktopWidth, desktopHeight);
  if (!m_bReady || fit.width <= 0 || fit.height <= 0) return 0;
  // An unchanged fit returns success without the costly device reset.
  if (fit.x == m_nOffsetX && fit.y == m_nOffsetY && fit.width == m_nFitW && fit.height == m_nFitH) return 1;
  CScopedLock lock(&m_Lock);
  m_Params.BackBufferWidth = (UINT)fit.width;
  m_Params.BackBufferHeight = (UINT)fit.height;
  // The managed texture and vertex buffer survive the reset.
  if (FAILED(m_pDevice->Reset(&m_Params))) return 0;
  // The fit is recorded only after the reset succeeds, so after a failure a repeated call with the
  // same desktop does not stop at the comparison above but tries again.
  m_nOffsetX = fit.x;
  m_nOffsetY = fit.y;
  m_nFitW = fit.width;
  m_nFitH = fit.height;
  return SetQuad();
}

// Writes the corners in back buffer pixels, since the vertices are already transformed; they must
// therefore be rewritten whenever the fit changes. With a 1024 texture u is 799/1023, about 0.781,
// and v is 599/1023, about 0.586. White diffuse leaves the texture's colours unchanged under the
// default modulate stage.
int CDirect3D::SetQuad() {
  const float w = (float)m_nFitW, h = (float)m_nFitH;
  // The picture's last texel column and row (799 and 599) as texture coordinates.
  const float u = 799.0f / (float)(m_nTexW - 1), v = 599.0f / (float)(m_nTexH - 1);
  const QuadVertex quad[4] = {
      {0, 0, 0, 1.0f, 0xFFFFFFFFu, 0, 0},
      {w, 0, 0, 1.0f, 0xFFFFFFFFu, u, 0},
      {0, h, 0, 1.0f, 0xFFFFFFFFu, 0, v},
      {w, h, 0, 1.0f, 0xFFFFFFFFu, u, v},
  };
  void* data = nullptr;
  IDirect3DVertexBuffer9* vb = *m_ppVertexBuffer;
  if (FAILED(vb->Lock(0, sizeof quad, &data, 0))) return 0;
  memcpy(data, quad, sizeof quad);
  vb->Unlock();
  return 1;
}

HRESULT CDirect3D::Present(const RECT* rect, int srcX, int srcY, const void* pixels) {
  return PresentImage(rect, srcX, srcY, pixels, 800, 600, 3200);
}

HRESULT CDirect3D::PresentImage(const RECT* rect, int srcX, int srcY, const void* pixels, int width, int height,
                                int stride) {
  // Empty rectangles, a missing frame or a presenter that is not ready give 0, which callers see
  // as success.
  if (!rect || rect->right - rect->left <= 0 || rect->bottom - rect->top <= 0 || !m_bReady || !pixels) return 0;
  CScopedLock lock(&m_Lock);
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  HRESULT hr = m_pDevice->BeginScene();
  if (SUCCEEDED(hr)) {
    // The states are set for every scene because a device reset puts them back to their defaults.
    m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    UploadFrame(rect, srcX, srcY, pixels, width, height, stride);
    DrawQuad();
    m_pDevice->SetTexture(0, nullptr);
    hr = m_pDevice->EndScene();
  }
  // This runs even if the scene could not begin; the returned result still tells of the scene, not
  // of this step.
  PresentToWindow();
  return hr;
}

void CDirect3D::UploadFrame(const RECT* rect, int srcX, int srcY, const void* pixels, int width, int height,
                            int stride) {
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(m_pTexture->LockRect(0, &locked, nullptr, 0))) {
    CBuffer frame, texture;
    InitImageHeader(&frame, width, 32, height, const_cast<void*>(pixels));
    // The caller's stride replaces the header's own, since rows may be padded; the texture
    // likewise takes the locked pitch.
    frame.m_nStride = stride;
    InitImageHeader(&texture, m_nTexW, 32, m_nTexH, locked.pBits);
    texture.m_nStride = locked.Pitch;
    // Only the picture's 800x600 part of the texture is written; a part cut
    // at its left or top edge moves the source corner with it.
    int dx = rect->left, dy = rect->top, w = rect->right - rect->left, h = rect->bottom - rect->top;
    // With left -10 and right 100, the width 110 becomes 100, the column 0, and the source starts
    // 10 pixels further right.
    if (dx < 0) {
      srcX -= dx;
      w += dx;
      dx = 0;
    }
    if (dy < 0) {
      srcY -= dy;
      h += dy;
      dy = 0;
    }
    // A part starting at column 700 with width 200 keeps 100 columns; one wholly outside ends with
    // no positive size and copies nothing.
    w = std::min(w, 800 - dx);
    h = std::min(h, 600 - dy);
    if (w > 0 && h > 0) CopyImageRect(&frame, &texture, dx, dy, w, h, srcX, srcY);
    m_pTexture->UnlockRect(0);
  }
  m_pDevice->SetTexture(0, m_pTexture);
  // Clamping keeps the linear filter from blending in texels of the opposite edge. There is no mip
  // filter because the texture has a single level.
  m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  m_pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  m_pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  m_pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

// Four vertices in the order top left, top right, bottom left, bottom right make a strip of two
// triangles, the first clockwise on screen, so default culling keeps it.
void CDirect3D::DrawQuad() {
  m_pDevice->SetFVF(kQuadFvf);
  m_pDevice->SetStreamSource(0, *m_ppVertexBuffer, 0, sizeof(QuadVertex));
  m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void CDirect3D::PresentToWindow() {
  RECT src{0, 0, m_nFitW, m_nFitH};
  RECT dst{m_nOffsetX, m_nOffsetY, m_nOffsetX + m_nFitW, m_nOffsetY + m_nFitH};
  // The managed texture and vertex buffer survive the reset.
  if (FAILED(m_pDevice->Present(&src, &dst, nullptr, nullptr))) m_pDevice->Reset(&m_Params);
}

// Goes from the dependent objects back to the interface and nulls each pointer, so a second call,
// such as the destructor's after an explicit one, does nothing.
void CDirect3D::Release() {
  m_bReady = 0;
  if (m_ppVertexBuffer) {
    if (*m_ppVertexBuffer) (*m_ppVertexBuffer)->Release();
    EngineFree(m_ppVertexBuffer);
    m_ppVertexBuffer = nullptr;
  }
  if (m_pTexture) m_pTexture->Release();
  m_pTexture = nullptr;
  if (m_pDevice) m_pDevice->Release();
  m_pDevice = nullptr;
  if (m_pD3d) m_pD3d->Release();
  m_pD3d = nullptr;
}
