// Files through the real editor, run headless from a script: names typed in
// any case, Save as of a converted sample, the loop a Save writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/editor_run.h"
#include "../support/wav8.h"

namespace {

namespace fs = std::filesystem;

uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
  return (uint32_t)v[at] | (uint32_t)v[at + 1] << 8 | (uint32_t)v[at + 2] << 16 | (uint32_t)v[at + 3] << 24;
}

// A WAV of data with a "smpl" chunk of one loop over [first, last].
std::vector<uint8_t> LoopedWav(const std::vector<uint8_t>& data, uint32_t first, uint32_t last) {
  std::vector<uint8_t> f = Wav8Mono(data, 16000);
  if (data.size() & 1) f.push_back(0);
  std::vector<uint8_t> smpl(8 + 60, 0);
  memcpy(smpl.data(), "smpl", 4);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) smpl[at + i] = (uint8_t)(v >> (8 * i));
  };
  put(4, 60);
  put(8 + 28, 1);
  put(8 + 36 + 8, first);
  put(8 + 36 + 12, last);
  f.insert(f.end(), smpl.begin(), smpl.end());
  const uint32_t riff = (uint32_t)f.size() - 8;
  for (int i = 0; i < 4; ++i) f[4 + i] = (uint8_t)(riff >> (8 * i));
  return f;
}

// The loop of a WAV's "smpl" chunk; false when it has none.
bool SmplLoop(const std::vector<uint8_t>& f, uint32_t* first, uint32_t* last) {
  for (size_t pos = 12; pos + 8 <= f.size();) {
    const uint32_t size = Le32(f, pos + 4);
    if (memcmp(&f[pos], "smpl", 4) == 0 && pos + 8 + 60 <= f.size()) {
      *first = Le32(f, pos + 8 + 36 + 8);
      *last = Le32(f, pos + 8 + 36 + 12);
      return true;
    }
    pos += 8 + size + (size & 1);
  }
  return false;
}

class FilesRoad : public ::testing::Test {
 protected:
  int Run(const std::string& script, std::string* out, const std::string& args = "") {
    const tkrun::Outcome r = tkrun::RunHeadless(dir_, script, args);
    out->append(r.out);
    return r.status;
  }
  std::vector<uint8_t> Read(const std::string& name) { return tkrun::ReadBytes(dir_ / name); }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) { tkrun::WriteBytes(dir_ / name, bytes); }
  tkrun::TempDir dir_{"files_road_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

// The chooser of a File menu entry (its key), the name typed over the name
// field's text and confirmed.
std::string Chosen(const std::string& key, const std::string& name) {
  std::string s = "key f\nwait 200\nkey " + key + "\nwait 500\nclick 380 208\nwait 200\n";
  for (int i = 0; i < 20; ++i) s += "key Backspace\n";
  return s + "type " + name + "\nwait 100\nkey Enter\nwait 1500\n";
}
const char kQuit[] = "key f\nwait 200\nkey q\nwait 500\nkey Enter\nwait 500\n";

// 6170 samples: 10 per column of the waveform area.
std::vector<uint8_t> Song() {
  std::vector<uint8_t> data(6170);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 13 + (i >> 7));
  return data;
}

TEST_F(FilesRoad, ANameTypedInLowerCaseIsTheFileItNames) {
  // A 16-bit WAV typed in lower case converts; a lower-case .wav saves with
  // its header, under the name as typed on the host.
  std::vector<uint8_t> wide = Wav8Mono(std::vector<uint8_t>(2000 * 2), 16000);
  wide[32] = 2;
  wide[34] = 16;
  for (size_t i = 0; i < 2000; ++i) {
    const int16_t v = (int16_t)((int)(i % 200) * 256 - 25600);
    wide[44 + 2 * i] = (uint8_t)v;
    wide[45 + 2 * i] = (uint8_t)(v >> 8);
  }
  const uint32_t rate = 16000 * 2;
  for (int i = 0; i < 4; ++i) wide[28 + i] = (uint8_t)(rate >> (8 * i));
  Write("SPEECH.WAV", wide);
  std::string out;
  ASSERT_EQ(Run("wait 500\n" + Chosen("l", "speech.wav") + Chosen("a", "out1.wav") + kQuit, &out), 0) << out;
  const std::vector<uint8_t> saved = Read("out1.wav");
  ASSERT_EQ(saved.size(), 44u + 2000) << out;
  std::vector<uint8_t> want(2000);
  for (size_t i = 0; i < 2000; ++i) want[i] = (uint8_t)((int)(i % 200) - 100 + 128);
  EXPECT_EQ(saved, Wav8Mono(want, 16000));
}

