// The engine object: owns every menu screen and archive reader, holds the
// engine's flags, the back buffer, the program paths and the fade tables,
// and runs the menu screens.
#pragma once

#include "app/window.h"
#include "base/arc.h"
#include "base/path.h"
#include "gfx/layers.h"
#include "platform/win.h"
#include "screens/screens.h"

class CKeyManager;
class CBuffer;
struct SpriteRecord;
struct ImageSlot;

// SurfaceDesc, the descriptor of one engine surface as handed to a menu
// screen, is declared with the screens (screens/prog_mode.h).

class CKivBase : public IWinHook {
 public:
  CKivBase();
  ~CKivBase() override;
  LRESULT OnMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  // set-up and shutdown
  int Init(CKeyManager* keyManager, CWindow* window, HINSTANCE hInstance);
  void CheckOsVersion();
  // main loop
  void Run();
  void StartUp();
  int PumpMessage();
  void ProcessFrame();
  void Cleanup();
  // window messages
  LRESULT OnClose(HWND hWnd);
  void OnCommand(HWND hWnd, int id);
  void OnActivate(HWND hWnd);
  // input dispatch and hot keys
  void DispatchInput();
  void DispatchInputWhileSkipping();
  int WaitKeyRelease(int mask, int dispatch);
  void OnCtrl();
  void OnPageUp();
  void OnPageDown();
  void OnHome();
  void OnEnd();
  void OnKeyZ();
  void OnKeyX();
  void OnKeyC();
  void OnKeyV();
  // paths and installation
  int SetupPaths();
  void ReadSetupIni();
  int EnsureSaveFolder(const char* subfolder);
  int ExportBmp(const char* fileName, const void* data, DWORD size);
  // tables
  void BuildMulTable();
  void BuildBlendTable();
  // runners
  int RunConfirmDialog(int type);
  int RunSaveMode();
  int RunLoadMode();
  void QuickSave();
  int LoadQuickSlot();
  void RunCGMode();
  void RunBGMMode();
  void RunHMode();
  void RunEndMode();
  int RunConfigMode();
  void RunMovieMode(const char* movieName, int optionA, int optionB);
  void SetMenuBusy(int restore);
  void SyncPatchMenu();

  // The descriptors the runners hand to the screens.
  SurfaceDesc DisplayDesc();
  SurfaceDesc BaseDesc();
  SurfaceDesc PreviousDesc();

  HWND m_hWnd;
  CKeyManager* m_pKeyManager;
  CBlandLogo m_BlandLogo;
  CSaveMode m_SaveMode;
  CCGMode m_CGMode;
  CBGMMode m_BGMMode;
  CHMode m_HMode;
  CMovieMode m_MovieMode;
  CEndMode m_EndMode;
  CMsgMode m_MsgMode;
  CConfigMode m_ConfigMode;
  CArc m_GrpArc;
  CArc m_ScrArc;
  CArc m_CvArc;
  CArc m_BgmArc;
  CArc m_SeArc;
  CWeather m_Weather;
  COverlay m_Overlay;
  int m_bScreenRunning;
  int m_bSavedScreenRunning;
  int m_bLogOpen;
  int m_bSpriteChanged;
  int m_bSystemSpritesPending;
  CBuffer* m_pBackBuffer;
  ImageSlot* m_pNameWindow;  // the message-window images (gfx/images.h)
  ImageSlot* m_pMsgCell;
  ImageSlot* m_pNameCell;
  CPath m_pathRunning;
  CPath m_pathInstalled;
  char* m_strExeName;
  int m_bSaveAllowed;
  int m_bLoadAllowed;
  int m_bQuit;
  int m_bToTitle;
  POINT m_ptCursor;
  int m_bInPass;
  int m_bRepeatFrameProc;
  int m_bVoiceLocal;
  char m_szVoiceArcPath[261];
  char m_szSetupIniPath[261];
  int m_bRelaunch;
  DWORD m_dwLastUpdate;
  int m_nRasterPhase;
  int m_nRasterMode;
  int m_bReadColor;
  int m_nRbtnValue;
  int m_nSpriteChangeState;
  int m_bNtFamily;
  int m_bConfirmOpen;
  int m_bContentFlag;
  BYTE m_MulTable[256][256];
  BYTE m_BlendTable[256][256][256];
  DWORD m_dwLastPump;

  CKivBase(const CKivBase&) = delete;
  CKivBase& operator=(const CKivBase&) = delete;
};

// 256 rows of 256 bytes: [i][j] = i * j / 255.
extern BYTE** g_ppAlphaMul;
void BuildAlphaTable();

// The frame-procedure protocol.
typedef void (*FrameProc)();
extern FrameProc g_pfnFrameProc;
extern int g_bRunFrameProc;
// How long the main loop's next step may wait for input alone (0: it paces
// a pass a millisecond): while the scene only waits for the player, until
// the next frame update that changes what is seen or heard, or at a prompt
// in auto mode its deadline.
DWORD MainLoopIdleMs();

// outPath holds 261 bytes.
int FindCdFile(char* outPath, CKivBase* engine, const char* pattern);
// CKivBase::SetupPaths after it has taken the running program's path: the
// installation settings from "setup.ini" and the registry, and the relaunch
// decision (0 when the registered program is another existing file).
int SetupPathsFromRunningPath(CKivBase* engine, const char* runningPath);
const char* FindGlobalVariable(const char* name, int* outValue);
void ReturnToTitle(HWND hWnd);
// The steps that the return to the title and the script's "backtitle" share.
// First: the message mode normal; the music (unless kept), the environment
// sound with their fades, the voice and sound-effect slot 0 stopped (a wait
// for that slot released); PND_AVI until the scene reset, the AVI stopped;
// the backlog emptied, the current window's cursor at its origin, the page
// empty.
void StopStoryForTitle();
// Then: running macros ended, TITLE loaded at START, the read marks saved,
// the control stack cut to "top", the caption the bare title, and the scene
// reset installed as the frame procedure.
void EnterTitleScript();
void ShowAboutBox(HWND hWnd);

// ---- input dispatch ------------------------------------------------------------
// Switches skip mode on or off (the V hot key, the "startskip" window button,
// the typewriter at unread text).
void ToggleSkipMode();
INT_PTR AboutDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
void OnPaint(HWND hWnd);
