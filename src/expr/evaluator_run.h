// Inside the evaluator: the run of a calculation's samples
// (evaluator_run.cpp), between CalculateBlock and the engine.
//
// The samples go in chunks of EXPR_VECTOR_LANES. Each chunk takes one of four
// ways, all giving the bytes, pokes, Esc checks, status draws and rand()
// values of the samples evaluated one after another (README.md says what
// proves it); ChooseChunkPath picks the way from what the program and the
// machine allow.
#pragma once
#include <cstdint>

#include "expr/expr.h"

constexpr char kEvaluatorError[] = "EVALUATOR ERROR";
constexpr char kOkey[] = "OKEY";

enum class ChunkPath : uint8_t {
  kVector,          // the whole chunk a node at a time (the plan calls nothing)
  kVectorQuiet,     // a quiet stretch a node at a time, its s and c reads in one go
  kCodeDeferred,    // a quiet stretch through the stack program, the pokes after it
  kSampleBySample,  // each sample evaluated, checked for Esc and poked in turn
};

// Fewer quiet samples than this are not worth running ahead.
constexpr int32_t kChunkFewestAhead = 16;

struct ChunkFacts {
  bool vector;           // the program has a vector plan
  bool vectorCalls;      // the plan calls s or c
  bool code;             // the program has a stack program
  bool sReadsFirstPoke;  // the first chunk of a block that ends where the m(n) buffer begins
  int32_t from, end;     // the chunk
  int32_t quiet;         // samples from `from` on before anything else can happen (at most end - from)
};

struct ChunkChoice {
  ChunkPath path;
  int32_t end;           // the chunk's part this way computes: [from, end)
};

ChunkChoice ChooseChunkPath(const ChunkFacts& facts);

// The card's base port as the configuration gives it.
unsigned EvaluatorPort();
// Registers "s", "m" and "c" with the engine, s and c with their lanes forms.
void RegisterSampleFunctions();
// While a chunk runs ahead, a math-library error is only noted (true): the
// chunk then runs again sample by sample, where the hook reports it.
bool HoldMathError();
// values: n, t, N, T, f; t advances by dt a sample. Stops at an Esc or an
// error (calcAborted set).
void RunSamples(ExprProgram* program, float* values, float dt, unsigned port, int32_t length);
