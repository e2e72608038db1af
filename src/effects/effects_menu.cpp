// The Effects menu's table: a row per entry index, as the menu lists them.
#include "effects/effects.h"

#include "effects/effect_run.h"
#include "expr/evaluator.h"
#include "workspace/workspace.h"

namespace {

// The undo step of each entry: B replaced (STEP_RANGE), B reversed
// (STEP_REVERSE), or none (Find peak changes no sample; the evaluator's
// window takes a step per Calculate itself).
struct EffectEntry {
  int item;
  void (*command)();
  StepKind step;
};

const EffectEntry effectTable[] = {
    {0, EffectEcho, STEP_RANGE},              // Echo...
    {2, EffectBackward, STEP_REVERSE},        // Backward
    {3, EffectInvert, STEP_RANGE},            // Invert
    {5, EffectRampVolume, STEP_RANGE},        // Ramp volume...
    {6, EffectSetVolume, STEP_RANGE},         // Set volume...
    {7, EffectMaximiseVolume, STEP_RANGE},    // Maximise volume
    {9, EffectResize, STEP_RANGE},            // Resize Sample...
    {10, EffectDcOffset, STEP_RANGE},         // Set DC offset...
    {12, EffectLowPass, STEP_RANGE},          // Low pass filter
    {13, EffectHighPass, STEP_RANGE},         // High pass filter
    {14, EffectNoiseGate, STEP_RANGE},        // Noise gate...
    {15, EffectFindPeak, STEP_NONE},          // Find peak
    {17, EffectPitch, STEP_RANGE},            // Pitch...
    {18, EffectFlange, STEP_RANGE},           // Flange...
    {19, EffectPhaseShift, STEP_RANGE},       // Phase shift...
    {21, OpenEvaluatorWindow, STEP_NONE},     // Expression...
};

}  // namespace

StepPlan EffectStepPlan(int item) {
  for (const EffectEntry& e : effectTable)
    if (e.item == item && e.step != STEP_NONE && ws.sampleLength > 0) {
      const EffectRange b = CurrentEffectRange();
      return {e.step, b.start, b.end, 1};
    }
  return {STEP_NONE, 0, 0, 0};
}

void RunEffectsEntry(int item) {
  for (const EffectEntry& e : effectTable)
    if (e.item == item && e.command) e.command();
}
