// The tree: compiling (folding, binding), evaluating a node at a time by
// recursion, freeing; the failed checks' state and the rand() generator.
#include <cstring>

#include "expr/expr.h"
#include "expr/expr_ops.h"
#include "platform/fpu/fpu.h"
#include "platform/pc.h"

using exprops::Compare;
using exprops::Function;
using exprops::Power;

uint32_t exprRandSeed = 1;

int ExprRandom() {
  exprRandSeed = exprRandSeed * 22695477u + 1u;
  return static_cast<int>((exprRandSeed >> 16) & 0x7FFFu);
}

int exprRuntimeErrorFlag = 0;

namespace {
char runtimeMessage[EXPR_MESSAGE_BYTES];
}  // namespace

float ExprFail(const char* message) {
  exprRuntimeErrorFlag = 1;
  std::strncpy(runtimeMessage, message, EXPR_MESSAGE_BYTES - 1);
  runtimeMessage[EXPR_MESSAGE_BYTES - 1] = 0;
  return ExprErrorValue;
}

int16_t ExprVariableOf(const ExprNode* n) {
  for (const ExprVariableRef* r = ExprVariableRefs; r; r = r->next)
    if (r->node == n) return r->index;
  return -1;
}

namespace {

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
      if (r == 0) return ExprFail("Division by zero (/)");
      return Eval(n->left) / r;
    }
    case EXPR_MODULO: {
      const float q = static_cast<float>(FloatToLong(Eval(n->right)));
      if (q == 0) return ExprFail("Division by zero (%)");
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
      return Function(n->kind, Eval(n->left), kExpLimitEvaluating);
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
      if (r == 0) return ExprFail("Division by zero (/)");
      return l / r;
    case EXPR_MODULO:
      // Divides by r itself, not truncated: 5%0.5 is 0 here, an error at run time.
      if (r == 0) return ExprFail("Division by zero (%)");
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
    default: return Function(n->kind, l, kExpLimitFolding);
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
  exprRuntimeErrorFlag = 0;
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
  exprRuntimeErrorFlag = 0;
  for (ExprVariableRef* r = ExprVariableRefs; r; r = r->next) r->node->value = values[r->index];
  FloatTrapBeginQuick();
  const float v = Eval(program);
  FloatTrapCheck(v);
  return exprRuntimeErrorFlag ? ExprErrorValue : v;
}

float EvaluateExpressionInBracket(ExprProgram* program, const float* values) {
  for (ExprVariableRef* r = ExprVariableRefs; r; r = r->next) r->node->value = values[r->index];
  return Eval(program);
}

void ClearExprRuntimeError() { exprRuntimeErrorFlag = 0; }

void FreeExpression(ExprProgram* program) {
  EmptyExprVariableRefs();
  FreeExprTree(program);
}

const char* ExprRuntimeError() { return exprRuntimeErrorFlag ? runtimeMessage : nullptr; }
