// The floating-point signal and the math library's error hook over the
// host's sticky exception flags (see fpu.h for the model).
#include "platform/fpu/fpu.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

FloatErrorHandler floatHandler = nullptr;
MathErrorHook mathHook = nullptr;

constexpr int kTrapped = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Beyond this the FPU's own sine cannot reduce its argument: the library
// gives up with a total loss of significance rather than return noise.
constexpr double kTrigLimit = 9223372036854775808.0;  // 2^63

// The pending exceptions among kTrapped. The library's fetestexcept is an
// out-of-line call that showed in the calculation's profile; on x86 the two
// status words are read here directly (SSE for float and double, x87 for
// long double; both keep the flags at the FE_ bit positions).
inline int Pending() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned short x87;
  __asm__ volatile("fnstsw %0" : "=am"(x87));
  return static_cast<int>((_mm_getcsr() | x87) & kTrapped);
#else
  return std::fetestexcept(kTrapped);
#endif
}

// The SSE unit's alone (on other hosts, all of them).
inline int PendingSse() {
#if defined(__x86_64__)
  return static_cast<int>(_mm_getcsr() & kTrapped);
#else
  return Pending();
#endif
}

// Whether the open bracket reads the x87 flags at its check: always for a
// full bracket, after the first FloatWide() for a quick one.
bool wideSeen = true;

void Deliver(int kind) {
  FloatErrorHandler h = floatHandler;
  floatHandler = nullptr;  // the signal's disposition goes back to default first
  if (h) {
    h(kind);
    return;
  }
  const char* what = kind == FLOAT_OVERFLOW ? "Overflow" : kind == FLOAT_ZERODIVIDE ? "Divide by 0" : "Domain";
  std::fprintf(stderr, "Floating point error: %s.\n", what);
  std::exit(3);
}

const char* MathErrorWord(int type) {
  switch (type) {
    case MATH_DOMAIN: return "DOMAIN";
    case MATH_SING: return "SING";
    case MATH_OVERFLOW: return "OVERFLOW";
    case MATH_UNDERFLOW: return "UNDERFLOW";
    case MATH_TLOSS: return "TLOSS";
    default: return "PLOSS";
  }
}

double Report(int type, const char* name, double a1, double a2, double retval) {
  FloatWide();  // the hook is the program's: it may compute in long double
  MathErrorInfo e{type, name, a1, a2, retval};
  if (!(mathHook && mathHook(&e))) std::fprintf(stderr, "%s: %s error\n", name, MathErrorWord(type));
  return e.retval;
}

// A host function that overflowed raised the overflow flag; when the library
// reports the overflow itself, that flag must not trap as well.
void DropOverflow(int before) {
  if (!(before & FE_OVERFLOW)) std::feclearexcept(FE_OVERFLOW);
}

}  // namespace

FloatErrorHandler SetFloatErrorHandler(FloatErrorHandler handler) {
  FloatErrorHandler old = floatHandler;
  floatHandler = handler;
  return old;
}

void ResetFloatUnit() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
}

void FloatTrapBegin() {
  // Testing first keeps the common case to a status read; clearing is dearer.
  if (Pending()) std::feclearexcept(FE_ALL_EXCEPT);
  wideSeen = true;
}

void FloatTrapBeginQuick() {
  if (PendingSse()) std::feclearexcept(FE_ALL_EXCEPT);
  wideSeen = false;
}

void FloatWide() {
  if (wideSeen) return;
  wideSeen = true;
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fnclex");
#endif
}

int FloatTrapCheck(double result) {
  const int raised = wideSeen ? Pending() : PendingSse();
  wideSeen = true;  // a quick bracket ends here: a check outside one reads both units
  if (!raised && std::isfinite(result)) return 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  int kind;
  if (raised & FE_OVERFLOW) kind = FLOAT_OVERFLOW;
  else if (raised & FE_DIVBYZERO) kind = FLOAT_ZERODIVIDE;
  else if (raised & FE_INVALID) kind = FLOAT_INVALID;
  else kind = std::isinf(result) ? FLOAT_OVERFLOW : FLOAT_INVALID;
  Deliver(kind);
  return 1;
}

bool FloatTrapRaised() { return (wideSeen ? Pending() : PendingSse()) != 0; }

int32_t FloatToLongSlow(double x) {
  if (!std::isfinite(x)) {
    FloatWide();  // a C library may raise it in either unit
    std::feraiseexcept(FE_INVALID);
    return INT32_MIN;
  }
  if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
  // fmod is exact, so the wrap is exact too.
  const double t = std::fmod(std::trunc(x), 4294967296.0);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(t)));
}

MathErrorHook SetMathErrorHook(MathErrorHook hook) {
  MathErrorHook old = mathHook;
  mathHook = hook;
  return old;
}

double MathSin(double x) {
  if (std::isnan(x)) return x;
  if (!(std::fabs(x) < kTrigLimit)) return Report(MATH_TLOSS, "sin", x, 0, 0);
  return std::sin(x);
}

double MathCos(double x) {
  if (std::isnan(x)) return x;
  if (!(std::fabs(x) < kTrigLimit)) return Report(MATH_TLOSS, "cos", x, 0, 0);
  return std::cos(x);
}

double MathExp(double x) {
  FloatWide();  // the test below reads both units
  const int before = std::fetestexcept(FE_OVERFLOW);
  const double r = std::exp(x);
  if (std::isinf(r) && std::isfinite(x)) {
    DropOverflow(before);
    return Report(MATH_OVERFLOW, "exp", x, 0, HUGE_VAL);
  }
  return r;  // underflow gives 0 without a report
}

double MathLog(double x) {
  if (x < 0) return Report(MATH_DOMAIN, "log", x, 0, 0);
  if (x == 0) return Report(MATH_SING, "log", x, 0, -HUGE_VAL);
  return std::log(x);
}

double MathLog10(double x) {
  if (x < 0) return Report(MATH_DOMAIN, "log10", x, 0, 0);
  if (x == 0) return Report(MATH_SING, "log10", x, 0, -HUGE_VAL);
  return std::log10(x);
}

double MathSqrt(double x) {
  if (x < 0) return Report(MATH_DOMAIN, "sqrt", x, 0, 0);
  return std::sqrt(x);
}

double MathPow(double x, double y) {
  if (x == 0 && y < 0) return Report(MATH_SING, "pow", x, y, HUGE_VAL);
  if (x < 0 && std::isfinite(y) && y != std::trunc(y)) return Report(MATH_DOMAIN, "pow", x, y, 0);
  FloatWide();  // the test below reads both units, and the wide retry runs on the x87
  const int before = std::fetestexcept(FE_OVERFLOW);
  const double r = std::pow(x, y);
  if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) {
    // The library works in extended precision: what overflows a double but
    // not the extended format is an overflow of the caller's store (which
    // traps), not the library's error.
    const long double wide = std::pow(static_cast<long double>(x), static_cast<long double>(y));
    if (std::isinf(wide)) {
      DropOverflow(before);
      return Report(MATH_OVERFLOW, "pow", x, y, r);
    }
  }
  return r;
}

double MathFmod(double x, double y) {
  if (y == 0) return Report(MATH_DOMAIN, "fmod", x, y, 0);
  return std::fmod(x, y);
}
