// What the three evaluators share (the tree in expr_tree.cpp, the stack
// program in expr_code.cpp, the vector plan in expr_vector.cpp): the failed
// check with its message, and the operations whose bytes must be the same in
// all three. Inside the engine only; the outside sees expr.h.
//
// Precision: a node's result is a float. For + - * / and sqrt of floats the
// float operation is correctly rounded, which is what the wider formats give
// once rounded back to float, so those run in float. The library functions
// run in double: for float arguments they give the same bytes as extended
// precision, many times faster. rand() keeps extended precision, where its
// quotient would otherwise be rounded twice differently.
#pragma once
#include <cmath>
#include <cstdint>

#include "expr/expr.h"
#include "platform/fpu/fpu.h"

// The range exp accepts: |x| at most 57 when a formula is evaluated, at most
// 87 when a constant argument is folded while compiling (a float overflows
// just above 88.7). The two differ on purpose; results depend on both.
constexpr float kExpLimitEvaluating = 57.0f;
constexpr float kExpLimitFolding = 87.0f;

// Set by a failed check until the next compilation or evaluation (or
// ClearExprRuntimeError).
extern int exprRuntimeErrorFlag;

// Notes a failed check and its message; returns ExprErrorValue.
float ExprFail(const char* message);

// The variable a bound leaf stands for, or -1 for a constant.
int16_t ExprVariableOf(const ExprNode* n);

namespace exprops {

// "r truncated differs from r"
inline bool NotWhole(float r) { return static_cast<double>(FloatToLong(r)) != static_cast<double>(r); }

// The one-operand functions, the same at run time and while folding except
// for the range exp accepts.
inline float Function(uint8_t kind, float x, float expLimit) {
  switch (kind) {
    case EXPR_SIN: return static_cast<float>(MathSin(x));
    case EXPR_COS: return static_cast<float>(MathCos(x));
    case EXPR_EXP:
      if (x < -expLimit || x > expLimit) return ExprFail("Overflow (exp)");
      return static_cast<float>(MathExp(x));
    case EXPR_LOG:
      if (x <= 0) return ExprFail("Non-positive logarithm (log)");
      return static_cast<float>(MathLog10(x));
    case EXPR_LN:
      if (x <= 0) return ExprFail("Non-positive logarithm (ln)");
      return static_cast<float>(MathLog(x));
    case EXPR_SQRT:
      if (x < 0) return ExprFail("Negative root (sqrt)");
      return static_cast<float>(MathSqrt(x));
    case EXPR_ABS: return std::fabs(x);
    case EXPR_INT: return static_cast<float>(FloatToLong(x));
    case EXPR_NOT: return x == 0 ? 1.0f : 0.0f;
    case EXPR_RAND:
      FloatWide();
      return static_cast<float>(static_cast<long double>(ExprRandom()) * x / 32767.0L);
  }
  return 0.0f;
}

inline float Power(float l, float r) {
  if (l < 0 && NotWhole(r)) return ExprFail("Negative base and non-integer exponent (^)");
  return static_cast<float>(MathPow(l, r));
}

inline float Compare(uint8_t kind, float l, float r) {
  bool t = false;
  switch (kind) {
    case EXPR_LESS: t = l < r; break;
    case EXPR_LESS_EQUAL: t = l <= r; break;
    case EXPR_GREATER: t = l > r; break;
    case EXPR_GREATER_EQUAL: t = l >= r; break;
    case EXPR_EQUAL: t = l == r; break;
    case EXPR_NOT_EQUAL: t = l != r; break;
  }
  return t ? 1.0f : 0.0f;
}

}  // namespace exprops
