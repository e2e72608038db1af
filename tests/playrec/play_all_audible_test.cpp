// Play All through the real editor: a 440 Hz sine in the card's memory,
// taken with "rip" and started with the All button, comes out of the card's
// output at 440 Hz and stops at the sample's end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/editor_run.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t> LeftChannelOfWav(const std::string& path, int* rate) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  std::vector<int16_t> left;
  if (bytes.size() < 44) return left;
  *rate = *(const int32_t*)&bytes[24];
  const int channels = *(const int16_t*)&bytes[22];
  // Walk to the data chunk.
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id(&bytes[at], 4);
    const uint32_t size = *(const uint32_t*)&bytes[at + 4];
    if (id == "data") {
      const int16_t* s = (const int16_t*)&bytes[at + 8];
      const size_t frames = std::min<size_t>(size, bytes.size() - at - 8) / 2 / channels;
      for (size_t i = 0; i < frames; ++i) left.push_back(s[i * channels]);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return left;
}

TEST(PlayAll, SineComesOutAtItsPitchAndStopsAtTheEnd) {
#ifndef TK_TONEKILN_BIN
  GTEST_SKIP() << "no editor binary";
#else
  const tkrun::TempDir dir("play_all");
  // Two seconds of a 440 Hz sine at 22050 Hz, then silence.
  std::vector<char> image(1 << 20, 0);
  for (int i = 0; i < 44100; ++i)
    image[i] = (char)(int8_t)std::lround(100 * std::sin(2 * M_PI * 440 * i / 22050.0));
  std::ofstream(dir / "card.bin", std::ios::binary).write(image.data(), (std::streamsize)image.size());
  // The All button of the Control window; then quit through File, Quit.
  const tkrun::Outcome r = tkrun::RunHeadless(dir, "wait 1500\nclick 45 356\nwait 3500\nkey f\nkey q\nwait 500\n",
                                              "--card-image card.bin --audio-out out.wav rip", 60);
  ASSERT_EQ(r.status, 0) << r.out;
  int rate = 0;
  const std::vector<int16_t> left = LeftChannelOfWav((dir / "out.wav").string(), &rate);
  ASSERT_EQ(rate, 44100);
  // The loud stretch: where the sound is, and how long.
  size_t first = 0, last = 0;
  for (size_t i = 0; i < left.size(); ++i)
    if (std::abs(left[i]) > 500) {
      if (!first) first = i;
      last = i;
    }
  ASSERT_GT(last, first);
  EXPECT_NEAR((double)(last - first) / rate, 2.0, 0.05) << "the voice stops at the sample's end";
  // Count rising zero crossings over one second in the middle.
  const size_t from = first + rate / 4, to = from + rate;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) crossings += left[i - 1] < 0 && left[i] >= 0;
  EXPECT_NEAR(crossings, 440, 1);
#endif
}

}  // namespace
