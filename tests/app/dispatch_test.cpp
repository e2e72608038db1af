// Dispatch on the real main screen, in process: the play commands reach the
// card's voice with the table's arguments (or start nothing), record the
// pressing button and ramp the volume; the common checks refuse without a mark.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "app/app.h"
#include "app/screen.h"
#include "card/card.h"
#include "platform/machine/layers.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/gf1/gf1_device.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "playrec/playback.h"
#include "ui/ui.h"
#include "workspace/info.h"
#include "workspace/mark.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace {

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ws;
    MachineOptions o;
    o.headless = true;
    machine::Start(o);
    ASSERT_EQ(CardParseEnvironment(ws.cardConfig), 1);
    ASSERT_EQ(CardProbe((unsigned)ws.cardConfig.basePort), 1);
    ASSERT_EQ(CardOpen(ws.cardConfig, 14), 1);
    ASSERT_EQ(MouseReset(), 1);
    ws.cardMemory = (uint32_t)CardMemorySizeKb() * 1024u;
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    SetUiPalette();
    static char program[] = "TONEKILN.EXE";
    char* argv[] = {program, nullptr};
    BuildMainScreen(1, argv);
  }
  void TearDown() override {
    Shutdown();
    ws = saved_;
    machine::Stop();
  }
  static void Key(char c) {
    uint8_t scan, ch;
    ASSERT_TRUE(machine::KeyForChar(c, &scan, &ch));
    machine::KeyboardPush(scan, ch);
  }
  static void KeyNamed(const char* name) {
    uint8_t scan, ch;
    ASSERT_TRUE(machine::KeyForName(name, &scan, &ch));
    machine::KeyboardPush(scan, ch);
  }
  // A press of a Control-window button by the mouse, released 20 ms later.
  static int Press(int x, int y, unsigned buttons) {
    machine::MouseHostMove(x, y);
    machine::MouseHostButtons(buttons);
    machine::At(machine::NowUs() + 20000, [] { machine::MouseHostButtons(0); });
    return DispatchCommand(y);
  }
  Workspace saved_;
};

// Screen points inside the play buttons.
const int kAllX = 40, kAllY = 355, kViewX = 80, kViewY = 355, kBlkX = 40, kBlkY = 369;

TEST_F(MainScreen, PlayAllOnAnEmptySampleStartsNothingButRampsAndRecordsTheButton) {
  ASSERT_EQ(ws.sampleLength, 0);
  EXPECT_EQ(Press(kAllX, kAllY, 2), 1);
  EXPECT_EQ(ws.playState, 0);
  EXPECT_EQ(ws.playButton, 2);
  Key('a');
  EXPECT_EQ(DispatchCommand(200), 1);
  EXPECT_EQ(ws.playState, 0);
  EXPECT_EQ(ws.playButton, 1);   // a hot key is the left button
  // The fade-in still runs to the volume slider's step.
  for (int i = 0; i < 200 && !CardRampIsStopped(0); ++i) delay(5);
  EXPECT_GT(CardVoiceVolume(0), 0u);
}

TEST_F(MainScreen, PlayCommandsStartTheVoiceWhereTheTableSays) {
  ws.sampleLength = 100000;
  ws.viewStart = 20000;
  ws.viewEnd = 40000;
  RefreshView();
  EXPECT_EQ(Press(kViewX, kViewY, 1), 1);
  EXPECT_EQ(ws.playState, 1);
  EXPECT_NEAR((double)CardVoicePosition(0), 20000, 2000);
  EXPECT_EQ(ws.playButton, 1);

  EXPECT_EQ(Press(kViewX, kViewY, 2), 1);   // backwards from the view's end
  EXPECT_EQ(ws.playState, 1);
  EXPECT_NEAR((double)CardVoicePosition(0), 40000, 2000);
  EXPECT_EQ(ws.playButton, 2);

  // Blk with an insert place starts nothing; with a block it plays state 2.
  ws.blockMarked = 1;
  ws.blockStart = ws.blockEnd = 30000;
  EXPECT_EQ(Press(kBlkX, kBlkY, 1), 1);
  EXPECT_EQ(ws.playState, 0);
  ws.blockMarked = 1;
  ws.blockEnd = 35000;
  EXPECT_EQ(Press(kBlkX, kBlkY, 1), 1);
  EXPECT_EQ(ws.playState, 2);
  EXPECT_NEAR((double)CardVoicePosition(0), 30000, 2000);
}

