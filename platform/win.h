// The platform layer as a whole: every family the engine calls.
#pragma once

#include "platform/wintypes.h"
#include "platform/kernel.h"
#include "platform/winmm.h"
#include "platform/user.h"
#include "platform/dinput.h"
#include "platform/gdi.h"
#include "platform/imm.h"
#include "platform/shell.h"
#include "platform/cpu.h"
#include "platform/dsound.h"
#include "platform/d3d9.h"
#include "platform/ddraw.h"
#include "platform/media.h"
