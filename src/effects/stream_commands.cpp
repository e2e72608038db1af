// Echo, Resize Sample, Noise gate, Pitch, Flange and Phase shift: the
// effects whose processing is an EffectStream. Every one runs through the
// length-changing replace, the ones that keep the length with M = N and the
// marks put back afterwards, so that one road moves their data: B read a
// chunk at a time, pushed through the stream, the result written over B's
// place behind the reading.
#include <algorithm>
#include <cstdio>

#include "card/card.h"
#include "effects/echo.h"
#include "effects/effect_run.h"
#include "effects/effects.h"
#include "effects/flange.h"
#include "effects/noise_gate.h"
#include "effects/phaser.h"
#include "effects/pitch.h"
#include "effects/resize.h"
#include "files/sample_file.h"
#include "platform/pc.h"
#include "ui/control.h"
#include "ui/window.h"
#include "workspace/workspace.h"

namespace {

enum : int32_t { BOUNCE = 2048 };   // samples per push and per pull

void Error(const char* text) { ShowMessageBox(125, "ERROR", text, "OKEY", nullptr); }

// The sample's own rate; the processing divides by it.
int32_t Rate() { return ws.sampleRate > 0 ? ws.sampleRate : 1; }

// A stream's work block and the two bounce buffers between the replace's
// reader and writer and the stream, all from conventional memory.
class StreamMemory {
 public:
  // At least one byte is asked for even when the stream needs no work memory, because Ok() takes a
  // null pointer as a failed allocation.
  explicit StreamMemory(uint32_t workBytes)
      : work(farmalloc(std::max<uint32_t>(workBytes, 1))),
        in((int8_t*)farmalloc(BOUNCE)),
        out((int8_t*)farmalloc(BOUNCE)) {}
  // Any of the three may be null after a partial failure, so each is tested and the ones that were
  // had are still given back.
  ~StreamMemory() {
    if (work) farfree(work);
    if (in) farfree(in);
    if (out) farfree(out);
  }
  // The object owns its three blocks; a copy would free them a second time.
  StreamMemory(const StreamMemory&) = delete;
  StreamMemory& operator=(const StreamMemory&) = delete;
  // "  Not enough memory  " when a block could not be had.
  bool Ok() const {
    // On failure the message and the cancel are dealt with here, so a caller has only to return.
    // It must ask before building a stream on `work`.
    if (work && in && out) return true;
    Error("  Not enough memory  ");
    EffectCancelled();
    return false;
  }
  void* work;
  int8_t* in;
  int8_t* out;
};

// What Produce gets through its untyped state pointer. Both pointers are borrowed: the stream and
// its memory belong to the command that called RunStream and outlive the pass.
struct StreamPass {
  EffectStream* stream;
  StreamMemory* memory;
};

// Handed to EffectRun::Replace as a callback; `state` must be a StreamPass. Alternates one push
// with as many pulls as yield output, and finishes with End and a last drain.
void Produce(void* state, EffectReader& in, EffectWriter& out) {
  StreamPass& p = *(StreamPass*)state;
  int8_t* const inBuf = p.memory->in;
  int8_t* const outBuf = p.memory->out;
  auto drain = [&] {
    // Pull has to be repeated until it gives 0 before the next Push: the streams keep a pointer
    // into inBuf rather than a copy, and the next read overwrites that buffer. One chunk can also
    // yield more than BOUNCE samples, as when a resize lengthens the block.
    for (int32_t k; (k = p.stream->Pull(outBuf, BOUNCE)) > 0;) out.Write(outBuf, k);
  };
  while (in.Left() > 0) {
    p.stream->Push(inBuf, in.Read(inBuf, BOUNCE));
    drain();
  }
  // Some streams hold output back until they know no more input follows. PitchKeepStream, for one,
  // stops limiting its output to the number of samples pushed once End is called, so the drain
  // after it is what brings out the tail.
  p.stream->End();
  drain();
}

// Runs the stream over B; 1 when the data changed.
int RunStream(const char* message, EffectRange b, EffectStream& stream, StreamMemory& memory) {
  // The stream fixes its result length when it is built, so the length is known before any sample
  // is processed. The marks are copied before the replace, which may move them.
  const int32_t m = stream.ResultLength();
  const int32_t markStart = ws.blockStart, markEnd = ws.blockEnd;
  const uint8_t marked = ws.blockMarked;
  EffectRun run;
  if (!run.Open(message, ReplaceSteps(b, m))) return 0;
  StreamPass pass = {&stream, &memory};
  if (!run.Replace(b, m, Produce, &pass)) return 0;
  // When the length differs, the marks are left as the replace set them, since the old end would
  // no longer fit the new data.
  if (m == b.Length()) {
    // Same length: the marks stay as they were.
    ws.blockStart = markStart;
    ws.blockEnd = markEnd;
    ws.blockMarked = marked;
  }
  return 1;
}

// Opens the dialog; 0 (the view drawn again) after CANCEL.
int Ask(Dialog* dialog, int (*accept)(const Dialog&) = nullptr) {
  if (RunEffectDialog(dialog, accept)) return 1;
  EffectCancelled();
  return 0;
}

// ---- readouts ----------------------------------------------------------------------

void MsTexts(int32_t v, char first[16], char second[16]) {
  // Each of these readouts fills two texts of 16 bytes for a row's value. The second must be
  // written even when there is nothing to say, so that no stale text remains in it.
  std::snprintf(first, 16, "%ld ms", (long)v);
  second[0] = '\0';
}
void PercentTexts(int32_t v, char first[16], char second[16]) {
  std::snprintf(first, 16, "%ld %%", (long)v);
  second[0] = '\0';
}
void SignedPercentTexts(int32_t v, char first[16], char second[16]) {
  // The plus flag shows the direction of the feedback: 5 reads "+5 %" and -5 reads "-5 %".
  std::snprintf(first, 16, "%+ld %%", (long)v);
  second[0] = '\0';
}
void DbTexts(int32_t v, char first[16], char second[16]) {
  std::snprintf(first, 16, "%ld dB", (long)v);
  // The same limit at which GateStream takes a floor of exactly 0 instead of working out the
  // power, so "mute" is literal.
  std::snprintf(second, 16, "%s", v <= -100 ? "mute" : "");
}
// Tenths of a millisecond or of a hertz, halves of an octave.
void TenthMsTexts(int32_t v, char first[16], char second[16]) {
  // The clamp keeps both parts within an unsigned short and the text within its 16 bytes. A value
  // of 25 reads "2.5 ms".
  v = std::clamp(v, 0, 9999);
  std::snprintf(first, 16, "%hu.%hu ms", (unsigned short)(v / 10), (unsigned short)(v % 10));
  second[0] = '\0';
}
void TenthHzTexts(int32_t v, char first[16], char second[16]) {
  v = std::clamp(v, 0, 9999);
  std::snprintf(first, 16, "%hu.%hu Hz", (unsigned short)(v / 10), (unsigned short)(v % 10));
  // At 0 the phaser does not sweep and its coefficient stays constant. The flanger's rate row
  // starts at 1, so it does not show this word.
  std::snprintf(second, 16, "%s", v == 0 ? "fixed" : "");
}
void OctaveTexts(int32_t v, char first[16], char second[16]) {
  v = std::clamp(v, 0, 99);
  // v counts half octaves: 5 gives 5 / 2 = 2 and 5 % 2 * 5 = 5, which reads "2.5 oct".
  std::snprintf(first, 16, "%hu.%hu oct", (unsigned short)(v / 2), (unsigned short)(v % 2 * 5));
  second[0] = '\0';
}
void CountTexts(int32_t v, char first[16], char second[16]) {
  std::snprintf(first, 16, "%ld", (long)v);
  second[0] = '\0';
}
void SignedTexts(int32_t v, char first[16], char second[16]) {
  std::snprintf(first, 16, "%+ld", (long)v);
  second[0] = '\0';
}
// The centre the phaser will use: at most 0.45 of the sample's rate.
void CentreTexts(int32_t v, char first[16], char second[16]) {
  // At a rate of 8000 Hz the limit is 3600, so a row value of 4000 reads "3600 Hz" and "(max)".
  // Only the text is limited; the row keeps its value and PhaserStream applies the limit itself.
  const int32_t highest = (int32_t)(0.45 * Rate());
  std::snprintf(first, 16, "%ld Hz", (long)std::min(v, highest));
  std::snprintf(second, 16, "%s", v > highest ? "(max)" : "");
}

// ---- the commands' shared shape -----------------------------------------------------

// Echo, Noise gate, Flange and Phase shift: the dialog, its values read as
// the stream's settings, the stream's work memory, the run over B.
template <typename Settings, typename Stream>
void SettingsStreamCommand(Dialog* dialog, const char* message, Settings (*read)(const Dialog&)) {
  EffectRange b;
  if (!EffectBegin(&b) || !Ask(dialog)) return;
  const Settings s = read(*dialog);
  StreamMemory memory(Stream::WorkBytes(s, Rate()));
  if (!memory.Ok()) return;
  Stream stream(s, Rate(), b.Length(), memory.work);
  RunStream(message, b, stream, memory);
}

EchoSettings EchoFrom(const Dialog& d) {
  EchoSettings s;
  s.delay_ms = d.rows[ECHO_DELAY].value;
  s.decay_percent = d.rows[ECHO_DECAY].value;
  s.extend = d.rows[ECHO_EXTEND].value != 0;
  return s;
}

GateSettings GateFrom(const Dialog& d) {
  GateSettings s;
  s.threshold_db = d.rows[GATE_THRESHOLD].value;
  s.reduction_db = d.rows[GATE_REDUCTION].value;
  s.attack_ms = d.rows[GATE_ATTACK].value;
  s.hold_ms = d.rows[GATE_HOLD].value;
  s.release_ms = d.rows[GATE_RELEASE].value;
  return s;
}

FlangeSettings FlangeFrom(const Dialog& d) {
  FlangeSettings s;
  s.delay_ms = d.rows[FLANGE_DELAY].value / 10.0;
  s.depth_ms = d.rows[FLANGE_DEPTH].value / 10.0;
  s.rate_hz = d.rows[FLANGE_RATE].value / 10.0;
  s.feedback_percent = d.rows[FLANGE_FEEDBACK].value;
  s.mix_percent = d.rows[FLANGE_MIX].value;
  return s;
}

PhaserSettings PhaseFrom(const Dialog& d) {
  PhaserSettings s;
  s.stages = d.rows[PHASE_STAGES].value;
  s.centre_hz = d.rows[PHASE_CENTRE].value;
  s.rate_hz = d.rows[PHASE_RATE].value / 10.0;
  s.depth_octaves = d.rows[PHASE_DEPTH].value / 2.0;
  s.feedback_percent = d.rows[PHASE_FEEDBACK].value;
  s.mix_percent = d.rows[PHASE_MIX].value;
  return s;
}

// ---- Resize: the length is judged before the dialog closes --------------------------

EffectRange resizeRange;

int AcceptLength(const Dialog& d) {
  const int32_t m = d.rows[RESIZE_LENGTH].value;
  if (m <= 0) {
    Error(" The length must be at least 1 ");
    return 0;
  }
  if (!ReplaceFits(resizeRange, m)) {
    Error(" Not enough GUS memory ");
    return 0;
  }
  return 1;
}

}  // namespace

