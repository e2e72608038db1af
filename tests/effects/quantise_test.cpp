// What every effect writes: rounding half away from zero, then clamping.
#include <gtest/gtest.h>

#include "effects/effect_stream.h"

namespace {

TEST(Quantise, RoundsHalfAwayAndClamps) {
  struct Case { double v; int want; } cases[] = {
      {0, 0}, {0.5, 1}, {-0.5, -1}, {0.49999999999999994, 0}, {1.5, 2}, {2.5, 3}, {-2.5, -3},
      {6.25, 6}, {12.5, 13}, {127.4, 127}, {127.5, 127}, {1e9, 127}, {-128.4, -128},
      {-128.5, -128}, {-1e9, -128}, {-0.2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QuantiseSample(c.v), c.want) << c.v;
}

}  // namespace