TEST_F(MainScreen, OneShotEndRaisesPlayEnded) {
  ws.sampleLength = 2000;
  ws.viewEnd = 2000;
  RefreshView();
  for (unsigned button : {1u, 2u}) {   // forwards, and backwards from the end
    EXPECT_EQ(Press(kAllX, kAllY, button), 1);
    EXPECT_EQ(ws.playState, 1);
    for (int i = 0; i < 100 && !ws.playEnded; ++i) delay(10);   // 2000 samples at 22050 Hz: 91 ms
    EXPECT_EQ(ws.playEnded, 1) << "button " << button;
    StopPlayback();
  }
}

TEST_F(MainScreen, CommandsThatNeedAMarkRefuseWithout) {
  ws.sampleLength = 1000;
  ws.viewEnd = 1000;
  RefreshView();
  ws.blockMarked = 0;
  // Zoom Block without a mark shows the message box; Enter closes it and
  // the view stays.
  machine::At(machine::NowUs() + 50000, [] { KeyNamed("Enter"); });
  Key('z');
  EXPECT_EQ(DispatchCommand(200), 1);
  EXPECT_EQ(ws.viewStart, 0);
  EXPECT_EQ(ws.viewEnd, 1000);
}

// The main loop returns only through Quit. Should a close never reach it,
// the watchdog armed here ends the test `us` of machine time later with the
// reason, instead of leaving it to the machine's ten-minute limit; setting
// mainLoopReturned disarms it.
bool mainLoopReturned;
void QuitWatchdog(uint64_t us) {
  mainLoopReturned = false;
  machine::At(machine::NowUs() + us, [us] {
    if (mainLoopReturned) return;
    ADD_FAILURE() << "closing the window did not quit through File, Quit within " << us / 1000 << " ms";
    std::fflush(stdout);
    std::_Exit(1);
  });
}

TEST_F(MainScreen, ClosingTheWindowQuitsThroughTheMenu) {
  machine::SetCloseRequestHandler(OnCloseRequest);
  machine::MouseHostMove(636, 392);   // away from the pull-down, where the pointer would pick an entry
  const int emptyRoom = machine::KeyboardRoom();
  const uint64_t closed = machine::NowUs();
  QuitWatchdog(2000000);
  machine::RequestClose();
  MainLoop();
  mainLoopReturned = true;
  machine::SetCloseRequestHandler(nullptr);
  // File and Quit were taken from the keyboard, in a few of the loop's passes.
  EXPECT_EQ(machine::KeyboardRoom(), emptyRoom);
  EXPECT_LT(machine::NowUs() - closed, 500000u);
}

TEST_F(MainScreen, ClosingWithUnsavedChangesAsksFirst) {
  ws.modified = 1;
  machine::SetCloseRequestHandler(OnCloseRequest);
  machine::MouseHostMove(636, 392);
  QuitWatchdog(3000000);
  machine::RequestClose();
  // The question comes up: "CANCEL" (Esc) keeps the editor running, so the
  // Quit typed afterwards is reached; " YES " (Enter) then quits. (A second
  // close this soon would make the host end the program outright.)
  static bool quitTyped;
  quitTyped = false;
  machine::At(machine::NowUs() + 300000, [] { KeyNamed("Esc"); });
  machine::At(machine::NowUs() + 600000, [] {
    quitTyped = true;
    Key('f');
  });
  machine::At(machine::NowUs() + 700000, [] { Key('q'); });
  machine::At(machine::NowUs() + 1000000, [] { KeyNamed("Enter"); });
  MainLoop();
  mainLoopReturned = true;
  machine::SetCloseRequestHandler(nullptr);
  EXPECT_TRUE(quitTyped);
}

