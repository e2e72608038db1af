// Sound files of other formats, made by sox, ffmpeg and a script: Load and
// Load into buffer convert them to 8-bit mono exactly as sox's decoding of
// the same file, averaged, scaled, rounded half away from zero and clipped,
// gives it; the rate and a WAV's "smpl" loop come along; files the library
// cannot read change nothing. And the loop written back by Save.
#include <sndfile.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>

#include "editor_fixture.h"
#include "files/sample_file.h"
#include "files/sound_decode.h"

namespace {

using namespace edtest;

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// The conversion, computed here from sox's 32-bit reading of every channel:
// the mean of the channels over 2^24, rounded half away from zero, clipped.
std::vector<uint8_t> Expected(const fs::path& file, int channels) {
  const std::string raw =
      Shell("sox -D " + Q(file) + " -t raw -e signed-integer -b 32 -L - 2>/dev/null");
  const size_t frames = raw.size() / 4 / channels;
  std::vector<uint8_t> out(frames);
  for (size_t i = 0; i < frames; ++i) {
    int64_t sum = 0;
    for (int c = 0; c < channels; ++c) {
      int32_t v;
      memcpy(&v, raw.data() + (i * channels + c) * 4, 4);
      sum += v;
    }
    const int64_t d = (int64_t)channels << 24, q = sum < 0 ? -sum : sum;
    int64_t y = (2 * q + d) / (2 * d);
    if (sum < 0) y = -y;
    out[i] = (uint8_t)(int8_t)(y > 127 ? 127 : y < -128 ? -128 : y);
  }
  return out;
}

class SoundFiles : public EditorTest {
 protected:
  // The files, made once per build by tests/fixtures/sound/make_sound_files.sh
  // (a 16-bit stereo WAV, 24-bit, float, mu-law, IMA ADPCM, AIFF, FLAC, Ogg,
  // 8-bit stereo, a WAV with a "smpl" loop, FLACs cut short and a text file);
  // empty when a tool to make them was missing.
  static fs::path& Made() {
    static fs::path p;
    return p;
  }
  static void SetUpTestSuite() {
    Made().clear();
    if (fs::exists(fs::path(TK_SOUND_FILES) / "made")) Made() = TK_SOUND_FILES;
  }
  void SetUp() override {
    EditorTest::SetUp();
    if (Made().empty()) GTEST_SKIP() << "sox, ffmpeg or python3 is not installed";
    for (const auto& e : fs::directory_iterator(Made()))
      if (e.path().filename() != "made") fs::copy_file(e.path(), dir / e.path().filename());
  }
  // The DOS name a host file lists under in C:\.
  static std::string DosName(const char* pattern) {
    find_t f;
    return _dos_findfirst(pattern, 0, &f) == 0 ? std::string(f.name) : std::string();
  }
};

TEST_F(SoundFiles, ConvertExactlyToEightBitMono) {
  const struct {
    const char* name;   // as DOS lists it
    int channels;
    int tolerance;      // 0: to the byte; a lossy decoder of sox's may round otherwise
    int32_t loopStart, loopEnd;   // 0, 0: none
  } cases[] = {
      {"S16ST.WAV", 2, 0, 0, 0}, {"S24.WAV", 1, 0, 0, 0},  {"FLOAT.WAV", 1, 0, 0, 0},
      {"ULAW.WAV", 1, 0, 0, 0},  {"IMA.WAV", 1, 0, 0, 0},  {"SONG.AIF", 2, 0, 0, 0},
      {"*.FLA", 2, 0, 0, 0},     {"SONG.OGG", 2, 1, 0, 0}, {"U8ST.WAV", 2, 0, 0, 0},
      {"LOOP.WAV", 1, 0, 1000, 3000},
      // Cut off in the middle of the stream: what decodes before the cut.
      {"CUT.FLA", 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string name = c.name[0] == '*' ? DosName("SONG*.FLA") : c.name;
    ASSERT_FALSE(name.empty()) << c.name;
    std::string host = name;
    if (c.name[0] == '*') host = "song.flac";
    const std::vector<uint8_t> want = Expected(dir / host, c.channels);
    ASSERT_GT(want.size(), 1000u) << name;
    ClearSeen();
    Sample(Pattern(5000, 3));
    ws.loopOn = 0;
    LoopCheck = 0;
    ws.sampleRate = 1;
    ASSERT_EQ(LoadSampleNamed(name.c_str()), 1) << name;
    EXPECT_EQ(Messages(), "") << name;
    EXPECT_STREQ(ws.fileName, name.c_str());
    EXPECT_EQ(ws.sampleLength, (int32_t)want.size()) << name;
    if (name == "CUT.FLA") {
      EXPECT_LT(ws.sampleLength, 11025);   // really cut short of 0.25 s
    }
    EXPECT_EQ(ws.sampleRate, SoxInfo(dir / host, "-r")) << name;
    EXPECT_EQ(ws.converted, 1) << name;
    const std::vector<uint8_t> got = Card(0, (uint32_t)want.size());
    if (c.tolerance == 0) {
      EXPECT_EQ(got, want) << name;
    } else {
      int worst = 0;
      for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs((int8_t)got[i] - (int8_t)want[i]));
      EXPECT_LE(worst, c.tolerance) << name;
    }
    EXPECT_EQ(ws.loopOn, c.loopEnd ? 1 : 0) << name;
    EXPECT_EQ(LoopCheck, c.loopEnd ? 1 : 0) << name;
    if (c.loopEnd) {
      EXPECT_EQ(ws.loopStart, c.loopStart) << name;
      EXPECT_EQ(ws.loopEnd, c.loopEnd) << name;
    } else {
      EXPECT_EQ(ws.loopStart, 0) << name;
      EXPECT_EQ(ws.loopEnd, ws.sampleLength) << name;
    }
  }
}

// The STATUS window over the waveform while a file converts.
TEST_F(SoundFiles, ConvertingShowsTheStatusWindow) {
  static int seen, percent;
  seen = percent = 0;
  static const std::string text = "Converting, please wait!";
  static bool watching;
  watching = true;
  std::function<void()> tick = [&] {
    if (!watching) return;
    if (TextAt(320 - 4 * (int)text.size(), 155, text, 5)) {
      seen = 1;
      if (TextAt(328, 169, "%", 5)) percent = 1;   // "nnn%"
    }
    machine::At(machine::NowUs() + 100, tick);
  };
  // The window writes a percentage only when it differs from the last one
  // written, by any window: a whole load first leaves 100 there.
  ASSERT_EQ(LoadSampleNamed("S16ST.WAV"), 1);
  machine::At(machine::NowUs() + 100, tick);
  ASSERT_EQ(LoadSampleNamed("S16ST.WAV"), 1);
  watching = false;
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(percent, 1);
  // Closed again, with the arrow back.
  EXPECT_FALSE(TextAt(320 - 4 * (int)text.size(), 155, text, 5));
}

TEST_F(SoundFiles, IntoTheBufferTheSameBytesAndNoRate) {
  const std::vector<uint8_t> want = Expected(dir / "S16ST.WAV", 2);
  Sample(Pattern(3000, 5));
  ws.sampleRate = 12345;
  ASSERT_EQ(LoadBufferNamed("S16ST.WAV"), 1);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(ws.bufferStart, ws.cardMemory - (uint32_t)want.size());
  EXPECT_EQ(Card(ws.bufferStart, (uint32_t)want.size()), want);
  EXPECT_EQ(Card(0, 3000), Pattern(3000, 5));
  EXPECT_EQ(ws.sampleRate, 12345);
  EXPECT_EQ(ws.converted, 0);
}

// Refusals: the message, and the sample, the copy buffer, the name, the rate
// and the screen as they were.
TEST_F(SoundFiles, RefusedFilesChangeNothing) {
  const std::string kCant = "[Sorry, can't read this sound file!]";
  const struct {
    const char* name;
    bool intoBuffer;
    std::string messages;
  } cases[] = {
      {"TEXT.AIF", false, kCant},
      {"TEXT.AIF", true, kCant},
      {"HEAD.FLA", false, kCant},
      // The library leaks in a failed Ogg open: the sanitized run must not
      // fail for that.
      {"HEAD.OGG", false, kCant},
      {"S16ST.WAV", true, "[Sample won't fit in copybuffer!]"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.name) + (c.intoBuffer ? " into the buffer" : "");
    ClearSeen();
    // A sample that leaves less room above it than the file converts to.
    const uint32_t sampleBytes = ws.cardMemory - 200 - (c.intoBuffer ? 5000 : 0);
    std::vector<uint8_t> sample = Pattern(sampleBytes, 9);
    Sample(sample);
    Buffer(Pattern(200, 77));
    strcpy(ws.fileName, "KEEP.WAV");
    ws.sampleRate = 12345;
    ws.modified = 1;
    ws.converted = 0;
    MouseSetShape(0, 0, &ArrowCursor);
    const std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(c.intoBuffer ? LoadBufferNamed(c.name) : LoadSampleNamed(c.name), 0) << what;
    EXPECT_EQ(Messages(), c.messages) << what;
    EXPECT_EQ(ws.sampleLength, (int32_t)sampleBytes) << what;
    EXPECT_TRUE(Card(0, sampleBytes) == sample) << what;
    EXPECT_EQ(Card(ws.cardMemory - 200, 200), Pattern(200, 77)) << what;
    EXPECT_EQ(ws.bufferStart, ws.cardMemory - 200) << what;
    EXPECT_STREQ(ws.fileName, "KEEP.WAV") << what;
    EXPECT_EQ(ws.sampleRate, 12345) << what;
    EXPECT_EQ(ws.modified, 1) << what;
    EXPECT_EQ(ws.converted, 0) << what;
    EXPECT_EQ(ws.transferBuffer, nullptr) << what;
    EXPECT_TRUE(Screen() == screen) << what << ": the screen changed";
  }
}

TEST_F(SoundFiles, LengthsTheFileDoesNotTellDecodeToTheEnd) {
  // The cut Ogg and the MP3 load what they decode to, as a sample and into
  // the buffer (the same bytes); the FLAC without frames is a file of 0
  // bytes. Into the buffer nothing below its new start changes.
  const std::vector<uint8_t> around = Pattern(ws.cardMemory, 3);
  for (const char* name : {"CUT.OGG", "CUT.MP3"}) {
    SCOPED_TRACE(name);
    ClearSeen();
    ASSERT_EQ(LoadSampleNamed(name), 1);
    EXPECT_EQ(Messages(), "");
    const int32_t n = ws.sampleLength;
    EXPECT_GT(n, 4000);
    EXPECT_LT(n, 44100);   // the MP3 claims 44100
    const std::vector<uint8_t> loaded = Card(0, (uint32_t)n);
    PutCard(0, around);
    Sample(Pattern(3000, 5));
    ASSERT_EQ(LoadBufferNamed(name), 1);
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(ws.bufferStart, ws.cardMemory - (uint32_t)n);
    EXPECT_TRUE(Card(ws.bufferStart, (uint32_t)n) == loaded);
    EXPECT_TRUE(Card(3000, ws.bufferStart - 3000) ==
                std::vector<uint8_t>(around.begin() + 3000, around.begin() + ws.bufferStart));
  }
  Sample(Pattern(3000, 5));
  Buffer(Pattern(200, 77));
  ClearSeen();
  EXPECT_EQ(LoadSampleNamed("NONE.FLA"), 0);
  EXPECT_EQ(LoadBufferNamed("NONE.FLA"), 0);
  EXPECT_EQ(Messages(), "[File 0 bytes!][File 0 bytes!]");
  EXPECT_EQ(ws.sampleLength, 3000);
  EXPECT_EQ(ws.bufferStart, ws.cardMemory - 200);
}

class SoundFilesSmallCard : public SoundFiles {
 protected:
  SoundFilesSmallCard() { cardKb = 256; }
};

TEST_F(SoundFilesSmallCard, LongerConvertedThanTheCardIsRefused) {
  // 3 s of 16-bit stereo at 44.1 kHz: 132300 frames of a 262144-byte card,
  // though the file is twice the card's size; 6 s are 264600 frames, too many.
  Shell("sox -D -n -r 44100 -c 2 -b 16 " + Q(dir / "LONG.WAV") + " synth 3 sine 440");
  Shell("sox -D -n -r 44100 -c 2 -b 16 " + Q(dir / "HUGE.WAV") + " synth 6 sine 440");
  ASSERT_EQ(LoadSampleNamed("LONG.WAV"), 1);
  EXPECT_EQ(ws.sampleLength, 132300);
  Sample(Pattern(300, 1));
  strcpy(ws.fileName, "KEEP.WAV");
  EXPECT_EQ(LoadSampleNamed("HUGE.WAV"), 0);
  EXPECT_EQ(Messages(), "[  Not enough memory  ]");
  EXPECT_EQ(ws.sampleLength, 300);
  EXPECT_EQ(Card(0, 300), Pattern(300, 1));
  EXPECT_STREQ(ws.fileName, "KEEP.WAV");
}

// A converted sample's first Save asks for a name, offering the stem with
// ".WAV"; a 16-bit original is then only replaced after the overwrite question.
TEST_F(SoundFiles, FirstSaveOfAConvertedSampleAsksForAName) {
  const std::vector<uint8_t> original = Get("S16ST.WAV");
  ASSERT_EQ(LoadSampleNamed("S16ST.WAV"), 1);
  machine::At(machine::NowUs() + 300000, [] { PushKeyNamed("Enter"); });   // the name as offered
  Answer("Esc");                                                          // " NO! "
  SaveFile();
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?]");
  EXPECT_EQ(Get("S16ST.WAV"), original);
  EXPECT_EQ(ws.converted, 1);

