// CalculateBlock and the Expressions menu on a headless machine with the
// emulated card: the block in card memory before and after, the messages
// the evaluator shows, the hold taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "card/card.h"
#include "card/card_voice.h"
#include "expr/evaluator.h"
#include "expr/expr.h"
#include "platform/dosfs.h"
#include "platform/fpu/fpu.h"
#include "platform/gf1/gf1_device.h"
#include "platform/graphics.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/layers.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/info.h"
#include "workspace/workspace.h"

namespace {

// Runs the evaluator on an emulated sound card and compares card memory byte by byte with what
// each formula should give. The fixture starts a machine, fills the sample with a known pattern,
// marks a block and redirects messages into a list; a test then calls CalculateBlock or a menu
// function and checks the block, the bytes around it, the messages and the modified flag. The
// workspace, function table and hooks are globals, so they are saved before a test and put back
// after it. Calls that open a window don't return until it closes, so keys and clicks are
// scheduled on the machine clock before the call.
struct Shown {
  std::string title, text;
};
// Filled by RecordMessage in the order the messages appear. SetUp empties it, and a test that runs
// several calculations must clear it itself before counting again.
std::vector<Shown> shown;
// Stands in for the message window, so nothing waits for a key. A null text is stored as an empty
// string, because std::string can't be built from a null pointer. The overwrite question needs
// another answer than the 0 returned here, so ExpressionFiles wraps this function and returns 1.
int RecordMessage(const char* title, const char* text, const char*, const char*) {
  shown.push_back({title, text ? text : ""});
  return 0;
}

// The slot that asks for f. Slots count from 0, so -1 matches none and they run with their stored
// default.
int askSlot = -1;
int AskFor(int slot) { return slot == askSlot; }

constexpr int32_t kSampleLength = 8192;
// The end is exclusive: the block is bytes 1000 to 3204, and byte 3205 is the first one that must
// survive a calculation.
constexpr int32_t kBlockStart = 1000, kBlockEnd = 3205;  // 2205 samples: 0.1 s at 22050 Hz

class Calculate : public ::testing::Test {
 protected:
  // The order matters: globals are saved before anything changes them, the machine runs before the
  // card is probed, and the card is open before Poke fills it. A failed ASSERT here skips the test
  // body, but TearDown still runs.
  void SetUp() override {
    savedWs = ws;
    savedCount = exprFunctionCount;
    savedAsk = ExprSlotAsksForF;
    std::memcpy(savedTable, ExprFunctionTable, sizeof savedTable);

    // The process id keeps test processes that run at the same time out of each other's drive C.
    dir = std::filesystem::temp_directory_path() / ("tk_expr_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    MachineOptions o;
    o.headless = true;
    o.time_limit_s = 120;
    o.drive_c = dir.string();
    machine::Start(o);
    // The DMA table and the card driver's fields are process globals. They are set by hand so that
    // a test doesn't start from what an earlier one in the same process left in them.
    for (DmaChannel& r : DmaChannelTable) r.state = 0;
    cardDriver.busyFlags = 0;
    cardDriver.savedGf1Vector = cardDriver.savedMidiVector = nullptr;
    cardDriver.heapFirst = 32;
    CardResetCallbacks();
    // Must be set before CardParseEnvironment reads it. The first field is the port in hexadecimal
    // and has to agree with the 0x220 that the probe, Peek and Poke use.
    setenv("ULTRASND", "220,1,1,11,5", 1);
    CardConfig config;
    CardParseEnvironment(config);
    ASSERT_EQ(CardProbe(0x220), CARD_OK);
    ASSERT_EQ(CardOpen(config, 14), CARD_OK);
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    SetUiPalette();
    MouseReset();

    ws.cardConfig = config;
    ws.cardMemory = 1u << 20;
    // The copy buffer runs from here to the top of the card, so this makes it empty. It also
    // bounds the m(n) buffer, which starts right after the sample: 8192 + 2205 = 10397 must not
    // exceed bufferStart.
    ws.bufferStart = ws.cardMemory;
    ws.sampleLength = kSampleLength;
    ws.viewStart = 0;
    ws.viewEnd = kSampleLength;
    ws.blockStart = kBlockStart;
    ws.blockEnd = kBlockEnd;
    ws.blockMarked = 1;
    ws.playRate = 22050;
    ws.autohold = 0;
    ws.modified = 0;
    ws.exppath[0] = 0;
    // The slot test compares the current directory with startDir after a run, so both are taken
    // here, once drive C is mounted.
    ws.startDrive = static_cast<int16_t>(getdisk());
    _dos_getcwd(ws.startDir, sizeof ws.startDir);
    // ExpectBlock works out the old bytes from Pattern again instead of keeping a copy, so the
    // card has to hold exactly this before a calculation that it checks.
    for (int32_t i = 0; i < kSampleLength; ++i) Poke(i, Pattern(i));

    // Registration appends to the table, so the count goes back to 0 first and the evaluator's
    // functions take the first entries.
    exprFunctionCount = 0;
    RegisterEvaluatorFunctions();
    InstallFloatErrorHandler();
    EvaluatorMessageHook = RecordMessage;
    ExprSlotAsksForF = AskFor;
    shown.clear();
    askSlot = -1;
  }

  // The table test also calls this directly between rows, so it must leave a state from which
  // SetUp can run again. Graphics and card are closed while the machine still runs, and the saved
  // globals come back after it has stopped.
  void TearDown() override {
    closegraph();
    CardClose();
    machine::Stop();
    SetFloatErrorHandler(nullptr);
    SetMathErrorHook(nullptr);
    EvaluatorMessageHook = nullptr;
    ExprSlotAsksForF = savedAsk;
    std::memcpy(ExprFunctionTable, savedTable, sizeof savedTable);
    exprFunctionCount = savedCount;
    ws = savedWs;
    std::filesystem::remove_all(dir);
  }

  // Every value -128 ... 127 occurs, 100 and -100 among them.
  static int Pattern(int32_t i) { return static_cast<int8_t>(static_cast<uint8_t>(i * 37 + 11)); }
  // Samples are signed bytes: 0x9C on the card reads as -100, not 156.
  static int Peek(int32_t a) { return static_cast<int8_t>(CardPeek(0x220, static_cast<CardAddress>(a))); }
  // Only the low eight bits of v are kept, so -100 is stored as 0x9C and Peek gives -100 back.
  static void Poke(int32_t a, int v) { CardPoke(0x220, static_cast<CardAddress>(a), static_cast<uint8_t>(v)); }

  // Each byte of the block through fn(n, old byte); every byte outside unchanged.
  void ExpectBlock(const std::function<int(int32_t, int)>& fn) {
    // Goes over the whole sample, not just the block, so a write one byte before or after the
    // block fails as well.
    for (int32_t i = 0; i < kSampleLength; ++i) {
      // The block limits come from ws at the time of this call, so a test that changed them for
      // the calculation must put them back first or mean the new ones.
      const int want = i >= ws.blockStart && i < ws.blockEnd ? fn(i - ws.blockStart, Pattern(i)) : Pattern(i);
      ASSERT_EQ(Peek(i), want) << "at " << i;
    }
  }
  // Also requires modified to be 0, which tells a refused calculation from one that ran and wrote
  // equal bytes.
  void ExpectUnchanged() {
    ExpectBlock([](int32_t, int b) { return b; });
    EXPECT_EQ(ws.modified, 0);
  }

  // A file of drive C: by its DOS name, whatever case the host gave it.
  std::string ReadBack(const char* dosName) {
    // Returns at most the first 512 bytes, so a longer file comes back cut. A file that can't be
    // opened gives "(missing)", which fails a comparison with a readable text.
    int h;
    if (_dos_open(dosName, O_RDONLY_DOS, &h) != 0) return "(missing)";
    char buf[512];
    unsigned done = 0;
    _dos_read(h, buf, sizeof buf, &done);
    _dos_close(h);
    return std::string(buf, done);
  }
  void WriteFile(const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }

  Workspace savedWs;
  ExprFunctionEntry savedTable[EXPR_MAX_FUNCTIONS];
  int savedCount = 0;
  int (*savedAsk)(int) = nullptr;
  std::filesystem::path dir;
};

// s(n) is the byte divided by 127, and the store multiplies by 127 and truncates. The block has
// bytes from -128 to 127, so a rounding loss anywhere in that round trip would show as a value one
// too small. The block counts as modified although no byte differs.
TEST_F(Calculate, IdentityKeepsEveryByte) {
  CalculateBlock("s(n)", "0");
  EXPECT_TRUE(shown.empty());
  ExpectBlock([](int32_t, int b) { return b; });
  EXPECT_EQ(ws.modified, 1);
  EXPECT_EQ(calcLength, kBlockEnd - kBlockStart);
}

TEST_F(Calculate, ResultsAreClamped) {
  Poke(kBlockStart, 100);
  Poke(kBlockStart + 1, -100);
  CalculateBlock("2*s(n)", "");
  // 100 doubles to 200 and is held at 127; -100 doubles to -200 and is held at -128. A store that
  // only cut to eight bits would wrap them to -56 and 56.
  EXPECT_EQ(Peek(kBlockStart), 127);
  EXPECT_EQ(Peek(kBlockStart + 1), -128);
  // A value that needs no clamp: byte 1002 of the pattern is -35, so -70 is expected.
  EXPECT_EQ(Peek(kBlockStart + 2), std::clamp(2 * Pattern(kBlockStart + 2), -128, 127));
}

TEST_F(Calculate, SampleReadsOutsideTheBlock) {
  // s(n-1) is 0 at n = 0; the bound of s is inclusive, so s(N) is the byte
  // just after the block. s(5) sees this calculation's block even on the
  // first run, since calls are evaluated while calculating.
  const int after = Pattern(kBlockEnd);
  CalculateBlock("s(n-1)", "0");
  ExpectBlock([](int32_t n, int) { return n == 0 ? 0 : Pattern(kBlockStart + n - 1); });
  // The last calculation overwrote the block, and ExpectBlock assumes the pattern was there before
  // the next one.
  for (int32_t i = 0; i < kSampleLength; ++i) Poke(i, Pattern(i));
  // N is 2205, so this reads address 1000 + 2205 = 3205, whose pattern value is 68. That byte lies
  // outside the block and is not overwritten, so the whole block becomes 68.
  CalculateBlock("s(N)", "0");
  ExpectBlock([after](int32_t, int) { return after; });
  for (int32_t i = 0; i < kSampleLength; ++i) Poke(i, Pattern(i));
  // Clears the length left by the calculation before. If the constant call s(5) were evaluated
  // during compiling, it would then see a length of 0 and not this block.
  calcLength = 0;
  CalculateBlock("s(5)", "0");
  ExpectBlock([](int32_t, int) { return Pattern(kBlockStart + 5); });
}

TEST_F(Calculate, CopyBufferReadsStayOnTheCard) {
  // The copy buffer at the very top: c(16) would be the byte past the card.
  ws.bufferStart = ws.cardMemory - 16;
  // The buffer's 16 bytes end at the last byte of the card, so c(15) is this one. 127 reads as 1.0
  // and is stored as 127 again.
  Poke(ws.cardMemory - 1, 127);
  CalculateBlock("(n<1)?c(15):c(16)", "0");
  EXPECT_EQ(Peek(kBlockStart), 127);
  EXPECT_EQ(Peek(kBlockStart + 1), 0);
  ws.bufferStart = ws.cardMemory;  // empty: c(0) is past the card too
  // The 1 separates a read of 0 from other values: 1 + 0 stores 127, while a negative byte from a
  // wrapped address would pull the result below it.
  CalculateBlock("1+c(0)", "0");
  EXPECT_EQ(Peek(kBlockStart), 127);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Calculate, SineAtThePlayRate) {
  CalculateBlock("sin(2*pi*440*t)", "0");
  int crossings = 0;
  for (int32_t n = 0; n < kBlockEnd - kBlockStart; ++n) {
    const double ideal = 127 * std::sin(2 * M_PI * 440 * n / 22050.0);
    // The store truncates toward zero, which alone costs up to 1, and the phase is computed in
    // float. The tolerance of 2 covers both.
    EXPECT_NEAR(Peek(kBlockStart + n), ideal, 2.0) << "n = " << n;
    // Zero counts as positive, so a sample that truncates to 0 moves a crossing by a step but
    // doesn't add one. The sine crosses twice a period: 440 * 0.1 s = 44 periods, or 88 crossings,
    // give or take one at the block's edge.
    if (n > 0 && (Peek(kBlockStart + n) >= 0) != (Peek(kBlockStart + n - 1) >= 0)) ++crossings;
  }
  EXPECT_NEAR(crossings, 88, 1);  // 44 periods in 0.1 s
}

TEST_F(Calculate, UserValueAndPlainErrorValue) {
  CalculateBlock("f/10+n*0", "5.5xyz");  // the number at the start of the text
  EXPECT_EQ(Peek(kBlockStart), 69);    // 0.55 * 127 = 69.85
  // The error value as a result is a number like any other, clamped.
  CalculateBlock("n*0-47111148", "");
  // A calculation that recognised failure by comparing the result with the error value would stop
  // here with a message. Failure has to be tracked apart from the value.
  EXPECT_EQ(Peek(kBlockStart), -128);
  EXPECT_TRUE(shown.empty());
}

TEST_F(Calculate, RefusalsChangeNothing) {
  const struct {
    const char* what;
    std::function<void()> setup;
    const char* expression;
    const char* title;
    const char* message;
  } cases[] = {
      {"no block", [] { ws.blockMarked = 0; }, "s(n)", "ERROR", "   No block marked   "},
      {"stale block", [] { ws.sampleLength = kBlockEnd - 1; }, "s(n)", "ERROR", "   No block marked   "},
      {"reversed block", [] { std::swap(ws.blockStart, ws.blockEnd); }, "s(n)", "ERROR", "   No block marked   "},
      {"no room for m(n)", [] { ws.bufferStart = kSampleLength + (kBlockEnd - kBlockStart) - 1; }, "s(n)",
       "EVALUATOR ERROR", "Not enough GUS memory for m(n) buffer"},
      {"empty", [] {}, "", "EVALUATOR ERROR", "No expression!"},
      {"syntax", [] {}, "2x", "EVALUATOR ERROR", "Factor error at ->x"},
      {"folding", [] {}, "s(n)+1/0", "EVALUATOR ERROR", "Division by zero (/)"},
      {"overflow while compiling", [] {}, "s(n)*1e39", "EVALUATOR ERROR", "Over or underflow in calculation!"},
      {"library error while compiling", [] {}, "s(n)+0^-1", "EVALUATOR ERROR", "pow error in expression"},
      {"run-time check", [] {}, "n/(n-n)", "EVALUATOR ERROR", "Division by zero (/)"},
      {"run-time overflow", [] {}, "(n+1)*1e17*(n+1)*1e17", "EVALUATOR ERROR",
       "Over or underflow in calculation!"},
      {"run-time library error", [] {}, "s(n)+n^-1", "EVALUATOR ERROR", "pow error in expression"},
      {"overflow of the scaled store", [] {}, "n*0+1e37", "EVALUATOR ERROR",
       "Over or underflow in calculation!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Workspace before = ws;
    shown.clear();
    c.setup();
    CalculateBlock(c.expression, "0");
    // A mark outside the sample is cleared, as every command on the block does.
    if (std::string(c.message) == "   No block marked   ") {
      EXPECT_EQ(ws.blockMarked, 0);
    }
    ws.sampleLength = before.sampleLength;
    ws.bufferStart = before.bufferStart;
    ws.blockMarked = before.blockMarked;
    ws.blockStart = before.blockStart;
    ws.blockEnd = before.blockEnd;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, c.title);
    EXPECT_EQ(shown[0].text, c.message);
    ExpectUnchanged();
    // The idle handler is back whatever happened.
    EXPECT_EQ(SetFloatErrorHandler(OnFloatErrorIdle), OnFloatErrorIdle);
  }
}

void IgnoreClose() {}
// The program's forced end as the editor's: tells by its status whether the
// calculation had stopped, the block untouched, when the end came.
void EndTellingTheBlock() {
  bool untouched = true;
  for (int32_t i = kBlockStart; i < kBlockEnd; ++i)
    untouched &= static_cast<int8_t>(CardPeek(0x220, static_cast<CardAddress>(i))) ==
                 static_cast<int8_t>(static_cast<uint8_t>(i * 37 + 11));
  std::exit(calcAborted && untouched ? 7 : 8);
}

TEST_F(Calculate, AForcedEndStopsTheCalculationAsEscDoes) {
  // Two closes while the calculation runs: it stops as for Esc, and only
  // then does the program end; "n" needs no card reads, "s(n)+1" one a
  // sample.
  for (const char* expression : {"n", "s(n)+1"}) {
    SCOPED_TRACE(expression);
    EXPECT_EXIT(
        {
          machine::SetCloseRequestHandler(IgnoreClose);
          machine::SetForcedEndHandler(EndTellingTheBlock);
          machine::At(machine::NowUs() + 2000, [] {
            machine::RequestClose();
            machine::RequestClose();
          });
          CalculateBlock(expression, "0");
          std::exit(9);
        },
        ::testing::ExitedWithCode(7), "");
  }
}

TEST_F(Calculate, EscStopsSilentlyAfterTheHold) {
  ws.autohold = 1;
  ws.holdExists = 0;
  // The key goes down before the call, so the calculation finds it pressed as soon as it looks.
  // 0x81 below is the release code, the press code with bit 7 set.
  machine::KeyboardScanCode(1);  // Esc held down
  CalculateBlock("0", "0");
  machine::KeyboardScanCode(0x81);
  EXPECT_EQ(ws.holdExists, 1);
  std::string held = ReadBack("TKL_HOLD.TMP");
  ASSERT_EQ(held.size(), 512u);  // the first chunk is enough to tell
  for (int i = 0; i < 512; ++i) ASSERT_EQ(static_cast<int8_t>(held[i]), Pattern(i)) << i;
  EXPECT_TRUE(shown.empty());
  // The abort flag is the only trace of Esc, as no message appears. Had "0" been carried out, the
  // block would be silent and ExpectUnchanged would fail.
  EXPECT_EQ(calcAborted, 1);
  ExpectUnchanged();
}

TEST_F(Calculate, EmptyBlockSetsModified) {
  // Start equal to end is accepted, unlike the reversed block that is refused. No byte is written,
  // yet modified is set.
  ws.blockEnd = ws.blockStart;
  CalculateBlock("1", "0");
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(ws.modified, 1);
  ExpectBlock([](int32_t, int b) { return b; });
}

TEST_F(Calculate, MenuSlots) {
  // A file that a text editor ended with a line end.
  std::strcpy(ws.expfile[0], "CRLF");
  WriteFile("CRLF.EXP", "s(n)\r\n");
  RunExpressionSlot(0);
  ASSERT_EQ(shown.size(), 1u);
  // The message quotes the text from the offending character to the end, so the line end itself is
  // in it. The expression file is not trimmed.
  EXPECT_EQ(shown[0].text, "Illegal character error at ->\r\n");
  ExpectUnchanged();

  shown.clear();
  std::strcpy(ws.expfile[1], "MISSING");
  RunExpressionSlot(1);
  ASSERT_EQ(shown.size(), 1u);
  // The title differs from the "EVALUATOR ERROR" of a bad formula: the failure comes before there
  // is an expression to compile.
  EXPECT_EQ(shown[0].title, "ERROR");
  EXPECT_EQ(shown[0].text, "Couldn't open expression file!");

  // In the expression directory, with its default f.
  shown.clear();
  std::filesystem::create_directories(dir / "exps");
  std::strcpy(ws.exppath, "EXPS");
  std::strcpy(ws.expfile[2], "half");
  std::strcpy(ws.expfreq[2], "0.5");
  // The slot says "half" and the path "EXPS", while the host has HALF.EXP in exps, so both lookups
  // have to ignore case.
  std::ofstream(dir / "exps" / "HALF.EXP", std::ios::binary) << "f+n*0";
  RunExpressionSlot(2);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Peek(kBlockStart), 63);  // 0.5 * 127
  char cwd[100];
  _dos_getcwd(cwd, sizeof cwd);
  EXPECT_STREQ(cwd, ws.startDir);  // back where it was

