// The evaluator: the engine (expr.h) put to work on the sample. A calculation
// computes m(n) for every sample n of the marked block into card memory
// between the sample and the copy buffer, then moves it over the block. The
// window edits the formula and f, loads and saves .EXP files; the
// Expressions menu runs one of ten files without the window.
#pragma once
#include <cstdint>

struct MathErrorInfo;

// The window's texts, kept for the whole run (the settings reader sets the f
// text to "0" at start).
enum : int { EVAL_EXPRESSION_CHARS = 255, EVAL_F_CHARS = 8 };
extern char EvaluatorExpression[EVAL_EXPRESSION_CHARS + 1];
extern char EvaluatorFText[EVAL_F_CHARS + 1];

extern int32_t calcLength;   // block length of the current (or last) calculation
extern int16_t calcAborted;

// Registers "s", "m" and "c" with the engine, in this order (start-up).
void RegisterEvaluatorFunctions();
// Installs OnFloatErrorIdle and the math library hook OnMathError (start-up).
void InstallFloatErrorHandler();

void CalculateBlock(const char* expression, const char* ftext);
void OpenEvaluatorWindow();
void ShowEvaluatorHelp();
void SaveExpressionFile();
void LoadExpressionFile();
void RunExpressionSlot(int slot);

void OnFloatErrorIdle(int kind);
void OnFloatErrorCalc(int kind);
int OnMathError(MathErrorInfo* e);

// Slot i's "Req?" flag lives in the settings dialog's check box; the settings
// code answers through this (null: no slot asks).
extern int (*ExprSlotAsksForF)(int slot);

// Every message the evaluator shows goes through here: the title and text are
// kept (tests read them without a screen), then EvaluatorMessageHook shows
// them; by default it is the toolkit's message box at y 125. Returns the
// box's choice.
int EvaluatorMessage(const char* title, const char* text, const char* button1, const char* button2 = nullptr);
extern int (*EvaluatorMessageHook)(const char* title, const char* text, const char* button1, const char* button2);
extern char evaluatorLastTitle[24];
extern char evaluatorLastMessage[80];
extern int evaluatorMessageCount;
