// Voices, ramps, pan and the sampling input, heard and recorded through the
// driver on the headless card.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "platform/audio/wav.h"

using namespace cardtest;

namespace {

// Holds the voices in the order their end callbacks ran, so its size is the number of callbacks
// since SetUp last cleared it.
std::vector<int> voiceEnds;
void OnVoiceEnd(int voice) { voiceEnds.push_back(voice); }

// The voice select and the register read are two separate port accesses, so interrupts stay off
// across both; otherwise a handler could select another voice or register in between. The saved
// state is put back instead of interrupts being simply enabled, so a caller that had them off
// keeps them off.
unsigned Reg8(int voice, int reg) {
  const unsigned saved = SaveAndDisable();
  outp(cardDriver.ports.voiceSelect, voice);
  const unsigned v = CardReadReg8(reg);
  RestoreInterrupts(saved);
  return v;
}

unsigned Reg16(int voice, int reg) {
  const unsigned saved = SaveAndDisable();
  outp(cardDriver.ports.voiceSelect, voice);
  const unsigned v = CardReadReg16(reg);
  RestoreInterrupts(saved);
  return v;
}

// Builds signed 8-bit samples with an amplitude of 100, inside the int8_t range. The cast through
// int8_t keeps the two's complement byte, so -1 is stored as 0xFF.
std::vector<uint8_t> Sine8(double hz, double rate_hz, size_t n) {
  std::vector<uint8_t> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = (uint8_t)(int8_t)std::lrint(100 * std::sin(2 * M_PI * hz * (double)i / rate_hz));
  return s;
}

// Rising zero crossings of one channel, interpolated between frames.
double MeasureHz(const std::vector<int16_t>& lr, int channel, double rate_hz) {
  // Counting n crossings spans n - 1 periods, so the rate is (n - 1) periods over the frames
  // between the first and the last. Fewer than two crossings, as in silence, gives 0.
  double first = -1, last = -1;
  int n = 0;
  for (size_t i = 1; i < lr.size() / 2; ++i) {
    const int a = lr[2 * (i - 1) + channel], b = lr[2 * i + channel];
    if (a < 0 && b >= 0) {
      // With a = -100 at frame 4 and b = 300 at frame 5, the crossing lies at 4 + 100 / 400 =
      // 4.25. The condition above makes b - a positive, so the division is defined.
      const double t = (double)(i - 1) + (double)(-a) / (b - a);
      if (first < 0) first = t;
      last = t;
      ++n;
    }
  }
  return n > 1 ? (n - 1) * rate_hz / (last - first) : 0;
}

// Frames are interleaved, so the sum starts at the channel's index (0 or 1) and steps by two. The
// buffer must hold at least one frame, as the sum is divided by the frame count.
double Rms(const std::vector<int16_t>& lr, int channel) {
  double sum = 0;
  for (size_t i = channel; i < lr.size(); i += 2) sum += (double)lr[i] * lr[i];
  return std::sqrt(sum / (double)(lr.size() / 2));
}

class CardSound : public CardOnMachine {
 protected:
  void SetUp() override {
    CardOnMachine::SetUp();
    // The clock is held only after the base SetUp has run, and TearDown lets it go before the base
    // TearDown.
    machine::gf1::HoldClock(true);   // the card moves only when we render
    voiceEnds.clear();
  }
  void TearDown() override {
    machine::gf1::HoldClock(false);
    CardOnMachine::TearDown();
  }
  // Renders in slices, letting interrupts in after each as the editor's
  // main loop would.
  static std::vector<int16_t> Render(size_t frames, size_t slice = 256) {
    std::vector<int16_t> out(frames * 2);
    for (size_t done = 0; done < frames; done += slice) {
      // The last slice is cut to what is left: 900 frames go out as 256, 256, 256 and 132.
      // Callbacks run between slices, so the slice size sets how finely a test sees them.
      const size_t n = std::min(slice, frames - done);
      machine::gf1::RenderFrames(out.data() + 2 * done, n);
      Window();
    }
    return out;
  }
};

// At 14 voices the card mixes at 617400 / 14 = 44100 Hz, and 1024 stands for one sample per frame.
// So 8000 Hz gives 8000 * 1024 / 44100 = 185.76, rounded to 186. The returned value and the
// voice's register must agree.
TEST_F(CardSound, FrequencyValuesAtFourteenVoices) {
  const struct {
    uint32_t hz;
    uint16_t fc;
  } cases[] = {{22050, 512}, {44100, 1024}, {11025, 256}, {0, 0}, {8000, 186}};
  for (const auto& c : cases) {
    EXPECT_EQ(CardVoiceSetFrequency(0, c.hz), c.fc) << c.hz;
    EXPECT_EQ(Reg16(0, 0x81), c.fc) << c.hz;
  }
}

TEST_F(CardSound, SineStoredAt22050PlaysAt440Hz) {
  // A whole number of periods lets the loop wrap without a phase jump, which would disturb the
  // measured crossings.
  const auto sine = Sine8(440, 22050, 22050);   // exactly 440 periods
  machine::gf1::DramWrite(0, sine.data(), sine.size());
  CardVoiceSetVolumeStep(0, 511);
  CardVoiceSetPan(0, 7);
  CardVoicePlay(0, 0, 0, 22050, VOICE_MODE_LOOP, 22050);
  const double mix_hz = machine::gf1::MixRateHz();
  const auto out = Render((size_t)mix_hz);   // one second
  EXPECT_NEAR(MeasureHz(out, 0, mix_hz), 440.0, 1.0);
  EXPECT_NEAR(MeasureHz(out, 1, mix_hz), 440.0, 1.0);
  EXPECT_GT(Rms(out, 0), 1000);
}

TEST_F(CardSound, OneShotVoiceEndsOnceAndStops) {
  // The temporary vector lives until the end of the full statement, so its data pointer is valid
  // for the whole copy.
  machine::gf1::DramWrite(0, Sine8(441, 44100, 1000).data(), 1000);
  CardVoiceSetVolumeStep(0, 511);
  CardSetVoiceEndCallback(OnVoiceEnd);
  CardVoicePlay(0, 0, 0, 1000, VOICE_MODE_ONCE, 44100);   // one sample a frame
  Render(900);
  EXPECT_TRUE(voiceEnds.empty());
  // The voice has passed its 1000 samples long before frame 5900, so a second callback would show
  // up here as an extra entry.
  Render(5000);
  EXPECT_EQ(voiceEnds, std::vector<int>{0});
  EXPECT_EQ(Reg8(0, 0x80) & 0x03, 0x03u);   // stopped, and interrupt off
  const CardAddress at = CardVoicePosition(0);
  EXPECT_GE(at, 999u);
  EXPECT_LE(at, 1000u);
  const auto after = Render(1000);
  EXPECT_EQ(voiceEnds.size(), 1u);
  EXPECT_EQ(Rms(after, 0), 0);
}

TEST_F(CardSound, LoopingVoiceCallsBackOnEveryPassAndKeepsRunning) {
  machine::gf1::DramWrite(0, Sine8(441, 44100, 1000).data(), 1000);
  CardVoiceSetVolumeStep(0, 511);
  CardSetVoiceEndCallback(OnVoiceEnd);
  CardVoicePlay(0, 0, 0, 1000, VOICE_MODE_LOOP | VOICE_IRQ, 44100);
  // The extra 500 frames put the check in the middle of the eleventh pass, where a few frames of
  // drift cannot change the count. The next 1000 frames then add exactly one more.
  Render(10500);   // ten passes of 1000 frames
  EXPECT_EQ(voiceEnds.size(), 10u);
  EXPECT_EQ(Reg8(0, 0x80) & 0x01, 0u);
  const auto more = Render(1000);
  EXPECT_EQ(voiceEnds.size(), 11u);
  EXPECT_GT(Rms(more, 0), 1000);
}

TEST_F(CardSound, StartAboveEndPlaysBackwards) {
  // A start above the end turns the mode into its backward form, which the call returns. The
  // registers still take the lower address, 10, as the start and the higher, 1000, as the end,
  // whatever the direction.
  EXPECT_EQ(CardVoiceSetup(0, 1000, 1000, 10, VOICE_MODE_ONCE), VOICE_MODE_ONCE_BACK);
  EXPECT_EQ(CardVoiceAddressFromRegs((uint16_t)Reg16(0, 0x82), (uint16_t)Reg16(0, 0x83)), 10u);
  EXPECT_EQ(CardVoiceAddressFromRegs((uint16_t)Reg16(0, 0x84), (uint16_t)Reg16(0, 0x85)), 1000u);

  // A rising staircase played backwards comes out falling.
  std::vector<uint8_t> ramp(1100);
  // Values run from -55 to 54, one step every ten samples, and so fit a signed byte.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (uint8_t)(int8_t)((int)(i / 10) - 55);
  machine::gf1::DramWrite(0, ramp.data(), ramp.size());
  CardVoiceSetVolumeStep(0, 511);
  CardSetVoiceEndCallback(OnVoiceEnd);
  CardVoicePlay(0, 1000, 1000, 10, VOICE_MODE_ONCE, 44100);
  const auto out = Render(500);
  EXPECT_EQ(CardVoicePosition(0), 500u);
  // Playing down from 1000, frame 10 is near address 990, where the ramp holds 44, and frame 450
  // is near 550, where it holds 0. Playing forwards would reverse the comparison.
  EXPECT_GT(out[2 * 10], out[2 * 450]);
  Render(1000);
  EXPECT_EQ(voiceEnds, std::vector<int>{0});
  EXPECT_LE(CardVoicePosition(0), 10u);
}

// Modes 0x21 and 0x2B show that the two lowest mode bits do not reach register 80, where they
// would read as stopped: 0x2B arrives there as 0x28, and bit 2 of register 8D is set instead.
TEST_F(CardSound, ModeBitsAndSixteenBitAddressesReachTheRegisters) {
  const struct {
    int mode;
    unsigned ctrl;       // register 80, bits 0..6
    unsigned rollover;   // register 8D bit 2
  } cases[] = {{VOICE_MODE_ONCE, 0x20, 0},   {VOICE_MODE_LOOP_BACK, 0x48, 0},
               {0x21, 0x20, 0x04},           {0x2B, 0x28, 0x04},
               {VOICE_16BIT | VOICE_LOOP, 0x0C, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CardVoiceStart(0, 0x40100, 0x40100, 0x40200, c.mode);
    EXPECT_EQ(Reg8(0, 0x80) & 0x7F, c.ctrl);
    EXPECT_EQ(Reg8(0, 0x8D) & 0x04, c.rollover);
    // 16-bit data is addressed in words inside its bank; the position reads
    // back in bytes either way.
    const CardAddress start = (c.mode & VOICE_16BIT) ? 0x40080 : 0x40100;
    // For 16-bit data, 0x40100 keeps its bank at 0x40000 and halves the offset 0x100 to 0x80,
    // giving 0x40080.
    EXPECT_EQ(CardVoiceAddressFromRegs((uint16_t)Reg16(0, 0x82), (uint16_t)Reg16(0, 0x83)), start);
    EXPECT_EQ(CardVoicePosition(0), 0x40100u);
    CardVoiceStopNow(0);
    // Stopping sets both low bits and drops bit 0x20, and the rollover bit goes too, so nothing of
    // one case's mode leaks into the next.
    EXPECT_EQ(Reg8(0, 0x80) & 0x23, 0x03u);
    EXPECT_EQ(Reg8(0, 0x8D) & 0x04, 0u);
  }
}

TEST_F(CardSound, PanPutsTheSoundInOneChannel) {
  machine::gf1::DramWrite(0, Sine8(441, 44100, 1000).data(), 1000);
  CardVoiceSetVolumeStep(0, 511);
  CardVoicePlay(0, 0, 0, 1000, VOICE_MODE_LOOP, 44100);
  // Pan is changed while the voice loops, so each Render hears the same sound with only the
  // position moved: 0 is all in channel 0, 15 all in channel 1.
  CardVoiceSetPan(0, 0);
  auto out = Render(4410);
  EXPECT_GT(Rms(out, 0), 1000);
  EXPECT_LT(Rms(out, 1), 1);
  CardVoiceSetPan(0, 15);
  out = Render(4410);
  EXPECT_LT(Rms(out, 0), 1);
  EXPECT_GT(Rms(out, 1), 1000);
  CardVoiceSetPan(0, 0x17);   // only the low four bits count
  EXPECT_EQ(Reg8(0, 0x8C), 7u);
}

TEST_F(CardSound, RampStartProgramsLimitsVolumeAndDirection) {
  // A start above the target means a falling ramp. The limit registers take the lower volume first
  // and hold the top 8 of 12 bits: 0x040 becomes 0x04 and 0x800 becomes 0x80. Nothing is rendered
  // here, so the volume still reads as the start value.
  CardRampStart(0, 0x800, 0x10, 0x3F, 0);
  EXPECT_EQ(Reg8(0, 0x87), 0x04u);   // 0x10 raised to 0x40
  EXPECT_EQ(Reg8(0, 0x88), 0x80u);
  EXPECT_EQ(CardVoiceVolume(0), 0x800u);
  EXPECT_EQ(Reg8(0, 0x86), 0x3Fu);
  EXPECT_EQ(Reg8(0, 0x8D) & 0x43, 0x40u);   // running, decreasing
  CardRampStop(0);
  EXPECT_NE(CardRampIsStopped(0), 0);

  // Equal volumes start nothing.
  CardVoiceSetVolume(0, 0x123);
  CardRampStart(0, 0x555, 0x555, 0x3F, 0);
  EXPECT_EQ(CardVoiceVolume(0), 0x123u);
  EXPECT_NE(CardRampIsStopped(0), 0);
}

TEST_F(CardSound, RampTakesAsLongAsItsRateByteSays) {
  // 0x89: +9 every 64 frames. From 0 up to 0xFC0 (the upper clamp) that is
  // 448 updates; the full 0..0xFFF sweep would be 455.
  const uint8_t rate = CardRampRate(0, 0xFFF, 1000);
  ASSERT_EQ(rate, 0x89);
  CardVoiceSetVolume(0, 0);
  CardRampStart(0, 0, 0xFFF, rate, 0);
  ASSERT_EQ(CardRampIsStopped(0), 0);
  size_t frames = 0;
  // The frame cap ends the loop if the ramp never stops. Steps of 64 frames match the update
  // interval of this rate byte.
  while (!CardRampIsStopped(0) && frames < 100000) {
    int16_t lr[2 * 64];
    machine::gf1::RenderFrames(lr, 64);
    frames += 64;
  }
  // The clamped ramp takes 448 * 64 = 28672 frames against 29120 here, 1.5% less and inside the 5%
  // margin. That is about 0.65 s, not the 1000 ms asked for, because the byte can express only
  // coarse rates; the test times the byte, not the request.
  const double want = 455.0 * 64;
  EXPECT_NEAR((double)frames, want, want * 0.05);
  EXPECT_NEAR(frames / 44100.0, 0.66, 0.66 * 0.05);
  EXPECT_EQ(CardVoiceVolume(0), 0xFC0u);
}

std::vector<int> rampEnds;
void OnRampEnd(int voice) { rampEnds.push_back(voice); }

TEST_F(CardSound, RampEndInterruptStopsAOneWayRampAndNotALoopingOne) {
  CardSetRampEndCallback(OnRampEnd);
  const struct {
    int rampMode;
    size_t minEnds;
    bool stopped;
  } cases[] = {{0x20, 1, true}, {0x28, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rampMode);
    rampEnds.clear();
    CardRampStart(0, 0x400, 0x800, 0x3F, c.rampMode);   // 16 updates of one frame each way
    // One way takes about 16 frames, so slices of 16 let each end be handled before the next. With
    // the default slice, all 200 frames would be rendered before interrupts got in once.
    Render(200, 16);
    if (c.stopped) EXPECT_EQ(rampEnds, std::vector<int>{0});
    else EXPECT_GE(rampEnds.size(), c.minEnds);
    EXPECT_EQ(CardRampIsStopped(0) != 0, c.stopped);
    CardRampStop(0);
  }
  CardSetRampEndCallback(nullptr);
}

TEST_F(CardSound, RampToStepFadesFromTheCurrentVolume) {
  CardVoiceSetVolumeStep(0, 0);
  CardRampToStep(0, 511, 60, 0);
  Render(20000);
  EXPECT_NE(CardRampIsStopped(0), 0);
  // Step 511 is volume 0xFFF and step 0 is volume 0, but ramps stop at the clamps 0xFC0 and 0x040,
  // so the fades end there and not at the table values.
  EXPECT_EQ(CardVoiceVolume(0), 0xFC0u);
  CardRampToStep(0, 0, 60, 0);
  Render(20000);
  EXPECT_EQ(CardVoiceVolume(0), 0x040u);
}

// ---- sampling --------------------------------------------------------------

std::string WriteLineInput(double hz, double seconds) {
  // The process id keeps test processes running side by side from overwriting each other's input
  // file.
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "_card_line_in.wav";
  audio::WavWriter w;
  EXPECT_TRUE(w.Open(path, 22050));
  std::vector<int16_t> lr;
  const size_t n = (size_t)(22050 * seconds);
  for (size_t i = 0; i < n; ++i) {
    const int16_t v = (int16_t)std::lrint(16000 * std::sin(2 * M_PI * hz * (double)i / 22050));
    lr.push_back(v);
    lr.push_back(v);
  }
  // The count is in frames, not samples: lr holds 2 * n values.
  w.Write(lr.data(), n);
  w.Close();
  return path;
}

constexpr uint32_t kRing = 8192;
// Allocated in SetUp and freed in TearDown; global because the DMA callback is a plain function
// and has to reach it.
uint8_t* ring = nullptr;
int ringFills = 0;

// What the sampling window does at each terminal count: start again at the
// top of the ring.
void OnRingFull() {
  // Restart and count happen with interrupts off, so the main loop sees both or neither, and the
  // caller's interrupt state is restored afterwards.
  const unsigned saved = SaveAndDisable();
  CardRecordStart(0);
  CardRecordDma(ring, kRing, 0);
  ++ringFills;
  RestoreInterrupts(saved);
}

class CardRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineOptions o = Machine();
    // The input file must exist before the machine starts, since its path goes in with the
    // options. Unlike CardSound, this fixture does not hold the card's clock; tests let time pass
    // with delay().
    o.line_in = WriteLineInput(1000, 4);
    ASSERT_EQ(StartAndOpen(o), CARD_OK);
    CardLineInOn();
    ring = (uint8_t*)farcalloc(1, kRing);
    ASSERT_NE(ring, nullptr);
    ringFills = 0;
  }
  void TearDown() override {
    // The callback goes first: OnRingFull would otherwise start a new transfer into the ring while
    // it is being shut down.
    CardSetRecordDmaCallback(nullptr);
    // Stop the ADC before the ring goes.
    const unsigned saved = SaveAndDisable();
    CardWriteReg8(0x49, 0);
    RestoreInterrupts(saved);
    farfree(ring);
    CardClose();
    machine::Stop();
  }
};