  // "Req?": the window asks for f, the typed value replaces the default.
  askSlot = 2;
  // The keys are queued first because RunExpressionSlot doesn't return until the window has
  // closed. Three backspaces remove the three characters of "0.5" before the 2 is typed.
  uint64_t at = machine::NowUs();
  for (const char* key : {"Backspace", "Backspace", "Backspace", "2", "Enter"}) {
    at += 50000;
    machine::At(at, [key] {
      uint8_t scan, ch;
      ASSERT_TRUE(machine::KeyForName(key, &scan, &ch));
      machine::KeyboardPush(scan, ch);
    });
  }
  RunExpressionSlot(2);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Peek(kBlockStart), 127);  // f = 2, clamped
  EXPECT_STREQ(ws.expfreq[2], "0.5");  // the default is not changed

  shown.clear();
  // Slot 2 still asks for f, but no keys are queued this time, so a window would find nothing to
  // close it. The block has to be checked before f is asked for.
  ws.blockMarked = 0;
  RunExpressionSlot(2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "   No block marked   ");
}

// Everything a calculation leaves behind, for a table of formulas that
// covers each operation, the sample functions, rand, a read ahead in m(n),
// Esc, and every error path: a hash of the whole card memory, the messages
// in order, calcAborted, the generator's seed, and for a calculation that ran
// to its end the virtual time it took. One row also plays the m(n) buffer
// while it is written and hashes the mix. Each row starts on a fresh
// machine, so the clock's events fall alike whatever the rows before took.
uint64_t Fnv(const void* bytes, size_t n, uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  // The multiplication wraps modulo 2^64, and the result depends on the order of the bytes.
  // Passing an earlier hash as h continues it over a second buffer.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// What a row needs beyond the standard fixture. The failure text prints these as numbers, for
// example 2 for COPY_BUFFER.
enum Before { PLAIN, ESC_AT_20MS, COPY_BUFFER, PLAY_M_BUFFER, BLOCK_AT_END };

TEST_F(Calculate, CardMemoryAfterATableOfFormulas) {
  // The facts are compared as one string, so they must match the format built below to the last
  // space. Formulas refused before calculating share one card hash, that of the untouched pattern.
  // Those that fail or stop partway have others, as their partial results stay in the m(n) buffer.
  const struct {
    const char* expression;
    const char* f;
    Before setup;
    const char* facts;
  } rows[] = {
      {"sin(2*pi*440*t)", "0", PLAIN,
       "card 7242244136e6551e aborted 0 seed 1 us 26763 |"},
      {"s(n)*0.5+m(n-1)*0.5", "0", PLAIN,
       "card 45540571bdbc385e aborted 0 seed 1 us 48808 |"},
      {"(s(n)>0)?1:-1", "0", PLAIN,
       "card 83d6d71b7b6bb50a aborted 0 seed 1 us 48813 |"},
      {"cos(n/7)*exp(-t*9)+sqrt(n)/50-log(n+1)/4+ln(n+2)/9", "0", PLAIN,
       "card cb608541df5ae63e aborted 0 seed 1 us 26763 |"},
      {"abs(s(n))-int(n/300)/8+(n%7)/7-2^(n/1000)/4", "0", PLAIN,
       "card 9e1a64be95a2f8ea aborted 0 seed 1 us 37788 |"},
      {"!(n%3)&&s(n)||(n>1999)", "0", PLAIN,
       "card 22bf328766111676 aborted 0 seed 1 us 34113 |"},
      {"(n<=9)+(n>=2000)-(n==500)+(n!=7)*s(n)*0.5", "0", PLAIN,
       "card 1da0ece53059e14e aborted 0 seed 1 us 37788 |"},
      {"rand(2)-1", "0", PLAIN,
       "card 6ee1cd87d5c084f2 aborted 0 seed 1473402874 us 26763 |"},
      {"s(n+1)+m(n+1)+m(n-1)/2", "0", PLAIN,
       "card 732887d39225eb6a aborted 0 seed 1 us 59833 |"},
      {"f*t+N/1e4-T+c(n)", "2.5", COPY_BUFFER,
       "card 139454ac6deb478a aborted 0 seed 1 us 37788 |"},
      {"s(N)+s(n)/2", "0", BLOCK_AT_END,
       "card 66fe32589a89d9f7 aborted 0 seed 1 us 48863 |"},
      {"s(n)*0.9", "0", PLAY_M_BUFFER,
       "card 46181b706617bcfa aborted 0 seed 1 us 37788 |"},
      {"rand(2)-1+n*0", "0", ESC_AT_20MS,
       "card 2cfaf7fbe0ae7369 aborted 1 seed 1805849685 us 0 |"},
      {"(n>1277)*n*n*n*1e28+n/3000", "0", ESC_AT_20MS,
       "card 4a22ff23d52a0b7b aborted 1 seed 1 us 0 |"},
      {"s(n)+n*0", "0", ESC_AT_20MS,
       "card 6cd59c332d4af6ef aborted 1 seed 1 us 0 |"},
      {"s(n)+m(n+1)+1/(n-700)", "0", PLAIN,
       "card 2dafa73959da0e35 aborted 1 seed 1 us 0 | EVALUATOR ERROR: Division by zero (/) |"},
      {"rand(1)+n/(n-777)", "0", PLAIN,
       "card 26e577c734f061ba aborted 1 seed 1078159239 us 0 | EVALUATOR ERROR: Division by zero (/) |"},
      {"exp(n/20)", "0", PLAIN,
       "card 57ac3cac497bd62a aborted 1 seed 1 us 0 | EVALUATOR ERROR: Overflow (exp) |"},
      {"sqrt(100-n)", "0", PLAIN,
       "card e26d09cc2c2098c1 aborted 1 seed 1 us 0 | EVALUATOR ERROR: Negative root (sqrt) |"},
      {"ln(705-n)", "0", PLAIN,
       "card 950aca4713b3c12c aborted 1 seed 1 us 0 | EVALUATOR ERROR: Non-positive logarithm (ln) |"},
      {"log(1300-n)", "0", PLAIN,
       "card db11bb9158ff7efc aborted 1 seed 1 us 0 | EVALUATOR ERROR: Non-positive logarithm (log) |"},
      {"n%(n-50)", "0", PLAIN,
       "card d04e375085d92ef1 aborted 1 seed 1 us 0 | EVALUATOR ERROR: Division by zero (%) |"},
      {"(1000-n)^0.5", "0", PLAIN,
       "card 753fabdf860786a5 aborted 1 seed 1 us 0 | EVALUATOR ERROR: Negative base and non-integer exponent (^) |"},
      {"(n-300)^-1", "0", PLAIN,
       "card dd01596ea4a7c90c aborted 1 seed 1 us 0 | EVALUATOR ERROR: pow error in expression |"},
      {"(n-300)^-1+1/(n-300)", "0", PLAIN,
       "card fcffaa82b102e27e aborted 1 seed 1 us 0 | EVALUATOR ERROR: pow error in expression |"},
      {"sin(n*1e18)", "0", PLAIN,
       "card 72225164c4027abe aborted 1 seed 1 us 0 | EVALUATOR ERROR: sin error in expression |"},
      {"(n+1)*1e17*(n+1)*1e17", "0", PLAIN,
       "card bd86d87c3759d8dd aborted 1 seed 1 us 0 | EVALUATOR ERROR: Over or underflow in calculation! |"},
      {"s(n)*n*n*1e31", "0", PLAIN,
       "card 673bf5ce58324ea4 aborted 1 seed 1 us 0 | EVALUATOR ERROR: Over or underflow in calculation! |"},
      {"(n>900)*(n-900)*n*1e33*n*1e3+rand(1)", "0", PLAIN,
       "card f8ccfcca1c8a750c aborted 1 seed 2156045615 us 0 | EVALUATOR ERROR: Over or underflow in calculation! |"},
      {"int(1e30*n)", "0", PLAIN,
       "card c45bd50aa29d8166 aborted 0 seed 1 us 26763 |"},
      {"m(n+1)+(n*1e20)*(n*1e16)*n", "0", PLAIN,
       "card 75bd702f4eb56b0c aborted 1 seed 1 us 0 | EVALUATOR ERROR: Over or underflow in calculation! |"},
      {"s(n)+1/0", "0", PLAIN,
       "card afacc042cc5991cd aborted 1 seed 1 us 0 | EVALUATOR ERROR: Division by zero (/) |"},
      {"2x", "0", PLAIN,
       "card afacc042cc5991cd aborted 0 seed 1 us 0 | EVALUATOR ERROR: Factor error at ->x |"},
      {"s(n", "0", PLAIN,
       "card afacc042cc5991cd aborted 0 seed 1 us 0 | EVALUATOR ERROR: Parenthesis error at ->s(n |"},
      {"", "0", PLAIN,
       "card afacc042cc5991cd aborted 0 seed 1 us 0 | EVALUATOR ERROR: No expression! |"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expression);
    // gtest has already run SetUp once, so the first pass closes that machine. The last row's
    // machine is left for gtest's own TearDown.
    TearDown();
    SetUp();
    // SetUp doesn't touch the seed, so without this a row would start from what the row before
    // drew. A seed of 1 in the facts means that rand was not called.
    exprRandSeed = 1;
    std::vector<int16_t> tap;
    switch (row.setup) {
      case PLAIN: break;
      // The quickest PLAIN row that finishes takes 26763 us, so Esc at 20000 us arrives while
      // results are still being computed.
      case ESC_AT_20MS: machine::At(machine::NowUs() + 20000, [] { machine::KeyboardScanCode(1); }); break;
      case COPY_BUFFER:
        ws.bufferStart = ws.cardMemory - 4096;
        // A step of 5 gives the copy buffer another sequence than the sample, so reading the wrong
        // one changes the hash.
        for (int i = 0; i < 4096; ++i) Poke(ws.bufferStart + i, Pattern(i * 5));
        break;
      case BLOCK_AT_END:  // s(N) is then the first byte of the m(n) buffer
        ws.blockStart = kSampleLength - (kBlockEnd - kBlockStart);
        ws.blockEnd = kSampleLength;
        break;
      case PLAY_M_BUFFER:
        // The tap is attached before the voice starts. The voice loops over bytes 8192 to 9191,
        // where the first 1000 results are written, so the mix depends on when each byte arrives
        // and not only on its final value.
        machine::gf1::SetOutputTap(&tap);
        CardVoicePlay(0, kSampleLength, kSampleLength, kSampleLength + 999, VOICE_MODE_LOOP, 22050);
        CardVoiceSetVolume(0, 0xF00);
        break;
    }
    // The status line remembers its last percentage across windows: leave
    // it at one no calculation starts at, so every row draws alike.
    OpenStatus("", 100);
    ShowProgress(50);
    CloseStatus();
    // Taken after the status window has been drawn, so that drawing is not in the measured time.
    const uint64_t start = machine::NowUs();
    CalculateBlock(row.expression, row.f);
    const uint64_t took = machine::NowUs() - start;
    machine::KeyboardScanCode(0x81);
    if (row.setup == PLAY_M_BUFFER) {
      // A silent mix would hash the same whatever the calculation wrote, so the voice must have
      // been heard for the row to mean anything.
      EXPECT_TRUE(std::any_of(tap.begin(), tap.end(), [](int16_t v) { return v != 0; }));
      CardVoiceStopNow(0);
      // Detached before the hash below and before tap goes out of scope, since the output holds a
      // pointer to it.
      machine::gf1::SetOutputTap(nullptr);
    }
    std::vector<uint8_t> card(ws.cardMemory);
    // Reads the full megabyte, not just the sample, so the m(n) buffer and stray writes elsewhere
    // count too.
    machine::gf1::DramRead(0, card.data(), card.size());
    uint64_t hash = Fnv(card.data(), card.size());
    if (!tap.empty()) hash = Fnv(tap.data(), tap.size() * sizeof tap[0], hash);
    char facts[160];
    std::snprintf(facts, sizeof facts, "card %016llx aborted %d seed %u us %llu |",
                  static_cast<unsigned long long>(hash), calcAborted, exprRandSeed,
                  static_cast<unsigned long long>(calcAborted || !shown.empty() ? 0 : took));
    std::string all = facts;
    for (const Shown& m : shown) all += " " + m.title + ": " + m.text + " |";
    // On a mismatch the text is a complete table row with the facts just measured.
    EXPECT_EQ(all, row.facts) << "{\"" << row.expression << "\", \"" << row.f << "\", " << row.setup << ", \"" << all
                              << "\"},";
  }
}

TEST_F(Calculate, FloatErrorOutsideACalculation) {
  FloatTrapBegin();
  // Converting NaN to an integer raises the invalid flag, and the check on the next line delivers
  // it. Delivery uninstalls the handler, so the idle handler has to put itself back to catch a
  // second error.
  FloatToLong(NAN);
  FloatTrapCheck(0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "! INTERNAL ERROR !");
  EXPECT_EQ(shown[0].text, "Exit and report error!");
  EXPECT_EQ(SetFloatErrorHandler(OnFloatErrorIdle), OnFloatErrorIdle);  // installed itself again
}

}  // namespace