TEST_F(MainScreen, NewResetsTheSampleButKeepsBufferLoopAndPlayback) {
  ws.sampleLength = 50000;
  ws.viewStart = 100;
  ws.viewEnd = 40000;
  ws.blockMarked = 1;
  ws.blockStart = 200;
  ws.blockEnd = 300;
  ws.modified = 1;
  ws.sampleRate = 8000;
  ws.bufferStart = ws.cardMemory - 1000;
  ws.loopOn = 1;
  ws.loopStart = 10;
  ws.loopEnd = 20;
  ws.drawMode = 1;
  SetFreehandCheck(1);
  RefreshView();
  ws.blockMarked = 1;
  EXPECT_EQ(Press(kAllX, kAllY, 1), 1);
  ASSERT_EQ(ws.playState, 1);
  NewSample();
  EXPECT_EQ(ws.sampleLength, 0);
  EXPECT_EQ(ws.viewStart, 0);
  EXPECT_EQ(ws.viewEnd, 0);
  EXPECT_EQ(ws.blockMarked, 0);
  EXPECT_EQ(ws.modified, 0);
  EXPECT_EQ(ws.sampleRate, 22050);
  EXPECT_EQ(ws.drawMode, 0);
  EXPECT_EQ(FreehandLabel[0], ' ');
  EXPECT_STREQ(ws.fileName, "NONAME00");
  EXPECT_EQ(ws.bufferStart, ws.cardMemory - 1000);
  EXPECT_EQ(ws.loopOn, 1);
  EXPECT_EQ(ws.loopStart, 10);
  EXPECT_EQ(ws.playState, 1);
}

// The frequency controls are static tables that outlive the fixture.
static void RestoreFrequencyControls() {
  FrequencyPreset.selected = 2;
  FrequencySlider.value = 22050;
  snprintf(FrequencyText, sizeof FrequencyText, "22050");
}

TEST_F(MainScreen, PresetSPlaysTheSamplesOwnRateButNeverBelowOneHundred) {
  const struct {
    int32_t sampleRate;
    long double playRate;
    const char* text;
  } cases[] = {{8000, 8000, "8000"}, {0, 100, "100"}, {99, 100, "100"}, {100, 100, "100"}};
  for (auto c : cases) {
    ws.sampleRate = c.sampleRate;
    EXPECT_EQ(Press(619, 392, 1), 1);   // the "S" button of the preset group
    EXPECT_EQ(FrequencyPreset.selected, 4);
    EXPECT_EQ((double)ws.playRate, (double)c.playRate) << c.sampleRate;
    EXPECT_STREQ(FrequencyText, c.text) << c.sampleRate;
    EXPECT_EQ(ws.sampleRate, c.sampleRate) << "the sample keeps its own rate";
  }
  RestoreFrequencyControls();
}

// Bar pixels of the view-end readout.
static std::vector<unsigned> ViewEndReadout() {
  std::vector<unsigned> px;
  for (int y = 16; y <= 24; ++y)
    for (int x = 574; x <= 630; ++x) px.push_back(getpixel(x, y));
  return px;
}

