// Any bytes as a formula: compiled, evaluated a few times, freed. Nothing may
// crash, read past the text, or keep far-heap memory after FreeExpression.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "expr/expr.h"
#include "platform/fpu/fpu.h"
#include "platform/machine/memory.h"
#include "platform/pc.h"

namespace {

const char* const kNames[] = {"n", "t", "N", "T", "f"};

void Trap(int) { SetFloatErrorHandler(Trap); }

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
    float values[5] = {0, 0, 1000, 0.0453515f, 3};
    for (int n = 0; n < 4; ++n) {
      values[0] = static_cast<float>(n * 250);
      values[1] = values[0] / 22050.0f;
      EvaluateExpression(p, values);
    }
    FreeExpression(p);
  }
  if (coreleft() != before) std::abort();  // a node or a text was not given back
  std::free(text);
  return 0;
}
