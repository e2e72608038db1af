// The calculation over the marked block, the sample functions s, m and c,
// and the handlers of floating-point and math-library errors.
#include "expr/evaluator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/card.h"
#include "expr/expr.h"
#include "files/hold.h"
#include "platform/fpu/fpu.h"
#include "platform/pc.h"
#include "ui/input.h"
#include "ui/window.h"
#include "workspace/info.h"
#include "workspace/workspace.h"

char EvaluatorExpression[EVAL_EXPRESSION_CHARS + 1] = "";
char EvaluatorFText[EVAL_F_CHARS + 1] = "0";
int32_t calcLength = 0;
int16_t calcAborted = 0;
int (*ExprSlotAsksForF)(int slot) = nullptr;

char evaluatorLastTitle[24] = "";
char evaluatorLastMessage[80] = "";
int evaluatorMessageCount = 0;

static int ShowBox(const char* title, const char* text, const char* button1, const char* button2) {
  return ShowMessageBox(125, title, text, button1, button2);
}
int (*EvaluatorMessageHook)(const char*, const char*, const char*, const char*) = ShowBox;

int EvaluatorMessage(const char* title, const char* text, const char* button1, const char* button2) {
  std::snprintf(evaluatorLastTitle, sizeof evaluatorLastTitle, "%s", title);
  std::snprintf(evaluatorLastMessage, sizeof evaluatorLastMessage, "%s", text ? text : "");
  ++evaluatorMessageCount;
  return EvaluatorMessageHook ? EvaluatorMessageHook(title, text, button1, button2) : 0;
}

namespace {

const char kEvaluatorError[] = "EVALUATOR ERROR";
const char kOkey[] = "OKEY";
const char* const kVariables[] = {"n", "t", "N", "T", "f"};
constexpr unsigned kKeyboardData = 0x60;
constexpr int kEscMake = 1;

unsigned Port() { return static_cast<unsigned>(static_cast<uint16_t>(ws.cardConfig.basePort)); }

// A card byte as a sample value, or 0 outside [0, limit] or outside the card:
// with the copy buffer at the top, c(M) would otherwise read one byte past it.
float ReadSample(int64_t base, float k, int64_t limit) {
  if (k < 0 || k > static_cast<float>(limit)) return 0.0f;
  const int64_t at = base + FloatToLong(k);
  if (at < 0 || at >= static_cast<int64_t>(ws.cardMemory)) return 0.0f;
  const int8_t b = static_cast<int8_t>(CardPeek(Port(), static_cast<CardAddress>(at)));
  return static_cast<float>(b) / 127.0f;
}

float SampleS(float k) { return ReadSample(ws.blockStart, k, calcLength); }
float SampleM(float k) { return ReadSample(ws.sampleLength, k, calcLength); }
float SampleC(float k) {
  return ReadSample(ws.bufferStart, k, static_cast<int64_t>(ws.cardMemory) - ws.bufferStart);
}

// The decimal number at the start of the f text; 0 when there is none.
float LeadingNumber(const char* s) {
  while (*s == ' ') ++s;
  const char* d = (*s == '+' || *s == '-') ? s + 1 : s;
  if (!((*d >= '0' && *d <= '9') || *d == '.')) return 0.0f;
  if (d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) return 0.0f;  // not a decimal notation
  return static_cast<float>(std::strtod(s, nullptr));
}

void EndCalculation() { SetFloatErrorHandler(OnFloatErrorIdle); }

}  // namespace

void RegisterEvaluatorFunctions() {
  RegisterExprFunction("s", SampleS);
  RegisterExprFunction("m", SampleM);
  RegisterExprFunction("c", SampleC);
}

void InstallFloatErrorHandler() {
  SetFloatErrorHandler(OnFloatErrorIdle);
  SetMathErrorHook(OnMathError);
}

void OnFloatErrorIdle(int) {
  ResetFloatUnit();
  CloseStatus();
  EvaluatorMessage("! INTERNAL ERROR !", "Exit and report error!", kOkey);
  SetFloatErrorHandler(OnFloatErrorIdle);
}