TEST_F(MainScreen, ReadoutsInSecondsFollowTheFrequencySliderAndEntry) {
  struct Way {
    const char* name;
    std::function<void()> to11025;
  } ways[] = {
      // What the event loop does while the thumb moves: a new value, then the
      // change callback.
      {"slider", [] {
         FrequencySlider.value = 11025;
         UpdatePanelReadout(CTL_FREQUENCY);
       }},
      {"typed entry", [] {
         machine::At(machine::NowUs() + 50000, [] {
           for (int i = 0; i < 5; ++i) KeyNamed("Backspace");
           for (char c : std::string("11025")) Key(c);
           KeyNamed("Enter");
         });
         EXPECT_EQ(Press(563, 368, 1), 1);
       }},
  };
  for (const Way& way : ways) {
    for (int measure : {1, 0}) {
      SCOPED_TRACE(std::string(way.name) + (measure ? " in seconds" : " in samples"));
      ws.measure = (int16_t)measure;
      ws.sampleLength = 22050;
      ws.viewStart = 0;
      ws.viewEnd = 22050;
      FrequencySlider.value = 22050;
      UpdatePanelReadout(CTL_FREQUENCY);
      RefreshView();
      const std::vector<unsigned> before = ViewEndReadout();
      way.to11025();
      EXPECT_EQ((double)ws.playRate, 11025.0);
      EXPECT_EQ(ViewEndReadout() != before, measure == 1) << "no position changes";
    }
  }
  RestoreFrequencyControls();
}

TEST_F(MainScreen, ExpressionsMenuDropsDownEightyEightWide) {
  const Menu& m = MainMenus[MENU_EXPRESSIONS];
  EXPECT_EQ(m.entryWidth, 88);
  // Opened by its key: the pull-down's face ends at x + 88 + 4, the waveform
  // area's black begins right after it.
  static int x;
  static unsigned inside, outside;
  x = m.x;
  inside = outside = 99;
  machine::At(machine::NowUs() + 50000, [] {
    inside = getpixel(x + 88 + 2, 60);
    outside = getpixel(x + 88 + 6, 60);
    KeyNamed("Esc");
  });
  machine::MouseHostMove(636, 392);
  Key('x');
  EXPECT_EQ(DispatchCommand(392), 1);
  EXPECT_EQ(inside, 2u);
  EXPECT_EQ(outside, 0u);
}

TEST_F(MainScreen, FrequencySliderBelowOneHundredShowsOneHundred) {
  FrequencyPreset.selected = 0;
  FrequencySlider.value = 50;
  UpdatePanelReadout(CTL_FREQUENCY);
  EXPECT_EQ((double)ws.playRate, 100.0);
  EXPECT_STREQ(FrequencyText, "100");
  EXPECT_EQ(ws.customRate, 100) << "the Cus preset takes the slider's rate";
  EXPECT_EQ((double)FrequencySlider.value, 100.0) << "the thumb shows it too";
  RestoreFrequencyControls();
}

TEST_F(MainScreen, PlayPreparationsConfineThePointerAndWaitForRetraces) {
  ws.sampleLength = 100000;
  ws.viewEnd = 100000;
  ws.loopOn = 1;
  ws.loopStart = 1000;
  ws.loopEnd = 5000;
  RefreshView();
  const int kLoopX = 80, kLoopY = 369;
  const struct {
    int x, y;
    int minY, maxX;            // the confinement, seen by pushing the pointer to (700, 100)
    uint64_t minUs, maxUs;     // time the press takes, the 20 ms hold included
  } cases[] = {
      {kAllX, kAllY, 285, 639, 20000 + 4 * 16667, 200000},   // A: five retraces
      {kLoopX, kLoopY, 185, 700, 0, 20000 + 16667},          // B: no wait
  };
  for (auto c : cases) {
    const uint64_t t0 = machine::NowUs();
    EXPECT_EQ(Press(c.x, c.y, 1), 1);
    const uint64_t took = machine::NowUs() - t0;
    EXPECT_NE(ws.playState, 0) << c.x;
    EXPECT_GE(took, c.minUs) << c.x;
    EXPECT_LE(took, c.maxUs) << c.x;
    machine::MouseHostMove(700, 100);
    int x, y;
    MousePosition(&x, &y);
    EXPECT_EQ(y, c.minY) << c.x;
    EXPECT_EQ(x, c.maxX) << c.x;
    StopPlayback();
  }
}

