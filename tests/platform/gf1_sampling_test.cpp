// The card's sampling ADC reading WAV files on its line and microphone inputs
// into a DMA channel, and the card's output sink with the inputs monitored.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gf1_ports.h"
#include "platform/audio/wav.h"
#include "platform/machine/dma.h"

using namespace gf1test;

namespace {

// Little-endian, as WAV fields need: the low byte goes first and bits above n bytes are dropped. A
// negative sample cast to uint32_t therefore still comes out right, as -2 is 0xFFFFFFFE and is
// written as FE FF.
void Put(std::vector<uint8_t>* b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A PCM WAV of the given layout; fn(t_seconds, channel) in -1..1.
std::string MakeWav(const std::string& name, int bits, int channels, uint32_t rate, size_t frames,
                    const std::function<double(double, int)>& fn) {
  std::vector<uint8_t> d;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double x = fn(static_cast<double>(i) / rate, c);
      // WAV holds 8-bit samples unsigned around 128 but 16-bit samples signed, so only this branch
      // adds a bias: x = 0 is stored as 128.
      if (bits == 8) Put(&d, static_cast<uint32_t>(std::lrint(x * 127) + 128), 1);
      else Put(&d, static_cast<uint32_t>(std::lrint(x * 32767)), 2);
    }
  std::vector<uint8_t> f;
  const int block = channels * bits / 8;
  f.insert(f.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 bytes of WAVE, 24 of the fmt chunk and 8 of
  // the data chunk header make the 36.
  Put(&f, static_cast<uint32_t>(36 + d.size()), 4);
  f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The fmt body is 16 bytes long and starts with format tag 1, plain PCM.
  Put(&f, 16, 4);
  Put(&f, 1, 2);
  Put(&f, static_cast<uint32_t>(channels), 2);
  Put(&f, rate, 4);
  Put(&f, rate * static_cast<uint32_t>(block), 4);
  Put(&f, static_cast<uint32_t>(block), 2);
  Put(&f, static_cast<uint32_t>(bits), 2);
  f.insert(f.end(), {'d', 'a', 't', 'a'});
  Put(&f, static_cast<uint32_t>(d.size()), 4);
  f.insert(f.end(), d.begin(), d.end());
  const std::string path = testing::TempDir() + name;
  FILE* fp = std::fopen(path.c_str(), "wb");
  std::fwrite(f.data(), 1, f.size(), fp);
  std::fclose(fp);
  return path;
}

double Sine(double hz, double amp, double t) { return amp * std::sin(2 * M_PI * hz * t); }

// What the ADC makes of an input value: signed, 1/128 a step.
int AdcByte(double x) { return static_cast<int>(std::clamp(std::lrint(x * 128), -128L, 127L)); }

// A buffer in conventional memory that does not cross a 64 KB page.
uint8_t* PageSafe(uint8_t* raw, unsigned bytes) {
  const uint32_t phys = FP_SEG(raw) * 16u + FP_OFF(raw);
  // The 8237 counts within a 16-bit address while the page register stands still, so a block must
  // not run over a 64 KB boundary. At phys 0x2F000 with 0x8000 bytes, 0xF000 + 0x8000 is too much
  // and the buffer moves up 0x1000 to 0x30000.
  if ((phys & 0xFFFF) + bytes <= 0x10000) return raw;
  return raw + (0x10000 - (phys & 0xFFFF));
}

// Each test calls StartWith itself because its input files must be in the options before the
// machine starts. A test that starts several machines frees raw_, nulls it and stops the machine
// at the end of each pass, so TearDown never frees a block twice.
class Gf1Sampling : public ::testing::Test {
 protected:
  void StartWith(const MachineOptions& o, int ch) {
    machine::Start(o);
    ResetCard();
    // This leaves the mix register with line in and output off, so a test that wants an input
    // calls Mix after StartWith.
    SetLatches(1, ch);
    // PageSafe skips fewer bytes than the block is long, so 0x18000 bytes always have room for a
    // block of up to 0x8000. raw_ keeps the unshifted pointer, the one to free.
    raw_ = static_cast<uint8_t*>(farmalloc(0x10000 + 0x8000));
    ASSERT_NE(raw_, nullptr);
  }
  // Records n bytes at 617400 / (rate_byte + 2) Hz, letting machine time pass.
  std::vector<uint8_t> Record(int ch, unsigned n, int rate_byte, int ctrl) {
    uint8_t* buf = PageSafe(raw_, n);
    // The filler is neither signed silence (0x00) nor unsigned silence (0x80), so bytes the DMA
    // never delivered show up even in the silent cases.
    std::fill(buf, buf + n, 0xEE);
    ProgramDma(ch, buf, n, true);
    W8(0x48, rate_byte);
    // Control goes last: it starts the sampling, and by then the DMA channel and the rate must be
    // set.
    W8(0x49, ctrl);
    const double seconds = n / (617400.0 / (rate_byte + 2));
    // 500 bytes at 22050 Hz take 22.7 ms, and 5 ms are added as slack. The slack yields no extra
    // data, since the block ends at its terminal count.
    machine::AdvanceUs(static_cast<uint64_t>(seconds * 1e6) + 5000);
    return std::vector<uint8_t>(buf, buf + n);
  }
  void TearDown() override {
    farfree(raw_);
    machine::Stop();
  }
  uint8_t* raw_ = nullptr;
};

TEST_F(Gf1Sampling, AdcDeliversTheLineInputAtItsRateThroughDma) {
  MachineOptions o = Headless();
  o.line_in = MakeWav("gf1_line1k.wav", 16, 1, 22050, 22050, [](double t, int) { return Sine(1000, 0.5, t); });
  StartWith(o, 1);
  Mix(0x08);  // line in on, output on
  // Half a second at 22050 Hz, so the check after 250 ms falls in the middle of the block.
  constexpr unsigned kBytes = 11025;
  uint8_t* buf = PageSafe(raw_, kBytes);
  ProgramDma(1, buf, kBytes, true);
  W8(0x48, 26);  // 22050 Hz
  W8(0x49, 0x21);
  machine::AdvanceUs(250000);
  // A quarter of a second: a quarter of 22050 bytes.
  EXPECT_NEAR(static_cast<double>(kBytes - machine::Dmas().UnitsLeft(1)), 22050 * 0.25, 3);
  // With half the block still to come, the status port must not report a DMA terminal count yet.
  EXPECT_EQ(inp(kBase + 6) & 0x80, 0);
  // 510 ms in all, 10 ms past the end of the block.
  machine::AdvanceUs(260000);
  EXPECT_EQ(machine::Dmas().UnitsLeft(1), 0u);
  EXPECT_EQ(R8(0x49) & 0x41, 0x40);  // ADC stopped, TC pending
  EXPECT_EQ(R8(0x49) & 0x40, 0);     // cleared by the read
  for (unsigned i = 0; i < kBytes; ++i) {
    // The input passes through two roundings, first to the file's 16 bits and then to the ADC's 8.
    // Byte 5 is 16209 in the file, 0.4947 as a fraction and 63 as an ADC byte.
    const double x = std::lrint(0.5 * std::sin(2 * M_PI * 1000 * i / 22050.0) * 32767) / 32768.0;
    ASSERT_NEAR(static_cast<int8_t>(buf[i]), AdcByte(x), 1) << "byte " << i;
  }
}

TEST_F(Gf1Sampling, RateChangeWhileSamplingTakesEffectAtOnce) {
  StartWith(Headless(), 1);
  uint8_t* buf = PageSafe(raw_, 0x8000);
  // The block is far longer than the roughly 3307 bytes expected, so no terminal count ends the
  // sampling early.
  ProgramDma(1, buf, 0x8000, true);
  W8(0x48, 26);  // 22050 Hz
  W8(0x49, 0x21);
  machine::AdvanceUs(100000);
  const unsigned first = 0x8000 - machine::Dmas().UnitsLeft(1);
  // Written with the ADC running and no restart. If the old rate stayed in force, the second count
  // would be 2205 again.
  W8(0x48, 54);  // 11025 Hz
  machine::AdvanceUs(100000);
  const unsigned second = 0x8000 - machine::Dmas().UnitsLeft(1) - first;
  EXPECT_NEAR(first, 2205, 2);
  EXPECT_NEAR(second, 1102.5, 2);
}

TEST_F(Gf1Sampling, InputSwitchesAndDataFormat) {
  MachineOptions o = Headless();
  // Both files outlast the 2500 samples taken by the five cases, so neither repeats. At amplitude
  // 0.25 each, their sum stays within 0.5 and cannot clip.
  o.line_in = MakeWav("gf1_line.wav", 16, 1, 22050, 4000, [](double t, int) { return Sine(1000, 0.25, t); });
  o.mic_in = MakeWav("gf1_mic.wav", 16, 1, 22050, 4000, [](double t, int) { return Sine(3000, 0.25, t); });
  StartWith(o, 1);
  struct Case {
    const char* name;
    int mix, ctrl;
    bool line, mic;
    int xor_byte;
  };
  // Mix bit 0 set = line in off; bit 2 set = microphone on.
  const Case cases[] = {
      {"nothing enabled", 0x09, 0x01, false, false, 0},
      {"nothing enabled, unsigned", 0x09, 0x81, false, false, 0x80},
      {"line", 0x08, 0x01, true, false, 0},
      {"microphone", 0x0D, 0x01, false, true, 0},
      {"both, unsigned", 0x0C, 0x81, true, true, 0x80},
  };
  // The tapes start with the first sampling and run on as samples are taken.
  size_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mix(c.mix);
    const auto got = Record(1, 500, 26, c.ctrl);
    for (unsigned i = 0; i < got.size(); ++i) {
      const double t = static_cast<double>(taken + i) / 22050;
      double x = 0;
      if (c.line) x += std::lrint(Sine(1000, 0.25, t) * 32767) / 32768.0;
      if (c.mic) x += std::lrint(Sine(3000, 0.25, t) * 32767) / 32768.0;
      // The XOR undoes the unsigned format: silence arrives as 0x80 and becomes 0 again.
      ASSERT_NEAR(got[i] ^ c.xor_byte, static_cast<uint8_t>(AdcByte(x)), 1) << "byte " << i;
    }
    // Silent cases count too, so the line case expects its tone from sample 1000 on, not from the
    // start of the file.
    taken += got.size();
  }
}

// With no file of its own the microphone reads the line input's file, and a
// file plays over and over: a tape of whole cycles reads as one unbroken tone,
// also where the ADC's rate makes every read span the seam.
TEST_F(Gf1Sampling, MicrophoneReadsTheLineFileWhichRepeatsWithoutASeam) {
  struct Case {
    uint32_t file_hz;
    size_t frames;
    double tone_hz;
    int mix;           // 0x0D microphone alone, 0x0C line and microphone
  } cases[] = {{22050, 1000, 441, 0x0D}, {44100, 882, 1000, 0x0D}, {22050, 1000, 441, 0x0C}};
  // Each file holds exactly 20 cycles: 1000 frames of 441 Hz at 22050 Hz, or 882 frames of 1000 Hz
  // at 44100 Hz. In the last case both inputs read the same file, and the tone must still come out
  // at amplitude 0.5, not doubled.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file_hz << " Hz file, mix " << c.mix);
    MachineOptions o = Headless();
    const double tone = c.tone_hz;
    o.line_in = MakeWav("gf1_loop.wav", 16, 1, c.file_hz, c.frames, [tone](double t, int) { return Sine(tone, 0.5, t); });
    StartWith(o, 1);
    Mix(c.mix);
    const auto got = Record(1, 6000, 26, 0x21);   // 22050 Hz: the file five times and more
    int worst = 0;
    for (unsigned i = 0; i < got.size(); ++i) {
      const int want = AdcByte(Sine(c.tone_hz, 0.5, i / 22050.0));
      worst = std::max(worst, std::abs(static_cast<int8_t>(got[i]) - want));
    }
    EXPECT_LE(worst, 1) << "the tone, heard once, through every seam";
    farfree(raw_);
    raw_ = nullptr;
    machine::Stop();
  }
}