TEST_F(FilesRoad, SaveAsOfAConvertedSampleOffersAWav) {
  // A FLAC the editor wrote itself, loaded back: Save as proposes SONG.WAV,
  // and Enter takes it; the FLAC stays as it was.
  Write("SONG.WAV", Wav8Mono(Song(), 16000));
  std::string out;
  ASSERT_EQ(Run("wait 500\n" + Chosen("l", "SONG.WAV") + Chosen("a", "SONG.FLA") + Chosen("l", "SONG.FLA") +
                    "key f\nwait 200\nkey a\nwait 500\nkey Enter\nwait 1000\nkey Enter\nwait 1500\n" + kQuit,
                &out),
            0)
      << out;
  const std::vector<uint8_t> flac = Read("SONG.FLA");
  ASSERT_GT(flac.size(), 4u) << out;
  EXPECT_EQ(std::string(flac.begin(), flac.begin() + 4), "fLaC");
  EXPECT_EQ(Read("SONG.WAV"), Wav8Mono(Song(), 16000)) << "overwritten with the same sample";
  fs::remove(dir_ / "SONG.WAV");
  ASSERT_EQ(Run("wait 500\n" + Chosen("l", "SONG.FLA") +
                    "key f\nwait 200\nkey a\nwait 500\nkey Enter\nwait 1500\n" + kQuit,
                &out),
            0)
      << out;
  EXPECT_EQ(Read("SONG.FLA"), flac);
  EXPECT_EQ(Read("SONG.WAV"), Wav8Mono(Song(), 16000));
}

// The four ways a loop comes to be, and the leak: each run loads, sets or
// does not set a loop, saves over the file it loaded (" YES ") and quits.
TEST_F(FilesRoad, SaveWritesOnlyALoopSomethingSet) {
  const std::vector<uint8_t> data = Song();
  const std::vector<uint8_t> looped = LoopedWav(data, 2000, 3999), plain = Wav8Mono(data, 16000);
  const std::string save = "key f\nwait 200\nkey s\nwait 500\nkey Enter\nwait 1500\n";
  const std::string both = Chosen("l", "LOOPED.WAV") + Chosen("l", "PLAIN.WAV");   // Loop stays on
  const std::string fromLooped = Chosen("l", "LOOPED.WAV");
  const struct {
    const char* how;
    std::string script;
    bool loop;
    uint32_t firstLow, firstHigh;   // where the smpl loop's first sample may be
    int64_t last;                   // its last sample; -1: the first
  } cases[] = {
      {"read from the file", fromLooped, true, 2000, 2000, 3999},
      {"left over from the file before", both, false, 0, 0, 0},
      {"Loop turned on", Chosen("l", "PLAIN.WAV") + "move 445 384\nwait 100\nclick 445 384\nwait 300\n",
       true, 0, 0, 6169},
      // The start handle from column 11 to about 111: sample 1000 or so.
      {"a handle dragged", both + "move 9 287\nwait 100\npress left\nwait 100\nmove 60 287\nwait 100\n"
                                  "move 109 287\nwait 100\nrelease left\nwait 300\n",
       true, 900, 1100, 6169},
      // The loop point at column 311: [3000, 3001) or so.
      {"the right button", both + "move 311 150\nwait 100\npress right\nwait 200\nrelease right\nwait 300\n",
       true, 2900, 3100, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Write("LOOPED.WAV", looped);
    Write("PLAIN.WAV", plain);
    std::string out;
    ASSERT_EQ(Run("wait 500\n" + c.script + "move 636 392\nwait 100\n" + save + kQuit, &out), 0) << out;
    const std::vector<uint8_t> f = Read(c.script == fromLooped ? "LOOPED.WAV" : "PLAIN.WAV");
    ASSERT_GE(f.size(), 44u + data.size()) << out;
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 44, f.begin() + 44 + (long)data.size()), data);
    uint32_t first = 0, last = 0;
    ASSERT_EQ(SmplLoop(f, &first, &last), c.loop);
    if (!c.loop) {
      EXPECT_EQ(f, plain);
      continue;
    }
    EXPECT_GE(first, c.firstLow);
    EXPECT_LE(first, c.firstHigh);
    EXPECT_EQ(last, c.last < 0 ? first : (uint32_t)c.last);
  }
}

}  // namespace
