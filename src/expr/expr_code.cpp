// The stack program: a tree flattened into a list of steps, run once per set
// of variable values in a loop instead of a recursion, with the tree's order
// of evaluation, checks and short cuts.
#include <algorithm>
#include <cmath>

#include "expr/expr.h"
#include "expr/expr_ops.h"
#include "platform/fpu/fpu.h"
#include "platform/pc.h"

using exprops::Function;
using exprops::Power;

namespace {

// Turns a bound expression tree into a flat list of steps and runs that list on a small stack of
// floats. FlattenExpression allocates the list and Emit fills it, operands before operators, so
// x*2+y becomes push x, multiply by 2, push y, add. RunExprCode then needs only the list and the
// variable values, since constants and variable indexes were copied into the steps. Flattening
// must follow the compilation that bound the variables and precede the next one. The order of the
// enumerators matters, because Emit reaches some of them by adding an offset.
enum CodeOp : uint8_t {
  OP_PUSH_K, OP_PUSH_V,
  OP_ADD, OP_SUB, OP_MUL, OP_ADD_K, OP_SUB_K, OP_MUL_K,
  OP_POW,
  OP_LT, OP_LE, OP_GT, OP_GE, OP_EQ, OP_NE,                // the comparisons, in ExprNodeKind's order
  OP_LT_K, OP_LE_K, OP_GT_K, OP_GE_K, OP_EQ_K, OP_NE_K,    // the same against a constant
  OP_NOT, OP_ABS,
  OP_DIV_CHECK, OP_DIV,    // the divisor first; the check skips the dividend when it is 0
  OP_MOD_CHECK, OP_MOD,
  OP_FN,                   // arg: the function's kind
  OP_CALL,                 // arg: the table index (-1 when outside the table)
  OP_CALL_V,               // the same of a variable: its index in jump
  OP_AND, OP_OR,           // the short cut past the right operand
  OP_BOOL,
};

// Counts the values already waiting on the stack when a subtree starts, not the nesting of the
// tree: a long chain like a+b+c+d never has more than one waiting.
constexpr int kMaxCodeDepth = 128;
constexpr int kMaxCodeSteps = 1024;

}  // namespace

// Owns the steps array; FreeExprCode releases both blocks.
struct ExprCode {
  struct Step {
    uint8_t op;
    int16_t arg;
    float k;
    int32_t jump;   // the checks and short cuts: the step after the skipped part
  };
  int count = 0;
  Step* steps = nullptr;
};

