// The calculation over the marked block, the sample functions s, m and c,
// and the handlers of floating-point and math-library errors.
#include "expr/evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/card.h"
#include "expr/expr.h"
#include "files/hold.h"
#include "platform/fpu/fpu.h"
#include "platform/pc.h"
#include "ui/input.h"
#include "ui/window.h"
#include "workspace/info.h"
#include "workspace/workspace.h"

char EvaluatorExpression[EVAL_EXPRESSION_CHARS + 1] = "";
char EvaluatorFText[EVAL_F_CHARS + 1] = "0";
int32_t calcLength = 0;
int16_t calcAborted = 0;
int (*ExprSlotAsksForF)(int slot) = nullptr;

char evaluatorLastTitle[24] = "";
char evaluatorLastMessage[80] = "";
int evaluatorMessageCount = 0;

static int ShowBox(const char* title, const char* text, const char* button1, const char* button2) {
  return ShowMessageBox(125, title, text, button1, button2);
}
int (*EvaluatorMessageHook)(const char*, const char*, const char*, const char*) = ShowBox;

int EvaluatorMessage(const char* title, const char* text, const char* button1, const char* button2) {
  std::snprintf(evaluatorLastTitle, sizeof evaluatorLastTitle, "%s", title);
  std::snprintf(evaluatorLastMessage, sizeof evaluatorLastMessage, "%s", text ? text : "");
  ++evaluatorMessageCount;
  return EvaluatorMessageHook ? EvaluatorMessageHook(title, text, button1, button2) : 0;
}

