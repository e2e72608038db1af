// The sound library's file access over an open DOS file handle, shared by
// the reading and the writing of sound files.
#pragma once
#include <sndfile.h>

// The user data of DosVirtualIo: the handle, and whether a write did fewer
// bytes than asked (a full disk) or failed.
struct DosSoundIo {
  int handle;
  int failed;
};

SF_VIRTUAL_IO DosVirtualIo();
