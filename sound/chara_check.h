// The voice character check: the lip-sync data of the last voice and the
// time it started, and the mouth rule that sprite drawing asks.
//
// A ".cog" file (little-endian): 20 header bytes, then at most 16 pairs of
// unsigned 32-bit milliseconds {start, end} after the voice's start, ended
// by a pair of -1 words. Each pair is a time during which the mouth rests;
// after the last pair's end (for an empty list, after the header's word at
// bytes 16..19) it rests too.
#pragma once

#include "platform/win.h"

class CArc;

struct CCharaCheck {
  void* m_pCogData;      // the whole ".cog" file of the last voice, or null
  DWORD m_dwVoiceStart;  // program clock when the current voice started
  int m_nCountA;         // 5: rows of the voice table A, the first row of table B
  int m_nCountB;         // 16: rows of table B
  int m_nCountAll;       // 21: characters of both tables
  DWORD m_dwCogBytes;    // the size of m_pCogData

  // Loads a voice's ".cog" file: the member `name` of the voice archive when
  // one is given (the loose file is then not looked at), else the loose file
  // at `path`. 1, or 0 with no data held.
  int LoadData(CArc* archive, const char* path, const char* name);
  // Starts the lip sync of a voice (its ".cog" name): a name beginning with
  // "mwd" switches on the mouth tracks of the sprites named "T1" followed by
  // a character other than a digit; the start time is taken in any case. 1.
  int OnVoice(const char* name);
  // The mouth rule at `elapsed` ms after the voice started: 1 rests, 0 moves.
  // Without data the mouth rests.
  int MouthRests(DWORD elapsed) const;
};

// The mouth rule over ".cog" bytes; pairs that do not wholly lie in the data
// count as absent.
int CogMouthRests(const BYTE* data, DWORD size, DWORD elapsed);

// Switches every mouth track off (the voice channel stopped).
void StopLipSync();
