// The spectrum's transform and heights.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "playrec/scope.h"

namespace {

TEST(Fft, AgreesWithADirectTransformOnRandomInput) {
  // The fixed seed gives the same 512 bytes on each run, so a failure can be repeated. The
  // distribution draws int because the standard does not allow it an 8-bit type.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(-128, 127);
  int8_t input[512];
  for (auto& b : input) b = (int8_t)byte(rng);
  Complex data[512];
  Fft(input, data, 9);
  // The transform turns by +theta per step: X[k] = sum x[j] e^{+2 pi i jk/N}.
  double worst = 0;
  for (int k = 0; k < 512; ++k) {
    std::complex<double> sum = 0;
    for (int j = 0; j < 512; ++j) sum += double(input[j]) * std::polar(1.0, 2 * M_PI * j * k / 512);
    worst = std::max(worst, std::abs(sum - std::complex<double>(data[k].re, data[k].im)));
  }
  // Single precision over nine stages of sums of up to 65536.
  EXPECT_LT(worst, 0.5);
}

TEST(Fft, BitReversalOfEightSwapsOneFourAndThreeSix) {
  Complex d[8];
  for (int i = 0; i < 8; ++i) d[i] = Complex{(float)i, 0};
  BitReverse(d, 3);
  // Index 1 is 001 in three bits and reverses to 100, so slot 1 holds 4; 2 (010) reads the same
  // both ways and stays put.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i].re, expected[i]) << i;
}

TEST(SpectrumHeights, ConstantBlockPutsEverythingInTheFirstBin) {
  int8_t input[512];
  for (auto& b : input) b = 64;
  Complex data[512];
  Fft(input, data, 9);
  // 512 samples of 64 add up to 32768, a power of two that float holds exactly, hence the exact
  // comparison.
  EXPECT_EQ(data[0].re, 32768.0f);
  EXPECT_EQ(data[0].im, 0.0f);
  int16_t h[256];
  ComputeSpectrumHeights(data, h, 9);
  EXPECT_EQ(h[0], 38);
  for (int k = 1; k < 256; ++k) EXPECT_EQ(h[k], 0) << k;
}

TEST(SpectrumHeights, SilenceGivesNoHeights) {
  int8_t input[512] = {};
  Complex data[512];
  Fft(input, data, 9);
  int16_t h[256];
  // Filled with 99 first, so that a height left unwritten cannot pass for a zero.
  for (auto& v : h) v = 99;
  ComputeSpectrumHeights(data, h, 9);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(h[k], 0);
}

TEST(InverseFft, UndoesTheForwardTransform) {
  int8_t input[64], output[64];
  // Values stay within -100 to 99 and so fit int8_t: i = 5 gives 85, i = 6 wraps to -78.
  for (int i = 0; i < 64; ++i) input[i] = (int8_t)((i * 37) % 200 - 100);
  Complex data[64];
  Fft(input, data, 6);
  InverseFft(data, output, 6);
  // Truncation towards zero may lose one step.
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(output[i], input[i], 1) << i;
}

}  // namespace
