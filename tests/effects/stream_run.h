// Runs an effect stream over a vector the way a command runs it over card
// memory: pushes in chunks through one buffer (scribbled over once the
// stream has let go of it), pulls into a bounded buffer, and checks the
// in-place rule at every pull.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/effect_stream.h"

namespace fxtest {

inline std::vector<int> RunStream(EffectStream& s, const std::vector<int>& x, int32_t chunk = 4096,
                                  int32_t cap = 4096) {
  const int64_t n = (int64_t)x.size();
  const int64_t growth = std::max<int64_t>(0, s.ResultLength() - n);
  std::vector<int8_t> in((size_t)chunk), out((size_t)cap);
  std::vector<int> y;
  int64_t pushed = 0;
  auto drain = [&] {
    for (int32_t k; (k = s.Pull(out.data(), cap)) > 0;) {
      y.insert(y.end(), out.begin(), out.begin() + k);
      if (pushed < n) {
        EXPECT_LE((int64_t)y.size(), pushed + growth) << "pulled ahead of the input";
      }
    }
  };
  while (pushed < n) {
    const int32_t k = (int32_t)std::min<int64_t>(chunk, n - pushed);
    std::copy(x.begin() + pushed, x.begin() + pushed + k, in.begin());
    s.Push(in.data(), k);
    pushed += k;
    drain();
    std::fill(in.begin(), in.end(), (int8_t)0x5A);
  }
  s.End();
  drain();
  EXPECT_EQ((int64_t)y.size(), s.ResultLength());
  return y;
}

// The work block a stream asks for, as a command would farmalloc it.
struct Work {
  explicit Work(uint32_t bytes) : block(bytes / 8 + 1) {}
  void* get() { return block.data(); }
  std::vector<uint64_t> block;
};

inline std::vector<int> Impulse(int n, int value = 100, int at = 0) {
  std::vector<int> v((size_t)n, 0);
  v[(size_t)at] = value;
  return v;
}

}  // namespace fxtest
