// The floating-point unit's exception signal and the math library's error
// hook, as a DOS program sees them.
//
// On the PC an overflow, an invalid operation or a division by zero traps
// (the run-time library unmasks those three) and raises the floating-point
// signal; a math function that meets a domain or range error calls the
// program's error hook before it returns. The host's FPU never traps and its
// library has no such hook, so this layer stands in for both:
//   - the code that computes brackets its work with FloatTrapBegin() and
//     FloatTrapCheck(): the check looks at the host's sticky exception flags
//     (and at the result, which must be finite) and delivers the signal to
//     the installed handler, as the trap would have;
//   - Math*() are the library's functions: they find their own domain and
//     range errors and call the hook, whose verdict decides what the caller
//     gets and whether the library complains on stderr.
// FloatToLong() is the one float-to-integer conversion: it never lets a NaN
// or an infinity reach a C++ conversion (undefined), it raises "invalid"
// for them, as the FPU's store does.
//
// Everything here runs on the editor's thread only.
#pragma once
#include <cstdint>

// What the signal's handler is told.
enum FloatErrorKind {
  FLOAT_INVALID = 1,     // invalid operation, a NaN or an infinity where a number was due
  FLOAT_ZERODIVIDE = 2,  // a finite number divided by zero
  FLOAT_OVERFLOW = 3,    // a result too large for its format
};

typedef void (*FloatErrorHandler)(int kind);

// Installs the handler of the floating-point signal and returns the previous
// one (nullptr: the default action). As with the DOS signal, delivery puts
// the default back before the handler runs, so a handler that wants the next
// exception installs itself again. The default action prints
// "Floating point error: <kind>." on stderr and ends the program with status 3.
FloatErrorHandler SetFloatErrorHandler(FloatErrorHandler handler);

// The FPU's reset: pending exceptions dropped, rounding to nearest.
void ResetFloatUnit();

// Opens a stretch of computation whose exceptions are to be delivered:
// exceptions left pending by earlier, unrelated work are dropped.
void FloatTrapBegin();
// The same for a stretch whose only x87 work is announced with FloatWide():
// it reads and clears the SSE flags alone, so that a bracket around every
// sample of a calculation stays one status read. The x87 status read is the
// dear one, and float and double work never touches that unit.
void FloatTrapBeginQuick();
// Announces x87 work (long double, or a library call that raises its flags
// there) inside a quick bracket: the first announcement drops the x87 flags
// left from before the bracket, and the check then reads that unit too.
void FloatWide();
// Closes it: when an overflow, invalid operation or division by zero was
// raised since FloatTrapBegin(), or result is not finite, the pending flags
// are cleared and the signal is delivered once. Returns 1 when it was.
int FloatTrapCheck(double result);
// Whether an overflow, invalid operation or division by zero was raised since
// the open bracket began (reading the units its check would read), without
// closing it or delivering anything.
bool FloatTrapRaised();

// Truncation toward zero to a signed 32-bit integer; finite values beyond the
// range wrap modulo 2^32. NaN and infinities raise "invalid" and give
// INT32_MIN, the FPU's integer indefinite.
int32_t FloatToLongSlow(double x);
inline int32_t FloatToLong(double x) {
  // The common case inline: a finite value in range truncates as C++ does
  // (a NaN fails both compares).
  if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
  return FloatToLongSlow(x);
}

// ---- the math library --------------------------------------------------

enum MathErrorType {
  MATH_DOMAIN = 1,     // argument outside the function's domain
  MATH_SING = 2,       // singularity, such as pow(0, -1)
  MATH_OVERFLOW = 3,   // result too large even for the library
  MATH_UNDERFLOW = 4,  // not reported: tiny results become 0 silently
  MATH_TLOSS = 5,      // total loss of significance (sin, cos of a huge argument)
  MATH_PLOSS = 6,      // not reported
};

struct MathErrorInfo {
  int type;            // MathErrorType
  const char* name;    // the function's name in the library, e.g. "pow"
  double arg1, arg2;
  double retval;       // what the function returns; the hook may change it
};

// Returns non-zero when it handled the error: the library then prints nothing.
typedef int (*MathErrorHook)(MathErrorInfo* e);
MathErrorHook SetMathErrorHook(MathErrorHook hook);  // returns the previous one

double MathSin(double x);
double MathCos(double x);
double MathExp(double x);
double MathLog(double x);    // natural; the library's name "log"
double MathLog10(double x);  // "log10"
double MathSqrt(double x);
double MathPow(double x, double y);
double MathFmod(double x, double y);
