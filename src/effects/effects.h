// The Effects menu: one table row per entry, and the commands behind them.
#pragma once
#include <cstddef>
#include <cstdint>

struct EffectDialog;

// Runs the Effects menu's entry `item` (0 ... 21) through the table; an
// entry with no command does nothing.
void RunEffectsEntry(int item);

// The commands (each finds its range B, stops playback, and redraws).
void EffectBackward();
void EffectInvert();
void EffectRampVolume();
void EffectSetVolume();
void EffectMaximiseVolume();
void EffectDcOffset();
void EffectLowPass();
void EffectHighPass();
void EffectFindPeak();
void EffectEcho();
void EffectResize();
void EffectNoiseGate();
void EffectPitch();
void EffectFlange();
void EffectPhaseShift();

// Find peak's message for the peak value at position at (-1: a silent range),
// the position in samples (measure 0) or in seconds at rate as the readouts
// write them (measure 1); the level in dB signed.
void PeakMessage(int value, int32_t at, int measure, long double rate, char* text, size_t size);

// The dialogs, whose values last from one use to the next.
extern EffectDialog RampDialog;     // Start, End: 0 ... 400 % in steps of 5
extern EffectDialog VolumeDialog;   // Volume: 0 ... 400 % in steps of 5
extern EffectDialog OffsetDialog;   // Offset: -128 ... 127, opened at the value that centres B
extern EffectDialog EchoDialog;         // Delay 10 ... 2000 ms, Decay 0 ... 95 %, Extend
extern EffectDialog ResizeDialog;       // Length, Interpolation (None, Linear)
extern EffectDialog ResizeWholeDialog;  // the same and Keep pitch, when B is the whole sample
extern EffectDialog GateDialog;         // Threshold, Reduction, Attack, Hold, Release
extern EffectDialog PitchDialog;        // Semitones, Cents, Mode (Resample, Keep length)
extern EffectDialog FlangeDialog;       // Delay, Depth (tenths of ms), Rate (tenths of Hz), Feedback, Mix
extern EffectDialog PhaseDialog;        // Stages, Centre, Rate (tenths of Hz), Depth (half octaves), Feedback, Mix
