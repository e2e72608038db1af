// The run of a calculation's samples: which way each chunk goes, the sample
// functions s, m and c with their card reads, and what waits while a chunk
// runs ahead of its reports and pokes.
#include "expr/evaluator_run.h"

#include <algorithm>
#include <cmath>

#include "card/card.h"
#include "expr/evaluator.h"
#include "expr/expr.h"
#include "platform/fpu/fpu.h"
#include "platform/pc.h"
#include "ui/input.h"
#include "workspace/info.h"
#include "workspace/workspace.h"

ChunkChoice ChooseChunkPath(const ChunkFacts& f) {
  if (f.vector && !f.vectorCalls) return {ChunkPath::kVector, f.end};
  // The vector plan reads s and c before any poke, which it may not do where
  // s(N) reads m(0) before sample 0 has poked it; the deferred stack program
  // answers reads of waiting pokes from them; the tree never runs ahead.
  const bool mayRunAhead = f.vector ? !f.sReadsFirstPoke : f.code;
  const int32_t quiet = mayRunAhead ? f.quiet : 0;
  if (quiet >= kChunkFewestAhead)
    return {f.vector ? ChunkPath::kVectorQuiet : ChunkPath::kCodeDeferred, f.from + quiet};
  // Past what comes up (an event, a draw of the status line, a frame of a
  // voice playing) sample by sample, or the whole chunk when nothing may run
  // ahead at all.
  return {ChunkPath::kSampleBySample, f.code || f.vector ? std::min(f.end, f.from + quiet + 1) : f.end};
}

unsigned EvaluatorPort() { return static_cast<unsigned>(static_cast<uint16_t>(ws.cardConfig.basePort)); }

namespace {

constexpr unsigned kKeyboardData = 0x60;
constexpr int kEscMake = 1;

// Every card byte's sample value, b / 127 as the division gives it, so that a
// read costs no division.
struct SampleValues {
  float of[256];
  SampleValues() {
    for (int b = 0; b < 256; ++b) of[b] = static_cast<float>(static_cast<int8_t>(b)) / 127.0f;
  }
};
const SampleValues kSampleValues;

// What waits while a chunk runs ahead. The sample functions are called
// through the engine's function table, with no way to hand them the run, so
// this is the one state they and the run share.
struct Deferred {
  // Math-library errors are only noted (HoldMathError).
  bool holdMathErrors = false;
  bool mathErrorHeld = false;
  // While a chunk's pokes wait (in a stretch where the order of the card
  // accesses cannot be told), reads of the card bytes [pokesFrom, pokesTo)
  // give the bytes they are to receive, pokeBytes[at - pokesFrom]; the reads
  // themselves are gathered and go out together later.
  int64_t pokesFrom = 0, pokesTo = 0;
  const uint8_t* pokeBytes = nullptr;
  static constexpr int kReads = 1024;
  CardAddress readAt[kReads];
  int reads = 0;

