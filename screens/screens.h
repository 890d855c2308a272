// The menu screens the engine object embeds.
#pragma once

#include "gfx/buffer.h"
#include "screens/bgm_mode.h"
#include "screens/bland_logo.h"
#include "screens/cg_mode.h"
#include "screens/config_mode.h"
#include "screens/end_mode.h"
#include "screens/h_mode.h"
#include "screens/movie_mode.h"
#include "screens/msg_mode.h"
#include "screens/prog_mode.h"
#include "screens/save_mode.h"
