// screens/ is the menu screens the engine object embeds (here): the brand
// logo, the settings, save and load, the galleries, the music room, the
// endings, the movie, the yes/no questions. It includes base/, platform/,
// gfx/, scene/, script/ and sound/, and from app/ the application and engine
// objects, the display, the key manager and the child windows.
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
