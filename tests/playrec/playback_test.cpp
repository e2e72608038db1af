// Playback on the headless machine: the play line, the end of a one-shot
// voice, the quiet-point search and the loop-marker drag.
#include <gtest/gtest.h>

#include <functional>

#include "app/app.h"
#include "app/screen.h"
#include "card/card.h"
#include "platform/graphics.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"
#include "platform/pc.h"
#include "playrec/playback.h"
#include "playrec/scope.h"
#include "ui/ui.h"
#include "workspace/card_access.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

#include "../support/headless_screen.h"

namespace {

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ws;
    ASSERT_TRUE(StartHeadlessScreen());
    BuildCursors();
    CardConfig config;
    ws.cardConfig = config;
    ASSERT_EQ(CardOpen(config, 14), 1);
    ws.cardMemory = 1 << 20;
    ws.bufferStart = ws.cardMemory;
    ws.playState = 0;
    ws.playPosDrawn = 0;
    ws.playEnded = 0;
    ws.findzero = 0;
    ws.loopOn = 1;
    ws.playRate = 22050;
    ws.sampleLength = 1000;
    ws.viewStart = 0;
    ws.viewEnd = 1000;
  }
  void TearDown() override {
    CardClose();
    closegraph();
    ws = saved_;
    machine::Stop();
  }
  static void After(uint64_t us, std::function<void()> fn) {
    machine::At(machine::NowUs() + us, std::move(fn));
  }
  Workspace saved_;
};

TEST_F(Playback, PlayLineOnlyStrictlyInsideTheView) {
  ws.viewStart = 1000;
  ws.viewEnd = 2000;
  ws.sampleLength = 4000;
  EXPECT_FALSE(PlayLineInView(1000));
  EXPECT_FALSE(PlayLineInView(1999));
  EXPECT_TRUE(PlayLineInView(1500));
  EXPECT_EQ(LoopColumn(1500), 319);

  // A voice held at 1500 (rate 0 does not move it) draws the line there in
  // XOR colour 5, and the next pass at the same place keeps it visible.
  ws.playState = 1;
  CardVoicePlay(0, 1500, 1500, 1999, 0x20, 0);
  UpdatePlayLine();
  EXPECT_EQ(getpixel(319, 30), 5u);
  EXPECT_EQ(getpixel(320, 30), 0u);
  UpdatePlayLine();
  EXPECT_EQ(getpixel(319, 30), 5u);
  EXPECT_EQ(ws.playPosDrawn, 1500);
  StopPlayback();
  EXPECT_EQ(getpixel(319, 30), 0u) << "the stop erases the line";
  EXPECT_EQ(ws.playState, 0);
}

TEST_F(Playback, OneShotEndRaisesPlayEndedOnceAndStopClearsIt) {
  ws.prevWaveEndCallback = CardSetVoiceEndCallback(OnWaveEnd);
  ws.playState = 1;
  CardVoicePlay(0, 0, 0, 2205, 0x20, 22050);  // a tenth of a second
  delay(50);
  EXPECT_EQ(ws.playEnded, 0);
  delay(100);
  EXPECT_EQ(ws.playEnded, 1);
  // The callback put the previous one back: it runs once per playback.
  EXPECT_EQ(CardSetVoiceEndCallback(ws.prevWaveEndCallback), ws.prevWaveEndCallback);
  StopPlayback();
  EXPECT_EQ(ws.playEnded, 0);
  EXPECT_EQ(ws.playState, 0);
}

TEST_F(Playback, QuietPointTieGoesBackwards) {
  struct Case {
    int quiet1, quiet2, expected;
  } cases[] = {{497, 503, 497}, {490, 505, 505}};
  for (const Case& c : cases) {
    for (int32_t p = 400; p < 600; ++p) PokeSampleByte(p, (p & 1) ? -90 : 90);
    PokeSampleByte(c.quiet1, 2);
    PokeSampleByte(c.quiet2, -2);
    EXPECT_EQ(FindQuietPoint(500, 0, 1000), c.expected) << c.quiet1 << "," << c.quiet2;
  }
  // Nothing quiet between the bounds: the bounds themselves.
  for (int32_t p = 0; p < 1000; ++p) PokeSampleByte(p, -128);
  EXPECT_EQ(FindQuietPoint(500, 0, 1000), 0);
  EXPECT_EQ(FindQuietPoint(900, 0, 1000), 1000);
}

TEST_F(Playback, StartMarkerDraggedPastTheEndStopsOneBeforeIt) {
  ws.loopStart = 100;
  ws.loopEnd = 300;
  ws.loopStartX = (int16_t)LoopColumn(100);
  ws.loopEndX = (int16_t)LoopColumn(300);
  const int grabX = ws.loopStartX - 2;
  machine::MouseHostMove(grabX, 287);
  machine::MouseHostButtons(1);
  After(20000, [] { machine::MouseHostMove(450, 287); });
  After(40000, [] { machine::MouseHostMove(500, 287); });
  After(60000, [] { machine::MouseHostButtons(0); });
  EditLoopMarker();
  EXPECT_EQ(ws.loopStart, 299);
  EXPECT_EQ(ws.loopEnd, 300);
  EXPECT_EQ(ws.loopStartX, ws.loopEndX - 1);
}

