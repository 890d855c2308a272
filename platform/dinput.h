// dinput: the polled keyboard and mouse devices (version 7 interfaces).
// Every GetDeviceState takes in the backend's events first and reads the
// state as it is now; there is no buffered data. A press and its release
// that both come between two reads still count: the key or button reads as
// held until the pass of the message loop after the one that took them in
// is over, so that a tap shorter than a pass is not lost. While the program
// does not have the focus every key and button reads as released. The
// devices are read on the main thread.
#pragma once

#include "platform/wintypes.h"

#define DIRECTINPUT_VERSION 0x0700

// Results.
#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
#define DIERR_GENERIC E_FAIL
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
#define DIERR_NOINTERFACE ((HRESULT)0x80004002L)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154L)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000CL)
#define DIERR_INPUTLOST ((HRESULT)0x8007001EL)
#define DIERR_ACQUIRED ((HRESULT)0x800700AAL)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047EL)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80070481L)

// Cooperative levels.
#define DISCL_EXCLUSIVE 0x00000001u
#define DISCL_NONEXCLUSIVE 0x00000002u
#define DISCL_FOREGROUND 0x00000004u
#define DISCL_BACKGROUND 0x00000008u
#define DISCL_NOWINKEY 0x00000010u

// Keyboard state offsets (keyboard scan codes; the extended set at 0x80 +).
#define DIK_RETURN 0x1C
#define DIK_LCONTROL 0x1D
#define DIK_LSHIFT 0x2A
#define DIK_Z 0x2C
#define DIK_X 0x2D
#define DIK_C 0x2E
#define DIK_V 0x2F
#define DIK_RSHIFT 0x36
#define DIK_SPACE 0x39
#define DIK_NUMPAD8 0x48
#define DIK_NUMPAD4 0x4B
#define DIK_NUMPAD6 0x4D
#define DIK_NUMPAD2 0x50
#define DIK_NUMPADENTER 0x9C
#define DIK_RCONTROL 0x9D
#define DIK_HOME 0xC7
#define DIK_UP 0xC8
#define DIK_PRIOR 0xC9
#define DIK_LEFT 0xCB
#define DIK_RIGHT 0xCD
#define DIK_END 0xCF
#define DIK_DOWN 0xD0
#define DIK_NEXT 0xD1

// Device and interface identifiers.
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID IID_IDirectInput7A;
extern const GUID IID_IDirectInputDevice7A;

// Data formats. The layer offers the two predefined ones: the 256-byte
// keyboard state and the 16-byte DIMOUSESTATE.
#define DIDF_ABSAXIS 0x00000001u
#define DIDF_RELAXIS 0x00000002u

struct DIOBJECTDATAFORMAT {
  const GUID* pguid;
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
};
typedef DIOBJECTDATAFORMAT* LPDIOBJECTDATAFORMAT;

struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
  LPDIOBJECTDATAFORMAT rgodf;
};
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;

extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;

// The mouse state: motion since the last read (lZ: the wheel reaches the
// program as WM_MOUSEWHEEL only, so it stays 0), and the buttons (left,
// right, middle, fourth) with 0x80 for held.
struct DIMOUSESTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16, "the mouse state is 16 bytes");

class IDirectInputDevice7A {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Only before Acquire; c_dfDIKeyboard for the keyboard, c_dfDIMouse for the mouse.
  virtual HRESULT SetDataFormat(LPCDIDATAFORMAT format) = 0;
  // One of DISCL_EXCLUSIVE and DISCL_NONEXCLUSIVE, one of DISCL_FOREGROUND
  // and DISCL_BACKGROUND, optionally DISCL_NOWINKEY.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT Acquire() = 0;  // DI_NOEFFECT when already acquired
  virtual HRESULT Unacquire() = 0;
  // size must be the data format's size; DIERR_NOTACQUIRED before Acquire.
  virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;

 protected:
  virtual ~IDirectInputDevice7A() = default;
};
typedef IDirectInputDevice7A* LPDIRECTINPUTDEVICE7A;

class IDirectInput7A {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // GUID_SysKeyboard or GUID_SysMouse with IID_IDirectInputDevice7A.
  virtual HRESULT CreateDeviceEx(REFGUID device, REFIID iid, LPVOID* out, LPVOID outer) = 0;

 protected:
  virtual ~IDirectInput7A() = default;
};
typedef IDirectInput7A* LPDIRECTINPUT7A;

// version DIRECTINPUT_VERSION with IID_IDirectInput7A.
HRESULT DirectInputCreateEx(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, LPVOID outer);
