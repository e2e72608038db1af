// A card input reading the host capture ring: at its own rate, holding when
// it catches up with the newest frames, jumping when left far behind.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/input_source.h"

namespace {

using audio::StereoF;

void Feed(audio::CaptureRing* ring, size_t frames, double hz, uint64_t* t) {
  std::vector<StereoF> buf(frames);
  for (auto& f : buf) {
    const float v = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>((*t)++) / 44100));
    f = {v, -v};
  }
  ring->Write(buf.data(), buf.size());
}

TEST(AudioInput, CaptureIsReadAtTheAskedRateAndFollowsTheWriter) {
  auto ring = std::make_unique<audio::CaptureRing>();
  ring->rate_hz = 44100;
  uint64_t t = 0;
  Feed(ring.get(), 4410, 1000, &t);
  audio::InputSource in;
  in.UseCapture(ring.get());
  audio::InputCursor c;
  in.Start(&c);
  // 450 frames at 22050 Hz take 900 capture frames: all behind the writer.
  std::vector<float> got;
  for (int i = 0; i < 450; ++i) {
    const StereoF v = in.Next(&c, 22050);
    EXPECT_NEAR(v.r, -v.l, 1e-6);
    got.push_back(v.l);
  }
  int crossings = 0;
  float peak = 0;
  for (size_t i = 1; i < got.size(); ++i) {
    if (got[i - 1] < 0 && got[i] >= 0) ++crossings;
    peak = std::max(peak, std::fabs(got[i]));
  }
  EXPECT_NEAR(crossings, 450 * 1000 / 22050, 1);  // a 1 kHz tone still
  EXPECT_NEAR(peak, 0.5, 0.02);

  // Starved: the reader holds just behind the newest frame instead of running past it.
  for (int i = 0; i < 2000; ++i) in.Next(&c, 22050);
  EXPECT_LE(c.pos, static_cast<double>(ring->Written()));
  EXPECT_GT(c.pos, static_cast<double>(ring->Written()) - 40);

  // Left far behind (the writer went on by most of the ring): it jumps forward.
  Feed(ring.get(), audio::CaptureRing::kCapacity - 1000, 1000, &t);
  in.Next(&c, 22050);
  EXPECT_GT(c.pos, static_cast<double>(ring->Written()) - 2000);
}

}  // namespace