TEST_F(MainScreen, EditingControlsTakeTheirFormByButton) {
  enum { CUT, TRIM, BLOCK_ALL };
  const int kAt[3][2] = {{290, 341}, {290, 383}, {405, 369}};
  const struct {
    int control;
    unsigned button;
    int16_t drawMode;
    int32_t length;        // sampleLength after
    bool copied;           // the copy buffer took the block
    int32_t blockStart;    // -1: no mark left
  } cases[] = {
      {CUT, 1, 0, 9000, true, -1},    // copy, then erase
      {CUT, 2, 0, 9000, false, -1},   // erase only
      {TRIM, 1, 0, 1000, false, -1},
      {BLOCK_ALL, 1, 0, 10000, false, 0},
      {BLOCK_ALL, 1, 1, 10000, false, 2000},   // refused while drawing
  };
  for (auto c : cases) {
    ws.sampleLength = 10000;
    ws.viewStart = 0;
    ws.viewEnd = 10000;
    ws.bufferStart = ws.cardMemory;
    ws.drawMode = 0;
    RefreshView();
    ws.drawMode = c.drawMode;
    ws.blockMarked = 1;
    ws.blockStart = 2000;
    ws.blockEnd = 3000;
    EXPECT_EQ(Press(kAt[c.control][0], kAt[c.control][1], c.button), 1);
    EXPECT_EQ(ws.sampleLength, c.length) << c.control << "/" << c.button;
    EXPECT_EQ(ws.bufferStart == ws.cardMemory - 1000, c.copied) << c.control << "/" << c.button;
    if (c.blockStart < 0) {
      EXPECT_EQ(ws.blockMarked, 0) << c.control << "/" << c.button;
    } else {
      EXPECT_EQ(ws.blockMarked, 1) << c.control << "/" << c.button;
      EXPECT_EQ(ws.blockStart, c.blockStart) << c.control << "/" << c.button;
    }
  }
  ws.drawMode = 0;
}

TEST_F(MainScreen, LoopCheckBoxStopsPlaybackAndShowsTheMarkers) {
  ws.sampleLength = 10000;
  ws.viewEnd = 10000;
  ws.loopStart = 2000;
  ws.loopEnd = 4000;
  RefreshView();
  EXPECT_EQ(Press(kAllX, kAllY, 1), 1);
  ASSERT_EQ(ws.playState, 1);
  EXPECT_EQ(Press(444, 384, 1), 1);
  EXPECT_EQ(ws.playState, 0);
  EXPECT_EQ(ws.loopOn, 1);
  const int start = ws.loopStartX, end = ws.loopEndX;
  EXPECT_EQ(start, LoopColumn(2000));
  EXPECT_EQ(getpixel(start - 5, 287), 0u);   // the handles' outline boxes in the strip
  EXPECT_EQ(getpixel(end + 5, 287), 0u);
  EXPECT_EQ(getpixel(start, 100), 12u);       // and their lines
  EXPECT_EQ(Press(444, 384, 1), 1);
  EXPECT_EQ(ws.loopOn, 0);
  EXPECT_EQ(getpixel(start - 5, 287), 2u);
  EXPECT_EQ(getpixel(end + 5, 287), 2u);
  EXPECT_NE(getpixel(start, 100), 12u);
  LoopCheck = 0;
}

TEST_F(MainScreen, FreehandDrawingOnlySwitchesOnWithASample) {
  auto choose = [] {
    machine::MouseHostMove(636, 392);
    machine::At(machine::NowUs() + 50000, [] { Key('f'); });
    Key('i');
    return DispatchCommand(392);
  };
  ASSERT_EQ(ws.sampleLength, 0);
  EXPECT_EQ(choose(), 1);
  EXPECT_EQ(ws.drawMode, 0);
  EXPECT_EQ(FreehandLabel[0], ' ');
  ws.sampleLength = 1000;
  ws.viewEnd = 1000;
  EXPECT_EQ(choose(), 1);
  EXPECT_EQ(ws.drawMode, 1);
  EXPECT_EQ((unsigned char)FreehandLabel[0], 0xFB);
  EXPECT_EQ(getpixel(300, 155), 9u) << "redrawn in the drawing colour";
  EXPECT_EQ(choose(), 1);
  EXPECT_EQ(ws.drawMode, 0);
  EXPECT_EQ(FreehandLabel[0], ' ');
}

