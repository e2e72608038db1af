// The level, polarity, filter and peak effects: Backward, Invert, Ramp
// volume, Set volume, Maximise volume, Set DC offset, the low and high pass
// filters and Find peak.
#include <algorithm>
#include <cstdio>

#include "card/card.h"
#include "effects/effect_dsp.h"
#include "effects/effect_run.h"
#include "effects/effects.h"
#include "ui/window.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace {

// The chunk functions around the processing.
void InvertChunk(void*, int8_t* x, int32_t n) { InvertSamples(x, n); }
void ScaleChunk(void* gain, int8_t* x, int32_t n) { ScaleSamples(x, n, *(double*)gain); }
void OffsetChunk(void* offset, int8_t* x, int32_t n) { OffsetSamples(x, n, *(int*)offset); }
void RampChunk(void* ramp, int8_t* x, int32_t n) { RampSamples((GainRamp*)ramp, x, n); }
void FilterChunk(void* filter, int8_t* x, int32_t n) { FilterSamples((OnePole*)filter, x, n); }
void ScanChunk(void* scan, int8_t* x, int32_t n) { ScanLevels((LevelScan*)scan, x, n); }

// One rewriting pass of fn over B.
void RewriteOnce(const char* message, EffectRange b, EffectChunkFn fn, void* state) {
  EffectRun run;
  if (!run.Open(message, EffectChunks(b.Length()))) return;
  run.Rewrite(b, fn, state);
}

// One reading pass over B; 0 when the buffers could not be had.
int ScanOnce(const char* message, EffectRange b, LevelScan* scan) {
  EffectRun run;
  if (!run.Open(message, EffectChunks(b.Length()))) return 0;
  run.Scan(b, ScanChunk, scan);
  return 1;
}

void OffsetTexts(int32_t value, char first[16], char second[16]) {
  std::snprintf(first, 16, "%+ld", (long)value);
  second[0] = '\0';
}

}  // namespace

Dialog RampDialog = {"RAMP VOLUME", "RAMP", 2,
                           {{"Start:", 0, 400, 5, 100, GainTexts}, {"End:", 0, 400, 5, 0, GainTexts}}};
Dialog VolumeDialog = {"SET VOLUME", " SET ", 1, {{"Volume:", 0, 400, 5, 100, GainTexts}}};
Dialog OffsetDialog = {"SET DC OFFSET", " SET ", 1, {{"Offset:", -128, 127, 1, 0, OffsetTexts}}};

void PeakMessage(int value, int32_t at, int measure, long double rate, char* text, size_t size) {
  if (at < 0) {
    std::snprintf(text, size, " Silence: every sample is 0 ");
    return;
  }
  // The position as the readouts write it: a sample, or seconds at the play
  // rate; the level signed as Set volume's readout writes a gain.
  char readout[16], where[32];
  FormatReadout(at, measure, rate, readout);
  if (measure == 1)
    std::snprintf(where, sizeof where, "%s s", readout);
  else
    std::snprintf(where, sizeof where, "sample %ld", (long)at);
  std::snprintf(text, size, " Peak %d (%+.1f dB) at %s ", value, LevelDb(value), where);
}

void EffectBackward() {
  EffectRange b;
  if (!EffectBegin(&b)) return;
  const int32_t pairs = b.Length() / 2;
  EffectRun run;
  if (!run.Open("Reversing", (pairs + EFFECT_CHUNK - 1) / EFFECT_CHUNK)) return;
  // A chunk from each end, each reversed, written at the other end; the
  // middle sample of an odd range stays.
  for (int32_t lo = b.start, hi = b.end; hi - lo >= 2;) {
    const int32_t n = std::min((int32_t)EFFECT_CHUNK, (hi - lo) / 2);
    CardMemRead(run.chunk[0], 0, (CardAddress)lo, (int16_t)n);
    CardMemRead(run.chunk[1], 0, (CardAddress)(hi - n), (int16_t)n);
    ReverseSamples(run.chunk[1], n);
    // The reversed top equals the bottom exactly when the reversed bottom
    // equals the top: then both writes would change nothing.
    if (!std::equal(run.chunk[0], run.chunk[0] + n, run.chunk[1])) {
      ReverseSamples(run.chunk[0], n);
      if (!run.WillChange()) break;
      CardMemWrite(run.chunk[1], 0, (CardAddress)lo, (int16_t)n);
      CardMemWrite(run.chunk[0], 0, (CardAddress)(hi - n), (int16_t)n);
    }
    run.Step();
    lo += n;
    hi -= n;
  }
}

