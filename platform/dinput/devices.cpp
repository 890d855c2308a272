// The DirectInput object and its two devices, the system keyboard and the
// system mouse, over the user family's input state. Nothing is buffered:
// every GetDeviceState takes in the backend's events and reads the state as
// it is at that moment, with one exception: a press let go before any read
// found it held (a tap shorter than a pass of the program) still reads as
// held until the pass after the one that took it in is over.
#include <atomic>
#include <cstring>
#include <new>

#include "platform/dinput.h"
#include "platform/user.h"
#include "platform/user/user_internal.h"

const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput7A = {0x9A4CB684, 0x236D, 0x11D3, {0x8E, 0x9D, 0x00, 0xC0, 0x4F, 0x68, 0x44, 0xAE}};
const GUID IID_IDirectInputDevice7A = {0x57D7C6BC, 0x2356, 0x11D3, {0x8E, 0x9D, 0x00, 0xC0, 0x4F, 0x68, 0x44, 0xAE}};

const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                  sizeof(DIMOUSESTATE), 0, nullptr};

namespace plat::dinput {
namespace {

enum class Kind { Keyboard, Mouse };

class DirectInput final : public IDirectInput7A {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateDeviceEx(REFGUID device, REFIID iid, LPVOID* out, LPVOID outer) override;

 private:
  std::atomic<ULONG> refs_{1};
};

class Device final : public IDirectInputDevice7A {
 public:
  Device(DirectInput* parent, Kind kind) : parent_(parent), kind_(kind) { parent_->AddRef(); }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      DirectInput* parent = parent_;
      delete this;
      parent->Release();
    }
    return left;
  }

  HRESULT SetDataFormat(LPCDIDATAFORMAT format) override {
    if (acquired_) return DIERR_ACQUIRED;
    const DIDATAFORMAT* own = kind_ == Kind::Keyboard ? &c_dfDIKeyboard : &c_dfDIMouse;
    if (format != own) return DIERR_INVALIDPARAM;
    format_ = format;
    return DI_OK;
  }

  // The levels are checked; they all read the same state.
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    if (acquired_) return DIERR_ACQUIRED;
    const DWORD known = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND | DISCL_NOWINKEY;
    bool oneAccess = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
    bool oneScope = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
    if ((flags & ~known) || !oneAccess || !oneScope) return DIERR_INVALIDPARAM;
    if (window ? !IsWindow(window) : (flags & (DISCL_FOREGROUND | DISCL_EXCLUSIVE)) != 0) return DIERR_INVALIDPARAM;
    return DI_OK;
  }

  HRESULT Acquire() override {
    if (!format_) return DIERR_INVALIDPARAM;
    if (acquired_) return DI_NOEFFECT;
    acquired_ = true;
    haveLast_ = false;
    return DI_OK;
  }

  HRESULT Unacquire() override {
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (!data || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
    user::PumpInput();
    const user::InputState& in = user::Input();
    // Input that goes to another program is not the game's.
    const bool active = in.appActive;
    if (kind_ == Kind::Keyboard) {
      BYTE* keys = static_cast<BYTE*>(data);
      for (int i = 0; i < 256; i++) keys[i] = active && user::ReadScanKey(i) ? 0x80 : 0;
      return DI_OK;
    }
    DIMOUSESTATE state{};
    if (haveLast_ && active) {
      state.lX = in.cursor.x - last_.x;
      state.lY = in.cursor.y - last_.y;
    }
    last_ = in.cursor;
    haveLast_ = true;
    for (int b = 0; b < 3; b++) state.rgbButtons[b] = active && user::ReadButton(b) ? 0x80 : 0;
    memcpy(data, &state, sizeof state);
    return DI_OK;
  }

 private:
  ~Device() override = default;

  std::atomic<ULONG> refs_{1};
  DirectInput* parent_;
  Kind kind_;
  const DIDATAFORMAT* format_ = nullptr;
  bool acquired_ = false;
  bool haveLast_ = false;  // last_ holds the cursor of the previous mouse read
  POINT last_{};
};

HRESULT DirectInput::CreateDeviceEx(REFGUID device, REFIID iid, LPVOID* out, LPVOID outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DIERR_INVALIDPARAM;
  if (!(iid == IID_IDirectInputDevice7A)) return DIERR_NOINTERFACE;
  Kind kind;
  if (device == GUID_SysKeyboard) kind = Kind::Keyboard;
  else if (device == GUID_SysMouse) kind = Kind::Mouse;
  else return DIERR_DEVICENOTREG;
  Device* d = new (std::nothrow) Device(this, kind);
  if (!d) return DIERR_OUTOFMEMORY;
  *out = static_cast<IDirectInputDevice7A*>(d);
  return DI_OK;
}

}  // namespace
}  // namespace plat::dinput

HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, LPVOID outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (!instance || outer) return DIERR_INVALIDPARAM;
  if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
  if (version < 0x0300) return DIERR_OLDDIRECTINPUTVERSION;
  if (!(iid == IID_IDirectInput7A)) return DIERR_NOINTERFACE;
  auto* di = new (std::nothrow) plat::dinput::DirectInput();
  if (!di) return DIERR_OUTOFMEMORY;
  *out = static_cast<IDirectInput7A*>(di);
  return DI_OK;
}