Dialog EchoDialog = {"ECHO", "ECHO", 3,
                           {{"Delay:", 10, 2000, 10, 250, MsTexts},
                            {"Decay:", 0, 95, 5, 50, PercentTexts},
                            {"@Extend", 0, 1, 1, 0, nullptr}}};
Dialog ResizeDialog = {"RESIZE SAMPLE", "RESIZE", 2,
                             {{"@Length:", 1, INT32_MAX, 1, 0, nullptr, {}, 7},
                              {"Interpolation:", 0, 1, 1, 1, nullptr, {"None", "Linear"}}}};
Dialog ResizeWholeDialog = {"RESIZE SAMPLE", "RESIZE", 3,
                                  {{"@Length:", 1, INT32_MAX, 1, 0, nullptr, {}, 7},
                                   {"Interpolation:", 0, 1, 1, 1, nullptr, {"None", "Linear"}},
                                   {"Keep @pitch", 0, 1, 1, 0, nullptr}}};
Dialog GateDialog = {"NOISE GATE", "GATE", 5,
                           {{"Threshold:", -60, 0, 1, -30, DbTexts},
                            {"Reduction:", -100, 0, 1, -100, DbTexts},
                            {"Attack:", 0, 500, 5, 10, MsTexts},
                            {"Hold:", 0, 500, 5, 50, MsTexts},
                            {"Release:", 0, 500, 5, 100, MsTexts}}};
