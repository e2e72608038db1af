#include "workspace/workspace.h"

Workspace ws;
