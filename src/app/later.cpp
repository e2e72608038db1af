// The wiring of the later folders' commands into the shell. Each entry stays
// null until its folder exists.
#include "app/later.h"

LaterHooks later = {};