// The waveform area, pixel by pixel.
std::vector<unsigned> WaveformPixels() {
  std::vector<unsigned> px;
  for (int y = 26; y <= 283; ++y)
    for (int x = 11; x <= 628; ++x) px.push_back(getpixel(x, y));
  return px;
}

TEST_F(MainScreen, RedrawsUnderThePlayLineLeaveNoLineAfterStop) {
  ws.sampleLength = 200000;
  ws.viewEnd = 200000;
  for (uint32_t i = 0; i < 200000; ++i) machine::gf1::DramPoke(i, (uint8_t)((i / 3000) % 2 ? 40 : -40));
  ws.loopOn = 1;
  ws.loopStart = 20000;
  ws.loopEnd = 180000;
  struct Case {
    const char* name;
    std::function<void()> redraw;
  } cases[] = {
      {"Esc", [] {
         KeyNamed("Esc");
         EXPECT_EQ(DispatchCommand(200), 1);
       }},
      {"marking a block", [] {
         machine::MouseHostMove(100, 200);
         machine::MouseHostButtons(1);
         machine::At(machine::NowUs() + 20000, [] { machine::MouseHostMove(500, 200); });
         machine::At(machine::NowUs() + 40000, [] { machine::MouseHostButtons(0); });
         MarkBlock(100, 200);
       }},
      {"freehand drawing over the line", [] {
         ws.drawMode = 1;
         machine::MouseHostMove(12, 200);
         machine::MouseHostButtons(1);
         machine::At(machine::NowUs() + 20000, [] { machine::MouseHostMove(150, 190); });   // Loop keeps the pointer below 185
         machine::At(machine::NowUs() + 40000, [] { machine::MouseHostButtons(0); });
         FreehandDraw(12, 200);
         ws.drawMode = 0;
       }},
  };
  // The same redraw with and without Loop playing through it: after Stop
  // the waveform area must look the same.
  auto run = [](const Case& c, bool play) {
    ws.blockMarked = 0;
    RefreshView();
    if (play) {
      Key('o');   // Loop
      EXPECT_EQ(DispatchCommand(200), 1);
      EXPECT_EQ(ws.playState, 3);
    }
    auto pass = [] {
      for (int i = 0; i < 20; ++i) {
        if (ws.playState != 0) UpdatePlayLine();
        delay(5);
      }
    };
    pass();
    c.redraw();
    pass();
    StopPlayback();
    return WaveformPixels();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned> played = run(c, true), quiet = run(c, false);
    size_t differ = 0;
    for (size_t i = 0; i < played.size(); ++i) differ += played[i] != quiet[i];
    EXPECT_EQ(differ, 0u) << "pixels of a line left in the waveform";
  }
}

TEST_F(MainScreen, PlayingAgainWhilePlayingKeepsTheNewPlayback) {
  ws.sampleLength = 100000;
  ws.viewEnd = 100000;
  RefreshView();
  EXPECT_EQ(Press(kAllX, kAllY, 1), 1);
  ASSERT_EQ(ws.playState, 1);
  delay(300);
  EXPECT_EQ(Press(kAllX, kAllY, 1), 1);
  ASSERT_EQ(ws.playState, 1);
  // The first voice's stop must not reach the second playback as its end.
  delay(1000);
  EXPECT_EQ(ws.playEnded, 0);
  EXPECT_GT(CardVoicePosition(0), 15000u);
}

}  // namespace

