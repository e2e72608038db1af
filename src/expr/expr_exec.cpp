// Compiling (folding, binding), evaluating and freeing a program.
//
// Precision: a node's result is a float. For + - * / and sqrt of floats the
// float operation is correctly rounded, which is what the wider formats give
// once rounded back to float, so those run in float. The library functions
// run in double: for float arguments they give the same bytes as extended
// precision, many times faster. rand() keeps extended precision, where its
// quotient would otherwise be rounded twice differently.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "expr/expr.h"
#include "platform/fpu/fpu.h"
#include "platform/pc.h"

uint32_t exprRandSeed = 1;

int ExprRandom() {
  exprRandSeed = exprRandSeed * 22695477u + 1u;
  return static_cast<int>((exprRandSeed >> 16) & 0x7FFFu);
}

namespace {

int runtimeErrorFlag = 0;
char runtimeMessage[EXPR_MESSAGE_BYTES];

float Fail(const char* message) {
  runtimeErrorFlag = 1;
  std::strncpy(runtimeMessage, message, EXPR_MESSAGE_BYTES - 1);
  runtimeMessage[EXPR_MESSAGE_BYTES - 1] = 0;
  return ExprErrorValue;
}

// "r truncated differs from r"
bool NotWhole(float r) { return static_cast<double>(FloatToLong(r)) != static_cast<double>(r); }

// The one-operand functions, the same at run time and while folding except
// for the range exp accepts.
float Function(uint8_t kind, float x, float expLimit) {
  switch (kind) {
    case EXPR_SIN: return static_cast<float>(MathSin(x));
    case EXPR_COS: return static_cast<float>(MathCos(x));
    case EXPR_EXP:
      if (x < -expLimit || x > expLimit) return Fail("Overflow (exp)");
      return static_cast<float>(MathExp(x));
    case EXPR_LOG:
      if (x <= 0) return Fail("Non-positive logarithm (log)");
      return static_cast<float>(MathLog10(x));
    case EXPR_LN:
      if (x <= 0) return Fail("Non-positive logarithm (ln)");
      return static_cast<float>(MathLog(x));
    case EXPR_SQRT:
      if (x < 0) return Fail("Negative root (sqrt)");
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

float Power(float l, float r) {
  if (l < 0 && NotWhole(r)) return Fail("Negative base and non-integer exponent (^)");
  return static_cast<float>(MathPow(l, r));
}

float Compare(uint8_t kind, float l, float r) {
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

float Eval(const ExprNode* n) {
  switch (n->kind) {
    case EXPR_CONSTANT:
    case EXPR_VARIABLE:
      return n->value;
    case EXPR_ADD: {
      const float l = Eval(n->left);
      return l + Eval(n->right);
    }
    case EXPR_SUBTRACT: {
      const float l = Eval(n->left);
      return l - Eval(n->right);
    }
    case EXPR_MULTIPLY: {
      const float l = Eval(n->left);
      return l * Eval(n->right);
    }
    case EXPR_DIVIDE: {
      const float r = Eval(n->right);
      if (r == 0) return Fail("Division by zero (/)");
      return Eval(n->left) / r;
    }
    case EXPR_MODULO: {
      const float q = static_cast<float>(FloatToLong(Eval(n->right)));
      if (q == 0) return Fail("Division by zero (%)");
      return static_cast<float>(MathFmod(Eval(n->left), q));
    }
    case EXPR_POWER: {
      const float l = Eval(n->left);
      return Power(l, Eval(n->right));
    }
    case EXPR_LESS:
    case EXPR_LESS_EQUAL:
    case EXPR_GREATER:
    case EXPR_GREATER_EQUAL:
    case EXPR_EQUAL:
    case EXPR_NOT_EQUAL: {
      const float l = Eval(n->left);
      return Compare(n->kind, l, Eval(n->right));
    }
    case EXPR_AND:
      if (Eval(n->left) == 0) return 0.0f;
      return Eval(n->right) != 0 ? 1.0f : 0.0f;
    case EXPR_OR:
      if (Eval(n->left) != 0) return 1.0f;
      return Eval(n->right) != 0 ? 1.0f : 0.0f;
    case EXPR_CALL: {
      const int32_t i = FloatToLong(n->value);
      const float x = Eval(n->left);
      if (i < 0 || i >= exprFunctionCount) return 0.0f;
      return ExprFunctionTable[i].fn(x);
    }
    default:
      return Function(n->kind, Eval(n->left), 57.0f);
  }
}

// A node whose operands are constants, by the compile-time rules.
float FoldValue(const ExprNode* n) {
  const float l = n->left ? n->left->value : 0.0f;
  const float r = n->right ? n->right->value : 0.0f;
  switch (n->kind) {
    case EXPR_ADD: return l + r;
    case EXPR_SUBTRACT: return l - r;
    case EXPR_MULTIPLY: return l * r;
    case EXPR_DIVIDE:
      if (r == 0) return Fail("Division by zero (/)");
      return l / r;
    case EXPR_MODULO:
      // Divides by r itself, not truncated: 5%0.5 is 0 here, an error at run time.
      if (r == 0) return Fail("Division by zero (%)");
      return static_cast<float>(MathFmod(l, r));
    case EXPR_POWER: return Power(l, r);
    case EXPR_LESS:
    case EXPR_LESS_EQUAL:
    case EXPR_GREATER:
    case EXPR_GREATER_EQUAL:
    case EXPR_EQUAL:
    case EXPR_NOT_EQUAL:
      return Compare(n->kind, l, r);
    case EXPR_AND: return l == 0 ? 0.0f : (r != 0 ? 1.0f : 0.0f);
    case EXPR_OR: return l != 0 ? 1.0f : (r != 0 ? 1.0f : 0.0f);
    default: return Function(n->kind, l, 87.0f);
  }
}

bool IsLeaf(const ExprNode* n) { return !n->left && !n->right; }
bool IsConstant(const ExprNode* n) { return n && n->kind == EXPR_CONSTANT; }

void FoldNode(ExprNode* n) {
  n->value = FoldValue(n);
  FreeExprTree(n->left);
  FreeExprTree(n->right);
  n->left = n->right = nullptr;
  n->kind = EXPR_CONSTANT;
}

// c has one constant operand k and one variable leaf X; its sibling Q in the
// parent (of c's kind) is a constant. X and Q change places, bringing the two
// constants together in c, where that keeps the value.
void Regroup(ExprNode* c, ExprNode* parent, ExprNode* q, int isRight) {
  const bool kLeft = IsConstant(c->left);
  const uint8_t k = c->kind;
  const bool allowed = kLeft ? (k == EXPR_ADD || k == EXPR_SUBTRACT || k == EXPR_MULTIPLY || k == EXPR_DIVIDE)
                             : (k == EXPR_ADD || k == EXPR_MULTIPLY);
  if (!allowed) return;
  ExprNode* x = kLeft ? c->right : c->left;
  if (isRight) parent->left = x;
  else parent->right = x;
  if (kLeft) c->right = q;
  else c->left = q;
  FoldNode(c);
}

}  // namespace

void FoldConstants(ExprNode* node, ExprNode* parent, ExprNode* sibling, int isRight) {
  if (!node || IsLeaf(node)) return;
  ExprNode* l = node->left;
  ExprNode* r = node->right;
  if (l && r && IsLeaf(l) && IsLeaf(r)) {
    const bool lc = IsConstant(l), rc = IsConstant(r);
    if (lc && rc) {
      FoldNode(node);
    } else if (lc != rc && parent && sibling && IsLeaf(sibling) && IsConstant(sibling) &&
               parent->kind == node->kind) {
      // Only with exactly one constant: 2+n+t keeps both variables.
      Regroup(node, parent, sibling, isRight);
    }
    return;
  }
  switch (node->kind) {
    case EXPR_SIN:
    case EXPR_COS:
    case EXPR_EXP:
    case EXPR_LOG:
    case EXPR_LN:
    case EXPR_SQRT:
    case EXPR_INT:
    case EXPR_ABS:
      if (IsConstant(l)) {
        FoldNode(node);
      } else if (!IsLeaf(l)) {
        FoldConstants(l, nullptr, nullptr, 0);
        if (IsConstant(node->left)) FoldNode(node);
      }
      return;
    case EXPR_CALL:
    case EXPR_NOT:
    case EXPR_RAND:
      // A call is never evaluated while compiling: s(5) would read the
      // sample before the calculation has set it up. Not and rand are not
      // folded either; their arguments are.
      if (!IsLeaf(l)) FoldConstants(l, nullptr, nullptr, 0);
      return;
    case EXPR_ADD:
    case EXPR_SUBTRACT:
    case EXPR_MULTIPLY:
    case EXPR_DIVIDE:
    case EXPR_MODULO:
      if (IsLeaf(l) && !IsLeaf(r)) {
        FoldConstants(r, node, l, 1);
      } else if (!IsLeaf(l) && IsLeaf(r)) {
        FoldConstants(l, node, r, 0);
      } else {
        FoldConstants(l, nullptr, nullptr, 0);
        FoldConstants(r, nullptr, nullptr, 0);
      }
      if (IsConstant(node->left) && IsConstant(node->right)) FoldNode(node);
      return;
    default:
      // Power, the comparisons, and, or: the right operand stays as written,
      // so 2^(n/100) and 0&&(1/0) keep their right sides.
      if (!IsLeaf(l)) FoldConstants(l, nullptr, nullptr, 0);
      if (IsConstant(node->left) && IsConstant(node->right)) FoldNode(node);
      return;
  }
}

ExprProgram* CompileExpression(const char* text, const char* const* names, int count) {
  ClearExprErrors();
  runtimeErrorFlag = 0;
  runtimeMessage[0] = 0;
  FloatTrapBegin();
  char* prepared = PrepareExpressionText(text);
  if (!prepared) return nullptr;
  EmptyExprVariableRefs();
  ExprNode* root = ParseExpression(prepared, names, count);
  if (root) {
    FoldConstants(root, nullptr, nullptr, 0);
    for (ExprVariableRef* r = ExprVariableRefs; r; r = r->next) {
      r->index = static_cast<int16_t>(FloatToLong(r->node->value));
      r->node->kind = EXPR_CONSTANT;
    }
  }
  farfree(prepared);
  // A number too large for a float, or an overflow while folding, traps here.
  FloatTrapCheck(0.0);
  return root;
}

float EvaluateExpression(ExprProgram* program, const float* values) {
  runtimeErrorFlag = 0;
  for (ExprVariableRef* r = ExprVariableRefs; r; r = r->next) r->node->value = values[r->index];
  FloatTrapBeginQuick();
  const float v = Eval(program);
  FloatTrapCheck(v);
  return runtimeErrorFlag ? ExprErrorValue : v;
}

float EvaluateExpressionInBracket(ExprProgram* program, const float* values) {
  for (ExprVariableRef* r = ExprVariableRefs; r; r = r->next) r->node->value = values[r->index];
  return Eval(program);
}

void ClearExprRuntimeError() { runtimeErrorFlag = 0; }

// ---- the flattened program -----------------------------------------------

namespace {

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

constexpr int kMaxCodeDepth = 128;

// The variable a bound leaf stands for, or -1 for a constant.
int16_t VariableOf(const ExprNode* n) {
  for (const ExprVariableRef* r = ExprVariableRefs; r; r = r->next)
    if (r->node == n) return r->index;
  return -1;
}

constexpr int kMaxCodeSteps = 1024;

}  // namespace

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

bool IsConstLeaf(const ExprNode* n) { return n->kind == EXPR_CONSTANT && !n->left && !n->right && VariableOf(n) < 0; }

// Emits the steps of n; returns the stack depth it needs, or -1.
int Emit(ExprCode* c, const ExprNode* n, int depth) {
  if (depth > kMaxCodeDepth || c->count >= kMaxCodeSteps - 2) return -1;
  ExprCode::Step* s = c->steps;
  const auto put = [c, s](uint8_t op, int16_t arg = 0, float k = 0) {
    s[c->count] = {op, arg, k, 0};
    return c->count++;
  };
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
      const int16_t v = VariableOf(n);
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
      s[check].jump = c->count;
      return std::max(b, a + 1);
    }
    case EXPR_AND:
    case EXPR_OR: {
      const int a = Emit(c, n->left, depth);
      if (a < 0) return -1;
      const int cut = put(n->kind == EXPR_AND ? OP_AND : OP_OR);
      const int b = Emit(c, n->right, depth);
      if (b < 0) return -1;
      put(OP_BOOL);
      s[cut].jump = c->count;
      return std::max(a, b);
    }
    case EXPR_CALL: {
      const int32_t i = FloatToLong(n->value);
      const int16_t f = static_cast<int16_t>(i >= 0 && i < EXPR_MAX_FUNCTIONS ? i : -1);
      if (const int16_t v = n->left ? VariableOf(n->left) : -1; v >= 0) {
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
  auto* c = static_cast<ExprCode*>(farcalloc(1, sizeof(ExprCode)));
  if (!c) return nullptr;
  c->steps = static_cast<ExprCode::Step*>(farmalloc(sizeof(ExprCode::Step) * kMaxCodeSteps));
  if (!c->steps || Emit(c, program, 0) < 0) {
    FreeExprCode(c);
    return nullptr;
  }
  return c;
}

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
          *top = Fail("Division by zero (/)");
          pc = st.jump - 1;
        }
        break;
      case OP_DIV: top[-1] = top[0] / top[-1]; --top; break;
      case OP_MOD_CHECK:
        *top = static_cast<float>(FloatToLong(*top));
        if (*top == 0) {
          *top = Fail("Division by zero (%)");
          pc = st.jump - 1;
        }
        break;
      case OP_MOD: top[-1] = static_cast<float>(MathFmod(top[0], top[-1])); --top; break;
      case OP_FN: *top = Function(static_cast<uint8_t>(st.arg), *top, 57.0f); break;
      case OP_CALL: *top = st.arg < 0 || st.arg >= exprFunctionCount ? 0.0f : ExprFunctionTable[st.arg].fn(*top); break;
      case OP_CALL_V: {
        const float x = values[st.jump];
        *++top = st.arg < 0 || st.arg >= exprFunctionCount ? 0.0f : ExprFunctionTable[st.arg].fn(x);
        break;
      }
      case OP_AND:
        if (*top == 0) {
          *top = 0.0f;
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
      default: __builtin_unreachable();  // Emit writes no other op
    }
  }
  return *top;
}

// ---- evaluation over a run of samples -----------------------------------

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
  s.variable = n->kind == EXPR_CONSTANT ? VariableOf(n) : call;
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
          Fail("Division by zero (/)");
          return;
        }
        Lanes(o, a, b, count, [](float x, float y) { return x / y; });
        break;
      case EXPR_MODULO:
        for (int i = 0; i < count; ++i) {
          const float q = static_cast<float>(FloatToLong(b[i]));
          if (q == 0) {
            Fail("Division by zero (%)");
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
        for (int i = 0; i < count; ++i) o[i] = Function(kind, a[i], 57.0f);
        break;
      }
    }
    if (runtimeErrorFlag) return;
  }
  const float* r = p->in[p->count - 1];
  for (int i = 0; i < count; ++i) out[i] = r[i];
}

void FreeExpression(ExprProgram* program) {
  EmptyExprVariableRefs();
  FreeExprTree(program);
}

const char* ExprRuntimeError() { return runtimeErrorFlag ? runtimeMessage : nullptr; }
