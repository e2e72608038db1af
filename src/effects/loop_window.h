// The loop window (Edit menu): the loop's seam shown and measured, its ends
// moved by steps, typed or found, the crossfade that joins the seam, and the
// loop heard from just before its end.
#pragma once
#include <cstdint>

// Opens the window on the current loop (with Loop off or an empty loop, on
// the loop the handles would show when Loop is turned on); " No sample
// loaded " without a sample. OK keeps the loop and the crossfades done;
// CANCEL brings back the loop and the data of when it opened.
void LoopWorkbench();

// The best seam with one end fixed: the other end (movingEnd: e, else s)
// within radius of where it is, the loop kept inside the sample, read from the
// card a piece at a time. The end as it is when there is no candidate or no
// memory for the pieces.
int32_t FindSeamOnCard(bool movingEnd, int32_t s, int32_t e, int32_t radius);
// x[first, first + count) of the sample from the card into buffer (which must
// be conventional memory), 0 outside the sample.
void ReadCardSpan(int8_t* buffer, int32_t first, int32_t count);

// The seam picture's widths W (samples either side of the jump) in zoom order.
constexpr int32_t kSeamWidths[] = {16, 32, 64, 128, 256, 512};
// A duration in ms as samples of the sample's rate (at least 1).
int32_t MsToSamples(int32_t ms, int32_t rate);
// The seam error's readout: "E dB" as "12.3 (-28.1 dB)", "0.0 (-inf dB)".
void SeamErrorText(double error, double db, char* text, unsigned size);
