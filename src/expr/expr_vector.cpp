// The vector plan: a tree evaluated a node at a time over a run of variable
// values, each node's results for all lanes before its parent's.
#include <cmath>
#include <cstring>

#include "expr/expr.h"
#include "expr/expr_ops.h"
#include "platform/fpu/fpu.h"
#include "platform/pc.h"

using exprops::Function;
using exprops::Power;

struct ExprVectorPlan {
  struct Step {
    uint8_t kind;     // EXPR_CONSTANT (value in the slot), EXPR_VARIABLE, or the node's kind
    int16_t variable; // EXPR_VARIABLE: index into the columns; EXPR_CALL: into the function table
    int16_t left, right;  // steps of the operands, -1 for none
    ExprLanesFunction lanes;  // EXPR_CALL: the function's lanes form, or nullptr
  };
  int count = 0;
  bool rand = false;
  int calls = 0;
  Step* steps = nullptr;
  float* slots = nullptr;   // EXPR_VECTOR_LANES floats per step
  const float** in = nullptr;  // per step: where its values are
};

namespace {

constexpr int kMaxVectorSteps = 256;

struct LanesEntry {
  ExprFunction fn;
  ExprLanesFunction lanes;
};
LanesEntry lanesTable[EXPR_MAX_FUNCTIONS];

ExprLanesFunction LanesOf(ExprFunction fn) {
  for (const LanesEntry& e : lanesTable)
    if (e.fn == fn) return e.lanes;
  return nullptr;
}

// Post order: the operands' steps before the node's. -1 when the tree has
// what a node-at-a-time evaluation cannot give alike.
int AddSteps(ExprVectorPlan* p, const ExprNode* n, int& rands, unsigned ahead) {
  if (!n) return -1;
  if (n->kind == EXPR_AND || n->kind == EXPR_OR) return -2;
  int16_t call = -1;
  if (n->kind == EXPR_CALL) {
    const int32_t i = FloatToLong(n->value);
    if (i < 0 || i >= exprFunctionCount || i >= 32 || !(ahead >> i & 1)) return -2;
    call = static_cast<int16_t>(i);
    ++p->calls;
  }
  if (n->kind == EXPR_RAND && ++rands > 1) return -2;
  int16_t l = -1, r = -1;
  if (n->left && (l = static_cast<int16_t>(AddSteps(p, n->left, rands, ahead))) < 0) return -2;
  if (n->right && (r = static_cast<int16_t>(AddSteps(p, n->right, rands, ahead))) < 0) return -2;
  if (p->count >= kMaxVectorSteps) return -2;
  ExprVectorPlan::Step& s = p->steps[p->count];
  s.left = l;
  s.right = r;
  s.variable = n->kind == EXPR_CONSTANT ? ExprVariableOf(n) : call;
  s.kind = n->kind == EXPR_CONSTANT && s.variable >= 0 ? static_cast<uint8_t>(EXPR_VARIABLE) : n->kind;
  s.lanes = call >= 0 ? LanesOf(ExprFunctionTable[call].fn) : nullptr;
  if (s.kind == EXPR_CONSTANT)
    for (int i = 0; i < EXPR_VECTOR_LANES; ++i) p->slots[p->count * EXPR_VECTOR_LANES + i] = n->value;
  return p->count++;
}

// For every lane: out = op(a) or op(a, b).
template <typename Op>
void Lanes(float* out, const float* a, int count, Op op) {
  for (int i = 0; i < count; ++i) out[i] = op(a[i]);
}
template <typename Op>
void Lanes(float* out, const float* a, const float* b, int count, Op op) {
  for (int i = 0; i < count; ++i) out[i] = op(a[i], b[i]);
}

// sin or cos of float arguments over the lanes, giving exactly the floats
// the scalar path gives (the library's double result rounded to float),
// without calling the library for most lanes.
//
// First, for |x| <= 2^20, an approximation s: Cody-Waite reduction by pi/2 in
// three parts (k < 2^20 makes k * each part exact, x - k * P1 is exact, the
// rest rounds at 2^-53 relative to r), then the classic minimax kernels on
// [-pi/4, pi/4] (approximation error below 2^-58, rounding a few ulps). Its
// relative error stays below 2^-47. The library's own error is below one
// ulp, 2^-52 relative. So when s lies farther than |s| * 2^-45 from both
// midpoints between its float f and f's neighbours, the exact value, and the
// library's result, lie on the same side of them: the library rounds to f
// too. Every other lane (near a midpoint, a result below 2^-20 in size, an
// argument beyond 2^20, a NaN or infinity) takes the library call itself.
// Nothing here raises a flag the library call would not.
void SinCosLanes(float* out, const float* in, int count, bool cosine) {
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double kP1 = 1.57079632673412561417e+00;   // the first 33 bits of pi/2
  constexpr double kP2 = 6.07710050630396597660e-11;   // the next 33
  constexpr double kP3 = 2.02226624879595063154e-21;   // the rest
  constexpr double kRound = 6755399441055744.0;        // 1.5 * 2^52: adding it rounds to an integer
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  double s[EXPR_VECTOR_LANES];
  for (int i = 0; i < count; ++i) {
    const double x = std::fabs(in[i]) <= 1048576.0f ? in[i] : 0.0;
    const double kd = (x * kTwoOverPi + kRound) - kRound;
    const double r = ((x - kd * kP1) - kd * kP2) - kd * kP3;
    const double z = r * r;
    const double sr = r + z * r * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    const double cr = 1.0 - 0.5 * z + z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    const int q = (static_cast<int>(kd) + (cosine ? 1 : 0)) & 3;
    const double v = (q & 1) ? cr : sr;
    s[i] = (q & 2) ? -v : v;
  }
  for (int i = 0; i < count; ++i) {
    const float f = static_cast<float>(s[i]);
    const double a = std::fabs(s[i]);
    bool sure = std::fabs(in[i]) <= 1048576.0f && a >= 0x1p-20;
    if (sure) {
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      const int e = static_cast<int>((bits >> 23) & 0xFF);
      const double d = s[i] - static_cast<double>(f);  // exact: f is within half an ulp of s
      // Half the gap to the neighbour on d's side: a quarter ulp below a power of two.
      double half = std::ldexp(1.0, e - 127 - 24);
      if ((bits & 0x7FFFFF) == 0 && (d < 0) != (f < 0)) half *= 0.5;
      sure = std::fabs(d) + a * 0x1p-45 < half;
    }
    out[i] = sure ? f : static_cast<float>(cosine ? MathCos(in[i]) : MathSin(in[i]));
  }
}

bool AnyZero(const float* a, int count) {
  bool z = false;
  for (int i = 0; i < count; ++i) z |= a[i] == 0;
  return z;
}

}  // namespace

