// The Effects menu's commands (their menu rows are in app/screen_tables.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

struct Dialog;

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
// the position in samples (measure 0) or in milliseconds at rate (measure 1).
void PeakMessage(int value, int32_t at, int measure, long double rate, char* text, size_t size);

// The dialogs, whose values last from one use to the next, and their rows.
enum RampRow { RAMP_START, RAMP_END };
enum VolumeRow { VOLUME_GAIN };
enum OffsetRow { OFFSET_VALUE };
enum EchoRow { ECHO_DELAY, ECHO_DECAY, ECHO_EXTEND };
enum ResizeRow { RESIZE_LENGTH, RESIZE_INTERPOLATION, RESIZE_KEEP_PITCH };
enum GateRow { GATE_THRESHOLD, GATE_REDUCTION, GATE_ATTACK, GATE_HOLD, GATE_RELEASE };
enum PitchRow { PITCH_SEMITONES, PITCH_CENTS, PITCH_MODE };
enum FlangeRow { FLANGE_DELAY, FLANGE_DEPTH, FLANGE_RATE, FLANGE_FEEDBACK, FLANGE_MIX };
enum PhaseRow { PHASE_STAGES, PHASE_CENTRE, PHASE_RATE, PHASE_DEPTH, PHASE_FEEDBACK, PHASE_MIX };
extern Dialog RampDialog;     // Start, End: 0 ... 400 % in steps of 5
extern Dialog VolumeDialog;   // Volume: 0 ... 400 % in steps of 5
extern Dialog OffsetDialog;   // Offset: -128 ... 127, opened at the value that centres B
extern Dialog EchoDialog;         // Delay 10 ... 2000 ms, Decay 0 ... 95 %, Extend
extern Dialog ResizeDialog;       // Length, Interpolation (None, Linear)
extern Dialog ResizeWholeDialog;  // the same and Keep pitch, when B is the whole sample
extern Dialog GateDialog;         // Threshold, Reduction, Attack, Hold, Release
extern Dialog PitchDialog;        // Semitones, Cents, Mode (Resample, Keep length)
extern Dialog FlangeDialog;       // Delay, Depth (tenths of ms), Rate (tenths of Hz), Feedback, Mix
extern Dialog PhaseDialog;        // Stages, Centre, Rate (tenths of Hz), Depth (half octaves), Feedback, Mix
