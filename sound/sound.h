// Engine-wide sound state and the entries every subsystem uses to stop sound.
#pragma once

#include "platform/win.h"

struct SoundChannel {
  char m_szName[260];  // the file that plays; empty when none
  int m_bEndPosted;
};

struct SoundSystem {
  SoundChannel m_Channels[19];
};
extern SoundSystem g_SoundSystem;

extern int g_nBgmKeep;
extern char g_szBgmName[260];
extern int g_nBgmMode;
extern int g_nEnvMode;
extern char g_szEnvName[260];
extern int g_nSeMode;

// The sound system: started with the window (1 when a device opened), and
// released at shutdown.
extern int g_bSoundEnabled;
int SoundInit(HWND hWnd);
void SoundRelease();

void SoundStopChannel(int channel);
void OnSoundChannelEnd(int channel);
void StopAvi();