Dialog PitchDialog = {"PITCH", "PITCH", 3,
                            {{"Semitones:", -24, 24, 1, 0, SignedTexts},
                             {"Cents:", -100, 100, 5, 0, SignedTexts},
                             {"Mode:", 0, 1, 1, 0, nullptr, {"Resample", "Keep length"}}}};
Dialog FlangeDialog = {"FLANGE", "FLANGE", 5,
                             {{"Delay:", 0, 100, 5, 0, TenthMsTexts},
                              {"Depth:", 0, 100, 5, 20, TenthMsTexts},
                              {"Rate:", 1, 50, 1, 5, TenthHzTexts},
                              {"Feedback:", -90, 90, 1, 0, SignedPercentTexts},
                              {"Mix:", 0, 100, 1, 70, PercentTexts}}};
Dialog PhaseDialog = {"PHASE SHIFT", "PHASE", 6,
                            {{"Stages:", 2, 12, 2, 4, CountTexts},
                             {"Centre:", 100, 4000, 100, 1000, CentreTexts},
                             {"Rate:", 0, 40, 1, 5, TenthHzTexts},
                             {"Depth:", 0, 8, 1, 4, OctaveTexts},
                             {"Feedback:", -90, 90, 1, 0, SignedPercentTexts},
                             {"Mix:", 0, 100, 1, 50, PercentTexts}}};

