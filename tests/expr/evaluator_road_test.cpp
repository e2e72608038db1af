// The evaluator through the real editor, run headless from a script: the
// Effects menu's window calculates a formula typed into it, then an
// Expressions menu slot from the settings asks for f and calculates its
// file, a slot whose file is missing changes nothing, and the saved WAV
// holds what the two formulas give. The window's PLAY is heard, and its
// HOLD and RECALL undo a calculation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/editor_run.h"
#include "../support/wav8.h"

namespace {

namespace fs = std::filesystem;

// A sample value v stored as the calculation stores it.
int Store(float v) {
  float w = v * 127.0f;
  if (w >= 127.0f) w = 127.0f;
  else if (w <= -128.0f) w = -128.0f;
  return (int)w;
}

class EvaluatorRoad : public ::testing::Test {
 protected:
  int Run(const std::string& script, std::string* out, const std::string& options = "") {
    const tkrun::Outcome r = tkrun::RunHeadless(dir_, script, options);
    out->append(r.out);
    return r.status;
  }
  void Write(const fs::path& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  tkrun::TempDir dir_{"exproad"};
};

TEST_F(EvaluatorRoad, WindowAndMenuSlots) {
  // 6170 samples, 10 per column of the waveform area: the drag from column
  // 111 to 211 marks [1000, 2000). Every byte value occurs in the block.
  std::vector<uint8_t> data(6170);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 37 + 11);
  const std::vector<uint8_t> wav = Wav8Mono(data, 16000);
  Write("SONG.WAV", std::string(wav.begin(), wav.end()));
  fs::create_directories(dir_ / "EXPS");  // listed by the chooser before SONG.WAV
  Write("EXPS/SCALE.EXP", "f*s(n)");
  std::string settings = "version=2.0\nautohold=0\nexppath=EXPS\n";
  const char* files[10] = {"SCALE", "MISSING"};
  for (int i = 0; i < 10; ++i) {
    settings += "expfile" + std::to_string(i) + "=" + (files[i] ? files[i] : "") + "\n";
    settings += "expreq" + std::to_string(i) + "=" + (i == 0 ? "1" : "0") + "\n";
    settings += "expfreq" + std::to_string(i) + "=3\n";
  }
  Write("tonekiln.set", settings);

  const std::string script =
      "wait 500\n"
      "key f\nwait 200\nkey l\nwait 500\n"  // File, Load...: SONG.WAV is the second row
      "move 230 112\nwait 100\nclick 230 112\nwait 150\nkey Enter\nwait 1500\n"
      "move 111 150\nwait 100\npress left\nwait 100\n"
      "move 150 150\nwait 100\nmove 211 150\nwait 100\nrelease left\nwait 300\n"
      // Off the pull-downs, so that the pointer chooses no entry.
      "move 450 250\nwait 100\n"
      "key e\nwait 300\nkey x\nwait 500\n"  // Effects, Expression...
      "key e\nwait 200\ntype -s(n)\nkey Enter\nwait 300\n"
      "key Enter\nwait 1500\n"              // CALC
      "key Esc\nwait 500\n"                 // EXIT
      // Slot 0 asks for f: its default 3 replaced by 0.5.
      "key x\nwait 300\nkey 0\nwait 500\n"
      "key Backspace\nkey Backspace\ntype 0.5\nkey Enter\nwait 1500\n"
      // Slot 1's file is not there: a message, nothing calculated.
      "key x\nwait 300\nkey 1\nwait 500\nkey Enter\nwait 500\n"
      "key f\nwait 200\nkey s\nwait 500\nkey Enter\nwait 1500\n"  // Save, " YES "
      "key f\nwait 200\nkey q\nwait 500\n";
  std::string out;
  ASSERT_EQ(Run(script, &out), 0) << out;

  // The WAV's bytes are unsigned, the card's signed.
  std::vector<uint8_t> want = data;
  for (size_t i = 1000; i < 2000; ++i) {
    const int inverted = Store(0.0f - (float)(data[i] - 128) / 127.0f);
    want[i] = (uint8_t)(Store(0.5f * ((float)inverted / 127.0f)) + 128);
  }
  std::ifstream in(dir_ / "SONG.WAV", std::ios::binary);
  const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(saved.size(), 44 + want.size()) << out;
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(saved[44 + i], want[i]) << "sample " << i;
}

TEST_F(EvaluatorRoad, PlayHoldAndRecall) {
  std::vector<uint8_t> data(6170);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 37 + 11);
  const std::vector<uint8_t> wav = Wav8Mono(data, 16000);
  Write("SONG.WAV", std::string(wav.begin(), wav.end()));
  // The audio file is there before the chooser lists the folder: SONG.WAV
  // is its second row.
  const std::string script =
      "wait 500\n"
      "key f\nwait 200\nkey l\nwait 500\n"
      "move 230 112\nwait 100\nclick 230 112\nwait 150\nkey Enter\nwait 1500\n"
      "move 111 150\nwait 100\npress left\nwait 100\n"
      "move 150 150\nwait 100\nmove 211 150\nwait 100\nrelease left\nwait 300\n"
      "move 450 250\nwait 100\n"
      "key e\nwait 300\nkey x\nwait 500\n"
      "key p\nwait 1000\n"                                                // PLAY: the block once
      "key e\nwait 200\ntype -s(n)\nkey Enter\nwait 300\nkey Enter\nwait 1500\n"  // CALC
      "key o\nwait 1500\n"                                                // HOLD
      "key e\nwait 200\n"
      "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
      "type 0\nkey Enter\nwait 300\nkey Enter\nwait 1500\n"              // CALC: silence
      "key r\nwait 2000\n"                                                // RECALL
      "key Esc\nwait 500\n"
      "key f\nwait 200\nkey s\nwait 500\nkey Enter\nwait 1500\n"
      "key f\nwait 200\nkey q\nwait 500\n";
  std::string out;
  ASSERT_EQ(Run(script, &out, "--audio-out OUT.WAV"), 0) << out;

  std::ifstream in(dir_ / "SONG.WAV", std::ios::binary);
  const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // RECALL brings back the inverted block that HOLD kept, not the silence.
  std::vector<uint8_t> want = data;
  for (size_t i = 1000; i < 2000; ++i) want[i] = (uint8_t)(Store(0.0f - (float)(data[i] - 128) / 127.0f) + 128);
  ASSERT_EQ(saved.size(), 44 + want.size()) << out;
  EXPECT_TRUE(std::equal(want.begin(), want.end(), saved.begin() + 44));

  // 16-bit stereo at 44100 Hz after a 44-byte header: the sound lasts as
  // long as the 1000-sample block at 16000 Hz.
  std::ifstream heard(dir_ / "OUT.WAV", std::ios::binary);
  const std::vector<char> audio((std::istreambuf_iterator<char>(heard)), std::istreambuf_iterator<char>());
  ASSERT_GT(audio.size(), 44u);
  long first = -1, last = -1;
  for (size_t at = 44; at + 4 <= audio.size(); at += 4) {
    int16_t left;
    std::memcpy(&left, &audio[at], 2);
    if (left > 200 || left < -200) {
      const long frame = (long)(at - 44) / 4;
      if (first < 0) first = frame;
      last = frame;
    }
  }
  ASSERT_GE(first, 0) << "PLAY was not heard";
  EXPECT_NEAR((last - first) / 44100.0, 1000 / 16000.0, 0.005);
}

}  // namespace
