// The band-limited resampler: exact at equal rates, clean when it changes
// the rate, and the same whichever way the stream is cut into pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/audio/resampler.h"

namespace {

using audio::StereoF;
using audio::StreamResampler;

// Power of one frequency in the left channel (Goertzel), as an amplitude.
double Amplitude(const std::vector<StereoF>& x, size_t from, double hz, double rate_hz) {
  const double w = 2 * M_PI * hz / rate_hz;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < x.size(); ++i) {
    const double s0 = x[i].l + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(x.size() - from);
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / n;
}

std::vector<StereoF> Stream(StreamResampler* r, const std::vector<StereoF>& in, std::mt19937* cut) {
  std::vector<StereoF> out;
  StereoF buf[700];
  size_t i = 0;
  while (i < in.size()) {
    size_t n = cut ? 1 + (*cut)() % 500 : 256;
    n = std::min({n, in.size() - i, r->Room()});
    r->Push(in.data() + i, n);
    i += n;
    size_t got;
    while ((got = r->Pull(buf, 1 + (cut ? (*cut)() % 699 : 699))) > 0) out.insert(out.end(), buf, buf + got);
  }
  return out;
}

TEST(AudioResampler, EqualRatesPassTheSignalThroughUnchanged) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<StereoF> in(20000);
  for (auto& f : in) f = {u(rng), u(rng)};
  StreamResampler r;
  r.Reset(44100, 44100);
  const auto out = Stream(&r, in, &rng);
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(out[i].l, in[i].l) << i;
    ASSERT_EQ(out[i].r, in[i].r) << i;
  }
}

TEST(AudioResampler, UpsamplingKeepsThePitchAndLeavesNoImages) {
  // The card at 32 voices to the device rate: a 1 kHz tone, and where its
  // images would land if the kernel let them through.
  const double in_hz = 19293, out_hz = 44100;
  std::vector<StereoF> in(static_cast<size_t>(in_hz));
  for (size_t i = 0; i < in.size(); ++i) {
    const float v = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * i / in_hz));
    in[i] = {v, v};
  }
  StreamResampler r;
  r.Reset(static_cast<uint32_t>(in_hz), static_cast<uint32_t>(out_hz));
  const auto out = Stream(&r, in, nullptr);
  EXPECT_NEAR(static_cast<double>(out.size()), out_hz, 64);
  EXPECT_NEAR(Amplitude(out, 1000, 1000, out_hz), 0.5, 0.005);
  for (double image : {in_hz - 1000, in_hz + 1000, 2 * in_hz - 1000})
    EXPECT_LT(Amplitude(out, 1000, image, out_hz), 0.5 * 1e-4) << image << " Hz";  // below -80 dB
}

TEST(AudioResampler, StreamMatchesTheWholeSignalResampledAtOnce) {
  // Long enough to wrap the history several times, cut at random.
  const uint32_t in_hz = 25725, out_hz = 44100;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<StereoF> in(40000);
  for (auto& f : in) f = {u(rng), u(rng)};
  StreamResampler r;
  r.Reset(in_hz, out_hz);
  const auto out = Stream(&r, in, &rng);
  ASSERT_GT(out.size(), 60000u);
  for (size_t j = 0; j < out.size(); j += 97) {
    const StereoF want = audio::BandLimitedAt(in.data(), in.size(), j * static_cast<double>(in_hz) / out_hz, 0.92);
    ASSERT_NEAR(out[j].l, want.l, 1e-4) << j;
    ASSERT_NEAR(out[j].r, want.r, 1e-4) << j;
  }
}

TEST(AudioResampler, BandLimitedReadOfAHigherRateRemovesWhatCannotBeKept) {
  // 44.1 kHz material read at 11025 Hz: 1 kHz stays, 9 kHz (above the new
  // Nyquist frequency) must not fold down to 2025 Hz.
  const double src_hz = 44100, dst_hz = 11025;
  std::vector<StereoF> in(44100);
  for (size_t i = 0; i < in.size(); ++i) {
    const float v = static_cast<float>(0.4 * std::sin(2 * M_PI * 1000 * i / src_hz) +
                                       0.4 * std::sin(2 * M_PI * 9000 * i / src_hz));
    in[i] = {v, v};
  }
  std::vector<StereoF> out;
  for (double pos = 0; pos < in.size(); pos += src_hz / dst_hz)
    out.push_back(audio::BandLimitedAt(in.data(), in.size(), pos, dst_hz / src_hz));
  EXPECT_NEAR(Amplitude(out, 200, 1000, dst_hz), 0.4, 0.01);
  EXPECT_LT(Amplitude(out, 200, 2025, dst_hz), 0.4 * 1e-3);
}

}  // namespace
