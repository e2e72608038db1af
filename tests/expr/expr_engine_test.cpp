// The expression engine on its own: parsing, folding, evaluation, messages.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "platform/fpu/fpu.h"
#include "platform/machine/memory.h"
#include "platform/pc.h"

namespace {

const char* const kNames[] = {"n", "t", "N", "T", "f"};

int sCalls = 0;
float TenTimes(float x) {
  ++sCalls;
  return x * 10;
}

int floatTraps = 0;
int lastTrapKind = 0;
void CountTrap(int kind) {
  ++floatTraps;
  lastTrapKind = kind;
  SetFloatErrorHandler(CountTrap);
}

int mathErrors = 0;
std::string lastMathName;
int lastMathType = 0;
int CountMathError(MathErrorInfo* e) {
  ++mathErrors;
  lastMathName = e->name;
  lastMathType = e->type;
  e->retval = 0;
  return 1;
}

struct Outcome {
  bool compiled = false;
  std::string syntax;        // ExprSyntaxError() after compiling
  std::string foldError;     // ExprRuntimeError() right after compiling
  float value = 0;
  std::string runtime;       // ExprRuntimeError() after evaluating
};

class ExprEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::MemoryInit(640, -1);
    savedCount = exprFunctionCount;
    std::memcpy(saved, ExprFunctionTable, sizeof saved);
    exprFunctionCount = 0;
    RegisterExprFunction("s", TenTimes);
    sCalls = floatTraps = mathErrors = 0;
    SetFloatErrorHandler(CountTrap);
    SetMathErrorHook(CountMathError);
    freeAtStart = coreleft();
  }
  void TearDown() override {
    EXPECT_EQ(coreleft(), freeAtStart) << "far heap not given back";
    std::memcpy(ExprFunctionTable, saved, sizeof saved);
    exprFunctionCount = savedCount;
    SetFloatErrorHandler(nullptr);
    SetMathErrorHook(nullptr);
  }

  // Compiles, evaluates once with n (t = 0.5, N = 100, T = 2, f = 3) and frees.
  static Outcome Run(const char* text, float n = 0) {
    Outcome o;
    ExprProgram* p = CompileExpression(text, kNames, 5);
    if (ExprSyntaxError()) o.syntax = ExprSyntaxError();
    if (!p) return o;
    o.compiled = true;
    if (ExprRuntimeError()) o.foldError = ExprRuntimeError();
    const float values[5] = {n, 0.5f, 100, 2, 3};
    o.value = EvaluateExpression(p, values);
    if (ExprRuntimeError()) o.runtime = ExprRuntimeError();
    FreeExpression(p);
    return o;
  }

  unsigned long freeAtStart = 0;
  ExprFunctionEntry saved[EXPR_MAX_FUNCTIONS];
  int savedCount = 0;
};

TEST_F(ExprEngine, SyntaxErrorsAreLocated) {
  const std::string fits(58, '1'), tooLong(59, '1');
  const struct {
    std::string text, message;
  } cases[] = {
      {"2x", "Factor error at ->x"},
      {"2 * y", "Variable error at ->y"},
      {"2 * y + 1", "Variable error at ->y+1"},  // the rest comes from the prepared text
      {"(1", "Parenthesis error at ->(1"},
      {"( n + 1", "Parenthesis error at ->( n + 1"},  // the whole given text
      {"n#1", "Illegal character error at ->#1"},
      {"n + #1", "Illegal character error at ->#1"},
      {"n\t1", "Illegal character error at ->\t1"},
      {"n~", "Illegal character error at ->~"},
      {"n}", "Illegal character error at ->}"},
      {"n\x80", "Illegal character error at ->\x80"},
      {"n 1", "Factor error at ->1"},
      {"nx", "Factor error at ->x"},
      {"2e", "Factor error at ->e"},
      {"1=2", "Factor error at ->=2"},
      {"1&2", "Factor error at ->&2"},
      {"   ", "Variable error at ->"},
      {"", "Variable error at ->"},
      {"+n", "Variable error at ->+n"},
      {"q", "Variable error at ->q"},
      {"(n)?1", "Expression error at ->?1"},
      {"(n)?(1:2)", "Expression error at ->?(1:2)"},
      {"2x" + fits, "Factor error at ->x" + fits},  // 77 characters
      {"2x" + tooLong, "Factor error at ->"},          // 78 would be too many
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.text.c_str());
    EXPECT_FALSE(o.compiled) << c.text;
    EXPECT_EQ(o.syntax, c.message) << c.text;
  }
}

