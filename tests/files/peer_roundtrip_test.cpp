// Files against a real peer: WAV files written by sox, ffmpeg and espeak-ng
// load with sox's own reading of their samples and rate, and what Save writes
// sox reads back exactly.
#include <cstdio>

#include "editor_fixture.h"

namespace {

using namespace edtest;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

bool HaveSox() {
  int st = -1;
  Shell("sox --version >/dev/null 2>&1", &st);
  return st == 0;
}

class Peer : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  }
  // sox's reading of a file: the samples as unsigned bytes.
  static std::vector<uint8_t> SoxSamples(const fs::path& f) {
    return Bytes(Shell("sox '" + f.string() + "' -t raw -e unsigned-integer -b 8 -c 1 - 2>/dev/null"));
  }
};

TEST_F(Peer, FilesOfOtherToolsLoadExactly) {
  for (const char* name : {"sox_sine_11025.wav", "ffmpeg_sine_16000.wav", "espeak_speech_22050.wav"}) {
    const fs::path fixture = fs::path(TK_FIXTURES) / "files" / name;
    const std::vector<uint8_t> want = SoxSamples(fixture);
    ASSERT_FALSE(want.empty()) << name;
    fs::copy_file(fixture, dir / "PEER.WAV", fs::copy_options::overwrite_existing);
    ASSERT_EQ(LoadSampleNamed("PEER.WAV"), 1) << name;
    EXPECT_EQ(Messages(), "") << name;
    EXPECT_EQ(ws.sampleLength, (int32_t)want.size()) << name;
    EXPECT_EQ(Card(0, (uint32_t)want.size()), Flip(want)) << name;
    EXPECT_EQ(ws.sampleRate, SoxInfo(fixture, "-r")) << name;
  }
}

TEST_F(Peer, SoxReadsWhatSaveWrote) {
  // Every byte value, in an order that tells positions apart.
  std::vector<uint8_t> data(5003);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 151 + (i >> 8));
  Sample(data);
  ws.sampleRate = 12345;
  strcpy(ws.fileName, "OUT");
  SaveFile();
  const fs::path out = dir / "OUT.WAV";
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(SoxInfo(out, "-r"), 12345);
  EXPECT_EQ(SoxInfo(out, "-s"), 5003);
  EXPECT_EQ(SoxInfo(out, "-c"), 1);
  EXPECT_EQ(Bytes(Shell("sox '" + out.string() + "' -t raw -e signed-integer -b 8 - 2>/dev/null")), data);

  // And back: sox's own 8-bit file of our data loads as the same bytes.
  const fs::path again = dir / "AGAIN.WAV";
  Shell("sox '" + out.string() + "' -e unsigned-integer -b 8 '" + again.string() + "' 2>/dev/null");
  Sample(std::vector<uint8_t>(10, 0));
  ASSERT_EQ(LoadSampleNamed("AGAIN.WAV"), 1);
  EXPECT_EQ(ws.sampleLength, 5003);
  EXPECT_EQ(Card(0, 5003), data);
  EXPECT_EQ(ws.sampleRate, 12345);
}

TEST_F(Peer, SndFilesAreTheRawBytes) {
  const std::vector<uint8_t> data = Pattern(777, 13);
  Sample(data);
  for (int unsignedData : {0, 1}) {
    ws.unsignedData = (int16_t)unsignedData;
    strcpy(ws.fileName, "RAW.SND");
    Answer("Enter");
    SaveFile();
    const std::string enc = unsignedData ? "unsigned-integer" : "signed-integer";
    const std::string back = Shell("sox -t raw -r 8000 -e " + enc + " -b 8 -c 1 '" + (dir / "RAW.SND").string() +
                                 "' -t raw -e signed-integer -b 8 - 2>/dev/null");
    EXPECT_EQ(Bytes(back), data) << "unsigned " << unsignedData;
  }
}

}  // namespace