void EffectResize() {
  EffectRange b;
  if (!EffectBegin(&b)) return;
  // Keep pitch only when B is the whole sample: the rate is the sample's.
  const bool whole = b.start == 0 && b.end == ws.sampleLength;
  Dialog& d = whole ? ResizeWholeDialog : ResizeDialog;
  Dialog& other = whole ? ResizeDialog : ResizeWholeDialog;
  d.rows[RESIZE_LENGTH].value = b.Length();
  resizeRange = b;
  if (!Ask(&d, AcceptLength)) return;
  other.rows[RESIZE_INTERPOLATION].value = d.rows[RESIZE_INTERPOLATION].value;
  const int32_t m = d.rows[RESIZE_LENGTH].value;
  StreamMemory memory(0);
  if (!memory.Ok()) return;
  ResampleStream resize = ResampleStream::Resize(b.Length(), m, d.rows[RESIZE_INTERPOLATION].value == 1);
  const int32_t n = b.Length();
  if (RunStream("Resizing", b, resize, memory) && whole && d.rows[RESIZE_KEEP_PITCH].value)
    TakeSampleRate((uint32_t)ResizedRate(ws.sampleRate, n, m));   // as a load takes a file's rate
}

void EffectPitch() {
  EffectRange b;
  if (!EffectBegin(&b) || !Ask(&PitchDialog)) return;
  PitchSettings s;
  s.semitones = PitchDialog.rows[PITCH_SEMITONES].value;
  s.cents = PitchDialog.rows[PITCH_CENTS].value;
  s.keepLength = PitchDialog.rows[PITCH_MODE].value == 1;
  const double r = PitchRatio(s);
  if (s.keepLength && !PitchKeepStream::Fits(b.Length(), Rate())) {
    ShowMessageBox(125, "WARNING", " Block too short to keep its length: resampled ", "OKEY", nullptr);
    s.keepLength = false;
  }
  if (s.keepLength) {
    StreamMemory memory(PitchKeepStream::WorkBytes(Rate()));
    if (!memory.Ok()) return;
    PitchKeepStream pitch(r, Rate(), b.Length(), memory.work);
    RunStream("Shifting pitch", b, pitch, memory);
  } else {
    StreamMemory memory(0);
    if (!memory.Ok()) return;
    ResampleStream pitch = ResampleStream::Pitch(b.Length(), r);
    RunStream("Shifting pitch", b, pitch, memory);
  }
}

void EffectEcho() { SettingsStreamCommand<EchoSettings, EchoStream>(&EchoDialog, "Adding echo", EchoFrom); }
void EffectNoiseGate() { SettingsStreamCommand<GateSettings, GateStream>(&GateDialog, "Gating", GateFrom); }
void EffectFlange() { SettingsStreamCommand<FlangeSettings, FlangeStream>(&FlangeDialog, "Flanging", FlangeFrom); }
void EffectPhaseShift() {
  SettingsStreamCommand<PhaserSettings, PhaserStream>(&PhaseDialog, "Phase shifting", PhaseFrom);
}