TEST_F(ExprEngine, OutOfMemory) {
  // Nothing free: not even the working copy.
  machine::MemoryInit(128, 0);
  freeAtStart = coreleft();
  EXPECT_EQ(Run("n + 1").syntax, "Out of memory error at ->n + 1");
  // Room for the working copy (a 16-byte block) but not for the nodes.
  machine::MemoryInit(128, 64);
  freeAtStart = coreleft();
  EXPECT_EQ(Run("n+1").syntax, "Out of memory error at ->(in datastructure)");
  // A conditional that keeps doubling its own condition runs out of room.
  machine::MemoryInit(128, 4096);
  freeAtStart = coreleft();
  std::string nested = "n";
  for (int i = 0; i < 12; ++i) nested = "((" + nested + ")?1:0)";
  EXPECT_EQ(Run(nested.c_str()).syntax, "Out of memory error at ->");
}

// Runs fn on a thread with a 1 MB stack, as small as a host thread's may be.
void OnSmallStack(void (*fn)(void*), void* arg) {
  struct Call {
    void (*fn)(void*);
    void* arg;
  } call{fn, arg};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr,
                           [](void* c) -> void* {
                             static_cast<Call*>(c)->fn(static_cast<Call*>(c)->arg);
                             return nullptr;
                           },
                           &call),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(ExprEngine, ComplexityIsBounded) {
  // Nested conditionals copy their condition into each rewrite, so a short
  // formula can grow without end; a long chain or nest needs a deep parse.
  auto nest = [](std::string inner, int levels) {
    for (int i = 0; i < levels; ++i) inner = "(" + inner + ")?1:0";
    return inner;
  };
  const std::string ss = std::string(132, 's') + "n";
  const struct {
    std::string text;
    bool compiles;
  } cases[] = {
      {nest(ss, 10), false},                             // the 193 characters that crashed
      {nest(std::string(110, 's') + "n", 10), false},    // "Out of memory" before
      {std::string(100000, '-') + "n", false},
      {[] { std::string s; for (int i = 0; i < 5000; ++i) s += "n+"; return s + "n"; }(), false},
      {nest("s(n)<0.5", 6), true},
      {std::string(127, '(') + "n" + std::string(127, ')'), true},
      {std::string(254, '-') + "n", true},
      {std::string(254, '!') + "n", true},
      {[] { std::string s; for (int i = 0; i < 42; ++i) s += "!(-("; return s + "n" + std::string(84, ')'); }(), true},
  };
  for (const auto& c : cases) {
    struct Job {
      const char* text;
      Outcome o;
    } job{c.text.c_str(), {}};
    OnSmallStack([](void* j) { static_cast<Job*>(j)->o = Run(static_cast<Job*>(j)->text); }, &job);
    EXPECT_EQ(job.o.compiled, c.compiles) << c.text.size() << ": " << job.o.syntax;
    if (!c.compiles) {
      EXPECT_EQ(job.o.syntax.rfind("Expression too complex", 0), 0u) << job.o.syntax;
    }
  }
}

TEST_F(ExprEngine, ConditionalsAreRewritten) {
  const struct {
    const char *text, *prepared;
  } cases[] = {
      {" 1 + n ", "1+n"},
      {"(n<5)?1:2", "(n<5)*1+(!(n<5))*2"},
      {"((n>1))?1:0", "((n>1))*1+(!((n>1)))*0"},
      {"(n)?n+1:t", "(n)*n+1+(!(n))*t"},  // yes and no are not put in parentheses
      {"(n)?1:2+(t)?3:4", "(n)*1+(!(n))*2+(t)*3+(!(t))*4"},
      {"(n)?((t)?1:2):3", "(n)*((t)*1+(!(t))*2)+(!(n))*3"},  // yes: a later pass
      {"n?1:2", "n?1:2"},                // no ")" before the "?": left to the grammar
      {")?1:2(", ")?1:2("},              // a ")" without its "(": the same
  };
  for (const auto& c : cases) {
    ClearExprErrors();
    char* p = PrepareExpressionText(c.text);
    ASSERT_NE(p, nullptr) << c.text;
    EXPECT_STREQ(p, c.prepared) << c.text;
    farfree(p);
  }
}

