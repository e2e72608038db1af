// Any bytes as a formula: compiled, evaluated a few times, freed. Nothing may
// crash, read past the text, or keep far-heap memory after FreeExpression.
// The flattened program and the node-at-a-time evaluation must give the
// tree's bits for every evaluation that raised nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "expr/expr.h"
#include "platform/fpu/fpu.h"
#include "platform/machine/memory.h"
#include "platform/pc.h"

namespace {

const char* const kNames[] = {"n", "t", "N", "T", "f"};

int traps = 0;
void Trap(int) {
  ++traps;
  SetFloatErrorHandler(Trap);
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int QuietMathError(MathErrorInfo* e) {
  e->retval = 0;
  return 1;
}

// Stand-ins for the sample readers: bounded like them, and cheap.
float Half(float x) { return x > -1e6f && x < 1e6f ? x * 0.5f : 0.0f; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  machine::MemoryInit(640, -1);
  RegisterExprFunction("s", Half);
  RegisterExprFunction("m", Half);
  RegisterExprFunction("c", Half);
  SetMathErrorHook(QuietMathError);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy on the host heap, so that a read past its end is reported.
  char* text = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = 0;
  SetFloatErrorHandler(Trap);
  const unsigned long before = coreleft();
  ExprProgram* p = CompileExpression(text, kNames, 5);
  if (p) {
    constexpr int kRuns = 4;
    float values[5] = {0, 0, 1000, 0.0453515f, 3};
    float columns[5][kRuns];
    float tree[kRuns];
    bool clean[kRuns];
    const uint32_t seed = exprRandSeed;
    for (int n = 0; n < kRuns; ++n) {
      values[0] = static_cast<float>(n * 250);
      values[1] = values[0] / 22050.0f;
      for (int v = 0; v < 5; ++v) columns[v][n] = values[v];
      const int before = traps;
      tree[n] = EvaluateExpression(p, values);
      clean[n] = traps == before && !ExprRuntimeError();
    }
    if (ExprCode* code = FlattenExpression(p)) {
      exprRandSeed = seed;
      for (int n = 0; n < kRuns; ++n) {
        for (int v = 0; v < 5; ++v) values[v] = columns[v][n];
        ClearExprRuntimeError();
        FloatTrapBeginQuick();
        const float flat = RunExprCode(code, values);
        const bool quiet = !FloatTrapRaised() && !ExprRuntimeError();
        FloatTrapCheck(0.0);
        if (clean[n] && quiet && !SameBits(flat, tree[n])) std::abort();
      }
      FreeExprCode(code);
    }
    // The stand-ins have no effects, so every call may run a node at a time.
    if (ExprVectorPlan* plan = PlanVectorEvaluation(p, 0x7)) {
      exprRandSeed = seed;
      const float* in[5] = {columns[0], columns[1], columns[2], columns[3], columns[4]};
      float out[kRuns];
      ClearExprRuntimeError();
      FloatTrapBeginQuick();
      EvaluateVector(plan, in, kRuns, out);
      const bool quiet = !FloatTrapRaised() && !ExprRuntimeError();
      FloatTrapCheck(0.0);
      for (int n = 0; n < kRuns; ++n)
        if (quiet && clean[n] && !SameBits(out[n], tree[n])) std::abort();
      FreeVectorPlan(plan);
    }
    FreeExpression(p);
  }
  if (coreleft() != before) std::abort();  // a node or a text was not given back
  std::free(text);
  return 0;
}
