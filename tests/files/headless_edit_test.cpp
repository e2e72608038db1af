// The road of an edit through the real editor, run headless from a script:
// Load a WAV from the chooser, drag a block, Cut, click an insert place,
// Paste, Save; the file on disk holds what the edit should give. And bad
// files loaded from the chooser, which must leave the screen and the sample
// (with its name) as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/editor_run.h"
#include "../support/wav8.h"

namespace {

namespace fs = std::filesystem;

class EditRoad : public ::testing::Test {
 protected:
  int Run(const std::string& script, std::string* out) {
    const tkrun::Outcome r = tkrun::RunHeadless(dir_, script);
    out->append(r.out);
    return r.status;
  }
  std::vector<uint8_t> Read(const std::string& name) { return tkrun::ReadBytes(dir_ / name); }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) { tkrun::WriteBytes(dir_ / name, bytes); }
  tkrun::TempDir dir_{"road"};
};

TEST_F(EditRoad, LoadCutPasteSave) {
  // 6170 samples: 10 per column of the waveform area, so the drag from
  // column 111 to 211 marks [1000, 2000).
  std::vector<uint8_t> data(6170);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 13 + (i >> 7));
  Write("SONG.WAV", Wav8Mono(data, 16000));
  const std::string script =
      "wait 500\n"
      "key f\nwait 200\nkey l\nwait 500\n"             // File, Load...
      // The pointer is over the list before the click that picks SONG.WAV.
      "move 230 104\nwait 100\nclick 230 104\nwait 150\nkey Enter\n"
      "wait 1500\n"
      "move 111 150\nwait 100\npress left\nwait 100\n"
      "move 150 150\nwait 100\nmove 211 150\nwait 100\nrelease left\nwait 300\n"
      "key c\nwait 1000\n"                             // Cut
      "key w\nwait 500\n"                              // Show All: the view is [0, 5170)
      "move 411 150\nwait 100\nclick 411 150\nwait 300\n"   // an insert place
      "key t\nwait 1000\n"                             // Paste
      "move 636 392\nwait 100\nsnapshot edited.png\n"
      "key f\nwait 200\nkey s\nwait 500\n"             // File, Save
      "key Enter\nwait 1500\n"                         // " YES ", overwrite
      "key f\nwait 200\nkey q\nwait 500\n";
  std::string out;
  ASSERT_EQ(Run(script, &out), 0) << out;

  // The edit by hand: cut [1000, 2000), then paste it where column 411 of
  // the 5170-sample view points: 400 columns of 5170 / 617 samples, 3351.7.
  std::vector<uint8_t> cut(data.begin(), data.begin() + 1000);
  cut.insert(cut.end(), data.begin() + 2000, data.end());
  const int32_t at = 3351;
  std::vector<uint8_t> want(cut.begin(), cut.begin() + at);
  want.insert(want.end(), data.begin() + 1000, data.begin() + 2000);
  want.insert(want.end(), cut.begin() + at, cut.end());

  const std::vector<uint8_t> saved = Read("SONG.WAV");
  ASSERT_EQ(saved.size(), 44 + want.size()) << out;
  const std::vector<uint8_t> header = Wav8Mono(want, 16000);
  EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 44),
            std::vector<uint8_t>(header.begin(), header.begin() + 44));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 44, saved.end()), want);
}

