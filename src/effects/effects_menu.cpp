// The Effects menu's table: a row per entry index, as the menu lists them.
#include "effects/effects.h"

#include "expr/evaluator.h"

namespace {

struct EffectEntry {
  int item;
  void (*command)();
};

const EffectEntry effectTable[] = {
    {0, EffectEcho},              // Echo...
    {2, EffectBackward},          // Backward
    {3, EffectInvert},            // Invert
    {5, EffectRampVolume},        // Ramp volume...
    {6, EffectSetVolume},         // Set volume...
    {7, EffectMaximiseVolume},    // Maximise volume
    {9, EffectResize},            // Resize Sample...
    {10, EffectDcOffset},         // Set DC offset...
    {12, EffectLowPass},          // Low pass filter
    {13, EffectHighPass},         // High pass filter
    {14, EffectNoiseGate},        // Noise gate...
    {15, EffectFindPeak},         // Find peak
    {17, EffectPitch},            // Pitch...
    {18, EffectFlange},           // Flange...
    {19, EffectPhaseShift},       // Phase shift...
    {21, OpenEvaluatorWindow},    // Expression...
};

}  // namespace

void RunEffectsEntry(int item) {
  for (const EffectEntry& e : effectTable)
    if (e.item == item && e.command) e.command();
}