void OnFloatErrorCalc(int) {
  ResetFloatUnit();
  CloseStatus();
  EvaluatorMessage(kEvaluatorError, "Over or underflow in calculation!", kOkey);
  calcAborted = 1;
  SetFloatErrorHandler(OnFloatErrorCalc);
}

int OnMathError(MathErrorInfo* e) {
  char text[48];
  std::snprintf(text, sizeof text, "%s error in expression", e->name);
  CloseStatus();
  EvaluatorMessage(kEvaluatorError, text, kOkey);
  e->retval = 0;
  calcAborted = 1;
  return 1;  // handled: the library prints nothing
}

void CalculateBlock(const char* expression, const char* ftext) {
  // A block left over from before a Trim or a shorter Load would write
  // outside the sample; a reversed one would move a negative length.
  if (!ws.blockMarked || ws.blockEnd > ws.sampleLength || ws.blockStart < 0 || ws.blockEnd < ws.blockStart) {
    EvaluatorMessage("ERROR", "   No block marked   ", kOkey);
    return;
  }
  const int32_t length = ws.blockEnd - ws.blockStart;
  if (!(static_cast<int64_t>(ws.sampleLength) + length <= static_cast<int64_t>(ws.bufferStart))) {
    EvaluatorMessage(kEvaluatorError, "Not enough GUS memory for m(n) buffer", kOkey);
    return;
  }
  SetFloatErrorHandler(OnFloatErrorCalc);
  if (!expression[0]) {
    EvaluatorMessage(kEvaluatorError, "No expression!", kOkey);
    EndCalculation();
    return;
  }
  calcAborted = 0;
  ExprProgram* program = CompileExpression(expression, kVariables, 5);
  if (ExprRuntimeError()) {
    EvaluatorMessage(kEvaluatorError, ExprRuntimeError(), kOkey);
    calcAborted = 1;
  } else if (!calcAborted && !program) {
    EvaluatorMessage(kEvaluatorError, ExprSyntaxError(), kOkey);
  }
  if (calcAborted || !program) {
    if (program) FreeExpression(program);
    EndCalculation();
    return;
  }

  const unsigned port = Port();
  const float N = static_cast<float>(ws.blockEnd) - static_cast<float>(ws.blockStart);
  calcLength = FloatToLong(N);
  OpenStatus("Clearing buffer", calcLength);
  CardFill(port, static_cast<CardAddress>(ws.sampleLength), static_cast<uint32_t>(length), 0);
  CloseStatus();
  OpenStatus("(ESC=Stop) Calculating", calcLength);
  if (ws.autohold) Hold();

  const float T = static_cast<float>(static_cast<long double>(N) / ws.playRate);
  const float dt = static_cast<float>(1.0L / ws.playRate);
  float values[5] = {0.0f, 0.0f, N, T, LeadingNumber(ftext)};
  for (int32_t n = 0; n < length; ++n) {
    values[0] = static_cast<float>(n);
    const float v = EvaluateExpression(program, values);
    values[1] = values[1] + dt;
    if (calcAborted || inp(kKeyboardData) == kEscMake) {
      calcAborted = 1;
      PollKey();  // the Esc must not reach the window
      break;
    }
    // The flag, not the value, tells an error: n*0-47111148 is just a number.
    if (ExprRuntimeError()) {
      calcAborted = 1;
      CloseStatus();
      EvaluatorMessage(kEvaluatorError, ExprRuntimeError(), kOkey);
      break;
    }
    float w = v * 127.0f;
    // A finite value beyond the float range once scaled: the store overflows
    // on the FPU and reaches the handler, which stops the calculation.
    if (!std::isfinite(w) && FloatTrapCheck(w)) break;
    if (w >= 127.0f) w = 127.0f;
    else if (w <= -128.0f) w = -128.0f;
    CardPoke(port, static_cast<CardAddress>(ws.sampleLength + n), static_cast<uint8_t>(FloatToLong(w)));
    ShowProgress(n);
  }
  FreeExpression(program);
  CloseStatus();
  if (!calcAborted) {
    ws.modified = 1;
    OpenStatus("Moving data", length / 2048);
    CardMemCopy(static_cast<CardAddress>(ws.sampleLength), static_cast<CardAddress>(ws.blockStart), length);
    CloseStatus();
  }
  EndCalculation();
}
