// media: movie files, decoded with FFmpeg. Multimedia streams that render a
// file's pictures into DirectDraw surfaces and play its sound track through
// the software mixer (the objects COM hands out for CLSID_AMMultiMediaStream),
// and the MCI "avivideo" device that plays a file over a window.
//
// The stream clock runs on the program clock (GetTickCount) while the stream
// is in the run state; the sound track follows it. Times are 100 ns units.
#pragma once

#include "platform/ddraw.h"
#include "platform/wintypes.h"

// ---- COM objects ------------------------------------------------------------
#define CLSCTX_INPROC_SERVER 0x1u
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)

extern const GUID CLSID_AMMultiMediaStream;
extern const GUID IID_IAMMultiMediaStream;
extern const GUID IID_IMultiMediaStream;
extern const GUID IID_IDirectDrawMediaStream;
extern const GUID IID_IBasicAudio;
// The purposes of the streams of a multimedia stream.
extern const GUID MSPID_PrimaryVideo;
extern const GUID MSPID_PrimaryAudio;

// Only CLSID_AMMultiMediaStream with IID_IAMMultiMediaStream, in process.
HRESULT CoCreateInstance(REFCLSID clsid, LPVOID outer, DWORD context, REFIID iid, LPVOID* out);

// ---- multimedia streams -------------------------------------------------------
typedef LONGLONG STREAM_TIME;
enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };
enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

// AddMediaStream: the sound track is played (without it, it is not).
#define AMMSF_ADDDEFAULTRENDERER 0x1u
// CreateSample: frames may be drawn straight into the surface.
#define DDSFF_PROGRESSIVERENDER 0x1u
// CompletionStatus.
#define COMPSTAT_NOUPDATEOK 0x1u
#define COMPSTAT_WAIT 0x2u
#define COMPSTAT_ABORT 0x4u

// Results of IStreamSample::Update.
#define MS_S_PENDING ((HRESULT)0x00040001L)      // no new frame is due yet
#define MS_S_NOUPDATE ((HRESULT)0x00040002L)
#define MS_S_ENDOFSTREAM ((HRESULT)0x00040003L)  // the last frame has had its time
#define MS_E_NOSTREAM ((HRESULT)0x80040402L)
#define MS_E_NOTRUNNING ((HRESULT)0x80040411L)   // the stream is stopped
#define MS_E_NOTINIT ((HRESULT)0x80040407L)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)   // the file cannot be opened or read

class IMediaStream {
 public:
  // IID_IDirectDrawMediaStream for the video stream.
  virtual HRESULT QueryInterface(REFIID iid, LPVOID* out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IMediaStream() = default;
};

class IStreamSample {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Synchronous only (flags 0, no event, no callback): S_OK after the frame
  // due at the stream time was written into the sample's rectangle of its
  // surface; MS_S_PENDING when that frame is already there; MS_S_ENDOFSTREAM
  // after the end; MS_E_NOTRUNNING while the stream is stopped.
  virtual HRESULT Update(DWORD flags, HANDLE event, LPVOID apc, DWORD_PTR apcData) = 0;
  // No update is ever in progress after Update returned: S_OK.
  virtual HRESULT CompletionStatus(DWORD flags, DWORD milliseconds) = 0;

 protected:
  virtual ~IStreamSample() = default;
};
typedef IStreamSample IDirectDrawStreamSample;

class IDirectDrawMediaStream : public IMediaStream {
 public:
  // The picture format: width and height (0 x 0 before a file with a picture
  // is open) and 32-bit RGB (masks 0xFF0000, 0xFF00, 0xFF). dwSize must be
  // sizeof(DDSURFACEDESC); the other outputs may be null.
  virtual HRESULT GetFormat(LPDDSURFACEDESC current, LPVOID* palette, LPDDSURFACEDESC desired, LPDWORD flags) = 0;
  // 0 when the file does not say.
  virtual HRESULT GetTimePerFrame(STREAM_TIME* time) = 0;
  // A sample that renders into rect (the whole surface when null) of a
  // 32-bit surface, the picture scaled to it.
  virtual HRESULT CreateSample(LPDIRECTDRAWSURFACE surface, const RECT* rect, DWORD flags,
                               IDirectDrawStreamSample** sample) = 0;
};

class IBasicAudio {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Hundredths of a decibel, -10000 (silence) to 0.
  virtual HRESULT put_Volume(LONG volume) = 0;
  virtual HRESULT get_Volume(LONG* volume) = 0;