namespace {

// Input on the machine clock, each step gapMs after the one before.
class Script {
 public:
  // The clock is read once, here. Later steps add to that time, so a whole script can be queued
  // before the call that will consume it.
  explicit Script(unsigned gapMs = 60) : gap(gapMs), at(machine::NowUs()) {}
  // Keeps the pointer, not a copy of the name, until the key is due, so the name must outlive the
  // script, as a string literal does.
  Script& Key(const char* name) {
    return Then([name] {
      uint8_t scan, ch;
      ASSERT_TRUE(machine::KeyForName(name, &scan, &ch)) << name;
      machine::KeyboardPush(scan, ch);
    });
  }
  Script& Type(const char* text) {
    for (const char* c = text; *c; ++c) {
      // Copied so that the queued step doesn't depend on text, which may be gone by the time it
      // runs.
      const char one = *c;
      Then([one] {
        uint8_t scan, ch;
        ASSERT_TRUE(machine::KeyForChar(one, &scan, &ch));
        machine::KeyboardPush(scan, ch);
      });
    }
    return *this;
  }
  // Move, press and release are separate steps, 180 ms in all with the default gap, so the program
  // can see the button down between two polls.
  Script& Click(int x, int y) {
    Then([x, y] { machine::MouseHostMove(x, y); });
    Then([] { machine::MouseHostButtons(1); });
    return Then([] { machine::MouseHostButtons(0); });
  }
  Script& Then(std::function<void()> fn) {
    // The gap is in milliseconds and the clock in microseconds. The time advances first, so even
    // the first step lies one gap ahead.
    at += gap * 1000ull;
    machine::At(at, std::move(fn));
    return *this;
  }