ExprVectorPlan* PlanVectorEvaluation(const ExprProgram* program, unsigned aheadFunctions) {
  if (!program) return nullptr;
  auto* p = static_cast<ExprVectorPlan*>(farcalloc(1, sizeof(ExprVectorPlan)));
  if (!p) return nullptr;
  // Sized for the tree first: a formula of 255 characters has far fewer nodes.
  int nodes = 0;
  const auto countNodes = [&nodes](const auto& self, const ExprNode* n) -> void {
    if (!n) return;
    ++nodes;
    self(self, n->left);
    self(self, n->right);
  };
  countNodes(countNodes, program);
  if (nodes > kMaxVectorSteps) {
    farfree(p);
    return nullptr;
  }
  p->steps = static_cast<ExprVectorPlan::Step*>(farmalloc(sizeof(ExprVectorPlan::Step) * nodes));
  p->slots = static_cast<float*>(farmalloc(sizeof(float) * EXPR_VECTOR_LANES * nodes));
  p->in = static_cast<const float**>(farmalloc(sizeof(float*) * nodes));
  int rands = 0;
  if (!p->steps || !p->slots || !p->in || AddSteps(p, program, rands, aheadFunctions) < 0) {
    FreeVectorPlan(p);
    return nullptr;
  }
  p->rand = rands > 0;
  for (int i = 0; i < p->count; ++i) p->in[i] = p->slots + i * EXPR_VECTOR_LANES;
  return p;
}