namespace {

const char kEvaluatorError[] = "EVALUATOR ERROR";
const char kOkey[] = "OKEY";
const char* const kVariables[] = {"n", "t", "N", "T", "f"};
constexpr unsigned kKeyboardData = 0x60;
constexpr int kEscMake = 1;

unsigned Port() { return static_cast<unsigned>(static_cast<uint16_t>(ws.cardConfig.basePort)); }

// Every card byte's sample value, b / 127 as the division gives it, so that a
// read costs no division.
struct SampleValues {
  float of[256];
  SampleValues() {
    for (int b = 0; b < 256; ++b) of[b] = static_cast<float>(static_cast<int8_t>(b)) / 127.0f;
  }
};
const SampleValues kSampleValues;

// A card byte as a sample value, or 0 outside [0, limit] or outside the card:
// with the copy buffer at the top, c(M) would otherwise read one byte past it.
// While a chunk's pokes wait (in a stretch where the order of the card
// accesses cannot be told), reads of the card bytes [overlayFrom, overlayTo)
// give the bytes they are to receive; the reads themselves are gathered and
// go out together later.
int64_t overlayFrom = 0, overlayTo = 0;
const uint8_t* overlayBytes = nullptr;
constexpr int kGatheredReads = 1024;
CardAddress gatheredAt[kGatheredReads];
int gathered = 0;

void ReadGathered() {
  uint8_t ignored[kGatheredReads];
  if (gathered) CardPeekMany(Port(), gatheredAt, static_cast<uint32_t>(gathered), ignored);
  gathered = 0;
}

// The card address of sample k from base, or -1 where the read gives 0.
inline int64_t SampleAddress(int64_t base, float k, int64_t limit) {
  if (k < 0 || k > static_cast<float>(limit)) return -1;
  const int64_t at = base + FloatToLong(k);
  return at < 0 || at >= static_cast<int64_t>(ws.cardMemory) ? -1 : at;
}

float ReadSample(int64_t base, float k, int64_t limit) {
  const int64_t at = SampleAddress(base, k, limit);
  if (at < 0) return 0.0f;
  if (at >= overlayFrom && at < overlayTo) {
    if (gathered == kGatheredReads) ReadGathered();
    gatheredAt[gathered++] = static_cast<CardAddress>(at);
    return kSampleValues.of[overlayBytes[at - overlayFrom]];
  }
  return kSampleValues.of[CardPeek(Port(), static_cast<CardAddress>(at))];
}

// ReadSample over lanes: the same checks, then the card's reads in one go.
void ReadSamples(int64_t base, const float* k, float* out, int count, int64_t limit) {
  CardAddress at[EXPR_VECTOR_LANES];
  int16_t lane[EXPR_VECTOR_LANES];
  int reads = 0;
  for (int i = 0; i < count; ++i) {
    out[i] = 0.0f;
    const int64_t a = SampleAddress(base, k[i], limit);
    if (a < 0) continue;
    at[reads] = static_cast<CardAddress>(a);
    lane[reads++] = static_cast<int16_t>(i);
  }
  uint8_t bytes[EXPR_VECTOR_LANES];
  if (reads) CardPeekMany(Port(), at, static_cast<uint32_t>(reads), bytes);
  for (int r = 0; r < reads; ++r) out[lane[r]] = kSampleValues.of[bytes[r]];
}

float SampleS(float k) { return ReadSample(ws.blockStart, k, calcLength); }
void SampleSLanes(const float* k, float* out, int count) { ReadSamples(ws.blockStart, k, out, count, calcLength); }
float SampleM(float k) { return ReadSample(ws.sampleLength, k, calcLength); }
float SampleC(float k) {
  return ReadSample(ws.bufferStart, k, static_cast<int64_t>(ws.cardMemory) - ws.bufferStart);
}
void SampleCLanes(const float* k, float* out, int count) {
  ReadSamples(ws.bufferStart, k, out, count, static_cast<int64_t>(ws.cardMemory) - ws.bufferStart);
}

// The decimal number at the start of the f text; 0 when there is none.
float LeadingNumber(const char* s) {
  while (*s == ' ') ++s;
  const char* d = (*s == '+' || *s == '-') ? s + 1 : s;
  if (!((*d >= '0' && *d <= '9') || *d == '.')) return 0.0f;
  if (d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) return 0.0f;  // not a decimal notation
  return static_cast<float>(std::strtod(s, nullptr));
}

void EndCalculation() { SetFloatErrorHandler(OnFloatErrorIdle); }

// While a chunk runs ahead, a math-library error is only noted: the chunk is
// then run again sample by sample, where the hook reports it.
bool deferMathErrors = false;
bool mathErrorDeferred = false;

// The samples of a calculation. A chunk runs first with one floating-point
// bracket and no reports: every sample is evaluated, checked for Esc, poked
// and shown as one by one, but a raised flag, a library error, a failed
// check or a value that is not finite once scaled is only noted. When the
// chunk ran clean, that is what the samples one by one would have done. When
// not, its pokes are undone (the buffer was zero there), the generator's seed
// and t are put back, and the chunk runs again sample by sample, each in its
// own bracket with its reports; only the moment of the error moves.
class SampleRun {
 public:
  SampleRun(ExprProgram* program, float* values, float dt, unsigned port)
      : program_(program),
        values_(values),
        dt_(dt),
        port_(port),
        plan_(PlanVectorEvaluation(program, AheadFunctions())),
        calls_(plan_ ? ExprVectorCalls(plan_) : 0),
        code_(plan_ && !calls_ ? nullptr : FlattenExpression(program)) {
    if (plan_) {
      for (int i = 0; i < 5; ++i) columns_[i] = column_[i];
      for (int i = 2; i < 5; ++i)
        for (int k = 0; k < kChunk; ++k) column_[i][k] = values_[i];
    }
  }
  ~SampleRun() {
    FreeVectorPlan(plan_);
    FreeExprCode(code_);
  }
  SampleRun(const SampleRun&) = delete;
  SampleRun& operator=(const SampleRun&) = delete;

  void Run(int32_t length) {
    for (int32_t from = 0; from < length && !stopped_;) {
      int32_t end = length - from < kChunk ? length : from + kChunk;
      const uint32_t seed = exprRandSeed;
      const float t = values_[1];
      int32_t done;
      if (plan_ && !calls_) {
        done = AheadVector(from, end, seed);
      } else if (const int32_t quiet = QuietSamples(from, end); quiet >= kFewest) {
        end = from + quiet;
        done = plan_ ? AheadVector(from, end, seed) : AheadDeferred(from, end, seed);
      } else {
        // Past what comes up (an event, a draw of the status line, a frame
        // of a voice playing) sample by sample, or the whole chunk when
        // nothing may run ahead at all.
        if (code_ || plan_) end = std::min(end, from + quiet + 1);
        done = Ahead(from, end);
      }
      if (done >= 0) {
        from = done;
        continue;
      }
      CardFill(port_, static_cast<CardAddress>(ws.sampleLength + from), static_cast<uint32_t>(poked_ - from), 0);
      exprRandSeed = seed;
      values_[1] = t;
      for (int32_t n = from; n < end && !stopped_; ++n) OneByOne(n);
      from = end;
    }
  }

 private:
  static constexpr int32_t kChunk = EXPR_VECTOR_LANES;
  static constexpr int32_t kFewest = 16;