namespace {

// The keys that move the view, play and erase: the view (or state) after each.
TEST_F(MainScreen, KeysThatNoButtonHasMoveTheViewPlayAndErase) {
  ws.sampleLength = 100000;
  const struct {
    const char* chord;
    int32_t fromStart, fromEnd, start, end;
  } cases[] = {
      {"Left", 20000, 30000, 19000, 29000},       {"Right", 20000, 30000, 21000, 31000},
      {"Ctrl+Left", 20000, 30000, 10000, 20000},  {"Ctrl+Right", 20000, 30000, 30000, 40000},
      {"PgUp", 20000, 30000, 10000, 20000},       {"PgDn", 20000, 30000, 30000, 40000},
      {"Home", 20000, 30000, 0, 10000},           {"End", 20000, 30000, 90000, 100000},
      {"Left", 500, 10500, 0, 10000},             {"PgDn", 85000, 95000, 90000, 100000},
      {"Right", 0, 5, 1, 6},                      {"Right", 99995, 100000, 99995, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chord);
    ws.viewStart = c.fromStart;
    ws.viewEnd = c.fromEnd;
    uint8_t scan, ch, flags;
    ASSERT_TRUE(machine::KeyForChord(c.chord, &scan, &ch, &flags));
    machine::KeyboardPush(scan, ch);
    EXPECT_EQ(DispatchCommand(200), 1);
    EXPECT_EQ(ws.viewStart, c.start);
    EXPECT_EQ(ws.viewEnd, c.end);
  }
  // Space plays all, and stops what plays.
  Key(' ');
  DispatchCommand(200);
  EXPECT_EQ(ws.playState, 1);
  Key(' ');
  DispatchCommand(200);
  EXPECT_EQ(ws.playState, 0);
  // Delete erases the marked block.
  ws.blockMarked = 1;
  ws.blockStart = 1000;
  ws.blockEnd = 3000;
  KeyNamed("Delete");
  DispatchCommand(200);
  EXPECT_EQ(ws.sampleLength, 98000);
}

void MainScreen_Key(char c) {
  uint8_t scan, ch;
  machine::KeyForChar(c, &scan, &ch);
  machine::KeyboardPush(scan, ch);
}

// Runs the main loop with the given steps queued on the machine clock, then
// File, Quit; the loop returns only through Quit.
void RunMainLoopWith(const std::vector<std::function<void()>>& steps) {
  uint64_t at = machine::NowUs();
  for (const auto& s : steps) machine::At(at += 60000, s);
  machine::At(at += 100000, [] { machine::MouseHostMove(636, 392); });
  // A key typed ahead of the menu is dropped: 'q' comes once File is open.
  machine::At(at += 20000, [] { MainScreen_Key('f'); });
  machine::At(at += 100000, [] { MainScreen_Key('q'); });
  MainLoop();
}

TEST_F(MainScreen, TheWheelZoomsAroundThePointerAndShiftScrolls) {
  ASSERT_EQ(MouseWheelStart(), 1);
  ws.sampleLength = 200000;
  ws.viewStart = 10000;
  ws.viewEnd = 110000;
  const int x = 200;
  const int32_t under = PositionAtColumn(x);
  RunMainLoopWith({[] { machine::MouseHostMove(200, 150); }, [] { machine::MouseHostWheel(-3, 0); }});
  // Three steps of "+", the sample under the pointer kept within a column.
  int32_t s = 10000, e = 110000;
  for (int i = 0; i < 3; i++) ZoomInRange(&s, &e);
  EXPECT_EQ(ws.viewEnd - ws.viewStart, e - s);
  EXPECT_LE(std::abs(PositionAtColumn(x) - under), (int32_t)ViewStep() + 1);

  // Out again by two notches, then Shift and a notch up scrolls a tenth on.
  RunMainLoopWith({[] { machine::MouseHostMove(200, 150); }, [] { machine::MouseHostWheel(2, 0); }});
  const int32_t width = ws.viewEnd - ws.viewStart, start = ws.viewStart;
  EXPECT_GT(width, e - s);
  RunMainLoopWith({[] { machine::MouseHostMove(200, 150); },
                   [] {
                     machine::KeyboardShiftState(KB_LEFT_SHIFT);
                     machine::MouseHostWheel(-1, 0);
                   },
                   [] { machine::KeyboardShiftState(0); }});
  EXPECT_EQ(ws.viewStart, start + width / 10);
  EXPECT_EQ(ws.viewEnd - ws.viewStart, width);
  // A horizontal wheel to the left scrolls back.
  RunMainLoopWith({[] { machine::MouseHostMove(200, 150); }, [] { machine::MouseHostWheel(0, -1); }});
  EXPECT_EQ(ws.viewStart, start + width / 10 - width / 10);
}

TEST_F(MainScreen, TheWheelStepsTheSliderUnderThePointerAndNothingElsewhere) {
  ASSERT_EQ(MouseWheelStart(), 1);
  ws.sampleLength = 1000;
  ws.viewEnd = 1000;
  const long double volume = VolumeSlider.value;
  // The volume slider's track, in the Control window.
  Control& c = ControlPanel[CTL_VOLUME - 1];
  const int px = ControlWindow->x + c.x + 60, py = ControlWindow->y + c.y + 5;
  RunMainLoopWith({[=] { machine::MouseHostMove(px, py); }, [] { machine::MouseHostWheel(-2, 0); }});
  EXPECT_EQ(VolumeSlider.value, volume + 2);
  // Over a button the wheel does nothing, and nothing waits for later.
  RunMainLoopWith({[] { machine::MouseHostMove(kAllX, kAllY); }, [] { machine::MouseHostWheel(-2, 0); }});
  EXPECT_EQ(VolumeSlider.value, volume + 2);
  EXPECT_EQ(ws.viewStart, 0);
  EXPECT_EQ(ws.viewEnd, 1000);
  EXPECT_EQ(ws.playState, 0);
}

}  // namespace