namespace {

// Binding turns variable leaves into EXPR_CONSTANT too, so the kind alone can't tell them apart;
// taking a variable for a constant would freeze its current value into the step.
bool IsConstLeaf(const ExprNode* n) {
  return n->kind == EXPR_CONSTANT && !n->left && !n->right && ExprVariableOf(n) < 0;
}

// Emits the steps of n; returns the stack depth it needs, or -1.
int Emit(ExprCode* c, const ExprNode* n, int depth) {
  if (depth > kMaxCodeDepth || c->count >= kMaxCodeSteps - 2) return -1;
  ExprCode::Step* s = c->steps;
  const auto put = [c, s](uint8_t op, int16_t arg = 0, float k = 0) {
    s[c->count] = {op, arg, k, 0};
    return c->count++;
  };
  // The left operand runs first, as in the tree, which keeps calls and rand() in order. Its result
  // stays on the stack while the right one runs, hence depth + 1 and b + 1.
  const auto both = [&](uint8_t op, int16_t arg = 0) {
    const int a = Emit(c, n->left, depth);
    const int b = a < 0 ? -1 : Emit(c, n->right, depth + 1);
    if (b < 0) return -1;
    put(op, arg);
    return std::max(a, b + 1);
  };
  // The left operand's steps, then op on its value.
  const auto onLeft = [&](uint8_t op, int16_t arg = 0, float k = 0) {
    const int a = Emit(c, n->left, depth);
    if (a >= 0) put(op, arg, k);
    return a;
  };
  // Both operands, or the form of op against a constant right operand.
  const auto binary = [&](uint8_t op, int constForm) {
    if (IsConstLeaf(n->right)) return onLeft(static_cast<uint8_t>(op + constForm), 0, n->right->value);
    return both(op);
  };
  switch (n->kind) {
    case EXPR_CONSTANT: {
      const int16_t v = ExprVariableOf(n);
      if (v >= 0) put(OP_PUSH_V, v);
      else put(OP_PUSH_K, 0, n->value);
      return 1;
    }
    case EXPR_ADD:
    case EXPR_SUBTRACT:
    case EXPR_MULTIPLY: {
      const uint8_t op = n->kind == EXPR_ADD ? OP_ADD : n->kind == EXPR_SUBTRACT ? OP_SUB : OP_MUL;
      return binary(op, OP_ADD_K - OP_ADD);
    }
    case EXPR_POWER: return both(OP_POW);
    case EXPR_LESS:
    case EXPR_LESS_EQUAL:
    case EXPR_GREATER:
    case EXPR_GREATER_EQUAL:
    case EXPR_EQUAL:
    case EXPR_NOT_EQUAL: {
      // The offset picks the op: EXPR_GREATER is 2 past EXPR_LESS, giving OP_GT, and the constant
      // form adds 6 more, giving OP_GT_K.
      return binary(static_cast<uint8_t>(OP_LT + (n->kind - EXPR_LESS)), OP_LT_K - OP_LT);
    }
    case EXPR_NOT:
    case EXPR_ABS: return onLeft(n->kind == EXPR_NOT ? OP_NOT : OP_ABS);
    case EXPR_DIVIDE:
    case EXPR_MODULO: {
      const bool div = n->kind == EXPR_DIVIDE;
      const int b = Emit(c, n->right, depth);
      if (b < 0) return -1;
      const int check = put(div ? OP_DIV_CHECK : OP_MOD_CHECK);
      const int a = Emit(c, n->left, depth + 1);
      if (a < 0) return -1;
      put(div ? OP_DIV : OP_MOD);
      // Known only now that the dividend and the division are emitted. For 1/x the steps are push
      // x, check, push 1, divide, so the check at step 1 gets jump 4.
      s[check].jump = c->count;
      return std::max(b, a + 1);
    }
    case EXPR_AND:
    case EXPR_OR: {
      const int a = Emit(c, n->left, depth);
      if (a < 0) return -1;
      const int cut = put(n->kind == EXPR_AND ? OP_AND : OP_OR);
      // Same depth as the left operand, because OP_AND and OP_OR pop the left value before going
      // on to the right one.
      const int b = Emit(c, n->right, depth);
      if (b < 0) return -1;
      put(OP_BOOL);
      s[cut].jump = c->count;
      return std::max(a, b);
    }
    case EXPR_CALL: {
      const int32_t i = FloatToLong(n->value);
      const int16_t f = static_cast<int16_t>(i >= 0 && i < EXPR_MAX_FUNCTIONS ? i : -1);
      // A plain variable as argument needs no push of its own: the call reads it from values and
      // pushes just the result.
      if (const int16_t v = n->left ? ExprVariableOf(n->left) : -1; v >= 0) {
        s[put(OP_CALL_V, f)].jump = v;
        return 1;
      }
      return onLeft(OP_CALL, f);
    }
    default: return onLeft(OP_FN, n->kind);
  }
}

}  // namespace

ExprCode* FlattenExpression(const ExprProgram* program) {
  if (!program) return nullptr;
  // Zeroed memory stands in for the member initialisers, which don't run here; FreeExprCode relies
  // on steps being null if the next allocation fails.
  auto* c = static_cast<ExprCode*>(farcalloc(1, sizeof(ExprCode)));
  if (!c) return nullptr;
  c->steps = static_cast<ExprCode::Step*>(farmalloc(sizeof(ExprCode::Step) * kMaxCodeSteps));
  if (!c->steps || Emit(c, program, 0) < 0) {
    FreeExprCode(c);
    return nullptr;
  }
  return c;
}

// An upper bound for a run, since calls inside a skipped dividend or right operand are counted as
// well.
int ExprCodeCalls(const ExprCode* code) {
  int calls = 0;
  for (int i = 0; i < code->count; ++i) calls += code->steps[i].op == OP_CALL || code->steps[i].op == OP_CALL_V;
  return calls;
}

void FreeExprCode(ExprCode* code) {
  if (!code) return;
  if (code->steps) farfree(code->steps);
  farfree(code);
}

