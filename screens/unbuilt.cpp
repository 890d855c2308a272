// Parts of the menu screens that exist before the screens are built.
#include "screens/config.h"
#include "screens/screens.h"

CConfigMode::CConfigMode() { BuildConfigDefaults(&g_ConfigDefault); }
