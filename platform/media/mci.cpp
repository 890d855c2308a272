// The MCI "avivideo" device: a movie file played over a rectangle of its
// parent window's client area by a thread of its own, its sound at full
// level through the mixer. After the end (or a stop) the last picture stays
// until the device is closed.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dsound.h"
#include "platform/gdi.h"
#include "platform/internal/text.h"
#include "platform/kernel.h"
#include "platform/media.h"
#include "platform/media/movie_file.h"
#include "platform/user.h"

namespace plat::media {

namespace {

struct AviDevice {
  MCIDEVICEID id = 0;
  HWND parent = nullptr;
  HDC dc = nullptr;  // of the parent, taken by the opening thread for the playing one
  RECT rect{};  // left, top, right, bottom in the parent's client area
  MovieFile file;
  IDirectSound* sound = nullptr;
  IDirectSoundBuffer* buffer = nullptr;

  std::thread worker;
  HANDLE stop = nullptr;  // manual reset: the worker ends
  HWND notifyWindow = nullptr;
  std::atomic<bool> notifyPending{false};
  int64_t position = 0;  // where a stopped play goes on
  bool ended = false;

  ~AviDevice() {
    if (buffer) buffer->Release();
    if (sound) sound->Release();
    if (stop) CloseHandle(stop);
    if (dc) ReleaseDC(parent, dc);
  }

