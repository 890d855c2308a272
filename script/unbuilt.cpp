// Entry points of the interpreter that are called already and not built yet:
// each leaves this file for its own when it is.
#include "script/line_step.h"
#include "script/loader.h"
#include "script/script.h"