  // The functions whose calls may run ahead of the chunk's pokes: c reads
  // above the m(n) buffer, s below it, up to its first byte when the block
  // ends where the buffer begins (s(N) then reads m(0), poked by sample 0,
  // so that s runs ahead only after it); m never.
  static unsigned AheadFunctions() {
    unsigned mask = 0;
    for (int i = 0; i < exprFunctionCount && i < 32; ++i) {
      const ExprFunction fn = ExprFunctionTable[i].fn;
      if (fn == SampleC || fn == SampleS) mask |= 1u << i;
    }
    return mask;
  }

  // How many samples from `from` on may be computed a node at a time, their
  // card reads before the Esc checks and pokes: as many as run through before
  // anything else could happen on the machine (each sample a peek per call,
  // the Esc check and the poke), and none past a draw of the status line.
  int32_t QuietSamples(int32_t from, int32_t end) {
    if (plan_ ? from == 0 && ws.blockEnd >= ws.sampleLength : !code_) return 0;
    const int calls = plan_ ? calls_ : ExprCodeCalls(code_);
    const uint32_t cycles = 5u * static_cast<uint32_t>(calls) + 6u;
    const int32_t draw = NextProgressDraw(from);
    if (draw < end) end = draw + 1;
    const uint32_t quiet =
        PortQuietCycles(port_ + 0x107, kKeyboardData, kEscMake, cycles * static_cast<uint32_t>(end - from));
    return static_cast<int32_t>(quiet / cycles);
  }

  bool Stop() {
    calcAborted = 1;
    stopped_ = true;
    return false;
  }

  // A forced end of the program stops the calculation as Esc does.
  bool EscHeld() { return inp(kKeyboardData) == kEscMake || EndRequested(); }
  void EscStop() {
    Stop();
    PollKey();  // the Esc must not reach the window
  }

  // A scaled value as the byte poked: clipped to -128..127.
  static uint8_t SampleByte(float w) {
    if (w >= 127.0f) w = 127.0f;
    else if (w <= -128.0f) w = -128.0f;
    return static_cast<uint8_t>(FloatToLong(w));
  }

  void Store(int32_t n, float w) {
    CardPoke(port_, static_cast<CardAddress>(ws.sampleLength + n), SampleByte(w));
    ShowProgress(n);
  }

  // Opens the one bracket of a chunk run ahead, its reports held back.
  static void BeginAhead() {
    deferMathErrors = true;
    mathErrorDeferred = false;
    ClearExprRuntimeError();
    FloatTrapBeginQuick();
  }

  // The chunk [from, end) ahead. Returns where the calculation goes on (end,
  // or past a clean Esc with stopped_ set), or -1 after an event, poked_
  // being one past the last sample it poked.
  int32_t Ahead(int32_t from, int32_t end) {
    BeginAhead();
    int32_t n = from;
    bool event = false;
    for (; n < end; ++n) {
      values_[0] = static_cast<float>(n);
      const float v = code_ ? RunExprCode(code_, values_) : EvaluateExpressionInBracket(program_, values_);
      values_[1] = values_[1] + dt_;
      if (EscHeld()) {
        event = Troubled();
        if (!event) EscStop();
        break;
      }
      const float w = v * 127.0f;
      if (!std::isfinite(w)) {
        event = true;
        break;
      }
      Store(n, w);
    }
    if (!event && !stopped_) event = Troubled();
    deferMathErrors = false;
    // The bracket ends here: nothing pending may reach the next check.
    if (event) {
      ResetFloatUnit();
      poked_ = n;
      return -1;
    }
    (void)FloatTrapCheck(0.0);
    return stopped_ ? end : n;
  }

  // The same with the whole chunk evaluated first, a node at a time. The
  // evaluation has no effect but its results, its flags, its checks and the
  // generator's seed, so the samples' Esc checks and pokes may follow it.
  int32_t AheadVector(int32_t from, int32_t end, uint32_t seed) {
    const int count = static_cast<int>(end - from);
    float t = values_[1];
    for (int k = 0; k < count; ++k) {
      column_[0][k] = static_cast<float>(from + k);
      column_[1][k] = t;
      t = t + dt_;
    }
    values_[1] = t;
    BeginAhead();
    EvaluateVector(plan_, columns_, count, result_);
    deferMathErrors = false;
    return Finish(from, end, seed, Troubled(), false);
  }

