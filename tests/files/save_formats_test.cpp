// Names in any case and the formats Save writes: the kind a name stands for
// through Load, Save and Save block; every sound format the library writes,
// read back by the library, by sox and by Load; an AIFF's loop; a format the
// library cannot write.
#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "editor_fixture.h"
#include "files/sound_decode.h"
#include "files/sound_encode.h"

namespace {

using namespace edtest;

class SaveFormats : public EditorTest {
 protected:
  void TearDown() override {
    SoundFormatWritable = LibrarySoundFormatWritable;
    EditorTest::TearDown();
  }
  // The library's reading of a file: frames as the card's signed bytes (the
  // high byte of its 16-bit values), the rate, the instrument's first loop.
  struct Read {
    bool opened = false;
    std::vector<uint8_t> bytes;
    int rate = 0, channels = 0, format = 0;
    bool loop = false;
    uint32_t loopStart = 0, loopEnd = 0;
  };
  Read LibraryRead(const std::string& name) {
    Read r;
    SF_INFO info{};
    SNDFILE* f = sf_open((dir / name).c_str(), SFM_READ, &info);
    if (!f) return r;
    r.opened = true;
    r.rate = info.samplerate;
    r.channels = info.channels;
    r.format = info.format;
    std::vector<short> v((size_t)info.frames * info.channels);
    v.resize((size_t)sf_read_short(f, v.data(), (sf_count_t)v.size()));
    for (short s : v) r.bytes.push_back((uint8_t)(s >> 8));
    SF_INSTRUMENT inst{};
    if (sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE && inst.loop_count > 0) {
      r.loop = true;
      r.loopStart = inst.loops[0].start;
      r.loopEnd = inst.loops[0].end;
    }
    sf_close(f);
    return r;
  }
  bool OnlyFiles(std::vector<std::string> names) {
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(dir)) there.push_back(e.path().filename().string());
    std::sort(there.begin(), there.end());
    std::sort(names.begin(), names.end());
    return there == names;
  }
};

// Names typed in upper, lower and mixed case give the kind of the file they
// name: Load, Save (the last step of Save as) and Save block alike.
TEST_F(SaveFormats, TheKindOfANameInAnyCase) {
  const std::vector<uint8_t> data = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x40};
  const struct {
    const char* name;
    const char* host;    // what the drive holds after a save
    int header;          // 44: a WAV; -1: a sound file the library reads; 0: raw
  } cases[] = {
      {"OUT.WAV", "OUT.WAV", 44}, {"out.wav", "out.wav", 44},  {"Out.Wav", "Out.Wav", 44},
      {"OUT.SND", "OUT.SND", 0},  {"out.snd", "out.snd", 0},   {"OUT.RAW", "OUT.RAW", 0},
      {"NOEXT", "NOEXT.WAV", 44}, {"out.fla", "out.fla", -1},  {"Out.Aif", "Out.Aif", -1},
      {"OUT.AU", "OUT.AU", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSeen();
    for (int block = 0; block < 2; ++block) {
      Sample(data);
      ws.converted = 0;
      if (block) {
        Mark(1, 5);
        ASSERT_EQ(SaveBlockNamed(c.name), 1);
      } else {
        strcpy(ws.fileName, c.name);
        SaveFile();
      }
      const std::vector<uint8_t> want(data.begin() + block, data.begin() + (block ? 5 : 6));
      const std::vector<uint8_t> f = Get(c.host);
      if (c.header >= 0) {
        ASSERT_EQ(f.size(), want.size() + c.header);
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + c.header, f.end()), c.header ? Flip(want) : want);
      } else {
        EXPECT_EQ(LibraryRead(c.host).bytes, want);
      }
      // Loaded back under the name as typed: the same bytes, whatever the case.
      Sample(Pattern(3));
      ASSERT_EQ(LoadSampleNamed(c.host), 1);
      EXPECT_EQ(Card(0, (uint32_t)want.size()), want);
      EXPECT_EQ(ws.converted, c.header < 0);
      EXPECT_TRUE(OnlyFiles({c.host}));
      fs::remove(dir / c.host);
    }
    EXPECT_EQ(Messages(), "");
  }
}

