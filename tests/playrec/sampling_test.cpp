// The sampling window on the headless machine, the card's line input reading
// a WAV file: the recording against its input, stopping by mouse, Level
// Start, the typed rate, the Control window following the rate, the ring's
// record transfer stopped at the close, the monitor in the card's output; and
// the real editor recording from a script.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../support/editor_run.h"
#include "app/screen.h"
#include "card/card.h"
#include "platform/audio/wav.h"
#include "platform/gf1/gf1_device.h"
#include "platform/graphics.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"
#include "platform/pc.h"
#include "playrec/sampling.h"
#include "ui/ui.h"
#include "workspace/workspace.h"

namespace fs = std::filesystem;

namespace {

// The window's top-left corner on the screen.
constexpr int kX = 320 - 250 / 2, kY = 105;

void Put(std::vector<uint8_t>* b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 16-bit mono WAV of fn(t) in -1 ... 1.
void MakeWav(const fs::path& path, uint32_t rate, double seconds, const std::function<double(double)>& fn) {
  std::vector<uint8_t> d;
  const size_t frames = static_cast<size_t>(rate * seconds);
  for (size_t i = 0; i < frames; ++i)
    Put(&d, static_cast<uint32_t>(static_cast<int16_t>(std::lrint(fn(static_cast<double>(i) / rate) * 32767))), 2);
  std::vector<uint8_t> f;
  f.insert(f.end(), {'R', 'I', 'F', 'F'});
  Put(&f, static_cast<uint32_t>(36 + d.size()), 4);
  f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(&f, 16, 4);
  Put(&f, 1, 2);
  Put(&f, 1, 2);
  Put(&f, rate, 4);
  Put(&f, rate * 2, 4);
  Put(&f, 2, 2);
  Put(&f, 16, 2);
  f.insert(f.end(), {'d', 'a', 't', 'a'});
  Put(&f, static_cast<uint32_t>(d.size()), 4);
  f.insert(f.end(), d.begin(), d.end());
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  std::fwrite(f.data(), 1, f.size(), fp);
  std::fclose(fp);
}

// Two tones under a slow swell: no two stretches of a few hundred
// milliseconds look alike, so the best lag is the true one.
double Music(double t) {
  return (0.35 + 0.25 * std::sin(2 * M_PI * 0.9 * t)) * std::sin(2 * M_PI * 313 * t) +
         0.3 * std::sin(2 * M_PI * 71 * t + 0.5);
}

// The best normalised cross-correlation of rec against ref over all lags
// (rec starts somewhere in ref). The lag is searched on a short piece, then
// the whole recording is measured there.
double BestCorrelation(const std::vector<double>& rec, const std::vector<double>& ref, long* lagOut) {
  const size_t probe = std::min<size_t>(rec.size(), 400);
  long bestLag = 0;
  double best = -2;
  auto corr = [&](long lag, size_t n) {
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < n; ++i) {
      const double x = rec[i], y = ref[static_cast<size_t>(lag) + i];
      sxy += x * y;
      sxx += x * x;
      syy += y * y;
    }
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
  };
  for (long lag = 0; lag + rec.size() <= ref.size(); ++lag) {
    const double c = corr(lag, probe);
    if (c > best) {
      best = c;
      bestLag = lag;
    }
  }
  *lagOut = bestLag;
  return corr(bestLag, rec.size());
}

class Sampling : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ws;
    dir_ = fs::temp_directory_path() / ("tk_sampling_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (started_) {
      CardClose();
      closegraph();
      machine::Stop();
    }
    ws = saved_;
    recordRate = 22050;
    std::snprintf(recordRateText, sizeof recordRateText, "22050");
    levelStartOn = 0;
    SetLevelPercent(20);
    fs::remove_all(dir_);
  }

  // The machine with the line input reading lineIn (and the output to audioOut).
  void Start(const fs::path& lineIn, const fs::path& audioOut = {}) {
    MachineOptions o;
    o.headless = true;
    o.time_limit_s = 300;
    o.line_in = lineIn.string();
    o.audio_out = audioOut.string();
    machine::Start(o);
    started_ = true;
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    SetUiPalette();
    ASSERT_EQ(MouseReset(), 1);
    BuildCursors();
    MouseSetRange(0, 0, 640, 394);
    MouseShow();
    machine::MouseHostMove(600, 380);
    CardConfig config;
    ws = Workspace{};
    ws.cardConfig = config;
    ASSERT_EQ(CardOpen(config, 14), 1);
    ws.cardMemory = 1 << 20;
    ws.bufferStart = ws.cardMemory;
    ws.confirm = 0;
    ws.inputon = 0;
    ws.iput = 1;
    SetRecordLength(20000);
    FrequencyPreset.selected = 2;
    lastKey = 0;
    scriptUs_ = machine::NowUs();
  }

  void After(unsigned ms, std::function<void()> fn) {
    scriptUs_ = std::max(scriptUs_, machine::NowUs()) + ms * 1000ull;
    machine::At(scriptUs_, std::move(fn));
  }
  void KeyAt(unsigned ms, const char* name) {
    std::string n = name;
    After(ms, [n] {
      uint8_t scan, ch;
      ASSERT_TRUE(machine::KeyForName(n.c_str(), &scan, &ch)) << n;
      machine::KeyboardPush(scan, ch);
    });
  }
  void TypeAt(unsigned ms, const std::string& text) {
    After(ms, [text] {
      for (char c : text) {
        uint8_t scan, ch;
        ASSERT_TRUE(machine::KeyForChar(c, &scan, &ch));
        machine::KeyboardPush(scan, ch);
      }
    });
  }
  // A click on the window's control at (x, y), 5 right and 4 down of it.
  void ClickControl(unsigned ms, int x, int y) {
    After(ms, [=] { machine::MouseHostMove(kX + x + 5, kY + y + 4); });
    After(30, [] { machine::MouseHostButtons(1); });
    After(30, [] { machine::MouseHostButtons(0); });
  }
  // Presses the left button once the recording has copied `bytes`.
  static void PressWhenWritten(int32_t bytes) {
    if (recordWritten >= bytes) {
      machine::MouseHostButtons(1);
      return;
    }
    machine::At(machine::NowUs() + 200, [bytes] { PressWhenWritten(bytes); });
  }

  static std::vector<double> Recorded() {
    std::vector<double> r;
    for (int32_t i = 0; i < ws.sampleLength; ++i)
      r.push_back(static_cast<int8_t>(machine::gf1::DramPeek(static_cast<uint32_t>(i))) / 128.0);
    return r;
  }
  static std::vector<double> Reference(uint32_t rate, double seconds) {
    std::vector<double> r;
    for (size_t i = 0; i < static_cast<size_t>(rate * seconds); ++i) r.push_back(Music(static_cast<double>(i) / rate));
    return r;
  }
  static void ExpectWholeSample(int32_t length) {
    EXPECT_EQ(ws.sampleLength, length);
    EXPECT_EQ(ws.viewStart, 0);
    EXPECT_EQ(ws.viewEnd, length);
    EXPECT_EQ(ws.loopStart, 0);
    EXPECT_EQ(ws.loopEnd, length);
    EXPECT_EQ(ws.modified, 1);
    EXPECT_EQ(ws.samplingOn, 0);
  }
  // After the window: no ring, the record transfer stopped, the pointer free.
  static void ExpectClosedCleanly(CardCallback before) {
    EXPECT_EQ(RecordRing, nullptr);
    EXPECT_EQ(CardRecordDmaRunning(), 0);
    EXPECT_EQ(cardDriver.busyFlags & BUSY_RECORD_DMA, 0);
    EXPECT_EQ(CardSetRecordDmaCallback(before), before) << "the previous record callback is back";
    EXPECT_EQ(machine::MouseShowCounter(), 0);
    // The ring's memory, had again and given time: neither the ADC nor the
    // record channel may still write into it.
    void* again = farmalloc(RECORD_RING_BYTES);
    ASSERT_NE(again, nullptr);
    std::memset(again, 0x5A, RECORD_RING_BYTES);
    delay(1000);
    const auto* bytes = static_cast<const uint8_t*>(again);
    EXPECT_EQ(std::count(bytes, bytes + RECORD_RING_BYTES, 0x5A), RECORD_RING_BYTES) << "written after the close";
    farfree(again);
  }

  static void MarkerCallback() {}

  Workspace saved_;
  fs::path dir_;
  bool started_ = false;
  uint64_t scriptUs_ = 0;
};