namespace {

// With the pointer resting on a pull-down's first entry, every entry's hot key
// chooses its own entry (the first entry of a key that two share).
TEST_F(MainScreen, EveryEntrysHotKeyChoosesItWhereverThePointerRests) {
  for (int m : {MENU_FILE, MENU_EDIT, MENU_EFFECTS}) {
    Menu& menu = MainMenus[m];
    int index = 0;
    for (MenuItem* item = menu.firstItem; item; item = item->next, index++) {
      if (item->hotKey == NO_HOTKEY) continue;
      int first = 0;
      for (MenuItem* i = menu.firstItem; i != item && i->hotKey != item->hotKey; i = i->next) first++;
      if (first != index) continue;
      SCOPED_TRACE(std::string(menu.title) + " " + item->label);
      machine::MouseHostMove(menu.x + 10, 11 + 7);
      MainMenuBar.chosenItem = -5;
      lastKey = menu.hotKey;
      machine::At(machine::NowUs() + 30000, [key = item->hotKey] { Key(static_cast<char>(key)); });
      EXPECT_EQ(RunEventLoop(MainWindow, nullptr), MENU_CHOSEN);
      lastKey = 0;
      EXPECT_EQ(MainMenuBar.chosenMenu, m);
      EXPECT_EQ(MainMenuBar.chosenItem, index);
    }
  }
  // Resize has a key of its own: "e z" reaches it, "e r" stays Ramp volume.
  const struct { char key; const char* label; } own[] = {{'z', "Resi@ze Sample..."}, {'r', "@Ramp volume..."}};
  for (const auto& o : own) {
    machine::MouseHostMove(636, 392);
    lastKey = 'e';
    machine::At(machine::NowUs() + 30000, [k = o.key] { Key(k); });
    EXPECT_EQ(RunEventLoop(MainWindow, nullptr), MENU_CHOSEN);
    lastKey = 0;
    MenuItem* chosen = MainMenus[MENU_EFFECTS].firstItem;
    for (int i = 0; i < MainMenuBar.chosenItem && chosen; ++i) chosen = chosen->next;
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->label, o.label);
  }
}

}  // namespace