TEST_F(ExprEngine, GroupingAndValues) {
  const float e = static_cast<float>(std::exp(1.0)), pi = static_cast<float>(4 * std::atan(1.0));
  const struct {
    const char* text;
    float n, value;
  } cases[] = {
      {"1-2-3", 0, 2},         {"8/4/2", 0, 4},        {"2^3*2", 0, 64},
      {"-2^2", 0, 4},          {"-n^2", 3, 9},         {"2--3", 0, 5},
      {"2*-3", 0, -6},         {"+5", 0, 5},           {"2e3", 0, 2000},
      {".5+5.", 0, 5.5f},
      {"!n*2", 0, 1},          {"!n*2", 1, 0},         // ! takes the whole Factor
      {"n+1<0", 5, 5},         {"1)+(2", 0, 1},        // a top-level ")" ends the parse
      {"(n<5)?1:2", 3, 1},     {"(n<5)?1:2", 7, 2},    {"((n>1))?1:0", 2, 1},
      {"(n)?1:2+(t)?3:4", 0, 3.5f},
      {"n%2.5", 5, 1},         {"-n%3", 7, -1},        {"5%2.5", 0, 0},
      {"(-8)^3", 0, -512},     {"2^(n/100)", 200, 4},  {"8-(n-2)", 0, 10},
      {"8-(2-n)", 1, 7},       {"2-3-n", 1, 0},        {"2+3+n", 1, 6},
      {"0&&(1/0)", 0, 0},      {"1||(1/0)", 0, 1},     {"n&&t", 2, 1},
      {"n||0", 0, 0},          {"n<=1", 1, 1},         {"n>=2", 1, 0},
      {"n==1", 1, 1},          {"n!=1", 1, 0},         {"n>0", 1, 1},
      {"sqrt(n)", 16, 4},      {"log(1000)", 0, 3},    {"abs(-3)", 0, 3},
      {"int(-2.7)", 0, -2},    {"int(n)", 3e9f, -1294967296.0f},  // beyond 32 bits: wraps
      {"e", 0, e},             {"pi", 0, pi},          {"exp(0)+ln(1)", 0, 1},
      {"sin(n)", 0, 0},        {"cos(n)", 0, 1},       {"t+N+T+f", 0, 105.5f},
      {"s(n)", 2, 20},         {"sqrt(4)", 0, 2},      // sqrt is not a call of s
      {"n*0-47111148", 0, ExprErrorValue},             // a value, not an error
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.text, c.n);
    ASSERT_TRUE(o.compiled) << c.text << ": " << o.syntax;
    EXPECT_EQ(o.value, c.value) << c.text << " at n=" << c.n;
    EXPECT_EQ(o.runtime, "") << c.text;
    EXPECT_EQ(o.foldError, "") << c.text;
  }
  EXPECT_EQ(floatTraps, 0);
  EXPECT_EQ(mathErrors, 0);
}

TEST_F(ExprEngine, ZeroXIsTheNumberZero) {
  // The host's strtod would read a hexadecimal number here.
  EXPECT_EQ(Run("0x1").syntax, "Factor error at ->x1");
}

TEST_F(ExprEngine, RunTimeChecks) {
  const struct {
    const char* text;
    float n;
    const char* message;
  } cases[] = {
      {"n/0", 1, "Division by zero (/)"},
      {"n%0.5", 5, "Division by zero (%)"},  // 0.5 truncates to 0
      {"exp(n*0+60)", 0, "Overflow (exp)"},
      {"exp(n-58)", 0, "Overflow (exp)"},
      {"log(n)", 0, "Non-positive logarithm (log)"},
      {"ln(n)", -1, "Non-positive logarithm (ln)"},
      {"sqrt(n)", -1, "Negative root (sqrt)"},
      {"(-8)^(1/3)", 0, "Negative base and non-integer exponent (^)"},
      {"(n-8)^0.5", 0, "Negative base and non-integer exponent (^)"},
      {"n/(n-n)", 0, "Division by zero (/)"},
      {"n/0+sqrt(n-1)", 0, "Negative root (sqrt)"},  // the last failed check's message
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.text, c.n);
    ASSERT_TRUE(o.compiled) << c.text << ": " << o.syntax;
    EXPECT_EQ(o.foldError, "") << c.text;
    EXPECT_EQ(o.runtime, c.message) << c.text;
    EXPECT_EQ(std::bit_cast<uint32_t>(o.value), 0xCC33B6FBu) << c.text;
  }
}