 protected:
  virtual ~IBasicAudio() = default;
};

class IGraphBuilder {
 public:
  // IID_IBasicAudio once a file with a sound track is open and its sound is
  // played (E_NOINTERFACE otherwise).
  virtual HRESULT QueryInterface(REFIID iid, LPVOID* out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IGraphBuilder() = default;
};

class IMultiMediaStream {
 public:
  // IID_IMultiMediaStream and IID_IAMMultiMediaStream: the object itself.
  virtual HRESULT QueryInterface(REFIID iid, LPVOID* out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The stream added for the purpose, else MS_E_NOSTREAM.
  virtual HRESULT GetMediaStream(REFGUID purpose, IMediaStream** stream) = 0;
  virtual HRESULT SetState(STREAM_STATE state) = 0;
  virtual HRESULT GetState(STREAM_STATE* state) = 0;
  // Where the stream is.
  virtual HRESULT GetTime(STREAM_TIME* time) = 0;
  // The file's length (S_FALSE and 0 when it does not say).
  virtual HRESULT GetDuration(STREAM_TIME* duration) = 0;
  // Moves the stream to time, keeping its state.
  virtual HRESULT Seek(STREAM_TIME time) = 0;

 protected:
  virtual ~IMultiMediaStream() = default;
};

class IAMMultiMediaStream : public IMultiMediaStream {
 public:
  // STREAMTYPE_READ only, without a graph of the caller's.
  virtual HRESULT Initialize(STREAM_TYPE type, DWORD flags, IGraphBuilder* graph) = 0;
  virtual HRESULT GetFilterGraph(IGraphBuilder** graph) = 0;
  // MSPID_PrimaryVideo (flags 0) or MSPID_PrimaryAudio (with
  // AMMSF_ADDDEFAULTRENDERER); before OpenFile. stream may be null.
  virtual HRESULT AddMediaStream(LPVOID source, const GUID* purpose, DWORD flags, IMediaStream** stream) = 0;
  // A file by the layer's path rules. A file without a picture opens; its
  // video format is then 0 x 0.
  virtual HRESULT OpenFile(LPCWSTR name, DWORD flags) = 0;

 protected:
  ~IAMMultiMediaStream() override = default;
};

// ---- MCI ------------------------------------------------------------------------
typedef UINT MCIDEVICEID;
typedef DWORD MCIERROR;

#define MCI_OPEN 0x0803u
#define MCI_CLOSE 0x0804u
#define MCI_PLAY 0x0806u
#define MCI_STOP 0x0808u
#define MCI_PUT 0x0842u

#define MCI_NOTIFY 0x00000001u
#define MCI_WAIT 0x00000002u
#define MCI_OPEN_ELEMENT 0x00000200u
#define MCI_OPEN_TYPE 0x00002000u
#define MCI_ANIM_OPEN_WS 0x00010000u
#define MCI_ANIM_OPEN_PARENT 0x00020000u
#define MCI_DGV_RECT 0x00010000u
#define MCI_DGV_PUT_CLIENT 0x00040000u  // the rectangle is in the parent's client coordinates
#define MCI_DGV_PUT_WINDOW 0x00200000u  // the rectangle is where the video window lies

#define MCIERR_BASE 256
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_KEYWORD (MCIERR_BASE + 3)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUT_OF_MEMORY (MCIERR_BASE + 8)
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)
#define MCIERR_FILE_NOT_FOUND (MCIERR_BASE + 19)
#define MCIERR_MISSING_PARAMETER (MCIERR_BASE + 41)
#define MCIERR_INVALID_FILE (MCIERR_BASE + 48)

// Posted to the MCI_NOTIFY callback window when a play ends: wParam
// MCI_NOTIFY_SUCCESSFUL (played out) or MCI_NOTIFY_ABORTED (stopped), lParam
// the device.
#define MM_MCINOTIFY 0x03B9u
#define MCI_NOTIFY_SUCCESSFUL 0x0001u
#define MCI_NOTIFY_ABORTED 0x0004u

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};

// MCI_OPEN of "avivideo": the file, shown in a window of the given style
// (WS_CHILD: over the parent's client area) once played.
struct MCI_ANIM_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;  // out
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
  DWORD dwStyle;
  HWND hWndParent;
};

// MCI_PUT: rc holds left, top, width and height.
struct MCI_DGV_RECT_PARMS {
  DWORD_PTR dwCallback;
  RECT rc;
};

struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;  // the window of MCI_NOTIFY
  DWORD dwFrom;
  DWORD dwTo;
};

// MCI_OPEN (device 0), MCI_PUT, MCI_PLAY (from the start, or on from a
// stop), MCI_STOP (the last picture stays), MCI_CLOSE (the picture goes, the
// parent is repainted). 0 on success, else an MCIERR_ code.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param);

// ---- wide text ------------------------------------------------------------------
#define CP_ACP 0u
#define CP_UTF8 65001u
// CP932 bytes (CP_UTF8: UTF-8 bytes) into UTF-16 characters (srcBytes -1: up
// to and with the NUL); the count written (or needed, with dstChars 0), 0
// when they do not fit. Bytes that do not convert become U+FFFD.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars);
