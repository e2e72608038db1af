// The user-interface toolkit, all of it.
#pragma once
#include "ui/codes.h"
#include "ui/input.h"
#include "ui/draw.h"
#include "ui/window.h"
#include "ui/menu.h"
#include "ui/control.h"
#include "ui/scrollbar.h"
#include "ui/textedit.h"
#include "ui/chooser.h"
#include "ui/chain.h"