 private:
  unsigned gap;
  uint64_t at;
};

// The chooser opens at y 28, centred: its name field is at (332, 152).
void ChooseName(const char* name) {
  Script s;
  // The point is 20 pixels right of the field's corner and 5 below it. The steps belong to the
  // machine once queued, so s may go out of scope before they run.
  s.Click(352, 157);
  for (int i = 0; i < 19; ++i) s.Key("Backspace");
  s.Type(name).Key("Enter");
}

TEST_F(Calculate, ExpressionFiles) {
  // SetUp only resets the mouse. The clicks in ChooseName need a range that covers the 640 by 480
  // screen.
  MouseSetRange(0, 0, 639, 479);
  MouseShow();
  // The name part only, with ".EXP".
  std::strcpy(EvaluatorExpression, "s(n)*0.5");
  // The drive and the .txt ending are dropped, and the file is saved as HALF.EXP on drive C.
  ChooseName("X:\\half.txt");
  SaveExpressionFile();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(ReadBack("HALF.EXP"), "s(n)*0.5");

  // An existing file is replaced only on " YES ".
  std::strcpy(EvaluatorExpression, "1");
  EvaluatorMessageHook = [](const char* t, const char* m, const char*, const char*) {
    RecordMessage(t, m, nullptr, nullptr);
    return 1;  // " NO! "
  };
  ChooseName("HALF");
  SaveExpressionFile();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "WARNING");
  EXPECT_EQ(shown[0].text, "File already exists! Overwrite?");
  EXPECT_EQ(ReadBack("HALF.EXP"), "s(n)*0.5");
  EvaluatorMessageHook = RecordMessage;