  // The same for any flattened program over a stretch in which nothing else
  // can happen on the machine: the samples one after another with their card
  // reads, but the Esc checks and pokes after them. A read of a byte whose
  // poke is still to come gives that byte, as it would have after the poke.
  int32_t AheadDeferred(int32_t from, int32_t end, uint32_t seed) {
    BeginAhead();
    overlayFrom = overlayTo = static_cast<int64_t>(ws.sampleLength) + from;
    overlayBytes = bytes_;
    bool event = false;
    for (int32_t n = from; n < end; ++n) {
      values_[0] = static_cast<float>(n);
      const float v = RunExprCode(code_, values_);
      values_[1] = values_[1] + dt_;
      result_[n - from] = v;
      const float w = v * 127.0f;
      if (!std::isfinite(w)) {
        event = true;
        break;
      }
      bytes_[n - from] = SampleByte(w);
      ++overlayTo;
    }
    overlayFrom = overlayTo = 0;
    ReadGathered();
    deferMathErrors = false;
    if (event) {
      ResetFloatUnit();
      poked_ = from;
      return -1;
    }
    return Finish(from, end, seed, Troubled(), true);
  }

  // The chunk's results stored: each sample's Esc check and poke. After an
  // event (event, or a value that is not finite once scaled) -1 with poked_
  // set; an Esc stops the calculation. deferred: bytes_ hold the bytes
  // already, and an Esc counts as an event.
  int32_t Finish(int32_t from, int32_t end, uint32_t seed, bool event, bool deferred) {
    const bool escIsEvent = deferred;
    // The bytes up to the first value that is not finite once scaled.
    int32_t good = deferred && !event ? end : from;
    for (; !event && good < end; ++good) {
      const float w = result_[good - from] * 127.0f;
      if (!std::isfinite(w)) break;
      bytes_[good - from] = SampleByte(w);
    }
    event = event || good < end;
    // Each sample's Esc check and poke as one polled run, in stretches at
    // whose ends the status line may draw.
    int32_t n = from;
    if (!event || good > from) {
      PortWrite w[4];
      CardDramSelect(w, port_, static_cast<CardAddress>(ws.sampleLength + from));
      while (n < good) {
        const int32_t draw = NextProgressDraw(n);
        const int32_t stretch = (draw < good ? draw + 1 : good) - n;
        const uint32_t went = outp_run_polled(kKeyboardData, kEscMake, w, 4, 1, 3,
                                              static_cast<uint32_t>(ws.sampleLength + n), &bytes_[n - from],
                                              static_cast<uint32_t>(stretch), port_ + 0x107);
        n += static_cast<int32_t>(went);
        if (went < static_cast<uint32_t>(stretch)) {
          if (escIsEvent) {
            event = true;
            break;
          }
          // One rand() per sample: the seed as the samples up to this one left it.
          if (ExprVectorUsesRand(plan_)) {
            exprRandSeed = seed;
            for (int32_t k = from; k <= n; ++k) (void)ExprRandom();
          }
          EscStop();
          break;
        }
        if (draw < good && n == draw + 1) ShowProgress(draw);
      }
    }
    if (event && !stopped_) {
      ResetFloatUnit();
      poked_ = n;
      return -1;
    }
    // After an Esc the samples beyond it were never computed one by one:
    // what their scaling raised ahead of time is dropped, not reported.
    if (stopped_) {
      ResetFloatUnit();
      (void)FloatTrapCheck(0.0);  // closes the bracket, nothing being pending
      return end;
    }
    (void)FloatTrapCheck(0.0);
    return n;
  }

  bool Troubled() const { return FloatTrapRaised() || mathErrorDeferred || ExprRuntimeError(); }

  // One sample in its own bracket, with every report where it happens.
  void OneByOne(int32_t n) {
    values_[0] = static_cast<float>(n);
    const float v = EvaluateExpression(program_, values_);
    values_[1] = values_[1] + dt_;
    if (calcAborted || EscHeld()) {
      EscStop();
      return;
    }
    // The flag, not the value, tells an error: n*0-47111148 is just a number.
    if (ExprRuntimeError()) {
      Stop();
      CloseStatus();
      EvaluatorMessage(kEvaluatorError, ExprRuntimeError(), kOkey);
      return;
    }
    const float w = v * 127.0f;
    // A finite value beyond the float range once scaled: the store overflows
    // on the FPU and reaches the handler, which stops the calculation.
    if (!std::isfinite(w) && FloatTrapCheck(w)) {
      stopped_ = true;
      return;
    }
    Store(n, w);
  }

