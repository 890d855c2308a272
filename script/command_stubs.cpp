// Command handlers that are not built yet: each leaves this file for the file
// of its topic when it is built, and its row of the table stays as it is.
#include "script/commands.h"