bool ExprVectorUsesRand(const ExprVectorPlan* plan) { return plan->rand; }
int ExprVectorCalls(const ExprVectorPlan* plan) { return plan->calls; }

void SetExprFunctionLanes(ExprFunction fn, ExprLanesFunction lanes) {
  for (LanesEntry& e : lanesTable) {
    if (e.fn == fn || !e.fn) {
      e = {fn, lanes};
      return;
    }
  }
}

void FreeVectorPlan(ExprVectorPlan* plan) {
  if (!plan) return;
  if (plan->steps) farfree(plan->steps);
  if (plan->slots) farfree(plan->slots);
  if (plan->in) farfree(plan->in);
  farfree(plan);
}

void EvaluateVector(ExprVectorPlan* p, const float* const* columns, int count, float* out) {
  for (int k = 0; k < p->count; ++k) {
    const ExprVectorPlan::Step& s = p->steps[k];
    float* o = p->slots + k * EXPR_VECTOR_LANES;
    const float* a = s.left >= 0 ? p->in[s.left] : nullptr;
    const float* b = s.right >= 0 ? p->in[s.right] : nullptr;
    switch (s.kind) {
      case EXPR_CONSTANT: break;
      case EXPR_VARIABLE: p->in[k] = columns[s.variable]; break;
      case EXPR_ADD: Lanes(o, a, b, count, [](float x, float y) { return x + y; }); break;
      case EXPR_SUBTRACT: Lanes(o, a, b, count, [](float x, float y) { return x - y; }); break;
      case EXPR_MULTIPLY: Lanes(o, a, b, count, [](float x, float y) { return x * y; }); break;
      case EXPR_DIVIDE:
        if (AnyZero(b, count)) {
          ExprFail("Division by zero (/)");
          return;
        }
        Lanes(o, a, b, count, [](float x, float y) { return x / y; });
        break;
      case EXPR_MODULO:
        for (int i = 0; i < count; ++i) {
          const float q = static_cast<float>(FloatToLong(b[i]));
          if (q == 0) {
            ExprFail("Division by zero (%)");
            return;
          }
          o[i] = static_cast<float>(MathFmod(a[i], q));
        }
        break;
      case EXPR_POWER: Lanes(o, a, b, count, [](float x, float y) { return Power(x, y); }); break;
      case EXPR_LESS: Lanes(o, a, b, count, [](float x, float y) { return x < y ? 1.0f : 0.0f; }); break;
      case EXPR_LESS_EQUAL: Lanes(o, a, b, count, [](float x, float y) { return x <= y ? 1.0f : 0.0f; }); break;
      case EXPR_GREATER: Lanes(o, a, b, count, [](float x, float y) { return x > y ? 1.0f : 0.0f; }); break;
      case EXPR_GREATER_EQUAL: Lanes(o, a, b, count, [](float x, float y) { return x >= y ? 1.0f : 0.0f; }); break;
      case EXPR_EQUAL: Lanes(o, a, b, count, [](float x, float y) { return x == y ? 1.0f : 0.0f; }); break;
      case EXPR_NOT_EQUAL: Lanes(o, a, b, count, [](float x, float y) { return x != y ? 1.0f : 0.0f; }); break;
      case EXPR_ABS: Lanes(o, a, count, [](float x) { return std::fabs(x); }); break;
      case EXPR_NOT: Lanes(o, a, count, [](float x) { return x == 0 ? 1.0f : 0.0f; }); break;
      case EXPR_CALL: {
        if (s.lanes) {
          s.lanes(a, o, count);
          break;
        }
        const ExprFunction fn = ExprFunctionTable[s.variable].fn;
        for (int i = 0; i < count; ++i) o[i] = fn(a[i]);
        break;
      }
      case EXPR_SIN: SinCosLanes(o, a, count, false); break;
      case EXPR_COS: SinCosLanes(o, a, count, true); break;
      default: {
        const uint8_t kind = s.kind;
        for (int i = 0; i < count; ++i) o[i] = Function(kind, a[i], kExpLimitEvaluating);
        break;
      }
    }
    if (exprRuntimeErrorFlag) return;
  }
  const float* r = p->in[p->count - 1];
  for (int i = 0; i < count; ++i) out[i] = r[i];
}