TEST_F(ExprEngine, OperandsEvaluatedOnlyWhenNeeded) {
  // s counts its calls: a divisor of 0 stops before the dividend, and and/or
  // stop at their left operand.
  const struct {
    const char* text;
    int calls;
  } cases[] = {
      {"s(n)/0", 0}, {"s(n)%0.5", 0}, {"0&&s(n)", 0}, {"1||s(n)", 0},
      {"1&&s(n)", 1}, {"s(n)^0", 1},  {"s(n)/1", 1},
  };
  for (const auto& c : cases) {
    sCalls = 0;
    Run(c.text, 1);
    EXPECT_EQ(sCalls, c.calls) << c.text;
  }
}

TEST_F(ExprEngine, ErrorStateIsClearedByEachEvaluation) {
  ExprProgram* p = CompileExpression("1/n", kNames, 5);
  ASSERT_NE(p, nullptr);
  float v[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(EvaluateExpression(p, v), ExprErrorValue);
  EXPECT_STREQ(ExprRuntimeError(), "Division by zero (/)");
  v[0] = 4;
  EXPECT_EQ(EvaluateExpression(p, v), 0.25f);
  EXPECT_EQ(ExprRuntimeError(), nullptr);
  FreeExpression(p);
}

TEST_F(ExprEngine, Folding) {
  // Shapes after compiling; a bound variable is the node ExprVariableRefs lists.
  auto isVar = [](const ExprNode* x) { return ExprVariableRefs && x == ExprVariableRefs->node; };
  auto isConst = [](const ExprNode* x, float v) {
    return x && x->kind == EXPR_CONSTANT && !x->left && !x->right && x->value == v;
  };
  auto compile = [](const char* t) { return CompileExpression(t, kNames, 5); };

  ExprProgram* p = compile("2+3+n");
  EXPECT_TRUE(p->kind == EXPR_ADD && isVar(p->left) && isConst(p->right, 5));
  FreeExpression(p);
  p = compile("2-3-n");
  EXPECT_TRUE(p->kind == EXPR_SUBTRACT && isVar(p->left) && isConst(p->right, 1));
  FreeExpression(p);
  p = compile("8-(2-n)");  // n - (-6)
  EXPECT_TRUE(p->kind == EXPR_SUBTRACT && isVar(p->left) && isConst(p->right, -6));
  FreeExpression(p);
  p = compile("n*2*3");
  EXPECT_TRUE(p->kind == EXPR_MULTIPLY && isVar(p->left) && isConst(p->right, 6));
  FreeExpression(p);
  p = compile("8-(n-2)");  // a constant on the right of "-" stays
  EXPECT_TRUE(p->kind == EXPR_SUBTRACT && isConst(p->left, 8) && p->right->kind == EXPR_SUBTRACT);
  FreeExpression(p);
  p = compile("2+n+t");  // two variables: nothing to regroup
  EXPECT_TRUE(p->kind == EXPR_ADD && isConst(p->left, 2) && p->right->kind == EXPR_ADD);
  FreeExpression(p);
  p = compile("2^(n/100)");
  EXPECT_EQ(p->kind, EXPR_POWER);
  FreeExpression(p);
  p = compile("sin(1+2)");
  EXPECT_TRUE(isConst(p, static_cast<float>(std::sin(3.0))));
  FreeExpression(p);

  // Compile-time rules: modulo divides by the divisor itself, exp accepts up to 87.
  const struct {
    const char* text;
    float value;
    const char* message;
  } folded[] = {
      {"5%0.5", 0, ""},
      {"5%0", ExprErrorValue, "Division by zero (%)"},
      {"1/0", ExprErrorValue, "Division by zero (/)"},
      {"exp(60)", static_cast<float>(std::exp(60.0)), ""},
      {"exp(88)", ExprErrorValue, "Overflow (exp)"},
      {"(-8)^0.5", ExprErrorValue, "Negative base and non-integer exponent (^)"},
  };
  for (const auto& c : folded) {
    p = compile(c.text);
    ASSERT_NE(p, nullptr) << c.text;
    EXPECT_TRUE(isConst(p, c.value)) << c.text;
    EXPECT_STREQ(ExprRuntimeError() ? ExprRuntimeError() : "", c.message) << c.text;
    FreeExpression(p);
  }
}

TEST_F(ExprEngine, CallsAreNotEvaluatedWhileCompiling) {
  ExprProgram* p = CompileExpression("s(2+3)", kNames, 5);
  EXPECT_EQ(sCalls, 0);
  ASSERT_EQ(p->kind, EXPR_CALL);
  EXPECT_EQ(p->left->kind, EXPR_CONSTANT);  // its argument is folded
  const float v[5] = {};
  EXPECT_EQ(EvaluateExpression(p, v), 50);
  EXPECT_EQ(sCalls, 1);
  FreeExpression(p);
}

TEST_F(ExprEngine, FunctionTableHoldsFive) {
  for (int i = 0; i < 6; ++i) RegisterExprFunction("zz", TenTimes);
  EXPECT_EQ(exprFunctionCount, 5);
  EXPECT_EQ(Run("zz(1)").value, 10);  // "s" was first, "zz" the second
}

TEST_F(ExprEngine, Generator) {
  exprRandSeed = 1;
  EXPECT_EQ(ExprRandom(), 346);
  EXPECT_EQ(ExprRandom(), 130);
  EXPECT_EQ(ExprRandom(), 10982);
  exprRandSeed = 1;
  EXPECT_EQ(Run("rand(1)").value, static_cast<float>(346.0L / 32767.0L));
  EXPECT_EQ(Run("rand(32767)").value, 130);
  exprRandSeed = 1;
}

TEST_F(ExprEngine, FloatExceptionsTrap) {
  // Folding that overflows traps at the end of compiling; so does a number
  // too large for a float, or even for a double.
  for (const char* text : {"n+1e30*1e30", "1e39", "1e400"}) {
    floatTraps = 0;
    ExprProgram* p = CompileExpression(text, kNames, 5);
    EXPECT_NE(p, nullptr) << text;
    EXPECT_EQ(floatTraps, 1) << text;
    EXPECT_EQ(lastTrapKind, FLOAT_OVERFLOW) << text;
    FreeExpression(p);
  }
  // At run time: one trap per evaluation, whatever follows the overflow.
  floatTraps = 0;
  Run("n*n-n*n", 1e30f);
  EXPECT_EQ(floatTraps, 1);
  EXPECT_EQ(lastTrapKind, FLOAT_OVERFLOW);
  // pow's result fits the library's extended format but not a float: the
  // store overflows, the library has nothing to report.
  floatTraps = 0;
  Run("n^100", 1e10f);
  EXPECT_EQ(floatTraps, 1);
  EXPECT_EQ(mathErrors, 0);
  // A non-finite value reaching a conversion to integer is invalid.
  floatTraps = 0;
  ExprProgram* p = CompileExpression("int(n)", kNames, 5);
  const float inf[5] = {INFINITY, 0, 0, 0, 0};
  EvaluateExpression(p, inf);
  FreeExpression(p);
  EXPECT_EQ(floatTraps, 1);
  EXPECT_EQ(lastTrapKind, FLOAT_INVALID);
}

TEST_F(ExprEngine, MathLibraryErrorsReachTheHook) {
  const struct {
    const char* text;
    float n;
    const char* name;
    int type;
  } cases[] = {
      {"n^-1", 0, "pow", MATH_SING},
      {"n^n", 1e30f, "pow", MATH_OVERFLOW},  // beyond even the library's range
      {"sin(n)", 1e19f, "sin", MATH_TLOSS},
      {"cos(n)", -1e30f, "cos", MATH_TLOSS},
  };
  for (const auto& c : cases) {
    mathErrors = floatTraps = 0;
    const Outcome o = Run(c.text, c.n);
    EXPECT_EQ(mathErrors, 1) << c.text;
    EXPECT_EQ(lastMathName, c.name) << c.text;
    EXPECT_EQ(lastMathType, c.type) << c.text;
    EXPECT_EQ(o.value, 0) << c.text;  // the hook's result
    EXPECT_EQ(floatTraps, 0) << c.text;
  }
}

TEST(FloatUnit, ConversionAndSignal) {
  const struct {
    double x;
    int32_t v;
  } cases[] = {
      {2.7, 2}, {-2.7, -2}, {2147483647.0, 2147483647}, {-2147483648.0, INT32_MIN},
      {2147483648.0, INT32_MIN}, {3e9, -1294967296}, {-3e9, 1294967296}, {1e20, 1661992960},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToLong(c.x), c.v) << c.x;

  // The handler is uninstalled by delivery, as the DOS signal is.
  SetFloatErrorHandler(CountTrap);
  floatTraps = 0;
  FloatTrapBegin();
  EXPECT_EQ(FloatToLong(NAN), INT32_MIN);
  EXPECT_EQ(FloatTrapCheck(0), 1);
  EXPECT_EQ(floatTraps, 1);
  EXPECT_EQ(lastTrapKind, FLOAT_INVALID);
  EXPECT_EQ(SetFloatErrorHandler(nullptr), CountTrap);  // it put itself back
  // Flags left by unrelated work before the bracket do not trap.
  volatile float big = 1e30f;
  volatile float sq = big * big;
  (void)sq;
  FloatTrapBegin();
  EXPECT_EQ(FloatTrapCheck(1), 0);
  ResetFloatUnit();
}

// A node-at-a-time sine or cosine must give the float the library's double
// gives, for every argument: swept over the range where it computes its own
// (2^-12 to 2^20, every 61st float, both signs), close around multiples of
// pi/2 (where the reduction loses most), and beyond, where it hands over.
TEST_F(ExprEngine, VectorSineAndCosineAreTheLibrarysFloats) {
  std::vector<float> args;
  for (uint32_t b = std::bit_cast<uint32_t>(0x1p-12f); b <= std::bit_cast<uint32_t>(0x1p20f); b += 61) {
    args.push_back(std::bit_cast<float>(b));
    args.push_back(-std::bit_cast<float>(b));
  }
  for (int k = 0; k < 670000; k += 7) {
    const float x = static_cast<float>(k * 1.5707963267948966);
    for (int u = -3; u <= 3; ++u) args.push_back(std::bit_cast<float>(std::bit_cast<uint32_t>(x) + u));
  }
  for (float x : {0.0f, -0.0f, 0x1p-149f, 1048577.0f, 3e9f, 1e30f, INFINITY, NAN}) args.push_back(x);
  for (const char* formula : {"sin(n)", "cos(n)"}) {
    SCOPED_TRACE(formula);
    ExprProgram* p = CompileExpression(formula, kNames, 5);
    ASSERT_NE(p, nullptr);
    ExprVectorPlan* plan = PlanVectorEvaluation(p);
    ASSERT_NE(plan, nullptr);
    const bool cosine = formula[0] == 'c';
    float out[EXPR_VECTOR_LANES];
    const float* columns[5] = {};
    size_t wrong = 0;
    for (size_t at = 0; at < args.size(); at += EXPR_VECTOR_LANES) {
      const int count = static_cast<int>(std::min<size_t>(EXPR_VECTOR_LANES, args.size() - at));
      columns[0] = &args[at];
      EvaluateVector(plan, columns, count, out);
      for (int i = 0; i < count; ++i) {
        const double x = args[at + i];
        const float want = static_cast<float>(cosine ? MathCos(x) : MathSin(x));
        const bool same = std::isnan(want) ? std::isnan(out[i]) : std::bit_cast<uint32_t>(out[i]) == std::bit_cast<uint32_t>(want);
        if (!same && ++wrong < 5)
          ADD_FAILURE() << std::hexfloat << args[at + i] << " gives " << out[i] << ", not " << want;
      }
    }
    EXPECT_EQ(wrong, 0u) << "of " << args.size();
    FreeVectorPlan(plan);
    FreeExpression(p);
  }
  ResetFloatUnit();
}

}  // namespace