float RunExprCode(const ExprCode* code, const float* values) {
  // Emit accepts at most kMaxCodeDepth waiting values, so the highest push lands at index 129 of
  // 131.
  float stack[kMaxCodeDepth + 3];
  float* top = stack;  // the last value pushed; stack[0] stays unused
  const ExprCode::Step* s = code->steps;
  for (int pc = 0; pc < code->count; ++pc) {
    const ExprCode::Step& st = s[pc];
    switch (st.op) {
      case OP_PUSH_K: *++top = st.k; break;
      case OP_PUSH_V: *++top = values[st.arg]; break;
      case OP_ADD: top[-1] = top[-1] + top[0]; --top; break;
      case OP_SUB: top[-1] = top[-1] - top[0]; --top; break;
      case OP_MUL: top[-1] = top[-1] * top[0]; --top; break;
      case OP_ADD_K: *top = *top + st.k; break;
      case OP_SUB_K: *top = *top - st.k; break;
      case OP_MUL_K: *top = *top * st.k; break;
      case OP_POW: top[-1] = Power(top[-1], top[0]); --top; break;
      case OP_LT: top[-1] = top[-1] < top[0] ? 1.0f : 0.0f; --top; break;
      case OP_LE: top[-1] = top[-1] <= top[0] ? 1.0f : 0.0f; --top; break;
      case OP_GT: top[-1] = top[-1] > top[0] ? 1.0f : 0.0f; --top; break;
      case OP_GE: top[-1] = top[-1] >= top[0] ? 1.0f : 0.0f; --top; break;
      case OP_EQ: top[-1] = top[-1] == top[0] ? 1.0f : 0.0f; --top; break;
      case OP_NE: top[-1] = top[-1] != top[0] ? 1.0f : 0.0f; --top; break;
      case OP_LT_K: *top = *top < st.k ? 1.0f : 0.0f; break;
      case OP_LE_K: *top = *top <= st.k ? 1.0f : 0.0f; break;
      case OP_GT_K: *top = *top > st.k ? 1.0f : 0.0f; break;
      case OP_GE_K: *top = *top >= st.k ? 1.0f : 0.0f; break;
      case OP_EQ_K: *top = *top == st.k ? 1.0f : 0.0f; break;
      case OP_NE_K: *top = *top != st.k ? 1.0f : 0.0f; break;
      case OP_NOT: *top = *top == 0 ? 1.0f : 0.0f; break;
      case OP_ABS: *top = std::fabs(*top); break;
      case OP_DIV_CHECK:
        if (*top == 0) {
          *top = ExprFail("Division by zero (/)");
          // One less than the target, as the loop's ++pc follows. The failure value stays in the
          // divisor's slot as the quotient, and the enclosing steps carry on with it.
          pc = st.jump - 1;
        }
        break;
      // The dividend was pushed last, so it is on top: 6/2 has 2 in top[-1] and 6 in top[0].
      case OP_DIV: top[-1] = top[0] / top[-1]; --top; break;
      case OP_MOD_CHECK:
        *top = static_cast<float>(FloatToLong(*top));
        // Tested after truncation, so a divisor of 0.5 fails like 0, and 7%2.9 goes on as 7%2.
        if (*top == 0) {
          *top = ExprFail("Division by zero (%)");
          pc = st.jump - 1;
        }
        break;
      case OP_MOD: top[-1] = static_cast<float>(MathFmod(top[0], top[-1])); --top; break;
      case OP_FN: *top = Function(static_cast<uint8_t>(st.arg), *top, kExpLimitEvaluating); break;
      // The count is checked on each run, not while flattening; an index with no registered
      // function gives 0, though its argument has still been evaluated.
      case OP_CALL: *top = st.arg < 0 || st.arg >= exprFunctionCount ? 0.0f : ExprFunctionTable[st.arg].fn(*top); break;
      case OP_CALL_V: {
        const float x = values[st.jump];
        *++top = st.arg < 0 || st.arg >= exprFunctionCount ? 0.0f : ExprFunctionTable[st.arg].fn(x);
        break;
      }
      case OP_AND:
        if (*top == 0) {
          *top = 0.0f;
          // Jumps past OP_BOOL too, which is why the result is set to exactly 0 or 1 here.
          pc = st.jump - 1;
        } else {
          --top;
        }
        break;
      case OP_OR:
        if (*top != 0) {
          *top = 1.0f;
          pc = st.jump - 1;
        } else {
          --top;
        }
        break;
      case OP_BOOL: *top = *top != 0 ? 1.0f : 0.0f; break;
      // A new CodeOp needs a case above, or reaching this line is undefined behaviour.
      default: __builtin_unreachable();  // Emit writes no other op
    }
  }
  return *top;
}
