// What runs while and after voice 0 plays: the play-position line, the
// hand-over to the scope, the stop with its fade-out, and dragging the two
// loop markers with the optional snap to a quiet point.
#pragma once
#include <cstdint>

// The fade at both ends of a playback: every frame, 60 units an update.
enum : int { FADE_RATE = 0x3C };

// The volume step a playback fades in to, from the volume slider.
int PlayVolumeStep();
// Plays the loop [loopStart, loopEnd) forwards from `from` (inside or before
// it), round until stopped, fading in as the play buttons do.
void PlayLoopFrom(int32_t from);

// Called by the main loop on every pass while something plays.
void UpdatePlayLine();
// Fades the voice out, erases the line, clears the scope, frees the pointer.
// Safe to call when nothing plays.
void StopPlayback();
// A button went down in the loop-marker strip: follow the drag of the marker
// under the pointer, then restart a playing voice on the new loop.
void EditLoopMarker();
// The position nearest p, searching towards low and towards high, whose sample
// has a magnitude of at most 2; a tie goes backwards.
int32_t FindQuietPoint(int32_t p, int32_t low, int32_t high);

// Policy behind the play line: is p drawn for the current view, and where.
bool PlayLineInView(int32_t p);
