// Which way a chunk of a calculation's samples goes, and how far: a table
// over what the program has (a vector plan with or without calls, a stack
// program, the tree alone) and what the machine allows (the quiet samples).
#include <gtest/gtest.h>

#include "expr/evaluator_run.h"

namespace {

constexpr ChunkPath V = ChunkPath::kVector, VQ = ChunkPath::kVectorQuiet, CD = ChunkPath::kCodeDeferred,
                    SBS = ChunkPath::kSampleBySample;

TEST(ChunkPath, ChosenFromTheProgramAndTheQuietSamples) {
  const struct {
    const char* what;
    ChunkFacts facts;   // vector, vectorCalls, code, sReadsFirstPoke, from, end, quiet
    ChunkPath path;
    int32_t end;
  } rows[] = {
      {"plan without calls: the whole chunk, quiet or not", {true, false, false, false, 256, 512, 0}, V, 512},
      {"the same in the first chunk of a block at the buffer", {true, false, false, true, 0, 256, 0}, V, 256},
      {"plan with calls, a quiet stretch", {true, true, true, false, 256, 512, 100}, VQ, 356},
      {"plan with calls, the whole chunk quiet", {true, true, true, false, 256, 512, 256}, VQ, 512},
      {"plan with calls, just enough quiet", {true, true, true, false, 0, 256, kChunkFewestAhead}, VQ,
       kChunkFewestAhead},
      {"plan with calls, too little quiet: up to what comes", {true, true, true, false, 0, 256, kChunkFewestAhead - 1},
       SBS, kChunkFewestAhead},
      {"plan with calls, nothing quiet: one sample", {true, true, true, false, 512, 768, 0}, SBS, 513},
      {"plan with calls, s(N) reads m(0): one sample first", {true, true, true, true, 0, 256, 200}, SBS, 1},
      {"the same block past its first chunk", {true, true, true, false, 1, 256, 200}, VQ, 201},
      {"stack program, a quiet stretch", {false, false, true, false, 0, 256, 40}, CD, 40},
      {"stack program, s(N) is no matter to it", {false, false, true, true, 0, 256, 40}, CD, 40},
      {"stack program, little quiet", {false, false, true, false, 100, 356, 3}, SBS, 104},
      {"stack program, a short last chunk", {false, false, true, false, 1000, 1010, 10}, SBS, 1010},
      {"the tree alone: the whole chunk sample by sample", {false, false, false, false, 256, 512, 200}, SBS, 512},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const ChunkChoice c = ChooseChunkPath(row.facts);
    EXPECT_EQ(c.path, row.path);
    EXPECT_EQ(c.end, row.end);
  }
}

}  // namespace