  void MakeSound() {
    std::vector<int16_t> pcm;
    if (!file.DecodeSound(&pcm) || FAILED(DirectSoundCreate(nullptr, &sound, nullptr))) return;
    WAVEFORMATEX fmt{WAVE_FORMAT_PCM, 2, (DWORD)kSoundRate, (DWORD)kSoundRate * 4, 4, 16, 0};
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = (DWORD)(pcm.size() * 2);
    desc.lpwfxFormat = &fmt;
    if (FAILED(sound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
      buffer = nullptr;
      return;
    }
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    if (SUCCEEDED(buffer->Lock(0, desc.dwBufferBytes, &p1, &b1, &p2, &b2, DSBLOCK_ENTIREBUFFER))) {
      memcpy(p1, pcm.data(), std::min<size_t>(b1, pcm.size() * 2));
      buffer->Unlock(p1, b1, p2, b2);
    }
  }

  // Shows the decoded picture over the rectangle.
  void Show() {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return;
    file.DrawFrame((uint8_t*)bits, w * 4, w, h);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, dib);
    if (dc) BitBlt(dc, rect.left, rect.top, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
  }

  // The play: frames at their times from `position` on, until the end or
  // the stop event.
  void Run() {
    const DWORD start = GetTickCount();
    const int64_t from = position;
    const int64_t step = std::max<int64_t>(file.TimePerFrame(), 1);
    bool haveNext = false;
    int64_t next = 0, shown = from;
    for (;;) {
      const int64_t now = from + (int64_t)(DWORD)(GetTickCount() - start) * 10000;
      // The latest frame whose time has come is shown.
      bool drew = false;
      for (;;) {
        if (!haveNext && !(haveNext = file.NextFrame(&next))) break;
        if (next > now) break;
        haveNext = false;
        shown = next;
        if (next < from) continue;  // before the place the play goes on from
        file.HoldFrame();
        drew = true;
      }
      if (drew) Show();
      position = now;
      if (!haveNext && !drew && now >= shown + step) {
        ended = true;
        if (notifyWindow) PostMessageA(notifyWindow, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, (LPARAM)id);
        notifyPending = false;
        return;
      }
      if (WaitForSingleObject(stop, 10) == WAIT_OBJECT_0) return;
    }
  }

  void Play(HWND notify) {
    StopPlay(false);
    if (ended) {
      file.SeekVideo(0);
      position = 0;
      ended = false;
    } else if (position > 0) {
      file.SeekVideo(position);
    }
    notifyWindow = notify;
    notifyPending = notify != nullptr;
    ResetEvent(stop);
    if (buffer) {
      DWORD bytes = (DWORD)std::min<int64_t>(position / 10000 * kSoundRate / 1000 * 4, 0x7FFFFFFF);
      DWORD status = 0;
      buffer->SetCurrentPosition(bytes);
      if (buffer->GetStatus(&status) == DS_OK) buffer->Play(0, 0, 0);
    }
    worker = std::thread([this] { Run(); });
  }

  void StopPlay(bool tellAborted) {
    if (worker.joinable()) {
      SetEvent(stop);
      worker.join();
    }
    if (buffer) buffer->Stop();
    if (tellAborted && notifyPending && notifyWindow)
      PostMessageA(notifyWindow, MM_MCINOTIFY, MCI_NOTIFY_ABORTED, (LPARAM)id);
    notifyPending = false;
  }
};

std::mutex g_mutex;
std::map<MCIDEVICEID, std::unique_ptr<AviDevice>> g_devices;
MCIDEVICEID g_nextId = 1;

MCIERROR Open(DWORD_PTR flags, MCI_ANIM_OPEN_PARMSA* p) {
  if (!p || !(flags & MCI_OPEN_TYPE) || !(flags & MCI_OPEN_ELEMENT) || !p->lpstrDeviceType || !p->lpstrElementName)
    return MCIERR_MISSING_PARAMETER;
  if (!EqualsNoCase(p->lpstrDeviceType, "avivideo")) return MCIERR_INVALID_DEVICE_NAME;
  auto dev = std::make_unique<AviDevice>();
  DWORD attributes = GetFileAttributesA(p->lpstrElementName);
  if (attributes == INVALID_FILE_ATTRIBUTES) return MCIERR_FILE_NOT_FOUND;
  if (!dev->file.Open(p->lpstrElementName) || !dev->file.HasVideo()) return MCIERR_INVALID_FILE;
  dev->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!dev->stop) return MCIERR_OUT_OF_MEMORY;
  dev->parent = (flags & MCI_ANIM_OPEN_PARENT) ? p->hWndParent : nullptr;
  if (dev->parent) {
    GetClientRect(dev->parent, &dev->rect);
    dev->dc = GetDC(dev->parent);
  }
  // Without a window to put it in, the picture shows at its own size.
  if (dev->rect.right <= dev->rect.left || dev->rect.bottom <= dev->rect.top)
    dev->rect = RECT{0, 0, dev->file.Width(), dev->file.Height()};
  dev->MakeSound();
  dev->id = g_nextId++;
  p->wDeviceID = dev->id;
  g_devices[dev->id] = std::move(dev);
  return 0;
}

}  // namespace

}  // namespace plat::media

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param) {
  using namespace plat::media;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (message == MCI_OPEN) return Open(flags, (MCI_ANIM_OPEN_PARMSA*)param);
  auto it = g_devices.find(device);
  if (it == g_devices.end()) return MCIERR_INVALID_DEVICE_ID;
  AviDevice& d = *it->second;
  switch (message) {
    case MCI_PUT: {
      auto* p = (MCI_DGV_RECT_PARMS*)param;
      if (!(flags & MCI_DGV_RECT) || !p) return MCIERR_MISSING_PARAMETER;
      if (p->rc.right <= 0 || p->rc.bottom <= 0) return MCIERR_UNRECOGNIZED_KEYWORD;
      // The playing thread reads the rectangle: a play goes on with the new one.
      const bool playing = d.worker.joinable() && !d.ended;
      d.StopPlay(false);
      d.rect = RECT{p->rc.left, p->rc.top, p->rc.left + p->rc.right, p->rc.top + p->rc.bottom};
      if (playing) d.Play(d.notifyWindow);
      return 0;
    }
    case MCI_PLAY: {
      auto* p = (MCI_PLAY_PARMS*)param;
      d.Play((flags & MCI_NOTIFY) && p ? (HWND)p->dwCallback : nullptr);
      return 0;
    }
    case MCI_STOP:
      d.StopPlay(true);
      return 0;
    case MCI_CLOSE: {
      d.StopPlay(true);
      HWND parent = d.parent;
      g_devices.erase(it);
      // The video window goes: the parent shows its own picture again.
      if (parent) InvalidateRect(parent, nullptr, FALSE);
      return 0;
    }
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}