  ExprProgram* program_;
  float* values_;
  float dt_;
  unsigned port_;
  bool stopped_ = false;
  int32_t poked_ = 0;
  ExprVectorPlan* plan_;
  int calls_;
  ExprCode* code_;
  float column_[5][kChunk];
  const float* columns_[5] = {};
  float result_[kChunk];
  uint8_t bytes_[kChunk];
};

}  // namespace

void RegisterEvaluatorFunctions() {
  RegisterExprFunction("s", SampleS);
  RegisterExprFunction("m", SampleM);
  RegisterExprFunction("c", SampleC);
  SetExprFunctionLanes(SampleS, SampleSLanes);
  SetExprFunctionLanes(SampleC, SampleCLanes);
}

void InstallFloatErrorHandler() {
  SetFloatErrorHandler(OnFloatErrorIdle);
  SetMathErrorHook(OnMathError);
}

void OnFloatErrorIdle(int) {
  ResetFloatUnit();
  CloseStatus();
  EvaluatorMessage("! INTERNAL ERROR !", "Exit and report error!", kOkey);
  SetFloatErrorHandler(OnFloatErrorIdle);
}

void OnFloatErrorCalc(int) {
  ResetFloatUnit();
  CloseStatus();
  EvaluatorMessage(kEvaluatorError, "Over or underflow in calculation!", kOkey);
  calcAborted = 1;
  SetFloatErrorHandler(OnFloatErrorCalc);
}

int OnMathError(MathErrorInfo* e) {
  if (deferMathErrors) {
    mathErrorDeferred = true;
    return 1;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%s error in expression", e->name);
  CloseStatus();
  EvaluatorMessage(kEvaluatorError, text, kOkey);
  e->retval = 0;
  calcAborted = 1;
  return 1;  // handled: the library prints nothing
}

void CalculateBlock(const char* expression, const char* ftext) {
  // A block left over from before a Trim or a shorter Load would write
  // outside the sample; a reversed one would move a negative length.
  if (!ws.blockMarked || ws.blockEnd > ws.sampleLength || ws.blockStart < 0 || ws.blockEnd < ws.blockStart) {
    EvaluatorMessage("ERROR", "   No block marked   ", kOkey);
    return;
  }
  const int32_t length = ws.blockEnd - ws.blockStart;
  if (!(static_cast<int64_t>(ws.sampleLength) + length <= static_cast<int64_t>(ws.bufferStart))) {
    EvaluatorMessage(kEvaluatorError, "Not enough GUS memory for m(n) buffer", kOkey);
    return;
  }
  SetFloatErrorHandler(OnFloatErrorCalc);
  if (!expression[0]) {
    EvaluatorMessage(kEvaluatorError, "No expression!", kOkey);
    EndCalculation();
    return;
  }
  calcAborted = 0;
  ExprProgram* program = CompileExpression(expression, kVariables, 5);
  if (ExprRuntimeError()) {
    EvaluatorMessage(kEvaluatorError, ExprRuntimeError(), kOkey);
    calcAborted = 1;
  } else if (!calcAborted && !program) {
    EvaluatorMessage(kEvaluatorError, ExprSyntaxError(), kOkey);
  }
  if (calcAborted || !program) {
    if (program) FreeExpression(program);
    EndCalculation();
    return;
  }

  const unsigned port = Port();
  const float N = static_cast<float>(ws.blockEnd) - static_cast<float>(ws.blockStart);
  calcLength = FloatToLong(N);
  OpenStatus("Clearing buffer", calcLength);
  CardFill(port, static_cast<CardAddress>(ws.sampleLength), static_cast<uint32_t>(length), 0);
  CloseStatus();
  // Nothing is calculated when the hold it would undo to cannot be taken.
  if (!AutoHold()) {
    calcAborted = 1;
    FreeExpression(program);
    EndCalculation();
    return;
  }
  OpenStatus("(ESC=Stop) Calculating", calcLength);

  const float T = static_cast<float>(static_cast<long double>(N) / ws.playRate);
  const float dt = static_cast<float>(1.0L / ws.playRate);
  float values[5] = {0.0f, 0.0f, N, T, LeadingNumber(ftext)};
  SampleRun(program, values, dt, port).Run(length);
  FreeExpression(program);
  CloseStatus();
  if (!calcAborted) {
    ws.modified = 1;
    OpenStatus("Moving data", length / 2048);
    CardMemCopy(static_cast<CardAddress>(ws.sampleLength), static_cast<CardAddress>(ws.blockStart), length);
    CloseStatus();
  }
  EndCalculation();
}
