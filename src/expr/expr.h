// The expression engine: a formula's text becomes a tree of ExprNodes,
// constants are folded, variables bound, and the tree is evaluated once per
// set of variable values. It knows nothing of samples or of the screen: the
// caller names the variables, and the functions a formula may call are
// registered by name.
//
// Values are 32-bit floats, and every node's result is rounded to one
// before its parent sees it; results must match to the bit.
//
// One program at a time: compiling empties the engine's list of variable
// nodes (ExprVariableRefs), which FreeExpression frees, so a program compiled
// earlier must neither be evaluated nor freed after the next compilation.
//
// Overflows and invalid operations are not checked here: they trap to the
// floating-point signal (platform/fpu/fpu.h) at the end of compilation and
// of every evaluation, and the math library reports its own errors to its
// hook.
#pragma once
#include <cstdint>

enum ExprNodeKind : uint8_t {
  EXPR_CONSTANT = 1,
  EXPR_VARIABLE = 2,
  EXPR_ADD = 3,
  EXPR_SUBTRACT = 4,
  EXPR_MULTIPLY = 5,
  EXPR_DIVIDE = 6,
  EXPR_MODULO = 7,
  EXPR_NOT = 8,
  EXPR_SIN = 9,
  EXPR_COS = 10,
  EXPR_EXP = 11,
  EXPR_LOG = 12,    // base 10
  EXPR_ABS = 13,
  EXPR_RAND = 14,
  EXPR_SQRT = 15,
  EXPR_INT = 16,
  EXPR_POWER = 17,
  EXPR_LESS = 18,
  EXPR_LESS_EQUAL = 19,
  EXPR_GREATER = 20,
  EXPR_GREATER_EQUAL = 21,
  EXPR_EQUAL = 22,
  EXPR_NOT_EQUAL = 23,
  EXPR_AND = 24,
  EXPR_OR = 25,
  EXPR_LN = 26,     // natural
  EXPR_CALL = 27,
};

struct ExprNode {
  ExprNode* left;   // first operand; a function's argument
  uint8_t kind;     // ExprNodeKind
  float value;      // constant: its value; variable: index into the caller's names;
                    // call: index into ExprFunctionTable; 0 otherwise
  ExprNode* right;  // second operand of a two-operand kind
};

// A compiled expression is its root node; its variable nodes are listed in
// ExprVariableRefs.
typedef ExprNode ExprProgram;

typedef float (*ExprFunction)(float);

struct ExprFunctionEntry {
  const char* name;
  ExprFunction fn;
};

constexpr int EXPR_MAX_FUNCTIONS = 5;
extern ExprFunctionEntry ExprFunctionTable[EXPR_MAX_FUNCTIONS];
extern int exprFunctionCount;

struct ExprVariableRef {
  ExprNode* node;
  int16_t index;    // the variable's place in the caller's names, set by binding
  ExprVariableRef* next;
};
extern ExprVariableRef* ExprVariableRefs;  // in the order the parser met them

// -47111148.0: the value of a failed check, and of an evaluation with one.
constexpr float ExprErrorValue = -47111148.0f;

constexpr int EXPR_MESSAGE_BYTES = 79;  // 77 characters at most, and room to spare

// ---- parsing -----------------------------------------------------------

// Appends a function that formulas call by name; a sixth is ignored.
void RegisterExprFunction(const char* name, ExprFunction fn);
// Blanks removed, characters and parentheses checked, conditionals
// "(c)?a:b" rewritten. A new farmalloc'd text, or nullptr after a syntax error.
char* PrepareExpressionText(const char* text);
// The tree of a prepared text, or nullptr after a syntax error. A variable's
// index is its place in names.
ExprNode* ParseExpression(const char* prepared, const char* const* names, int count);
// The located message of the syntax error of the current compilation, or nullptr.
const char* ExprSyntaxError();

// ---- execution ---------------------------------------------------------

ExprProgram* CompileExpression(const char* text, const char* const* names, int count);
// Folds the constants of the subtree at node (first called on the root
// with no parent).
void FoldConstants(ExprNode* node, ExprNode* parent, ExprNode* sibling, int isRight);
// values[i] is the value of names[i] given to CompileExpression.
float EvaluateExpression(ExprProgram* program, const float* values);
// The same inside a bracket the caller opened (FloatTrapBeginQuick) and
// checks itself, for a stretch of evaluations: no flag is read, and a failed
// check is only noted (ExprRuntimeError) until ClearExprRuntimeError(); the
// result is the evaluation's value, not ExprErrorValue.
float EvaluateExpressionInBracket(ExprProgram* program, const float* values);
void ClearExprRuntimeError();

// A program flattened into a list of steps for a stack, run once per set of
// variable values: the tree's order of evaluation, checks and short cuts, in
// a loop instead of a recursion. nullptr when the tree is too deep (or
// memory is short).
struct ExprCode;
ExprCode* FlattenExpression(const ExprProgram* program);
// As EvaluateExpressionInBracket.
float RunExprCode(const ExprCode* code, const float* values);
// The calls among its steps: as many as one run makes at most.
int ExprCodeCalls(const ExprCode* code);
void FreeExprCode(ExprCode* code);

// A program evaluated a node at a time over a run of variable values, for
// one without and, or, a second rand, or calls but of the functions in
// aheadFunctions (bit i: ExprFunctionTable[i], whose calls the caller lets run
// in lane order, a node at a time): evaluating it so gives every sample the
// bytes, flags, checks and rand() values (in sample order) that one
// evaluation after another would. nullptr for any other program (or when
// memory is short).
constexpr int EXPR_VECTOR_LANES = 256;
struct ExprVectorPlan;
ExprVectorPlan* PlanVectorEvaluation(const ExprProgram* program, unsigned aheadFunctions = 0);
// The calls one evaluation of the plan's program makes.
int ExprVectorCalls(const ExprVectorPlan* plan);
// A registered function's form over lanes: out[i] = fn(in[i]) for every
// lane, with every effect of those calls in lane order. Plans made after
// this use it for fn's calls.
typedef void (*ExprLanesFunction)(const float* in, float* out, int count);
void SetExprFunctionLanes(ExprFunction fn, ExprLanesFunction lanes);
// columns[i] holds count (at most EXPR_VECTOR_LANES) values of variable i;
// out gets the count results. Inside the caller's bracket, as
// EvaluateExpressionInBracket; after a failed check the results are not
// all computed.
void EvaluateVector(ExprVectorPlan* plan, const float* const* columns, int count, float* out);
bool ExprVectorUsesRand(const ExprVectorPlan* plan);
void FreeVectorPlan(ExprVectorPlan* plan);
void FreeExpression(ExprProgram* program);
// The message of the last failed check since the last compilation or
// evaluation began, or nullptr.
const char* ExprRuntimeError();

// The library's generator behind rand(): seed = seed * 22695477 + 1, the
// result bits 16..30 of the new seed. The seed is 1 at start and the editor
// never sets it; tests may.
extern uint32_t exprRandSeed;
int ExprRandom();

// ---- inside the engine -------------------------------------------------

// Records a syntax error: word, " error at ->", and the rest when it fits.
void ReportExprSyntaxError(const char* word, const char* rest);
// Records a syntax error whose message is the whole text (at most 77 characters).
void ReportExprMessage(const char* message);
void ClearExprErrors();
// Frees a tree (nullptr allowed).
void FreeExprTree(ExprNode* node);
// Frees every entry of ExprVariableRefs.
void EmptyExprVariableRefs();
