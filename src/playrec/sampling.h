// The sampling window: the card records its input continuously into a ring
// in conventional memory while the window is open (the level meter and the
// monitor), and SAMPLE copies the incoming bytes into card memory from
// address 0 as the new sample.
//
// The ring is refilled from the card's record-DMA interrupt
// (OnRecordBufferFull); the window's loop reads behind it. Everything else
// runs on the editor's one thread.
#pragma once
#include <cstdint>

enum : int { RECORD_RING_BYTES = 32768 };

// The window's state, kept between openings.
extern int32_t recordRate;           // Hz
extern char recordRateText[6];       // the rate field's text
extern unsigned char levelStartOn;   // the Level Start check box
int RatePreset();                    // 0 typed, 1 11025, 2 22050, 3 44100
long double RecordLength();          // the length slider's value, in bytes
long double LevelPercent();          // the level slider's value
void SetRecordLength(long double bytes);
void SetLevelPercent(long double percent);

// Allocated while the window is open, else null.
extern int8_t* RecordRing;
// Bytes of the window's recording copied into card memory so far (0 from
// the window's opening until SAMPLE).
extern volatile int32_t recordWritten;

// The Sam@ple command.
void SampleWindow();
// The record-DMA callback while the window is open: restarts the transfer
// at the start of the ring.
void OnRecordBufferFull();
// The event loop's change callback of the window: the readouts of the length
// (control 4) and the level (control 7).
void ShowSamplingReadouts(int control);

// ---- policy, as pure functions ---------------------------------------------
// A rate typed into the field (2400 ... 44100): the rate the ADC runs at for
// it, or 0 when it is refused.
int32_t AcceptedRecordRate(const char* text);
// The Level Start threshold for a level in percent.
int LevelThreshold(long double percent);
// Folds the ring bytes [last, p) (wrapping when p < last) into peak; returns
// whether one of them reached threshold (pass 256 to never reach it).
bool FoldRingBytes(const int8_t* ring, int last, int p, int* peak, int threshold);
// The ring position as read from the card, never past the ring's end.
int ClampRingPosition(unsigned position);