TEST_F(Gf1Sampling, OtherRatesAndLayoutsAreResampledToTheAdcRate) {
  struct Case {
    int bits, channels;
    uint32_t rate;
    int rate_byte, ch;
  };
  // 1 MHz, the highest rate an input takes, is resampled once as it loads.
  const Case cases[] = {{8, 2, 44100, 54, 5}, {16, 1, 8000, 26, 1}, {16, 2, 48000, 12, 3}, {16, 1, 1000000, 26, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " ch, " << c.rate);
    MachineOptions o = Headless();
    o.line_in = MakeWav("gf1_rate.wav", c.bits, c.channels, c.rate, c.rate,
                        [](double t, int) { return Sine(500, 0.5, t); });
    StartWith(o, c.ch);
    Mix(0x08);
    const double adc_hz = 617400.0 / (c.rate_byte + 2);
    // DMA channels 5 and up move words, so the control byte gets bit 2 as well.
    const auto got = Record(c.ch, 8000, c.rate_byte, c.ch >= 4 ? 0x25 : 0x21);
    // Pitch from rising zero crossings, amplitude from the peak.
    double first = -1, last = -1;
    int n = 0, peak = 0;
    for (size_t i = 1; i < got.size(); ++i) {
      const int a = static_cast<int8_t>(got[i - 1]), b = static_cast<int8_t>(got[i]);
      peak = std::max(peak, std::abs(b));
      if (a < 0 && b >= 0) {
        // Linear interpolation places the crossing between two samples: from -3 to 6 it lies a
        // third of the way along.
        const double t = (i - 1) + static_cast<double>(-a) / (b - a);
        if (first < 0) first = t;
        last = t;
        ++n;
      }
    }
    // n crossings enclose n - 1 periods. Their span is in ADC samples, so the ADC rate turns it
    // into Hz.
    EXPECT_NEAR((n - 1) * adc_hz / (last - first), 500, 1.0);
    EXPECT_NEAR(peak, 64, 3);
    farfree(raw_);
    raw_ = nullptr;
    machine::Stop();
  }
}

