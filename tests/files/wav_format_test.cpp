// File kinds by name and the WAV reader's view of the layouts real tools write.
#include "editor_fixture.h"
#include "files/sample_file.h"

namespace {

using namespace edtest;

TEST(FileKind, AWavExtensionInAnyCaseIsWav) {
  const struct {
    const char* name;
    SampleFileKind kind;
    const char* ext;
  } cases[] = {
      {"SONG.WAV", WAV_FILE, ".WAV"},   {"song.wav", WAV_FILE, ".wav"},
      {"SONG.SND", RAW_FILE, ".SND"},   {"SONG", RAW_FILE, ""},
      {"C:\\A.B\\SONG", RAW_FILE, ""},  {"C:\\SUB\\X.WAV", WAV_FILE, ".WAV"},
      {"X.WAVE", WAV_FILE, ".WAV"},     // cut to four, as DOS cuts the name itself
      {"X.Wav", WAV_FILE, ".Wav"},      {"x.snd", RAW_FILE, ".snd"},
  };
  for (const auto& c : cases) {
    char ext[5];
    SplitExtension(c.name, ext);
    EXPECT_STREQ(ext, c.ext) << c.name;
    EXPECT_EQ(FileKindOf(c.name), c.kind) << c.name;
  }
}

// Header variants: a 16-byte fmt chunk, an 18-byte one, a LIST chunk before
// the data, an odd-sized chunk with its pad byte, and no data chunk at all.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> c(id, id + 4);
  const uint32_t n = (uint32_t)body.size();
  for (int i = 0; i < 4; ++i) c.push_back((uint8_t)(n >> (8 * i)));
  c.insert(c.end(), body.begin(), body.end());
  if (n & 1) c.push_back(0);
  return c;
}

std::vector<uint8_t> Fmt(uint16_t channels, uint32_t rate, uint16_t bits, size_t size = 16) {
  std::vector<uint8_t> b(size, 0);
  b[0] = 1;
  b[2] = (uint8_t)channels;
  for (int i = 0; i < 4; ++i) b[4 + i] = (uint8_t)(rate >> (8 * i));
  b[12] = (uint8_t)(channels * bits / 8);
  b[14] = (uint8_t)bits;
  return b;
}

std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) f.insert(f.end(), c.begin(), c.end());
  const uint32_t n = (uint32_t)f.size() - 8;
  for (int i = 0; i < 4; ++i) f[4 + i] = (uint8_t)(n >> (8 * i));
  return f;
}

class WavHeader : public EditorTest {
 protected:
  // ReadWavHeader on the file's bytes: its result, the byte at the position
  // it left (-1 at the end) and the sample rate it took.
  struct Read {
    int32_t result;
    int next;
    int32_t rate;
  };
  Read ReadHeader(const std::vector<uint8_t>& file, int takeRate = 1) {
    Put("T.WAV", file);
    int h;
    EXPECT_EQ(_dos_open("T.WAV", O_RDONLY_DOS, &h), 0u);
    ws.sampleRate = 1;
    Read r{ReadWavHeader(h, takeRate), -1, 0};
    uint8_t b;
    unsigned done = 0;
    _dos_read(h, &b, 1, &done);
    if (done == 1) r.next = b;
    r.rate = ws.sampleRate;
    _dos_close(h);
    return r;
  }
};

TEST_F(WavHeader, FollowsTheChunksToTheData) {
  const std::vector<uint8_t> data = {0x91, 0x92, 0x93};
  const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 5, 0, 0, 0, 'x', 'y', 'z', 'w', 0};
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    int32_t result;
    int next;
    int32_t rate;
  } cases[] = {
      {"canonical", Wav(data, 11025), 3, 0x91, 11025},
      {"fmt of 18 bytes", Riff({Chunk("fmt ", Fmt(1, 8000, 8, 18)), Chunk("data", data)}), 3, 0x91, 8000},
      {"LIST before data", Riff({Chunk("fmt ", Fmt(1, 16000, 8)), Chunk("LIST", list), Chunk("data", data)}),
       3, 0x91, 16000},
      {"odd chunk padded", Riff({Chunk("fmt ", Fmt(1, 44100, 8)), Chunk("junk", {1, 2, 3}), Chunk("data", data)}),
       3, 0x91, 44100},
      {"fmt after the data", Riff({Chunk("data", data), Chunk("fmt ", Fmt(1, 11025, 8))}), 3, 0x91, 11025},
      {"data size beyond the file",
       [&] { auto f = Wav(data, 22050); f[40] = 0xFF; f[41] = 0xFF; return f; }(), 3, 0x91, 22050},
      {"data size 0", Wav({}, 8000), 0, -1, 1},
      {"stereo", Wav({1, 2, 3, 4}, 22050, 2, 8), -1, -2, 1},
      {"16-bit", Wav({1, 2, 3, 4}, 22050, 1, 16), -1, -2, 1},
      {"16-bit, fmt of 18", Riff({Chunk("fmt ", Fmt(1, 8000, 16, 18)), Chunk("data", data)}), -1, -2, 1},
  };
  for (const auto& c : cases) {
    Read r = ReadHeader(c.file);
    EXPECT_EQ(r.result, c.result) << c.what;
    if (c.next != -2) {
      EXPECT_EQ(r.next, c.next) << c.what;
    }
    EXPECT_EQ(r.rate, c.rate) << c.what;
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(WavHeader, WithoutADataChunkTheCanonicalPlacesCount) {
  // "RIFF....WAVE" and 44 header bytes whose data tag is spelt otherwise.
  std::vector<uint8_t> f = Wav({0x10, 0x20, 0x30, 0x40}, 8000);
  memcpy(&f[36], "dat?", 4);
  Read r = ReadHeader(f);
  EXPECT_EQ(r.result, 4);
  EXPECT_EQ(r.next, 0x10);
  EXPECT_EQ(r.rate, 8000);
  // A bare "RIFF" is too short for any format: it is not 8-bit mono.
  EXPECT_EQ(ReadHeader({'R', 'I', 'F', 'F'}).result, -1);
}

TEST_F(WavHeader, NotRiffLoadsRawAfterAWarning) {
  const std::vector<uint8_t> raw = {'R', 'I', 'F', 'X', 1, 2, 3};
  Read r = ReadHeader(raw);
  EXPECT_EQ(r.result, 7);
  EXPECT_EQ(r.next, 'R');
  EXPECT_EQ(r.rate, 1);
  EXPECT_EQ(Messages(), "[WAV header trashed, loading raw!]");
}

TEST_F(WavHeader, RateTakenOnlyWhenAsked) {
  EXPECT_EQ(ReadHeader(Wav({1}, 50), 0).rate, 1);
  ws.playRate = 22050;
  EXPECT_EQ(ReadHeader(Wav({1}, 50), 1).rate, 50);
  EXPECT_EQ(ws.playRate, 100.0L);       // raised, sampleRate not
  EXPECT_STREQ(FrequencyText, "100");
  EXPECT_EQ(FrequencyPreset.selected, 0);
  // The sample's own rate is what a later Save writes back.
  Sample({1, 2, 3});
  strcpy(ws.fileName, "BACK.WAV");
  SaveFile();
  EXPECT_EQ(Le32At(Get("BACK.WAV"), 24), 50u);
  // A header rate above 2^31 is kept as the unsigned number it is.
  ReadHeader(Wav({1}, 0xC0000000u), 1);
  EXPECT_EQ(ws.playRate, (long double)0xC0000000u);
}

}  // namespace
