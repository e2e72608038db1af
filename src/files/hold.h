// The hold snapshot: the whole sample's card bytes in "tkl_hold.tmp" in the
// start directory, kept until shutdown.
#pragma once
#include <cstdint>

// 1 when the snapshot was taken (or there is no sample to take), 0 when
// it failed (after its message: the old snapshot stays).
int Hold();
void Recall();
// The hold a change takes first when the setting `autohold` is on: 1 when
// the change may go on (autohold off, or the hold taken); 0 after the hold's
// own message and "ERROR" / " Hold failed: nothing changed ", when the
// change must not run.
int AutoHold();

// The modified flag the held sample had when it was taken; a Load or a Save
// since then makes it 1, since the held bytes are in no file any more.
extern int16_t holdModified;