// The three values all fit 617400 / hz - 2: for 22050 Hz that is 28 - 2 = 26.
TEST_F(CardRecording, RateRegister) {
  const struct {
    uint32_t hz;
    unsigned reg;
  } cases[] = {{44100, 12}, {22050, 26}, {11025, 54}};
  for (const auto& c : cases) {
    CardRecordRate(c.hz);
    const unsigned saved = SaveAndDisable();
    EXPECT_EQ(CardReadReg8(0x48), c.reg) << c.hz;
    RestoreInterrupts(saved);
  }
}

TEST_F(CardRecording, RingFillsContinuouslyAndThePositionAdvancesAtTheRate) {
  CardRecordRate(22050);
  CardSetRecordDmaCallback(OnRingFull);
  ASSERT_EQ(CardRecordDma(ring, kRing, 0), CARD_OK);
  CardRecordStart(0);
  EXPECT_LE(CardRecordPosition(), 2);   // 1 right after the start: count - (count - 1)

  const uint64_t t0 = machine::NowUs();
  uint32_t total = 0, last = CardRecordPosition();
  int fillsSeen = 0;
  for (int step = 0; step < 200; ++step) {
    delay(10);
    const uint32_t p = CardRecordPosition();
    ASSERT_LE(p, kRing);
    // A pass that ended since the last look continues at the ring's start.
    if (ringFills != fillsSeen) {
      // With last = 8000 and p = 100, the pass added 8192 - 8000 + 100 = 292 samples. This counts
      // one wrap per look, which holds because 10 ms is about 220 samples and a full ring lasts
      // about 370 ms.
      total += kRing - last + p;
      fillsSeen = ringFills;
    } else {
      EXPECT_GE(p, last);
      total += p - last;
    }
    last = p;
  }
  const double seconds = (double)(machine::NowUs() - t0) / 1e6;
  EXPECT_NEAR(total / seconds, 22050, 22050 * 0.02);
  // Two seconds at 22050 Hz make about 44100 samples, or 5.4 rings.
  EXPECT_GE(ringFills, 5);

  // The ring holds the line input: a 1 kHz sine (22.05 samples a period),
  // signed, around 0.
  int crossings = 0, peak = 0;
  for (uint32_t i = 1; i < kRing; ++i) {
    const int a = (int8_t)ring[i - 1], b = (int8_t)ring[i];
    if (a < 0 && b >= 0) ++crossings;
    peak = std::max(peak, std::abs(b));
  }
  EXPECT_NEAR(crossings, kRing / 22.05, 8);
  EXPECT_GT(peak, 40);
}

