// The card's mixer: voices rendered at the mix rate with interpolation,
// volume, ramps and pan, and the output pipeline to the host device and the
// WAV sink. The lock and thread rule are gf1_card.h's.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gf1/gf1_card.h"
#include "platform/gf1/gf1_card_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"

namespace machine::gf1 {

// ---- mixing --------------------------------------------------------------

void Gf1Card::RenderBlock(size_t n, int16_t* out) {
  // With the chip in reset or the DAC off the output is silent and the voices
  // freeze. A block in which no voice runs is silence without mixing it
  // (what an idle editor's audio callback asks for all the time).
  const bool mixing = AnythingRuns();
  // Voices add into mixf_, so it has to be cleared first. The mute test comes after this step, so
  // a muted card still moves positions and ramps and collects IRQ flags.
  if (mixing) {
    std::memset(mixf_, 0, sizeof(float) * 2 * n);
    for (int i = 0; i < active_; ++i) RenderVoice(i, mixf_, n);
  }
  if ((mix_ & 0x02) || !mixing) {
    std::memset(out, 0, sizeof(int16_t) * 2 * n);
  } else {
    for (size_t i = 0; i < 2 * n; ++i) out[i] = Clip16(mixf_[i]);
  }
  // Runs after the voice loop, when the pending bits of the whole block have been gathered; a hit
  // in the middle of a block reaches the line only here.
  UpdateLine();
}

// Adds n stereo frames of one voice to mix. It works on local copies of the voice state,
// alternating between runs of plain frames and single event frames, and stores the copies back at
// the end. Either of the two low control bits stops the wave or the ramp, each independently of
// the other.
void Gf1Card::RenderVoice(int index, float* mix, size_t n) {
  Voice& v = voice_[index];
  bool wave = !(v.ctrl & 3);
  bool ramp = !(v.ramp_ctrl & 3);
  if (!wave && !ramp) return;
  const uint8_t* dram = dram_.data();
  const uint32_t bit = 1u << index;
  uint32_t pos = v.pos;
  uint8_t ctrl = v.ctrl;
  uint8_t rctrl = v.ramp_ctrl;
  int vol = v.vol;
  uint32_t ramp_count = v.ramp_count;
  // The top two rate bits choose an update every 1, 8, 64 or 512 frames and the low six the step:
  // rate 0x85 moves the volume by 5 every 64 frames.
  const uint32_t ramp_period = 1u << (3 * (v.ramp_rate >> 6));
  const int ramp_inc = v.ramp_rate & 0x3F;
  const int ramp_lo = v.ramp_start << 4, ramp_hi = v.ramp_end << 4;
  const float pl = kPan.l[v.pan], pr = kPan.r[v.pan];
  // Positions carry 9 fraction bits, so the reset value 0x400 gives 512, one whole sample per
  // frame.
  const int64_t inc = v.fc >> 1;
  const int64_t start = v.start, end = v.end;
  // This bit sits in the ramp control register but governs the wave: without looping, the voice
  // runs on past its boundary instead of stopping there.
  const bool rollover = v.ramp_ctrl & 0x04;
  uint32_t wave_hits = 0, ramp_hits = 0;

  size_t i = 0;
  for (;;) {
    // Frames up to the next event (a boundary hit or a ramp update) go
    // through a tight loop with a fixed gain; the event frame takes the full
    // path below.
    size_t plain = n - i;
    if (ramp) {
      // Stops one frame short of the update: with a period of 8 and a count of 5, two plain frames
      // bring the count to 7 and the event frame makes it 8.
      const size_t to_update = ramp_count + 1 < ramp_period ? ramp_period - 1 - ramp_count : 0;
      plain = std::min(plain, to_update);
    }
    if (wave && inc > 0) {
      const bool down = ctrl & 0x40;
      const bool past = down ? pos <= start : pos >= end;
      int64_t room;
      if (past && rollover && !(ctrl & 0x08)) room = down ? pos : kPosMask - pos;  // no crossing ahead until the wrap
      else if (past) room = 0;
      else room = down ? pos - start : end - pos;
      // The largest number of steps that stays strictly short of the boundary. With room 1024 and
      // inc 512 it is 1; the next step lands exactly on the boundary and must take the event path.
      plain = std::min<size_t>(plain, room > 0 ? static_cast<size_t>((room - 1) / inc) : 0);
    }
    if (plain > 0) {
      if (wave) {
        const float g = gain_[vol];
        // A negative step relies on unsigned wraparound to subtract. The loops below don't mask
        // pos, because plain was limited so that it cannot leave its range.
        const uint32_t step = (ctrl & 0x40) ? static_cast<uint32_t>(-inc) : static_cast<uint32_t>(inc);
        float* m = mix + 2 * i;
        if (ctrl & 0x04) {
          const float gl = g * pl * (1.0f / 512), gr = g * pr * (1.0f / 512);
          for (size_t k = 0; k < plain; ++k) {
            const uint32_t a = pos >> 9;
            const int frac = static_cast<int>(pos & 0x1FF);
            const uint32_t b0 = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
            const uint32_t b1 = (a & 0xC0000) | (((a + 1) & 0x1FFFF) << 1);
            const int s0 = static_cast<int16_t>(dram[b0] | (dram[b0 + 1] << 8));
            const int s1 = static_cast<int16_t>(dram[b1] | (dram[b1 + 1] << 8));
            // Interpolated in integers scaled by 512: s0 = 100, s1 = 200, frac = 128 gives 64000,
            // or 125 once the 1/512 folded into the gain is applied.
            const float sv = static_cast<float>(s0 * 512 + (s1 - s0) * frac);
            m[2 * k] += sv * gl;
            m[2 * k + 1] += sv * gr;
            pos += step;
          }
        } else {
          // 0.5 is 256 / 512: it removes the fraction scale and lifts 8-bit samples to the 16-bit
          // range.
          const float gl = g * pl * 0.5f, gr = g * pr * 0.5f;
          for (size_t k = 0; k < plain; ++k) {
            const uint32_t a = pos >> 9;
            const int frac = static_cast<int>(pos & 0x1FF);
            const int s0 = static_cast<int8_t>(dram[a]);
            const int s1 = static_cast<int8_t>(dram[(a + 1) & (kMaxDramBytes - 1)]);
            const float sv = static_cast<float>(s0 * 512 + (s1 - s0) * frac);
            m[2 * k] += sv * gl;
            m[2 * k + 1] += sv * gr;
            pos += step;
          }
        }
      }
      if (ramp) ramp_count += static_cast<uint32_t>(plain);
      i += plain;
    }
    if (i >= n) break;
    // The event frame is mixed at the present position and volume; what the boundary or ramp
    // changes is heard from the next frame on.
    if (wave) {
      const uint32_t a = (pos >> 9) & (kMaxDramBytes - 1);
      const int frac = static_cast<int>(pos & 0x1FF);
      float s;
      if (ctrl & 0x04) {
        // 16-bit data: sample a at byte (a & 0xC0000) | ((a & 0x1FFFF) << 1), so
        // the voice stays inside its 256 KB bank.
        const uint32_t b0 = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
        const uint32_t b1 = (a & 0xC0000) | (((a + 1) & 0x1FFFF) << 1);
        const int s0 = static_cast<int16_t>(dram[b0] | (dram[b0 + 1] << 8));
        const int s1 = static_cast<int16_t>(dram[b1] | (dram[b1 + 1] << 8));
        s = static_cast<float>(s0 * 512 + (s1 - s0) * frac) * (1.0f / 512);
      } else {
        // Interpolation always reaches for the next memory byte, even at a loop end.
        const int s0 = static_cast<int8_t>(dram[a]);
        const int s1 = static_cast<int8_t>(dram[(a + 1) & (kMaxDramBytes - 1)]);
        s = static_cast<float>(s0 * 512 + (s1 - s0) * frac) * 0.5f;  // x 256 / 512
      }
      const float g = gain_[vol] * s;
      mix[2 * i] += g * pl;
      mix[2 * i + 1] += g * pr;

      const bool loop = ctrl & 0x08;
      if (!(ctrl & 0x40)) {
        const int64_t np = static_cast<int64_t>(pos) + inc;
        // With rollover only the step that crosses the end counts, so a voice already beyond it
        // does not raise the flag again on every frame.
        const bool hit = (rollover && !loop) ? (pos < end && np >= end) : np >= end;
        if (!hit) {
          pos = static_cast<uint32_t>(np) & kPosMask;
        } else {
          if (ctrl & 0x20) wave_hits |= bit;
          if (loop) {
            const int64_t len = end - start;
            // The overshoot is kept so that the loop's pitch stays exact, and the modulo copes
            // with steps longer than the loop. Start 0, end 1000, pos 900, inc 300 gives over 200:
            // the voice resumes at 200, or at 800 going down when bit 4 is set. An empty or
            // reversed loop gives 0.
            const int64_t over = len > 0 ? (np - end) % len : 0;
            if (ctrl & 0x10) {
              ctrl ^= 0x40;
              pos = static_cast<uint32_t>(end - over);
            } else {
              pos = static_cast<uint32_t>(start + over);
            }
          } else if (rollover) {
            pos = static_cast<uint32_t>(np) & kPosMask;
          } else {
            ctrl |= 0x01;
            pos = static_cast<uint32_t>(end);
            wave = false;
          }
        }
      } else {
        // Signed 64-bit, so a step below address 0 compares as less than start instead of wrapping
        // to a huge position.
        const int64_t np = static_cast<int64_t>(pos) - inc;
        const bool hit = (rollover && !loop) ? (pos > start && np <= start) : np <= start;
        if (!hit) {
          pos = static_cast<uint32_t>(np) & kPosMask;
        } else {
          if (ctrl & 0x20) wave_hits |= bit;
          if (loop) {
            const int64_t len = end - start;
            const int64_t over = len > 0 ? (start - np) % len : 0;
            if (ctrl & 0x10) {
              ctrl ^= 0x40;
              pos = static_cast<uint32_t>(start + over);
            } else {
              pos = static_cast<uint32_t>(end - over);
            }
          } else if (rollover) {
            pos = static_cast<uint32_t>(np) & kPosMask;  // below 0 wraps to the top
          } else {
            ctrl |= 0x01;
            pos = static_cast<uint32_t>(start);
            wave = false;
          }
        }
      }
    }
    if (ramp && ++ramp_count >= ramp_period) {
      ramp_count = 0;
      const bool down = rctrl & 0x40;
      // From 0xEF0 with step 0x20 and upper limit 0xF00, nv is 0xF10 and the overshoot 0x10: a
      // turning ramp continues from 0xEF0 downwards, a looping one from 0x10 above the lower
      // limit, a one-shot one stops at 0xF00.
      const int nv = down ? vol - ramp_inc : vol + ramp_inc;
      const bool hit = down ? nv <= ramp_lo : nv >= ramp_hi;
      if (!hit) {
        vol = nv;
      } else {
        if (rctrl & 0x20) ramp_hits |= bit;
        const int over = down ? ramp_lo - nv : nv - ramp_hi;
        if (rctrl & 0x08) {
          if (rctrl & 0x10) {
            rctrl ^= 0x40;
            vol = down ? ramp_lo + over : ramp_hi - over;
          } else {
            vol = down ? ramp_hi - over : ramp_lo + over;
          }
        } else {
          rctrl |= 0x01;
          vol = down ? ramp_lo : ramp_hi;
          ramp = false;
        }
      }
      // vol indexes gain_, which has 4096 entries, and an overshoot larger than the ramp's span
      // could otherwise carry it outside.
      vol = std::clamp(vol, 0, 4095);
    }
    ++i;
    if (!wave && !ramp) break;
  }
  v.pos = pos;
  v.ctrl = ctrl;
  v.ramp_ctrl = rctrl;
  v.vol = static_cast<uint16_t>(vol);
  v.ramp_count = ramp_count;
  // Merged with OR, so hits still pending from earlier blocks survive.
  wave_pending_ |= wave_hits;
  ramp_pending_ |= ramp_hits;
}

// ---- output pipeline -----------------------------------------------------

audio::StereoF Gf1Card::MonitorFrame() {
  // Each call takes one frame from every input it monitors, so callers must call it exactly once
  // per output frame. While muted it returns before the cursors move.
  audio::StereoF m{};
  if (mix_ & 0x02) return m;
  const bool line = !(mix_ & 0x01) && line_.Connected();
  bool mic = (mix_ & 0x04) && mic_.Connected();
  // One signal feeding both inputs would otherwise be heard at double level.
  if (line && mic && mic_.SameSignalAs(line_)) mic = false;
  // Tapes start rolling with the first sampling; the capture device is live.
  if (line) {
    if (!mon_line_.started && (line_.IsCapture() || rolling_)) line_.Start(&mon_line_);
    m = line_.Next(&mon_line_, device_rate_);
  }
  if (mic) {
    if (!mon_mic_.started && (mic_.IsCapture() || rolling_)) mic_.Start(&mon_mic_);
    const audio::StereoF x = mic_.Next(&mon_mic_, device_rate_);
    m.l += x.l;
    m.r += x.r;
  }
  return m;
}

// n must not exceed kBlock, the size of the stack buffer. Samples are scaled to the range -1 to 1
// for the resampler.
void Gf1Card::EmitMix(const int16_t* mix, size_t n) {
  audio::StereoF f[kBlock];
  for (size_t i = 0; i < n; ++i) f[i] = {mix[2 * i] * (1.0f / 32768), mix[2 * i + 1] * (1.0f / 32768)};
  resampler_.Push(f, n);
}

// Pushes one mix block and pulls until the resampler has nothing left. sink_ must be set, as it is
// used unchecked.
void Gf1Card::PipeToSink(const int16_t* mix, size_t n) {
  EmitMix(mix, n);
  size_t got;
  while ((got = resampler_.Pull(dev_, sizeof dev_ / sizeof dev_[0])) > 0) {
    const bool monitor = line_.Connected() || mic_.Connected();
    for (size_t i = 0; i < got; ++i) {
      audio::StereoF s = dev_[i];
      if (monitor) {
        const audio::StereoF m = MonitorFrame();
        s.l += m.l;
        s.r += m.r;
      }
      dev16_[2 * i] = Clip16(s.l * 32768);
      dev16_[2 * i + 1] = Clip16(s.r * 32768);
    }
    sink_->Write(dev16_, got);
  }
}

void Gf1Card::RenderDevice(int16_t* lr, int frames) {
  Guard g(this);
  const bool monitor = line_.Connected() || mic_.Connected();
  int produced = 0;
  while (produced < frames) {
    if (resampler_.Available() == 0) {
      // Estimates the mix frames still owed, rounded up by one so that it is never zero. For 480
      // frames at equal rates it asks for 481, cut to 256 by the block buffer; the outer loop
      // fetches the rest.
      const uint64_t need = static_cast<uint64_t>(frames - produced) * MixRateHz() / device_rate_ + 1;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(need, kBlock));
      RenderBlock(n, block_);
      if (tap_) tap_->insert(tap_->end(), block_, block_ + 2 * n);
      EmitMix(block_, n);
      continue;
    }
    const size_t want = std::min<size_t>(static_cast<size_t>(frames - produced), sizeof dev_ / sizeof dev_[0]);
    const size_t got = resampler_.Pull(dev_, want);
    for (size_t i = 0; i < got; ++i) {
      audio::StereoF s = dev_[i];
      if (monitor) {
        const audio::StereoF m = MonitorFrame();
        s.l += m.l;
        s.r += m.r;
      }
      int16_t* o = lr + 2 * (produced + static_cast<int>(i));
      o[0] = Clip16(s.l * 32768);
      o[1] = Clip16(s.r * 32768);
      if (sink_ && !sink_ring_.empty()) {
        // Full ring: the oldest frames are overwritten rather than the callback waiting.
        sink_ring_[sink_w_] = o[0];
        sink_ring_[sink_w_ + 1] = o[1];
        sink_w_ = (sink_w_ + 2) % sink_ring_.size();
        // Equal indices mean an empty ring, so when the writer catches up the reader is pushed on
        // by one stereo frame.
        if (sink_w_ == sink_r_) sink_r_ = (sink_r_ + 2) % sink_ring_.size();
      }
    }
    produced += static_cast<int>(got);
  }
}

void Gf1Card::FlushSink() {
  // Sound only: at power-off no transfer or sampling may still write to memory
  // the program has already given back.
  {
    Guard g(this);
    const uint64_t now = NowUs();
    if (now >= next_due_us_) CatchUp(now);
  }
  // Called after the guard's scope has closed: the spin lock is not recursive, so taking it again
  // while holding it would hang.
  DrainSink();
}

}  // namespace machine::gf1