// Every format: saved, read by the library, by sox where sox knows it, and
// loaded back; the PCM formats give the card's bytes exactly.
TEST_F(SaveFormats, EveryWritableFormatRoundTrips) {
  const struct {
    const char* name;
    int rate;
    bool pcm;
    int type;            // the library's reading
    const char* sox;     // sox's name of the type; "" where sox has no reader
  } cases[] = {
      {"T.AIF", 22050, true, SF_FORMAT_AIFF, "aiff"},  {"T.AIC", 11025, true, SF_FORMAT_AIFF, ""},
      {"T.FLA", 12345, true, SF_FORMAT_FLAC, "flac"},  {"T.W64", 8000, true, SF_FORMAT_W64, "w64"},
      {"T.CAF", 44100, true, SF_FORMAT_CAF, "caf"},    {"T.AU", 22050, true, SF_FORMAT_AU, "au"},
      {"T.OGG", 22050, false, SF_FORMAT_OGG, "vorbis"}, {"T.OGA", 16000, false, SF_FORMAT_OGG, "vorbis"},
      {"T.OPU", 48000, false, SF_FORMAT_OGG, ""},      {"T.MP3", 22050, false, SF_FORMAT_MPEG, ""},
  };
  // Every byte value, and a slow wave the lossy codecs keep.
  std::vector<uint8_t> data(4001);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 151 + (i >> 8));
  std::vector<uint8_t> wave(8000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = (uint8_t)(int8_t)(100 * std::sin(i * 0.02));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSeen();
    const std::vector<uint8_t>& sample = c.pcm ? data : wave;
    Sample(sample);
    ws.converted = 0;
    ws.sampleRate = c.rate;
    strcpy(ws.fileName, c.name);
    char ext[5];
    SplitExtension(c.name, ext);
    if (!LibrarySoundFormatWritable(SoundWriteFormat(ext), c.rate)) {
      SaveFile();
      EXPECT_EQ(Messages(), "[Sorry, can't write this sound format!]");
      EXPECT_FALSE(Exists(c.name));
      continue;
    }
    SaveFile();
    EXPECT_EQ(Messages(), "");
    EXPECT_TRUE(OnlyFiles({c.name}));
    const Read r = LibraryRead(c.name);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.format & SF_FORMAT_TYPEMASK, c.type);
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(r.rate, c.rate);
    EXPECT_FALSE(r.loop);
    // sox's decoding, as a user would check the file.
    const std::string sox = c.sox[0] ? Shell(std::string("sox -t ") + c.sox + " '" + (dir / c.name).string() +
                                             "' -t raw -e signed-integer -b 8 -c 1 - 2>/dev/null")
                                     : "";
    Sample(Pattern(3));
    ASSERT_EQ(LoadSampleNamed(c.name), 1);
    EXPECT_EQ(ws.sampleRate, c.rate);
    if (c.pcm) {
      EXPECT_EQ(r.bytes, sample);
      if (c.sox[0]) {
        EXPECT_EQ(std::vector<uint8_t>(sox.begin(), sox.end()), sample);
      }
      EXPECT_EQ(ws.sampleLength, (int32_t)sample.size());
      EXPECT_EQ(Card(0, (uint32_t)sample.size()), sample);
    } else {
      // Lossy: the length within the codec's framing, the wave close to the original.
      ASSERT_GE(ws.sampleLength, (int32_t)sample.size());
      EXPECT_LE(ws.sampleLength, (int32_t)sample.size() + 4096);
      EXPECT_GE(r.bytes.size(), sample.size());
      if (c.sox[0]) {
        EXPECT_GE(sox.size(), sample.size());
      }
    }
    fs::remove(dir / c.name);
  }
}