  const std::vector<uint8_t> flac = Get("song.flac");
  const std::string dosName = DosName("SONG*.FLA");
  ASSERT_EQ(LoadSampleNamed(dosName.c_str()), 1);
  machine::At(machine::NowUs() + 300000, [] { PushKeyNamed("Enter"); });
  SaveFile();
  const std::string stem = dosName.substr(0, dosName.find('.'));
  EXPECT_STREQ(ws.fileName, (stem + ".WAV").c_str());
  EXPECT_EQ(ws.converted, 0);
  EXPECT_EQ(Get("song.flac"), flac);
  const std::vector<uint8_t> saved = Get(stem + ".WAV");
  ASSERT_EQ(saved.size(), 44u + (uint32_t)ws.sampleLength);
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 44, saved.end()), Flip(Card(0, (uint32_t)ws.sampleLength)));
  // The next Save writes at once, over the file it made (after the question).
  ClearSeen();
  SaveFile();
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?]");
}

// The loop goes out in a "smpl" chunk that the library and the editor both
// read back; with Loop off the file is the 44-byte header and the data.
TEST_F(SoundFiles, LoopRoundTrip) {
  for (const int32_t n : {5001, 5000}) {   // an odd data size needs the pad byte before the chunk
    Sample(Pattern((uint32_t)n, 2));
    ws.sampleRate = 22050;
    ws.loopOn = 1;
    ws.loopSet = 1;
    ws.loopStart = 1234;
    ws.loopEnd = 4321;
    strcpy(ws.fileName, "LOOPED.WAV");
    fs::remove(dir / "LOOPED.WAV");
    SaveFile();
    const std::vector<uint8_t> f = Get("LOOPED.WAV");
    ASSERT_EQ(f.size(), 44u + n + (n & 1) + 68) << n;
    EXPECT_EQ(Le32At(f, 4), f.size() - 8) << n;
    EXPECT_EQ(Le32At(f, 40), (uint32_t)n) << n;
    const size_t at = 44 + n + (n & 1);
    EXPECT_EQ(std::string(f.begin() + at, f.begin() + at + 4), "smpl") << n;
    EXPECT_EQ(Le32At(f, at + 8 + 8), 45351u) << n;   // ns per sample at 22050 Hz
    EXPECT_EQ(Le32At(f, at + 8 + 12), 60u) << n;

    SF_INFO info{};
    SNDFILE* sf = sf_open((dir / "LOOPED.WAV").c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, n);
    SF_INSTRUMENT inst{};
    ASSERT_EQ(sf_command(sf, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE) << n;
    EXPECT_EQ(inst.loop_count, 1);
    EXPECT_EQ(inst.loops[0].mode, SF_LOOP_FORWARD);
    EXPECT_EQ(inst.loops[0].start, 1234u);
    EXPECT_EQ(inst.loops[0].end, 4321u);   // the library's end is one past the last sample
    EXPECT_EQ(inst.basenote, 60);
    sf_close(sf);

    ws.loopOn = 0;
    ws.loopStart = ws.loopEnd = 0;
    Sample(Pattern(10));
    ASSERT_EQ(LoadSampleNamed("LOOPED.WAV"), 1);
    EXPECT_EQ(ws.sampleLength, n);
    EXPECT_EQ(Card(0, (uint32_t)n), Pattern((uint32_t)n, 2));
    EXPECT_EQ(ws.converted, 0);
    EXPECT_EQ(ws.loopOn, 1);
    EXPECT_EQ(ws.loopStart, 1234);
    EXPECT_EQ(ws.loopEnd, 4321);
  }
  // Loop off, or on over nothing: no chunk.
  for (const int on : {0, 1}) {
    Sample(Pattern(777));
    ws.loopOn = (int16_t)on;
    ws.loopStart = ws.loopEnd = 100;
    fs::remove(dir / "PLAIN.WAV");
    strcpy(ws.fileName, "PLAIN.WAV");
    SaveFile();
    EXPECT_EQ(Get("PLAIN.WAV").size(), 44u + 777) << on;
  }
}

// A loop beyond the sample's end is cut to it; one wholly beyond it is none.
TEST_F(SoundFiles, FileLoopsClampedToTheSample) {
  const struct {
    uint32_t first, last;
    int on;
    int32_t start, end;
  } cases[] = {
      {10, 19, 1, 10, 20}, {10, 500, 1, 10, 100}, {0, 0xFFFFFFFFu, 1, 0, 100}, {100, 200, 0, 0, 100},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> f = Wav(Pattern(100));
    const std::vector<uint8_t> smpl = [&] {
      std::vector<uint8_t> b(8 + 60, 0);
      memcpy(b.data(), "smpl", 4);
      b[4] = 60;
      b[8 + 28] = 1;
      for (int i = 0; i < 4; ++i) {
        b[8 + 44 + i] = (uint8_t)(c.first >> (8 * i));
        b[8 + 48 + i] = (uint8_t)(c.last >> (8 * i));
      }
      return b;
    }();
    f.insert(f.end(), smpl.begin(), smpl.end());
    Put("CLAMP.WAV", f);
    ws.loopOn = 0;
    ASSERT_EQ(LoadSampleNamed("CLAMP.WAV"), 1);
    EXPECT_EQ(ws.loopOn, c.on) << c.first << ".." << c.last;
    EXPECT_EQ(ws.loopStart, c.start) << c.first << ".." << c.last;
    EXPECT_EQ(ws.loopEnd, c.end) << c.first << ".." << c.last;
  }
}

TEST(SoundFileNames, ExtensionsInAnyCase) {
  const struct {
    const char* name;
    SampleFileKind kind;
  } cases[] = {
      {"A.FLA", SOUND_FILE}, {"a.flac", SOUND_FILE}, {"B.aif", SOUND_FILE}, {"C.AIFF", SOUND_FILE},
      {"D.Ogg", SOUND_FILE}, {"E.OPUS", SOUND_FILE}, {"F.MP3", SOUND_FILE}, {"G.au", SOUND_FILE},
      {"H.W64", SOUND_FILE}, {"I.CAF", SOUND_FILE},  {"J.AIC", SOUND_FILE}, {"K.OGA", SOUND_FILE},
      {"L.WAV", WAV_FILE},   {"M.wav", WAV_FILE},    {"N.SND", RAW_FILE},   {"O.A", RAW_FILE},
      {"P.AUX", RAW_FILE},   {"FLA", RAW_FILE},
  };
  for (const auto& c : cases) EXPECT_EQ(FileKindOf(c.name), c.kind) << c.name;
}

TEST(SoundConversion, MonoByteRoundsHalfAwayAndClips) {
  const struct {
    std::vector<double> frame;
    int want;
  } cases[] = {
      {{0.0}, 0},
      {{1.5 / 128}, 2},           {{-1.5 / 128}, -2},          // halves away from zero
      {{0.5 / 128}, 1},           {{-0.5 / 128}, -1},
      {{0.49 / 128}, 0},          {{-0.51 / 128}, -1},
      {{1.0}, 127},               {{-1.0}, -128},  {{3.0}, 127}, {{-3.0}, -128},
      {{126.5 / 128}, 127},       {{127.4 / 128}, 127},
      {{0.5, -0.5}, 0},           {{1.0 / 128, 2.0 / 128}, 2},  // 1.5 -> 2
      {{-1.0 / 128, -2.0 / 128}, -2},
      {{1.0 / 128, 1.0 / 128, 2.5 / 128}, 2},                 // 4.5 / 3 = 1.5 -> 2
      {{std::nan("")}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MonoByte(c.frame.data(), (int)c.frame.size()), c.want) << c.frame[0] << " of " << c.frame.size();
}

}  // namespace
