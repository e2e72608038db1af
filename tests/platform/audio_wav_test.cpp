// Sound files in and out: every common PCM layout read back to the same
// values, other formats read, unreadable files refused, and a written file
// valid before closing.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/wav.h"

namespace {

void Put(std::vector<uint8_t>* b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put(std::vector<uint8_t>* b, std::initializer_list<uint8_t> bytes) {
  for (uint8_t c : bytes) b->push_back(c);
}

std::string Save(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// A WAV with a LIST chunk before "fmt " and an odd-sized one before "data",
// as editors write them.
std::vector<uint8_t> Wav(int format, int bits, int channels, uint32_t rate, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Put(&f, {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'});
  const int block = channels * bits / 8;
  Put(&f, {'f', 'm', 't', ' '});
  Put(&f, 16, 4);
  Put(&f, static_cast<uint32_t>(format), 2);
  Put(&f, static_cast<uint32_t>(channels), 2);
  Put(&f, rate, 4);
  Put(&f, rate * static_cast<uint32_t>(block), 4);
  Put(&f, static_cast<uint32_t>(block), 2);
  Put(&f, static_cast<uint32_t>(bits), 2);
  Put(&f, {'j', 'u', 'n', 'k', 1, 0, 0, 0, 0x55, 0});
  Put(&f, {'d', 'a', 't', 'a'});
  Put(&f, static_cast<uint32_t>(data.size()), 4);
  for (uint8_t c : data) f.push_back(c);
  return f;
}

TEST(AudioWav, ReadsEveryCommonLayoutToTheSameValues) {
  // Three frames: silence, +half scale, -half scale (left); right the negation.
  struct Case {
    const char* name;
    int format, bits, channels;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"8-bit mono", 1, 8, 1, {128, 192, 64}},
      {"8-bit stereo", 1, 8, 2, {128, 128, 192, 64, 64, 192}},
      {"16-bit mono", 1, 16, 1, {0, 0, 0x00, 0x40, 0x00, 0xC0}},
      {"16-bit stereo", 1, 16, 2, {0, 0, 0, 0, 0x00, 0x40, 0x00, 0xC0, 0x00, 0xC0, 0x00, 0x40}},
      {"24-bit mono", 1, 24, 1, {0, 0, 0, 0, 0, 0x40, 0, 0, 0xC0}},
      {"32-bit float mono", 3, 32, 1, {0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0xBF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Save("audio_layout.wav", Wav(c.format, c.bits, c.channels, 8000, c.data));
    std::vector<audio::StereoF> frames;
    uint32_t rate = 0;
    std::string error;
    ASSERT_TRUE(audio::ReadWav(path, &frames, &rate, &error)) << error;
    EXPECT_EQ(rate, 8000u);
    ASSERT_EQ(frames.size(), 3u);
    const float want_l[] = {0, 0.5f, -0.5f};
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(frames[i].l, want_l[i]) << i;
      EXPECT_FLOAT_EQ(frames[i].r, c.channels == 1 ? want_l[i] : -want_l[i]) << i;
    }
  }
}

// The inputs take what people have: lossless and lossy files of other
// formats, made by sox and ffmpeg, read as the tone they hold.
TEST(AudioWav, ReadsTheFormatsTheLibraryReads) {
  if (std::system("sox --version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "sox or ffmpeg is not installed";
  const std::string base = testing::TempDir() + std::to_string(getpid()) + "_audio_in";
  const std::string lavfi = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=1000:sample_rate=48000:duration=0.5' "
                            "-af volume=4 -ac 1 ";   // the source is at 1/8
  const struct {
    const char* ext;
    std::string make;
    long slack_frames;   // lossy coders pad the start and the end
  } cases[] = {
      {".flac", "sox -D -n -r 48000 -c 1 -b 16 FILE synth 0.5 sine 1000 vol 0.5", 0},
      {".wav", "sox -D -n -r 48000 -c 2 -b 24 FILE synth 0.5 sine 1000 vol 0.5", 0},
      {".ogg", lavfi + "-c:a libvorbis FILE", 2048},
      {".mp3", lavfi + "-c:a libmp3lame -b:a 192k FILE", 2400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string path = base + c.ext;
    std::string cmd = c.make;
    cmd.replace(cmd.find("FILE"), 4, "'" + path + "'");
    ASSERT_EQ(std::system((cmd + " 2>/dev/null").c_str()), 0);
    std::vector<audio::StereoF> frames;
    uint32_t rate = 0;
    std::string error;
    ASSERT_TRUE(audio::ReadWav(path, &frames, &rate, &error)) << error;
    std::remove(path.c_str());
    EXPECT_EQ(rate, 48000u);
    EXPECT_NEAR((double)frames.size(), 24000.0, (double)c.slack_frames);
    // A sine of amplitude 0.5 in the middle: RMS 0.354 on both sides.
    double sl = 0, sr = 0;
    for (size_t i = 4000; i < 20000; ++i) {
      sl += frames[i].l * frames[i].l;
      sr += frames[i].r * frames[i].r;
    }
    EXPECT_NEAR(std::sqrt(sl / 16000), 0.3536, 0.02);
    EXPECT_NEAR(std::sqrt(sr / 16000), 0.3536, 0.02);
  }
}

TEST(AudioWav, RefusesWhatItCannotRead) {
  std::vector<audio::StereoF> frames;
  uint32_t rate = 0;
  std::string error;
  EXPECT_FALSE(audio::ReadWav(testing::TempDir() + std::to_string(getpid()) + "_audio_does-not-exist.wav", &frames, &rate, &error));
  const std::string text = Save("audio_text.wav", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});
  EXPECT_FALSE(audio::ReadWav(text, &frames, &rate, &error));
  const std::string adpcm = Save("audio_adpcm.wav", Wav(2, 4, 1, 8000, {1, 2, 3, 4}));
  EXPECT_FALSE(audio::ReadWav(adpcm, &frames, &rate, &error));
  EXPECT_FALSE(error.empty());
}

TEST(AudioWav, WriterKeepsTheHeaderValidWhileItWrites) {
  const std::string path = testing::TempDir() + std::to_string(getpid()) + "_audio_sink.wav";
  audio::WavWriter w;
  ASSERT_TRUE(w.Open(path, 44100));
  std::vector<int16_t> lr(2 * 30000);
  for (size_t i = 0; i < lr.size(); ++i) lr[i] = static_cast<int16_t>(i * 13);
  w.Write(lr.data(), 30000);  // more than half a second: the header is brought up to date
  std::vector<audio::StereoF> frames;
  uint32_t rate = 0;
  std::string error;
  ASSERT_TRUE(audio::ReadWav(path, &frames, &rate, &error)) << error;
  EXPECT_EQ(frames.size(), 30000u);
  w.Write(lr.data(), 100);
  w.Close();
  ASSERT_TRUE(audio::ReadWav(path, &frames, &rate, &error)) << error;
  ASSERT_EQ(frames.size(), 30100u);
  EXPECT_EQ(rate, 44100u);
  EXPECT_FLOAT_EQ(frames[5].l, static_cast<int16_t>(10 * 13) / 32768.0f);
  EXPECT_FLOAT_EQ(frames[5].r, static_cast<int16_t>(11 * 13) / 32768.0f);
}

}  // namespace
