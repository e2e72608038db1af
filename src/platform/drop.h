// Files dropped on the machine's window. No PC has this: it is a service of
// this machine alone (as a multiplex function would be), which a program asks
// when it is ready for one, between passes of its main loop. A drop stays
// waiting until the program takes it; a newer drop replaces one not taken.
#pragma once

// 1 when a drop waits.
int DropWaiting();
// The next item of the waiting drop, as a DOS path: in C: when it lies in
// C:'s folder, else on the drive its folder is mapped as (D: on), say
// "D:\SONG~1.FLA"; a dropped folder gives its files, in DOS-name order.
// 0 when the drop has no more items (or none waits).
int DropNext(char* path, unsigned size_bytes);
// Ends the waiting drop; what was not taken of it is forgotten.
void DropDone();
