// The movie player: a multimedia stream decodes a movie file into the movie
// surface of the application's CDirectDraw and plays its sound track, and a
// render thread of its own draws each new frame onto the main window every
// 30 ms. The thread is started once and parked except while a movie plays.
#pragma once

#include <atomic>

#include "base/thread.h"
#include "platform/win.h"

class CDirectDraw;

class CDirectShow : public CThread {
 public:
  CDirectShow();
  // Lets a parked render thread run again and stops it.
  ~CDirectShow() override;

  // The render loop: a frame every 30 ms (less the time the tick took) until
  // the stop event.
  int Run() override;
  // 0 or -1 (after the warning box, except for a file without a picture).
  virtual int Open(const char* path);
  virtual int Close(int flag);
  // Operations 6 to 8 and 13 to 16 give -1, IsRunning 0, while no stream
  // exists.
  virtual int Play();
  virtual int Resume();
  virtual int Pause();
  virtual int PauseSync();
  virtual int IsRunning();
  virtual int GetLoop();
  // 1 when unchanged, else 0 after storing.
  virtual int SetLoop(int loop);
  virtual int GetTimeMs();
  virtual int GetFrame();
  virtual void SeekMs(int ms);
  virtual int GetDurationMs();
  // Attenuation 0 (loudest) to 100 (silent).
  virtual int SetVolume(int attenuation);
  virtual int GetVolume();
  virtual int* HasVideoFlag();
  virtual int IsDrawing();
  virtual int HasAudio();
  virtual int IsPaused();
  virtual int IsLarge();
  virtual void SetPos(int x, int y);
  virtual void GetRect(RECT* rect);

  // Starts the render thread running: 0, or 1 when it was not started.
  int Init(HWND hWnd);
  // Parks (0) or resumes (1) the render thread between its ticks.
  void SetThreadRunning(int run);
  // One render tick's work: 1, or 0 when nothing is to be drawn.
  int UpdateFrame();
  void CreateVideoSample();

  // Read by the other thread (the render thread and the main thread).
  std::atomic<int> m_bBusy;
  std::atomic<int> m_bThreadRunning;
  CDirectDraw* m_pDirectDraw;
  IAMMultiMediaStream* m_pAMMultiMediaStream;
  IMultiMediaStream* m_pMultiMediaStream;
  IMediaStream* m_pMediaStream;
  IDirectDrawMediaStream* m_pDDStream;
  IDirectDrawStreamSample* m_pSample;
  IBasicAudio* m_pBasicAudio;
  LONGLONG m_llSavedTime;
  WCHAR m_wszPath[260];
  char m_szPath[260];
  int m_bSampleOk;
  int m_bHasVideo;
  int m_bOpen;
  std::atomic<int> m_nPaused;
  int m_bLoop;
  LONGLONG m_llTimePerFrame;
  int m_bDrawing;
  int m_bHasAudio;
  int m_nVolume;
  int m_nX;
  int m_nY;
  int m_nWidth;
  int m_nHeight;
  int m_bLarge;

  CDirectShow(const CDirectShow&) = delete;
  CDirectShow& operator=(const CDirectShow&) = delete;

 private:
  // Parks the thread while a movie is open and it runs, and lets it run
  // again afterwards (the steps around Pause in Close and PauseSync).
  int PauseHeld();
  // The render thread's own device context of the main window, taken on
  // the main thread by Init (window device contexts are handed out there).
  HWND m_hWnd = nullptr;
  HDC m_hWindowDC = nullptr;
};

// The volume of the interface for an attenuation: -10000 at 100, else
// -(a x a) / 2.
LONG MovieVolumeOf(int attenuation);
