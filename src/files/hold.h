// The hold snapshot: the whole sample's card bytes in "tkl_hold.tmp" in the
// start directory, kept until shutdown.
#pragma once
#include <cstdint>

void Hold();
void Recall();

// The modified flag the held sample had when it was taken; a Load or a Save
// since then makes it 1, since the held bytes are in no file any more.
extern int16_t holdModified;