TEST_F(EditRoad, BadFilesFromTheChooserLeaveTheScreenAndTheSample) {
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 29 + (i >> 6));
  const std::vector<uint8_t> song = Wav8Mono(data, 16000);
  Write("SONG.WAV", song);
  std::vector<uint8_t> stereo = Wav8Mono({1, 2, 3, 4}, 8000), wide = stereo;
  stereo[22] = 2;
  wide[34] = 16;
  // In a coding no library reads: real stereo and 16-bit files convert.
  stereo[20] = wide[20] = 0x34;
  stereo[21] = wide[21] = 0x12;
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int boxes;   // message boxes to answer
  } cases[] = {
      {"STEREO.WAV", stereo, 1},
      {"WIDE.WAV", wide, 1},
      {"EMPTY.WAV", {}, 2},   // not RIFF, then 0 bytes
      {"HEAD.WAV", Wav8Mono({}, 8000), 1},
      {"TRUNC.WAV", std::vector<uint8_t>(song.begin(), song.begin() + 30), 1},
      {"HUGE.SND", std::vector<uint8_t>((1u << 20) + 1, 7), 1},
      {"NONE.WAV", {}, 1},
  };
  // File, Load..., the name typed over the name field's text.
  auto load = [](const std::string& name) {
    std::string s = "key f\nwait 200\nkey l\nwait 500\nclick 380 208\nwait 200\n";
    for (int i = 0; i < 20; ++i) s += "key Backspace\n";
    return s + "type " + name + "\nwait 100\nkey Enter\nwait 1000\n";
  };
  const std::string park = "move 636 392\nwait 200\n";
  std::string script = "wait 500\n" + load("SONG.WAV") + park + "snapshot base.png\n";
  for (const auto& c : cases) {
    if (std::string(c.name) != "NONE.WAV") Write(c.name, c.file);
    script += load(c.name);
    for (int i = 0; i < c.boxes; ++i) script += "key Enter\nwait 600\n";
    script += park + "snapshot " + c.name + ".png\n";
  }
  // Save: the sample and its name are still the old ones.
  script += "key f\nwait 200\nkey s\nwait 500\nkey Enter\nwait 1000\nkey f\nwait 200\nkey q\nwait 500\n";
  std::string out;
  ASSERT_EQ(Run(script, &out), 0) << out;

  const std::vector<uint8_t> base = Read("base.png");
  ASSERT_FALSE(base.empty()) << out;
  for (const auto& c : cases) {
    EXPECT_TRUE(Read(std::string(c.name) + ".png") == base) << c.name << ": the screen changed";
    if (std::string(c.name) != "NONE.WAV") {
      EXPECT_EQ(Read(c.name), c.file) << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "NONE.WAV"));
  EXPECT_EQ(Read("SONG.WAV"), song);
}

// The evaluator window's RECALL brings back a shorter sample under a block
// marked past its end: every block command then refuses, and Save writes
// the recalled sample as it is.
TEST_F(EditRoad, BlockPastARecalledSampleIsRefused) {
  std::vector<uint8_t> shortData(1000), longData(6170);
  for (size_t i = 0; i < shortData.size(); ++i) shortData[i] = (uint8_t)(i * 7 + 3);
  for (size_t i = 0; i < longData.size(); ++i) longData[i] = (uint8_t)(i * 13 + 5);
  Write("A.WAV", Wav8Mono(shortData, 16000));
  const struct {
    const char* name;
    const char* keys;   // script lines of the command, the message box answered after them
  } cases[] = {
      {"cut", "key c\n"},
      {"erase", "move 450 250\nkey i\nwait 200\nkey e\n"},
      {"trim", "key m\n"},
      {"paste", "key t\n"},
      {"save block", "move 450 250\nkey i\nwait 200\nkey s\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("B.WAV", Wav8Mono(longData, 16000));
    const std::string script =
        std::string("wait 500\n") +
        "key f\nwait 200\nkey l\nwait 500\n"              // Load A.WAV, the first row
        "move 230 104\nwait 100\nclick 230 104\nwait 150\nkey Enter\nwait 1500\n"
        "key h\nwait 1000\n"                              // Hold
        "key f\nwait 200\nkey l\nwait 500\n"              // Load B.WAV, the second row
        "move 230 112\nwait 100\nclick 230 112\nwait 150\nkey Enter\nwait 1500\n"
        "move 111 150\nwait 100\npress left\nwait 100\n"  // [1000, 2000) into the buffer
        "move 211 150\nwait 100\nrelease left\nwait 300\nkey y\nwait 500\n"
        "move 311 150\nwait 100\npress left\nwait 100\n"  // mark [3000, 4000)
        "move 411 150\nwait 100\nrelease left\nwait 300\n"
        "move 450 250\nwait 100\n"
        "key e\nwait 300\nkey x\nwait 500\n"              // Effects, Expression...
        "key r\nwait 1500\nkey Esc\nwait 500\n"           // RECALL, EXIT
        + c.keys + "wait 1000\nkey Enter\nwait 500\n" +   // "   No block marked   ", OKEY
        "key f\nwait 200\nkey s\nwait 500\nkey Enter\nwait 1500\n"  // Save, overwrite
        "key f\nwait 200\nkey q\nwait 500\nkey Enter\nwait 500\n";
    std::string out;
    ASSERT_EQ(Run(script, &out), 0) << out;
    EXPECT_EQ(Read("B.WAV"), Wav8Mono(shortData, 16000));
    size_t wavs = 0;
    for (const auto& e : fs::directory_iterator(dir_)) wavs += e.path().extension() == ".WAV";
    EXPECT_EQ(wavs, 2u);  // no block file
  }
}

}  // namespace