// ---- the output sink ------------------------------------------------------

double MeasureHz(const std::vector<audio::StereoF>& f, size_t from, double rate_hz) {
  double first = -1, last = -1;
  int n = 0;
  // Each step looks back one sample, so starting at from + 1 keeps everything before from out of
  // the measurement.
  for (size_t i = from + 1; i < f.size(); ++i) {
    const float a = f[i - 1].l, b = f[i].l;
    if (a < 0 && b >= 0) {
      const double t = (i - 1) + static_cast<double>(-a) / (b - a);
      if (first < 0) first = t;
      last = t;
      ++n;
    }
  }
  // Fewer than two crossings give no period to measure, and 0 is returned instead of dividing by a
  // zero span.
  return n > 1 ? (n - 1) * rate_hz / (last - first) : 0;
}

TEST(Gf1Sink, AudioOutFileHoldsWhatTheCardPlayedAtTheDeviceRate) {
  for (int voices : {14, 32}) {
    SCOPED_TRACE(voices);
    MachineOptions o = Headless();
    o.audio_out = testing::TempDir() + std::to_string(getpid()) + "_gf1_card_out.wav";
    machine::Start(o);
    ResetCard(voices);
    Mix(0x09);
    std::vector<uint8_t> sine(22050);
    for (size_t i = 0; i < sine.size(); ++i)
      sine[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lrint(100 * std::sin(2 * M_PI * 440 * i / 22050.0))));
    machine::gf1::DramWrite(0, sine.data(), sine.size());
    const double mix_hz = 617400.0 / voices;
    VoiceSetup s;
    s.end = 22050;
    s.ctrl = 0x08;
    // 32 voices mix at 19293.75 Hz, which gives 585.14, rounded to 585 and doubled to 1170. With
    // 14 voices the result is exactly 512.
    s.fc = static_cast<int>(std::lround(22050 * 512 / mix_hz)) * 2;
    StartVoice(0, s);
    machine::AdvanceUs(500000);
    machine::Stop();

    std::vector<audio::StereoF> frames;
    uint32_t rate = 0;
    std::string error;
    ASSERT_TRUE(audio::ReadWav(o.audio_out, &frames, &rate, &error)) << error;
    // The file keeps the device rate even when 32 voices slow the mix to about 19294 Hz.
    EXPECT_EQ(rate, 44100u);
    EXPECT_NEAR(static_cast<double>(frames.size()), 0.5 * 44100, 100);
    // The pitch left after rounding is what the file must hold: 440 Hz with 14 voices, about
    // 439.89 Hz with 32.
    const double played = 440 * (s.fc / 1024.0) * mix_hz / 22050;
    EXPECT_NEAR(MeasureHz(frames, 2000, 44100), played, 0.1);
  }
}

