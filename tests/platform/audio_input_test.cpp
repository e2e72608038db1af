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

// Windows of silence are skipped without filtering; the result must be what
// filtering gives, right up to the frames around a lone click. The second
// ring holds the same frames plus a loud one past every window read, so it
// filters them all.
TEST(AudioInput, SilentCaptureWindowsFilterAsZerosUpToAClick) {
  auto quiet = std::make_unique<audio::CaptureRing>();
  auto loud = std::make_unique<audio::CaptureRing>();
  std::vector<StereoF> frames(3000);
  frames[2000] = {0.25f, -0.5f};
  for (auto* ring : {quiet.get(), loud.get()}) {
    ring->rate_hz = 44100;
    ring->Write(frames.data(), frames.size());
  }
  const StereoF tail[2] = {{}, {0.1f, 0.1f}};
  loud->Write(tail, 2);
  for (double rate : {44100.0, 22050.0}) {
    audio::InputSource a, b;
    a.UseCapture(quiet.get());
    b.UseCapture(loud.get());
    audio::InputCursor ca, cb;
    ca.started = cb.started = true;
    ca.pos = cb.pos = 1900;
    int nonzero = 0;
    while (ca.pos < 2100) {
      const StereoF x = a.Next(&ca, rate), y = b.Next(&cb, rate);
      ASSERT_EQ(x.l, y.l) << rate << " at " << ca.pos;
      ASSERT_EQ(x.r, y.r) << rate << " at " << ca.pos;
      if (x.l != 0) ++nonzero;
    }
    EXPECT_GT(nonzero, 10) << rate;  // the click was heard, not skipped
  }
}

}  // namespace
