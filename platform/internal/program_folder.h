// The program's folder at the layer's edges towards the player.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Text for the player (UTF-8) in which the name the program's folder is shown
// to the engine under (drive "C:", when its own name does not fit the
// engine's paths) is written as the real folder's name. Text without it is
// returned as it is.
std::string WithRealFolderName(std::string_view utf8);

}  // namespace plat