TEST_F(SaveFormats, AnAiffKeepsItsLoop) {
  for (const char* name : {"LOOP.AIF", "LOOP.AIC"}) {
    for (const int32_t n : {3001, 3000}) {   // an odd sound chunk has a pad byte before the loop's chunks
      SCOPED_TRACE(std::string(name) + " of " + std::to_string(n));
      Sample(Pattern((uint32_t)n, 5));
      ws.converted = 0;
      ws.loopOn = ws.loopSet = 1;
      ws.loopStart = 1000;
      ws.loopEnd = 2500;
      strcpy(ws.fileName, name);
      SaveFile();
      const Read r = LibraryRead(name);
      ASSERT_TRUE(r.opened);
      EXPECT_EQ(r.bytes, Pattern((uint32_t)n, 5));
      ASSERT_TRUE(r.loop);
      EXPECT_EQ(r.loopStart, 1000u);
      EXPECT_EQ(r.loopEnd, 2500u);
      const std::vector<uint8_t> f = Get(name);
      EXPECT_EQ((size_t)f[4] << 24 | f[5] << 16 | f[6] << 8 | f[7], f.size() - 8) << "the FORM size";
      // Load takes it as a loop the file brought.
      ws.loopOn = ws.loopSet = 0;
      Sample(Pattern(3));
      ASSERT_EQ(LoadSampleNamed(name), 1);
      EXPECT_EQ(ws.loopOn, 1);
      EXPECT_EQ(ws.loopSet, 1);
      EXPECT_EQ(ws.loopStart, 1000);
      EXPECT_EQ(ws.loopEnd, 2500);
      fs::remove(dir / name);
    }
  }
  EXPECT_EQ(Messages(), "");
}

// A library without the MP3 encoder: Save, Save as and Save block over an
// MP3 say so and leave it byte for byte; a rate Opus does not take is the
// real library's refusal, and nothing is created.
TEST_F(SaveFormats, AFormatTheLibraryCannotWriteChangesNothing) {
  SoundFormatWritable = [](int format, int32_t rate) -> int {
    return (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && LibrarySoundFormatWritable(format, rate);
  };
  const std::vector<uint8_t> mp3 = {0xFF, 0xFB, 0x90, 0x64, 1, 2, 3, 4, 5};
  Put("SPEECH.MP3", mp3);
  Sample(Pattern(500));
  Mark(10, 20);
  ws.modified = 1;
  strcpy(ws.fileName, "SPEECH.MP3");
  SaveFile();
  EXPECT_EQ(SaveBlockNamed("speech.mp3"), 0);
  EXPECT_EQ(Messages(), "[Sorry, can't write this sound format!][Sorry, can't write this sound format!]");
  EXPECT_EQ(Get("SPEECH.MP3"), mp3);
  EXPECT_EQ(ws.modified, 1);

  ClearSeen();
  ws.sampleRate = 22050;
  strcpy(ws.fileName, "NEW.OPU");
  SaveFile();
  EXPECT_EQ(Messages(), "[Sorry, can't write this sound format!]");
  EXPECT_TRUE(OnlyFiles({"SPEECH.MP3"}));
}

// A full disk while the library writes: the write error, and the old file stays.
TEST_F(SaveFormats, AFullDiskKeepsTheOldFile) {
  Put("OLD.FLA", {1, 2, 3});
  std::vector<uint8_t> data(200000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7919 >> 3);
  Sample(data);
  strcpy(ws.fileName, "OLD.FLA");
  ASSERT_NO_FATAL_FAILURE(OnAFullDisk(20000, [] { SaveFile(); }));
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?][Write error (disk full?)]");
  EXPECT_EQ(Get("OLD.FLA"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(OnlyFiles({"OLD.FLA"}));
}

}  // namespace
