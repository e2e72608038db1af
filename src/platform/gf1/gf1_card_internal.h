// Inside the card: what its register side (gf1_card.cpp) and its mixer
// (gf1_mix.cpp) share. Not for other layers.
#pragma once
#include <cmath>
#include <cstdint>

#include "platform/gf1/gf1_card.h"

namespace machine::gf1 {

inline constexpr uint32_t kPosMask = (kMaxDramBytes << 9) - 1;  // positions wrap modulo 1 MB

// Linear pan law: left = (15 - p) / 15, right = p / 15.
struct PanTable {
  float l[16], r[16];
  PanTable() {
    for (int p = 0; p < 16; ++p) {
      l[p] = (15 - p) / 15.0f;
      r[p] = p / 15.0f;
    }
  }
};
inline const PanTable kPan;

inline int16_t Clip16(float x) {
  if (x >= 32767.0f) return 32767;
  if (x <= -32768.0f) return -32768;
  return static_cast<int16_t>(std::lrintf(x));
}

// Takes the lock only when an audio thread shares the card.
class Gf1Card::Guard {
 public:
  explicit Guard(Gf1Card* c) : c_(c) {
    if (c_->threaded_) c_->mu_.lock();
  }
  ~Guard() {
    if (c_->threaded_) c_->mu_.unlock();
  }

 private:
  Gf1Card* c_;
};

}  // namespace machine::gf1