int recordDone = 0;
void CountRecord() { ++recordDone; }

TEST_F(CardRecording, BufferAcrossA64KPageFillsBothPieces) {
  // The second piece restarts the ADC with the control byte stored for this
  // transfer; the samples after the page boundary must be the input's too.
  uint8_t* block = (uint8_t*)farcalloc(1, 140000);
  ASSERT_NE(block, nullptr);
  const uint32_t base = (uint32_t)FP_SEG(block) * 16 + FP_OFF(block);
  const uint32_t boundary = ((base >> 16) + 1) << 16;
  // Places the buffer so that 1000 bytes lie before the 64K boundary and 3000 after it. For a
  // block at 0x2A010 the boundary is 0x30000 and the buffer starts 1000 bytes below that.
  uint8_t* buf = block + (boundary - base) - 1000;
  recordDone = 0;
  CardSetRecordDmaCallback(CountRecord);
  CardRecordRate(22050);
  ASSERT_EQ(CardRecord(buf, 0, 4000, /*wait=*/0, 0), CARD_OK);
  for (int i = 0; i < 100 && CardRecordDmaRunning(); ++i) delay(10);   // 4000 bytes: 0.18 s
  EXPECT_FALSE(CardRecordDmaRunning());
  EXPECT_EQ(recordDone, 1);   // once, after the second piece
  EXPECT_EQ(DmaChannelTable[0].done, 4000);
  int peakBefore = 0, peakAfter = 0;
  // The block starts zeroed, so a piece that was not transferred has a peak of 0. Separate peaks
  // keep a good first piece from hiding an empty second one.
  for (int i = 0; i < 1000; ++i) peakBefore = std::max(peakBefore, std::abs((int)(int8_t)buf[i]));
  for (int i = 1000; i < 4000; ++i) peakAfter = std::max(peakAfter, std::abs((int)(int8_t)buf[i]));
  EXPECT_GT(peakBefore, 40);
  EXPECT_GT(peakAfter, 40);
  farfree(block);
}

TEST_F(CardRecording, CountReadsAllOnesAfterTheTerminalCount) {
  CardRecordRate(44100);
  // With wait set, the call returns after the transfer has ended, so the running state, busy flags
  // and count can be checked at once. The DMA count steps past 0 at the terminal count and reads
  // 0xFFFF.
  ASSERT_EQ(CardRecord(ring, 0, 512, /*wait=*/1, 0), CARD_OK);
  EXPECT_FALSE(CardRecordDmaRunning());
  EXPECT_EQ(cardDriver.busyFlags & (BUSY_RECORD_DMA | BUSY_RECORD_NOWAIT), 0);
  EXPECT_EQ(PcDmaRemaining(cardDriver.adcDmaChannel), 0xFFFF);
  // A running channel is not started twice.
  ASSERT_EQ(CardRecordDma(ring, kRing, 0), CARD_OK);
  EXPECT_EQ(CardRecordDma(ring, kRing, 0), CARD_DMA_BUSY);
}

}  // namespace
