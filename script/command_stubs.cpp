// Command handlers that are not built yet: each leaves this file for the file
// of its topic when it is built, and its row of the table stays as it is.
#include "script/commands.h"

// System commands.
void CmdTitle() {}
void CmdMemo() {}
void CmdMode() {}
void CmdExit() {}
void CmdPause() {}
void CmdWait() {}
void CmdBackTitle() {}
void CmdFloat() {}
void CmdFnt() {}
void CmdSaveEnable() {}
void CmdSaveDisable() {}
void CmdLoadEnable() {}
void CmdLoadDisable() {}
void CmdSkipEnable() {}
void CmdSkipDisable() {}
void CmdMax() {}
void CmdMin() {}
void CmdNum() {}
void CmdStr() {}
void CmdRand() {}
void CmdClrBacklog() {}

// Windows, buttons and gauges.
void CmdWbl() {}
void CmdWnd() {}
void CmdBtn() {}
void CmdGg() {}
void CmdCls() {}
void CmdWndOn() {}
void CmdWndOff() {}
void CmdBtnSet() {}
void CmdBtnReset() {}
void CmdBtnOn() {}
void CmdBtnOff() {}
void CmdBtnEnable() {}
void CmdBtnDisable() {}
void CmdRbtn() {}
void CmdGgOn() {}
void CmdGgOff() {}

// Sprites, effects and overlays.
void CmdSpr() {}
void CmdCh() {}
void CmdBg() {}
void CmdFill() {}
void CmdMono() {}
void CmdEf() {}
void CmdEfex() {}
void CmdBout() {}
void CmdBin() {}
void CmdWout() {}
void CmdWin() {}
void CmdUd() {}
void CmdReadal() {}
void CmdChOn() {}
void CmdChOff() {}
void CmdBgOn() {}
void CmdBgOff() {}
void CmdCgOn() {}
void CmdAnmNum() {}
void CmdRaster() {}
void CmdBmp() {}
void CmdFall() {}
void CmdFilter() {}

// Sound and movie.
void CmdCv() {}
void CmdBgmOn() {}
void CmdBgmOff() {}
void CmdEnvOn() {}
void CmdEnvOff() {}
void CmdSeOn() {}
void CmdSeOff() {}
void CmdCvOn() {}
void CmdCvOff() {}
void CmdAvi() {}
void CmdMovie() {}