void EffectInvert() {
  EffectRange b;
  if (EffectBegin(&b)) RewriteOnce("Inverting", b, InvertChunk, nullptr);
}

void EffectRampVolume() {
  EffectRange b;
  if (!EffectBegin(&b)) return;
  if (!RunEffectDialog(&RampDialog)) {
    EffectCancelled();
    return;
  }
  GainRamp ramp = {(double)RampDialog.rows[RAMP_START].value, (double)RampDialog.rows[RAMP_END].value, b.Length(), 0};
  RewriteOnce("Ramping volume", b, RampChunk, &ramp);
}

void EffectSetVolume() {
  EffectRange b;
  if (!EffectBegin(&b)) return;
  if (!RunEffectDialog(&VolumeDialog)) {
    EffectCancelled();
    return;
  }
  double gain = VolumeDialog.rows[VOLUME_GAIN].value / 100.0;
  RewriteOnce("Setting volume", b, ScaleChunk, &gain);
}

void EffectMaximiseVolume() {
  EffectRange b;
  if (!EffectBegin(&b)) return;
  EffectRun run;
  if (!run.Open("Maximising volume", 2 * EffectChunks(b.Length()))) return;
  LevelScan scan;
  run.Scan(b, ScanChunk, &scan);
  double gain = MaximiseGain(scan);
  if (gain > 0) run.Rewrite(b, ScaleChunk, &gain);
}

void EffectDcOffset() {
  EffectRange b;
  if (!EffectBegin(&b)) return;
  LevelScan scan;
  if (!ScanOnce("Measuring DC offset", b, &scan)) return;
  OffsetDialog.rows[OFFSET_VALUE].value = CentringOffset(scan);
  if (!RunEffectDialog(&OffsetDialog)) {
    EffectCancelled();
    return;
  }
  int offset = OffsetDialog.rows[OFFSET_VALUE].value;
  RewriteOnce("Setting DC offset", b, OffsetChunk, &offset);
}

void EffectLowPass() {
  EffectRange b;
  if (!EffectBegin(&b)) return;
  OnePole filter = LowPassFilter(2000, ws.sampleRate);
  RewriteOnce("Filtering", b, FilterChunk, &filter);
}

void EffectHighPass() {
  EffectRange b;
  if (!EffectBegin(&b)) return;
  OnePole filter = HighPassFilter(200, ws.sampleRate);
  RewriteOnce("Filtering", b, FilterChunk, &filter);
}

void EffectFindPeak() {
  EffectRange b;
  if (!EffectBegin(&b)) return;
  LevelScan scan;
  {
    EffectRun run;
    if (!run.Open("Finding peak", EffectChunks(b.Length()))) return;
    run.Scan(b, ScanChunk, &scan);
    if (scan.peakAt >= 0) {
      const int32_t at = b.start + scan.peakAt;
      ws.blockStart = ws.blockEnd = at;
      ws.blockMarked = 1;
      const int32_t width = ws.viewEnd - ws.viewStart;
      if (at < ws.viewStart || at >= ws.viewEnd) {
        ws.prevViewStart = ws.viewStart;
        ws.prevViewEnd = ws.viewEnd;
        ws.viewStart = std::clamp(at - width / 2, (int32_t)0, std::max(ws.sampleLength - width, (int32_t)0));
        ws.viewEnd = ws.viewStart + width;
      }
    }
  }   // the view drawn with the insert place before the box covers it
  char text[80];
  PeakMessage(scan.peakValue, scan.peakAt < 0 ? -1 : b.start + scan.peakAt, ws.measure, ws.playRate, text,
              sizeof text);
  ShowMessageBox(125, "FIND PEAK", text, "OKEY", nullptr);
}