TEST_F(Sampling, RecordingMatchesTheLineInputAndTheControlWindowFollows) {
  MakeWav(dir_ / "in.wav", 44100, 8, Music);
  Start(dir_ / "in.wav");
  CardSetRecordDmaCallback(MarkerCallback);
  ws.bufferStart = 15000;   // a copy buffer the recording will grow over
  struct Case {
    int presetButton;
    int32_t rate;
    int controlPreset;
    const char* text;
  } cases[] = {{1, 11025, 1, "11025"}, {3, 44100, 3, "44100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    ClickControl(400, 47, 17 + 11 * c.presetButton);
    KeyAt(300, "Enter");
    SampleWindow();
    EXPECT_EQ(recordRate, c.rate);
    EXPECT_EQ(RatePreset(), c.presetButton);
    ExpectWholeSample(20000);
    EXPECT_EQ(ws.bufferStart, ws.cardMemory) << "the copy buffer is emptied";
    EXPECT_EQ(FrequencyPreset.selected, c.controlPreset);
    EXPECT_STREQ(FrequencyText, c.text);
    EXPECT_EQ(ws.sampleRate, c.rate);
    EXPECT_EQ(static_cast<int32_t>(ws.playRate), c.rate);
    EXPECT_EQ(static_cast<int32_t>(FrequencySlider.value), c.rate);
    ExpectClosedCleanly(MarkerCallback);

    long lag = 0;
    const double r = BestCorrelation(Recorded(), Reference(static_cast<uint32_t>(c.rate), 8), &lag);
    EXPECT_GE(r, 0.99) << "lag " << lag;
    // Nothing past the length was written.
    int past = 0;
    for (uint32_t i = 20000; i < 21000; ++i) past += machine::gf1::DramPeek(i) != 0;
    EXPECT_EQ(past, 0);
    for (uint32_t i = 0; i < 20000; ++i) machine::gf1::DramPoke(i, 0);
    ws.bufferStart = 15000;
  }
}

TEST_F(Sampling, MouseStopsTheRecording) {
  MakeWav(dir_ / "in.wav", 44100, 8, Music);
  Start(dir_ / "in.wav");
  SetRecordLength(100000);
  // The lowest rate and SAMPLE at once: the ring's history and one pass of
  // the loop are short of the 1000 bytes.
  recordRate = 2400;
  KeyAt(50, "Enter");
  After(10, [] { PressWhenWritten(1000); });
  SampleWindow();
  machine::MouseHostButtons(0);
  // The pass that sees the button is the last and what it copied still
  // counts: a pass or two of the loop (a retrace each) beyond the 1000 bytes.
  EXPECT_GE(ws.sampleLength, 1000);
  EXPECT_LT(ws.sampleLength, 1100);
  ExpectWholeSample(ws.sampleLength);
  EXPECT_EQ(ws.bufferStart, ws.cardMemory);
}

TEST_F(Sampling, LevelStartWaitsForTheThreshold) {
  EXPECT_EQ(LevelThreshold(20), 25);
  EXPECT_EQ(LevelThreshold(100), 127);
  EXPECT_EQ(LevelThreshold(0), 0);
  // Magnitude 24 for a second and a half, then 25; the ADC gives x * 128.
  MakeWav(dir_ / "in.wav", 22050, 6, [](double t) { return (t < 1.5 ? -24 : -25) / 128.0; });
  Start(dir_ / "in.wav");
  recordRate = 22050;
  SetRecordLength(3000);
  SetLevelPercent(20);
  ClickControl(400, 100, 85);          // Level Start on
  KeyAt(100, "Enter");
  int meterAt1s = -1;
  After(500, [&] {
    // Waiting: the meter shows the decaying peak of the 24s, on row 429.
    meterAt1s = 0;
    for (int x = 27; x <= 155; ++x) meterAt1s += getpixel(x, 429) == 6;
  });
  const uint64_t t0 = machine::NowUs();
  SampleWindow();
  EXPECT_EQ(levelStartOn, 1);
  EXPECT_GT(machine::NowUs() - t0, 1500000u) << "it waited through the 24s";
  EXPECT_GE(meterAt1s, 20);
  EXPECT_LE(meterAt1s, 25);
  ExpectWholeSample(3000);
  int below = 0;
  for (uint32_t i = 0; i < 3000; ++i) below += static_cast<int8_t>(machine::gf1::DramPeek(i)) != -25;
  EXPECT_EQ(below, 0) << "the recording starts after the first byte of magnitude 25";
}

TEST_F(Sampling, TypedRateRefusedOutsideTheRangeAndWindowOpensAgain) {
  MakeWav(dir_ / "in.wav", 22050, 4, Music);
  Start(dir_ / "in.wav");
  CardSetRecordDmaCallback(MarkerCallback);
  struct Step {
    const char* typed;
    int32_t rate;
    const char* text;
    int preset;
  } steps[] = {{"2399", 22050, "22050", 2}, {"44100", 44100, "44100", 0}, {"2400", 2402, "2402", 0},
               {"44101", 2402, "2402", 0}};
  for (const Step& s : steps) {
    ClickControl(300, 60, 16);
    for (int i = 0; i < 5; ++i) KeyAt(20, "Backspace");
    TypeAt(20, s.typed);
    KeyAt(20, "Enter");
  }
  // An emptied field left by Escape, then 22050 by its button and the
  // typed-rate button: the empty field is refused and the rate written back.
  ClickControl(300, 60, 16);
  for (int i = 0; i < 5; ++i) KeyAt(20, "Backspace");
  KeyAt(20, "Esc");
  ClickControl(300, 47, 17 + 11 * 2);
  ClickControl(300, 47, 17);
  KeyAt(300, "Esc");                    // CANCEL
  SampleWindow();
  EXPECT_EQ(recordRate, 22050);
  EXPECT_STREQ(recordRateText, "22050");
  EXPECT_EQ(RatePreset(), 0);
  EXPECT_EQ(ws.sampleLength, 0) << "CANCEL records nothing";
  ExpectClosedCleanly(MarkerCallback);

  // A second opening records again: the ring's transfer was stopped, not left busy.
  CardSetRecordDmaCallback(MarkerCallback);
  ClickControl(300, 47, 17 + 11 * 2);  // 22050
  KeyAt(300, "Enter");
  SetRecordLength(5000);
  SampleWindow();
  EXPECT_EQ(recordRate, 22050);
  ExpectWholeSample(5000);
  long lag = 0;
  EXPECT_GE(BestCorrelation(Recorded(), Reference(22050, 4), &lag), 0.99) << lag;
  ExpectClosedCleanly(MarkerCallback);
}

TEST_F(Sampling, MonitorIsHeardWhileTheWindowIsOpen) {
  struct Case {
    int output;
    bool heard;
  } cases[] = {{1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    MakeWav(dir_ / "in.wav", 44100, 4, [](double t) { return 0.5 * std::sin(2 * M_PI * 440 * t); });
    Start(dir_ / "in.wav", dir_ / "out.wav");
    ws.output = (int16_t)c.output;
    delay(300);
    KeyAt(1000, "Esc");
    SampleWindow();
    delay(300);
    CardClose();
    closegraph();
    machine::Stop();
    started_ = false;

    std::vector<audio::StereoF> frames;
    uint32_t rate = 0;
    std::string error;
    ASSERT_TRUE(audio::ReadWav((dir_ / "out.wav").string(), &frames, &rate, &error)) << error;
    // Loudness in 100 ms pieces: the window was open for about a second.
    int loud = 0;
    const size_t piece = rate / 10;
    for (size_t start = 0; start + piece <= frames.size(); start += piece) {
      double sum = 0;
      for (size_t i = start; i < start + piece; ++i) sum += frames[i].l * frames[i].l;
      loud += std::sqrt(sum / piece) > 0.1;
    }
    if (c.heard) {
      EXPECT_GE(loud, 8);
      EXPECT_LE(loud, 12) << "silent again once the window is closed";
    } else {
      EXPECT_EQ(loud, 0);
    }
    fs::remove(dir_ / "out.wav");
  }
}

TEST_F(Sampling, UnsavedDataQuestionAndNoMemoryForTheRing) {
  MakeWav(dir_ / "in.wav", 22050, 2, Music);
  Start(dir_ / "in.wav");
  CardSetRecordDmaCallback(MarkerCallback);
  ws.sampleLength = 777;
  ws.modified = 1;
  ws.confirm = 1;
  // Whether the message box at y 125 is up: its text colour in its rows.
  int boxPixels = -1;
  auto lookAtBox = [&] {
    boxPixels = 0;
    for (int y = 125; y < 190; ++y)
      for (int x = 150; x < 490; ++x) boxPixels += getpixel(x, y) == UI_MESSAGE;
  };

  // "CANCEL": nothing happens, not even a ring.
  After(300, lookAtBox);
  KeyAt(10, "Esc");
  SampleWindow();
  EXPECT_GT(boxPixels, 50);
  EXPECT_EQ(ws.sampleLength, 777);
  EXPECT_EQ(ws.modified, 1);
  ExpectClosedCleanly(MarkerCallback);

  // " YES " with the ring's 32768 bytes not to be had: the error box, no window.
  std::vector<void*> hog;
  while (coreleft() > 20000) {
    void* block = farmalloc(coreleft() - 20000 > 60000 ? 60000 : 16384);
    if (!block) break;
    hog.push_back(block);
  }
  ASSERT_LT(coreleft(), static_cast<unsigned long>(RECORD_RING_BYTES));
  KeyAt(300, "Enter");
  After(300, lookAtBox);
  KeyAt(10, "Enter");
  SampleWindow();
  for (void* block : hog) farfree(block);
  EXPECT_GT(boxPixels, 50);
  EXPECT_EQ(ws.sampleLength, 777);
  ExpectClosedCleanly(MarkerCallback);
}

TEST(SamplingPolicy, RingBytesFoldIntoThePeak) {
  std::vector<int8_t> ring(RECORD_RING_BYTES, 0);
  ring[10] = -128;
  ring[20] = 30;
  ring[RECORD_RING_BYTES - 1] = -40;
  ring[2] = 50;
  struct Case {
    int last, p, threshold;
    int peak;
    bool reached;
  } cases[] = {
      {0, 10, 256, 50, false},      // [0, 10): not the byte at 10
      {0, 11, 256, 128, false},     // -128 counts as 128
      {11, 11, 256, 0, false},      // nothing new
      {15, 5, 256, 50, false},      // wrap: 15 ... end, then 0 ... 4
      {15, 2, 256, 40, false},      // wrap without the byte at 2
      {0, 30, 31, 50, true},        // 50 reaches 31, 30 still raises the peak
      {12, 25, 30, 0, true},        // exactly the threshold
      {32000, 32768, 256, 40, false},
  };
  for (const Case& c : cases) {
    int peak = 0;
    EXPECT_EQ(FoldRingBytes(ring.data(), c.last, c.p, &peak, c.threshold), c.reached) << c.last << "," << c.p;
    if (c.threshold == 256) {
      EXPECT_EQ(peak, c.peak) << c.last << "," << c.p;
    }
  }
  EXPECT_EQ(ClampRingPosition(32769), 32768);
  EXPECT_EQ(ClampRingPosition(32768), 32768);
  EXPECT_EQ(ClampRingPosition(17), 17);
  for (auto [text, rate] : std::vector<std::pair<const char*, int32_t>>{
           {"2399", 0}, {"2400", 2402}, {"16000", 16247}, {"16247", 16247}, {"22050", 22050}, {"44100", 44100},
           {"44101", 0}, {"", 0}, {"0", 0}, {"11025x", 11025}}) {
    EXPECT_EQ(AcceptedRecordRate(text), rate) << text;
  }
}

}  // namespace

// ---- the real editor, run headless from a script -----------------------------

namespace {

// Palette index of a snapshot pixel for the two colours the check needs.
int SnapshotColour(const std::vector<unsigned char>& rgb, int x, int y) {
  const unsigned char* p = &rgb[static_cast<size_t>(y * 640 + x) * 3];
  if (p[0] == 0 && p[1] == 0 && p[2] == 0) return 0;
  if (std::abs(p[0] - 40 * 255 / 63) <= 4 && p[0] == p[1] && p[1] == p[2]) return 2;
  return -1;
}

bool ReadSnapshot(const fs::path& path, std::vector<unsigned char>* rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  rgb->assign(PNG_IMAGE_SIZE(img), 0);
  const bool ok = img.width == 640 && img.height == 480 && png_image_finish_read(&img, nullptr, rgb->data(), 0, nullptr);
  png_image_free(&img);
  return ok;
}

// The editor run headless in dir on the line input dir/line.wav: the steps,
// then Save as NONAME00.WAV and Quit. Its output and whether it ended with
// status 0.
bool RecordHeadless(const fs::path& dir, const std::string& steps, std::string* out) {
  const std::string script = steps + "key f\nwait 200\nkey a\nwait 500\n"   // File, Save as...
                                     "key Enter\nwait 2000\n"               // NONAME00.WAV
                                     "key f\nwait 200\nkey q\nwait 500\nkey Enter\nwait 500\n";
  const tkrun::Outcome r =
      tkrun::RunHeadless(dir, script, "--card-kb 256 --line-in " + tkrun::Quote(dir / "line.wav"));
  out->append(r.out);
  return r.status == 0;
}

// The sample rate in a WAV file's header.
uint32_t WavRate(const std::vector<uint8_t>& file) {
  return file[24] | file[25] << 8 | file[26] << 16 | static_cast<uint32_t>(file[27]) << 24;
}

// How often the 8-bit samples after the 44-byte header rise from below zero
// to zero or above.
int RisingZeroCrossings(const std::vector<uint8_t>& file) {
  int rising = 0;
  for (size_t i = 45; i < file.size(); ++i)
    rising += static_cast<int8_t>(file[i - 1] ^ 0x80) < 0 && static_cast<int8_t>(file[i] ^ 0x80) >= 0;
  return rising;
}

TEST_F(Sampling, EditorRecordsFromTheLineInput) {
  MakeWav(dir_ / "line.wav", 44100, 20, Music);
  // The line input, and on at start: the default is the microphone.
  std::ofstream(dir_ / "tonekiln.set", std::ios::binary) << "version=2.0\niput=1\ninputon=1\n";
  std::string out;
  ASSERT_TRUE(RecordHeadless(dir_,
                             "wait 500\nmove 636 392\n"
                             "key p\nwait 400\n"                      // Sam@ple
                             "click 247 137\nwait 300\n"              // 11025
                             "key Enter\nwait 13000\n"                // SAMPLE: 131072 bytes, 11.9 s
                             "move 636 392\nwait 200\nsnapshot after.png\n",
                             &out))
      << out;
  EXPECT_NE(out.find("Settings found and loaded."), std::string::npos) << out;

  const std::vector<uint8_t> file = tkrun::ReadBytes(dir_ / "NONAME00.WAV");
  ASSERT_EQ(file.size(), 44u + 131072u) << "half the card's memory";
  const uint32_t rate = WavRate(file);
  EXPECT_EQ(rate, 11025u);
  std::vector<double> rec;
  for (size_t i = 44; i < file.size(); ++i) rec.push_back(static_cast<int8_t>(file[i] ^ 0x80) / 128.0);
  long lag = 0;
  EXPECT_GE(BestCorrelation(rec, Reference(11025, 20), &lag), 0.99) << "lag " << lag;

  // The Control window: preset "110" chosen, "220" not.
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(ReadSnapshot(dir_ / "after.png", &rgb));
  EXPECT_EQ(SnapshotColour(rgb, 475 + 36 * 1, 392), 0);
  EXPECT_EQ(SnapshotColour(rgb, 475 + 36 * 2, 392), 2);
}

// Only --line-in and no settings file: the default input is the microphone,
// which then reads the line input's file; the file, a second long, repeats,
// so a recording made after monitoring for longer still holds the tone.
TEST_F(Sampling, DefaultMicrophoneRecordsTheLineFileAfterMonitoringPastItsEnd) {
  MakeWav(dir_ / "line.wav", 44100, 1, [](double t) { return 0.5 * std::sin(2 * M_PI * 441 * t); });
  std::string out;
  ASSERT_TRUE(RecordHeadless(dir_,
                             "wait 500\nmove 636 392\n"
                             "key p\nwait 2500\n"                     // Sam@ple, monitoring
                             "key Enter\nwait 7000\n",                // SAMPLE: 131072 bytes, 5.9 s
                             &out))
      << out;
  ASSERT_EQ(out.find("Settings found and loaded."), std::string::npos) << "the defaults, no settings file";

  const std::vector<uint8_t> file = tkrun::ReadBytes(dir_ / "NONAME00.WAV");
  ASSERT_EQ(file.size(), 44u + 131072u) << out;
  // Loud in every tenth of a second, and the tone's pitch throughout.
  const size_t piece = 2205;
  double quietest = 1e9;
  for (size_t start = 44; start + piece <= file.size(); start += piece) {
    double sum = 0;
    for (size_t i = start; i < start + piece; ++i) sum += std::pow(static_cast<int8_t>(file[i] ^ 0x80), 2);
    quietest = std::min(quietest, std::sqrt(sum / piece));
  }
  EXPECT_GT(quietest, 40.0) << "a tone of amplitude 64 has an RMS of 45";
  const int rising = RisingZeroCrossings(file);
  EXPECT_NEAR(rising * 22050.0 / 131072, 441, 1);
}

// A typed rate the ADC cannot run at exactly (it divides 617400 Hz by a
// whole number): the sample takes the rate it was recorded at, so a 1 kHz
// input plays back at 1 kHz.
TEST_F(Sampling, TypedRateIsStoredAsTheRateTheAdcRanAt) {
  MakeWav(dir_ / "line.wav", 44100, 20, [](double t) { return 0.5 * std::sin(2 * M_PI * 1000 * t); });
  std::ofstream(dir_ / "tonekiln.set", std::ios::binary) << "version=2.0\niput=1\ninputon=1\n";
  std::string out;
  ASSERT_TRUE(RecordHeadless(dir_,
                             "wait 500\nmove 636 392\n"
                             "key p\nwait 400\n"                      // Sam@ple
                             "click 260 125\nwait 100\n"              // the rate field
                             "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
                             "type 16000\nkey Enter\nwait 300\n"
                             "key Enter\nwait 9000\n",                // SAMPLE: 131072 bytes, 8.1 s
                             &out))
      << out;

  const std::vector<uint8_t> file = tkrun::ReadBytes(dir_ / "NONAME00.WAV");
  ASSERT_EQ(file.size(), 44u + 131072u) << out;
  const uint32_t rate = WavRate(file);
  EXPECT_EQ(rate, 617400u / 38) << "617400 / trunc(617400 / 16000)";
  const int rising = RisingZeroCrossings(file);
  EXPECT_NEAR(rising * static_cast<double>(rate) / 131072, 1000, 1.5) << "the tone plays back at 1 kHz";
}

// The live machine with a host capture device: SDL's disk driver plays the
// part of the sound system, its capture "device" reading raw frames from a
// file at the device's pace, and the dummy video driver stands in for the
// display. The meter follows a tone that swells and falls; the recording
// holds the tone.
TEST_F(Sampling, LiveCaptureMovesTheMeterAndRecords) {
  {
    // 12 s of stereo float frames at 44100 Hz: 440 Hz, amplitude 0.1 ... 0.9 every 2 s.
    std::ofstream raw(dir_ / "capture.raw", std::ios::binary);
    for (int i = 0; i < 44100 * 12; ++i) {
      const double t = i / 44100.0;
      const float v = static_cast<float>((0.1 + 0.8 * std::fabs(std::sin(M_PI * t / 2))) * std::sin(2 * M_PI * 440 * t));
      raw.write(reinterpret_cast<const char*>(&v), sizeof v);
      raw.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  std::string script = "wait 1500\nmove 636 392\nkey p\nwait 800\n";   // Sam@ple
  for (int i = 0; i < 6; ++i) script += "snapshot meter" + std::to_string(i) + ".png\nwait 250\n";
  script += "key Enter\nwait 1000\npress left\nwait 100\nrelease left\nwait 500\n"   // SAMPLE, stopped
            "key f\nwait 200\nkey a\nwait 500\nkey Enter\nwait 1500\n"             // Save as NONAME00.WAV
            "key f\nwait 200\nkey q\nwait 500\nkey Enter\nwait 500\n";
  tkrun::Call live;
  live.env = "SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN=" +
             tkrun::Quote(dir_ / "capture.raw") + " SDL_DISKAUDIOFILE=/dev/null";
  live.killAfterS = 60;
  live.args = "--scale 1 --drive-c " + tkrun::Quote(dir_) + " --snapshots " + tkrun::Quote(dir_);
  live.script = script;
  const tkrun::Outcome r = tkrun::Run(dir_, live);
  const std::string& out = r.out;
  const bool ok = r.status == 0;
  if (out.find("no capture device") != std::string::npos) GTEST_SKIP() << "SDL has no disk capture here: " << out;
  ASSERT_TRUE(ok) << out;

  // The meter's row in each snapshot: everything not black is the bar.
  int shortest = 1000, longest = 0;
  for (int i = 0; i < 6; ++i) {
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadSnapshot(dir_ / ("meter" + std::to_string(i) + ".png"), &rgb)) << i;
    int bar = 0;
    for (int x = 27; x <= 155; ++x) bar += SnapshotColour(rgb, x, 429) != 0;
    shortest = std::min(shortest, bar);
    longest = std::max(longest, bar);
  }
  EXPECT_GE(longest, 40) << "the meter shows the input";
  EXPECT_GE(longest - shortest, 8) << "the meter follows the swell";

  // The sample: the ring's history and about a second at 22050 Hz, the tone in it.
  const std::vector<uint8_t> file = tkrun::ReadBytes(dir_ / "NONAME00.WAV");
  ASSERT_GT(file.size(), 44u + 15000u) << out;
  EXPECT_LT(file.size(), 44u + 32768u + 3 * 22050u);
  int crossings = 0;
  double energy = 0;
  for (size_t i = 44; i < file.size(); ++i) {
    const int v = static_cast<int8_t>(file[i] ^ 0x80);
    energy += v * v;
    if (i > 44 && (static_cast<int8_t>(file[i - 1] ^ 0x80) < 0) != (v < 0)) ++crossings;
  }
  const double seconds = (file.size() - 44) / 22050.0;
  EXPECT_GT(std::sqrt(energy / (file.size() - 44)), 10.0);
  EXPECT_NEAR(crossings / seconds / 2, 440, 25) << "the recording is the 440 Hz tone";
}

}  // namespace