  void ReadGathered() {
    uint8_t ignored[kReads];
    if (reads) CardPeekMany(EvaluatorPort(), readAt, static_cast<uint32_t>(reads), ignored);
    reads = 0;
  }
};
Deferred deferred;

// The card address of sample k from base, or -1 where the read gives 0.
inline int64_t SampleAddress(int64_t base, float k, int64_t limit) {
  if (k < 0 || k > static_cast<float>(limit)) return -1;
  const int64_t at = base + FloatToLong(k);
  return at < 0 || at >= static_cast<int64_t>(ws.cardMemory) ? -1 : at;
}

// A card byte as a sample value, or 0 outside [0, limit] or outside the card:
// with the copy buffer at the top, c(M) would otherwise read one byte past it.
float ReadSample(int64_t base, float k, int64_t limit) {
  const int64_t at = SampleAddress(base, k, limit);
  if (at < 0) return 0.0f;
  Deferred& d = deferred;
  if (at >= d.pokesFrom && at < d.pokesTo) {
    if (d.reads == Deferred::kReads) d.ReadGathered();
    d.readAt[d.reads++] = static_cast<CardAddress>(at);
    return kSampleValues.of[d.pokeBytes[at - d.pokesFrom]];
  }
  return kSampleValues.of[CardPeek(EvaluatorPort(), static_cast<CardAddress>(at))];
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
  if (reads) CardPeekMany(EvaluatorPort(), at, static_cast<uint32_t>(reads), bytes);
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
    aheadCalls_ = plan_ ? calls_ : code_ ? ExprCodeCalls(code_) : 0;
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
      const bool sReadsFirstPoke = from == 0 && ws.blockEnd >= ws.sampleLength;
      const ChunkChoice choice =
          ChooseChunkPath({plan_ != nullptr, calls_ > 0, code_ != nullptr, sReadsFirstPoke, from, end,
                           QuietSamples(from, end)});
      end = choice.end;
      int32_t done = 0;
      switch (choice.path) {
        case ChunkPath::kVector:
        case ChunkPath::kVectorQuiet: done = AheadVector(from, end, seed); break;
        case ChunkPath::kCodeDeferred: done = AheadDeferred(from, end, seed); break;
        case ChunkPath::kSampleBySample: done = Ahead(from, end); break;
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

  // How many samples from `from` on may be computed with their card reads
  // before their Esc checks and pokes: as many as run through before anything
  // else could happen on the machine (each sample a peek per call, the Esc
  // check and the poke), and none past a draw of the status line. Not
  // measured (0) where no way of running ahead asks for it: a plan without
  // calls runs ahead anyway, the tree never.
  int32_t QuietSamples(int32_t from, int32_t end) {
    if (!calls_ && !code_) return 0;
    const uint32_t cycles = 5u * static_cast<uint32_t>(aheadCalls_) + 6u;
    const int32_t draw = NextProgressDraw(from);
    if (draw < end) end = draw + 1;
    const uint32_t quiet =
        CardDramQuietCycles(port_, kKeyboardData, kEscMake, cycles * static_cast<uint32_t>(end - from));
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
    deferred.holdMathErrors = true;
    deferred.mathErrorHeld = false;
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
    deferred.holdMathErrors = false;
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
    deferred.holdMathErrors = false;
    return Finish(from, end, seed, Troubled(), false);
  }

  // The same for any flattened program over a stretch in which nothing else
  // can happen on the machine: the samples one after another with their card
  // reads, but the Esc checks and pokes after them. A read of a byte whose
  // poke is still to come gives that byte, as it would have after the poke.
  int32_t AheadDeferred(int32_t from, int32_t end, uint32_t seed) {
    BeginAhead();
    deferred.pokesFrom = deferred.pokesTo = static_cast<int64_t>(ws.sampleLength) + from;
    deferred.pokeBytes = bytes_;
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
      ++deferred.pokesTo;
    }
    deferred.pokesFrom = deferred.pokesTo = 0;
    deferred.ReadGathered();
    deferred.holdMathErrors = false;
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
      while (n < good) {
        const int32_t draw = NextProgressDraw(n);
        const int32_t stretch = (draw < good ? draw + 1 : good) - n;
        // A forced end of the program stops it here as an Esc would.
        const uint32_t went =
            EndRequested() ? 0
                           : CardPokePolled(port_, static_cast<CardAddress>(ws.sampleLength + n), &bytes_[n - from],
                                            static_cast<uint32_t>(stretch), kKeyboardData, kEscMake);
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

  bool Troubled() const { return FloatTrapRaised() || deferred.mathErrorHeld || ExprRuntimeError(); }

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
  int aheadCalls_ = 0;   // the calls one sample makes in the way that runs ahead
  float column_[5][kChunk];
  const float* columns_[5] = {};
  float result_[kChunk];
  uint8_t bytes_[kChunk];
};


}  // namespace

void RegisterSampleFunctions() {
  RegisterExprFunction("s", SampleS);
  RegisterExprFunction("m", SampleM);
  RegisterExprFunction("c", SampleC);
  SetExprFunctionLanes(SampleS, SampleSLanes);
  SetExprFunctionLanes(SampleC, SampleCLanes);
}

bool HoldMathError() {
  if (!deferred.holdMathErrors) return false;
  deferred.mathErrorHeld = true;
  return true;
}

void RunSamples(ExprProgram* program, float* values, float dt, unsigned port, int32_t length) {
  SampleRun(program, values, dt, port).Run(length);
}