TEST(Gf1Sink, EnabledInputsAreHeardUnlessTheOutputIsOff) {
  const std::string line = MakeWav("gf1_mon.wav", 16, 1, 44100, 44100, [](double t, int) { return Sine(1000, 0.5, t); });
  struct Case {
    int mix;
    bool heard;
  };
  // 0x08 has line in and output on, 0x09 switches the line off, and 0x0A leaves the line on but
  // turns the output off.
  for (const Case& c : {Case{0x08, true}, Case{0x09, false}, Case{0x0A, false}}) {
    SCOPED_TRACE(c.mix);
    MachineOptions o = Headless();
    o.audio_out = testing::TempDir() + std::to_string(getpid()) + "_gf1_mon_out.wav";
    o.line_in = line;
    machine::Start(o);
    ResetCard();
    Mix(c.mix);
    W8(0x49, 0x01);  // the first sampling starts the tape
    machine::AdvanceUs(200000);
    machine::Stop();
    std::vector<audio::StereoF> frames;
    uint32_t rate = 0;
    std::string error;
    ASSERT_TRUE(audio::ReadWav(o.audio_out, &frames, &rate, &error)) << error;
    float peak = 0;
    // The first 1000 frames, about 23 ms of the 200, are left out so that the start does not
    // affect the peak.
    for (size_t i = 1000; i < frames.size(); ++i) peak = std::max(peak, std::fabs(frames[i].l));
    if (c.heard) {
      EXPECT_NEAR(peak, 0.5, 0.01);
      EXPECT_NEAR(MeasureHz(frames, 1000, 44100), 1000, 0.5);
    } else {
      // Exact zero, with no tolerance: a switched-off path may not leak even a faint signal.
      EXPECT_EQ(peak, 0);
    }
  }
}

}  // namespace