  // Loading takes the name as chosen; a longer file gives its first 255 characters.
  shown.clear();
  WriteFile("LONG.TXT", std::string(300, '1'));
  ChooseName("LONG.TXT");
  LoadExpressionFile();
  EXPECT_EQ(std::string(EvaluatorExpression), std::string(255, '1'));
  ChooseName("NONE.EXP");
  LoadExpressionFile();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "File error (not found?)");
  // The failed load leaves the 255 characters of the load before it in place.
  EXPECT_EQ(std::string(EvaluatorExpression), std::string(255, '1'));
}

void TypeKeys(std::initializer_list<const char*> keys, unsigned gapMs = 100) {
  // Queues the keys and returns at once, the first one gapMs from now, so it has to come before
  // the call that opens the window.
  uint64_t at = machine::NowUs();
  for (const char* key : keys) {
    at += gapMs * 1000ull;
    machine::At(at, [key] {
      uint8_t scan, ch;
      ASSERT_TRUE(machine::KeyForName(key, &scan, &ch)) << key;
      machine::KeyboardPush(scan, ch);
    });
  }
}

TEST_F(Calculate, WindowCalculatesOnEnterAndClosesOnEsc) {
  std::strcpy(EvaluatorExpression, "-s(n)");
  std::filesystem::create_directories(dir / "exps");
  std::strcpy(ws.exppath, "EXPS");
  char before[100];
  _dos_getcwd(before, sizeof before);
  // Help opens and closes, CALC runs, EXIT closes.
  TypeKeys({"h", "Enter", "Enter", "Esc"});
  bool sawWindow = false;
  // Runs at 50 ms, with the window open and the first key not due until 100 ms. It executes inside
  // OpenEvaluatorWindow, so capturing the local flag by reference is valid.
  machine::At(machine::NowUs() + 50000, [&] {
    char cwd[100];
    _dos_getcwd(cwd, sizeof cwd);
    sawWindow = std::string(cwd).ends_with("\\EXPS");
  });
  OpenEvaluatorWindow();
  EXPECT_TRUE(sawWindow) << "the window works in the expression directory";
  EXPECT_TRUE(shown.empty());
  // -128 has no positive counterpart in a signed byte: its negation, 128, is held at 127.
  ExpectBlock([](int32_t, int b) { return b == -128 ? 127 : -b; });
  EXPECT_EQ(ws.modified, 1);
  char after[100];
  _dos_getcwd(after, sizeof after);
  EXPECT_STREQ(after, before);
  EXPECT_STREQ(EvaluatorExpression, "-s(n)");  // kept for the next opening
}

}  // namespace