TEST_F(Playback, ReleasingAMarkerDuringPlayAllTurnsItIntoAForwardLoop) {
  ws.sampleLength = 20000;
  ws.viewEnd = 20000;
  for (int32_t p = 0; p < 20000; ++p) PokeSampleByte(p, (p & 16) ? 50 : -50);
  ws.loopStart = 1000;
  ws.loopEnd = 3000;
  ws.loopStartX = (int16_t)LoopColumn(1000);
  ws.loopEndX = (int16_t)LoopColumn(3000);
  ws.playState = 1;
  ws.playButton = 1;
  CardVoicePlay(0, 0, 0, 19999, 0x20, 22050);
  const int grabX = ws.loopEndX + 2;
  machine::MouseHostMove(grabX, 287);
  machine::MouseHostButtons(1);
  After(20000, [=] { machine::MouseHostMove(grabX + 10, 287); });
  After(40000, [] { machine::MouseHostButtons(0); });
  EditLoopMarker();
  EXPECT_GT(ws.loopEnd, 3000);
  EXPECT_EQ(ws.playState, 1);
  // Two seconds later a one-shot voice would long have ended; the loop goes on
  // inside its range.
  delay(2000);
  const int32_t pos = (int32_t)CardVoicePosition(0);
  EXPECT_GE(pos, ws.loopStart);
  EXPECT_LE(pos, ws.loopEnd);
  delay(37);
  EXPECT_NE((int32_t)CardVoicePosition(0), pos) << "still moving";
  StopPlayback();
}

TEST_F(Playback, ScopeOfSilenceLiesOnItsBaseRows) {
  FillScopeTable();
  for (int32_t p = 0; p < 4096; ++p) PokeSampleByte(p, 0);
  // Spectral: every height 0, the curve on row 459 from x 11 to 169.
  ws.scope = 1;
  ShowScope(1000);
  for (int x = 11; x <= 169; ++x) ASSERT_EQ(getpixel(x, 459), 7u) << x;
  EXPECT_EQ(getpixel(50, 440), 0u);
  // Amplitude: the 159 samples behind p, one dot per column on row 441.
  setfillstyle(SOLID_FILL, 0);
  bar(11, 421, 170, 459);
  ws.scope = 0;
  scopePrev = 1000;
  PokeSampleByte(2000 - 1, 70);  // the last column shows the byte just before p
  ShowScope(2000);
  EXPECT_EQ(getpixel(11, 441), 7u);
  EXPECT_EQ(getpixel(169, 441 + 70 / 7), 7u);
  EXPECT_EQ(getpixel(169, 441), 0u);
}

TEST_F(Playback, EndMarkerDraggedToTheStripsRightEndStaysOnTheSample) {
  // The view ends at the sample's end; the handle's rightmost reach is one
  // scale step past it.
  ws.loopStart = 100;
  ws.loopEnd = 300;
  ws.loopStartX = (int16_t)LoopColumn(100);
  ws.loopEndX = (int16_t)LoopColumn(300);
  const int grabX = ws.loopEndX + 5;   // grab 10: the furthest x is 633
  machine::MouseHostMove(grabX, 287);
  machine::MouseHostButtons(1);
  After(20000, [] { machine::MouseHostMove(633, 287); });
  After(40000, [] { machine::MouseHostButtons(0); });
  ws.playState = 1;
  ws.playButton = 1;
  EditLoopMarker();
  EXPECT_EQ(ws.loopEnd, ws.sampleLength);
  EXPECT_EQ(ws.loopEndX, LoopColumn(ws.sampleLength));
  StopPlayback();
}

TEST_F(Playback, ScopeSkipsPositionsOutsideTheCard) {
  FillScopeTable();
  for (int32_t p = 0; p < 1024; ++p) PokeSampleByte(p, 0);
  // What a wrapped address would find at the card's top end.
  for (uint32_t a = ws.cardMemory - 512; a < ws.cardMemory; ++a) PokeSampleByte((int32_t)a, 70);

  // Amplitude at p = 50: the first 109 columns stand for positions below 0
  // and are neither erased nor drawn.
  ws.scope = 0;
  setfillstyle(SOLID_FILL, 0);
  bar(11, 421, 170, 459);
  for (int x = 11; x <= 169; ++x) putpixel(x, 441, 3);
  scopePrev = 0;
  ShowScope(50);
  for (int i = 0; i <= 158; ++i) {
    const unsigned want = i < 109 ? 3u : 7u;
    ASSERT_EQ(getpixel(11 + i, 441), want) << "column " << i;
    ASSERT_EQ(getpixel(11 + i, 451), 0u) << "column " << i;
  }

  // Spectral 100 bytes below the card's end: the rest of the 512 reads as 0.
  ws.scope = 1;
  ws.samplingOn = 0;
  for (int i = 0; i < 512; ++i) FftInput[i] = 99;
  ShowScope((int32_t)ws.cardMemory - 100);
  EXPECT_EQ(FftInput[0], 70);
  EXPECT_EQ(FftInput[99], 70);
  for (int i = 100; i < 512; ++i) ASSERT_EQ(FftInput[i], 0) << i;
}

}  // namespace
