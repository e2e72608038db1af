// The calculation over the marked block, the one message path, and the
// handlers of floating-point and math-library errors.
#include "expr/evaluator.h"

#include <cstdio>
#include <cstdlib>

#include "card/card.h"
#include "expr/evaluator_run.h"
#include "expr/expr.h"
#include "files/hold.h"
#include "platform/fpu/fpu.h"
#include "ui/window.h"
#include "workspace/info.h"
#include "workspace/workspace.h"

// Compiles a formula, computes its values for the marked block into card memory just past the
// sample, and copies them over the block only if nothing went wrong. The error handlers and the
// calculation meet in calcAborted: a handler shows its message, sets the flag and returns, and the
// code that was running looks at the flag and gives up. CalculateBlock puts OnFloatErrorCalc in
// place while it works and OnFloatErrorIdle back before it returns, so a floating-point error is
// reported according to when it comes.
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

// Longer titles and texts are cut to fit the kept copies, but the hook gets the full ones. With no
// hook the answer is 0, which SaveExpressionFile takes as YES.
int EvaluatorMessage(const char* title, const char* text, const char* button1, const char* button2) {
  std::snprintf(evaluatorLastTitle, sizeof evaluatorLastTitle, "%s", title);
  std::snprintf(evaluatorLastMessage, sizeof evaluatorLastMessage, "%s", text ? text : "");
  ++evaluatorMessageCount;
  return EvaluatorMessageHook ? EvaluatorMessageHook(title, text, button1, button2) : 0;
}

namespace {

// The order is that of values[] in CalculateBlock: RunSamples advances the first two and leaves
// the other three constant.
const char* const kVariables[] = {"n", "t", "N", "T", "f"};

// The decimal number at the start of the f text; 0 when there is none.
float LeadingNumber(const char* s) {
  while (*s == ' ') ++s;
  const char* d = (*s == '+' || *s == '-') ? s + 1 : s;
  if (!((*d >= '0' && *d <= '9') || *d == '.')) return 0.0f;
  // strtod would read "0x10" as 16; here it gives 0.
  if (d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) return 0.0f;  // not a decimal notation
  return static_cast<float>(std::strtod(s, nullptr));
}

void EndCalculation() { SetFloatErrorHandler(OnFloatErrorIdle); }

}  // namespace

void RegisterEvaluatorFunctions() { RegisterSampleFunctions(); }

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

// While a chunk runs ahead the error is only noted and retval stays as it was; the rerun sample by
// sample comes here again and reports it.
int OnMathError(MathErrorInfo* e) {
  if (HoldMathError()) return 1;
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
  // outside the sample; a reversed one would move a negative length. Either
  // is cleared, as for every command on the block.
  if (!MarkInsideSample()) {
    EvaluatorMessage("ERROR", "   No block marked   ", kOkey);
    return;
  }
  const int32_t length = ws.blockEnd - ws.blockStart;
  // The results need as many bytes as the block. With a sample of 1000 and a block of 200, a copy
  // buffer at 1200 just fits and one at 1199 is refused. The 64-bit sum cannot overflow.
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
  // Cleared before compiling, because an error raised during compilation already sets it through
  // the handlers, which have then shown their own message.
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

  const unsigned port = EvaluatorPort();
  const float N = static_cast<float>(ws.blockEnd) - static_cast<float>(ws.blockStart);
  calcLength = FloatToLong(N);
  OpenStatus("Clearing buffer", calcLength);
  // m(k) of a sample not yet computed reads 0 from here, and a chunk that is undone is filled with
  // zeros again.
  CardFill(port, static_cast<CardAddress>(ws.sampleLength), static_cast<uint32_t>(length), 0);
  CloseStatus();
  // Nothing is calculated when the hold it would undo to cannot be taken.
  if (!AutoHold()) {
    calcAborted = 1;
    FreeExpression(program);
    EndCalculation();
    return;
  }
  OpenStatus("(ESC=Stop) Calculating", calcLength);

  // A block of 22050 samples at a rate of 44100 gives T = 0.5, and dt is 1/44100 of a second.
  const float T = static_cast<float>(static_cast<long double>(N) / ws.playRate);
  const float dt = static_cast<float>(1.0L / ws.playRate);
  float values[5] = {0.0f, 0.0f, N, T, LeadingNumber(ftext)};
  RunSamples(program, values, dt, port, length);
  FreeExpression(program);
  CloseStatus();
  // After an abort the block is untouched, since the results so far lie only past the sample.
  if (!calcAborted) {
    SampleWillChange();
    ws.modified = 1;
    OpenStatus("Moving data", length / 2048);
    CardMemCopy(static_cast<CardAddress>(ws.sampleLength), static_cast<CardAddress>(ws.blockStart), length);
    CloseStatus();
  }
  EndCalculation();
}
