// The GF1 wavetable card as a device on the port bus: its DRAM, 32 voices
// with their volume ramps, the mixer, DRAM DMA, the sampling ADC and the IRQ
// and DMA latches.
//
// THREADS AND THE LOCK. The card's whole state (registers, voices, DRAM, the
// output pipeline after the mixer) is guarded by one lock, mu_ (a spin lock:
// every holder is brief).
//  - The editor's thread takes it for every port access (In8/Out8/In16/Out16,
//    and the hot ports' own handlers) and for every periodic Tick().
//  - The audio thread takes it for every RenderDevice() call, i.e. once per
//    SDL callback, never per frame.
//  - DMA and the sampling ADC run only on the editor's thread, inside a port
//    access or a Tick(), because they move data through the 8237, which
//    belongs to that thread. The audio thread only renders voices and raises
//    or drops the IRQ line (Pic::SetLineLevel may be called from any thread).
//  - With no audio thread (headless, or no output device) the lock is not
//    taken at all; SetClockMode(AudioCallback) turns it on before the thread
//    starts.
// The test hooks in gf1_device.h are editor's-thread calls like port accesses.
//
// CLOCKS. In AudioCallback mode the audio callback is the card's clock: voices
// and ramps advance as the callback asks for sound. In MachineTime mode
// (headless, or live without an output device) every access first renders the
// frames owed up to machine::NowUs(). The ADC always runs on machine time.
#pragma once
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/input_source.h"
#include "platform/audio/resampler.h"
#include "platform/audio/wav.h"
#include "platform/machine/bus.h"
#include "platform/machine/cpu_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/options.h"

namespace machine::gf1 {

enum class ClockMode { MachineTime, AudioCallback };

// The card's lock. It is held for one port access on the editor's side and
// for one callback's rendering on the audio side, both short, so a waiter
// spins (and yields once it has spun a while). An uncontended take is one
// exchange and the release a plain store: about half of what a mutex costs,
// on every port access of a live editor.
class SpinLock {
 public:
  void lock() {
    while (taken_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; taken_.load(std::memory_order_relaxed); ++spins) {
        if (spins >= 100) std::this_thread::yield();
      }
    }
  }
  void unlock() { taken_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> taken_{false};
};

// The rate of the card's master clock divided down for mixing and sampling.
constexpr uint32_t kMasterHz = 617400;
// What the output pipeline (and the WAV sink) runs at after resampling,
// unless the host device runs at a rate of its own.
constexpr uint32_t kDeviceRateHz = 44100;
constexpr uint32_t kMaxDramBytes = 1u << 20;

struct Voice {
  uint32_t pos = 0;          // 20-bit address << 9 | 9-bit fraction
  uint32_t start = 0, end = 0;
  uint16_t fc = 0x400;
  uint8_t ctrl = 3;          // register 00 bits 0-6
  uint8_t ramp_ctrl = 3;     // register 0D bits 0-6
  uint8_t ramp_rate = 0, ramp_start = 0, ramp_end = 0;
  uint8_t pan = 7;
  uint16_t vol = 0;          // 12-bit logarithmic volume
  uint32_t ramp_count = 0;   // frames since the ramp's last update
};

class Gf1Card : public PortDevice {
 public:
  explicit Gf1Card(const MachineOptions& o);
  ~Gf1Card() override;

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  uint16_t In16(uint16_t port) override;
  void Out16(uint16_t port, uint16_t value) override;

  uint16_t BasePort() const { return base_; }
  void SetClockMode(ClockMode mode);
  // The rate the output pipeline resamples to (the host device's own, so
  // that nothing converts after it); kDeviceRateHz until set. Before the
  // audio thread starts.
  void SetDeviceRate(uint32_t hz);
  uint32_t DeviceRate() const { return device_rate_; }
  // Editor's thread, from the periodic event: catch up, run the ADC and
  // pending DMA, drain the sink ring.
  void Tick();
  void DrainSink();
  // Audio thread (or anyone in AudioCallback mode): frames at kDeviceRateHz,
  // voices plus monitored inputs, 16-bit stereo interleaved.
  void RenderDevice(int16_t* lr, int frames);

  // Set-up, before the machine runs.
  void LoadImage(const std::vector<uint8_t>& bytes);
  void SetSink(audio::WavWriter* sink);   // nullptr: none
  audio::InputSource& LineIn() { return line_; }
  audio::InputSource& MicIn() { return mic_; }
  void FlushSink();

  // Test hooks (editor's thread).
  uint32_t DramBytes() const { return dram_bytes_; }
  uint8_t DramPeek(uint32_t addr);
  void DramPoke(uint32_t addr, uint8_t v);
  uint32_t MixRateHz();
  int ActiveVoices();
  void RenderMixFrames(int16_t* lr, size_t frames);
  void SetOutputTap(std::vector<int16_t>* tap);
  void HoldClock(bool hold);

 private:
  class Guard;
  template <int kOffset> class HotPort;
  static constexpr size_t kBlock = 256;

  // Every access first brings the card up to machine time; the common case
  // (no frame due, no transfer or sampling running) is two compares. While
  // the voices do not follow machine time (idle, held, or clocked by the
  // audio callback) the clock is not even read: on a live machine that read
  // is a system call's worth of time on every port access.
  void Sync() {
    if ((reg49_ | reg41_) & 1) {
      SyncSlow(NowNeeded());
    } else if (next_due_us_ != UINT64_MAX) {
      const uint64_t now = NowNeeded();
      if (now >= next_due_us_) SyncSlow(now);
    }
  }
  static uint64_t NowNeeded() { return virtual_clock ? virtual_now_us : NowUs(); }
  void SyncSlow(uint64_t now_us);

  // The accesses of a DRAM peek or poke and of a register write, without the
  // decode of the whole port range (see HotPort).
  void OutSelect(uint8_t v);
  void OutDataWord(uint16_t v);
  void OutDataHigh(uint8_t v);
  void OutDram(uint8_t v);
  uint8_t InDram();
  // The driver's DRAM byte access (select 43, address low word, select 44,
  // address high byte, then the data port) in one step; see PortDevice::ServeRun.
  bool IsDramRun(const PortWrite* writes, int count) const;
  int ServeDramRun(const PortWrite* writes, int count, int value, uint64_t last_us);
  int ServeDramRunLive(uint32_t addr, int value);
  uint32_t ServeDramFill(const PortFill& fill);
  bool DramQuietUntil(uint64_t until_us);
  int DramRunEffect(uint32_t addr, int value);
  void Wake();
  void CatchUp(uint64_t now_us);
  void RenderBlock(size_t n, int16_t* out);
  void RenderVoice(int index, float* mix, size_t n);
  void EmitMix(const int16_t* mix, size_t n);
  void PipeToSink(const int16_t* mix, size_t n);
  audio::StereoF MonitorFrame();
  bool AnythingRuns() const;

  uint16_t ReadReg(uint8_t index, bool side_effects);
  void WriteReg(uint8_t index, uint16_t value);
  void WriteReset(uint8_t v);
  void ResetChip();
  void SetActiveVoices(int n);

  void UpdateLine();
  int IrqLine() const;
  int DramChannel() const;
  int AdcChannel() const;
  void TryDramDma();
  void StartAdc(uint64_t now_us);
  void RunAdc(uint64_t now_us);
  audio::StereoF AdcInput(double rate_hz);

  SpinLock mu_;
  bool threaded_ = false;
  // The register select, data and DRAM data ports, each on the bus by itself.
  std::unique_ptr<PortDevice> hot_[4];
  ClockMode mode_ = ClockMode::MachineTime;

  uint16_t base_;
  uint32_t dram_bytes_;
  std::vector<uint8_t> dram_;   // always 1 MB; what lies above dram_bytes_ stays 0

  // Port-level state.
  uint8_t mix_ = 0x0B;
  uint8_t irq_latch_ = 0, dma_latch_ = 0;
  uint8_t voice_sel_ = 0, reg_sel_ = 0;
  uint8_t data_low_ = 0;

  // Global registers.
  uint8_t reg4c_ = 0;
  uint8_t reg41_ = 0, reg45_ = 0, reg46_ = 0, reg47_ = 0, reg48_ = 0, reg49_ = 0;
  uint16_t reg42_ = 0;
  uint32_t dram_addr_ = 0;      // 0x43/0x44
  uint32_t dma_addr_ = 0;       // the GF1's running DMA address (register 42's space)
  bool dram_tc_ = false, adc_tc_ = false;
  int active_ = 14;

  Voice voice_[32];
  uint32_t wave_pending_ = 0, ramp_pending_ = 0;   // one bit per voice
  float gain_[4096];

  // IRQ line as last set at the PIC.
  int irq_line_ = -1;
  bool irq_high_ = false;

  // Machine-time rendering.
  uint64_t clock_us_ = 0;       // machine time the card has rendered up to
  uint64_t acc_ = 0;            // leftover us * rate, below one frame
  uint64_t next_due_us_ = 0;   // UINT64_MAX: machine time does not move the voices
  bool clock_held_ = false;     // tests: frames come only from RenderMixFrames
  bool idle_ = false;           // nothing runs and nobody listens: time is not counted

  // Sampling.
  uint64_t adc_next_tick_ = 0;  // in master-clock ticks
  uint8_t adc_bytes_[2] = {0, 0};
  int adc_have_ = 0;
  bool rolling_ = false;        // the inputs' tapes started with the first sampling
  audio::InputSource line_, mic_;
  audio::InputCursor adc_line_, adc_mic_, mon_line_, mon_mic_;

  // Output pipeline.
  audio::StreamResampler resampler_;
  uint32_t device_rate_ = kDeviceRateHz;
  audio::WavWriter* sink_ = nullptr;
  std::vector<int16_t>* tap_ = nullptr;
  std::vector<int16_t> sink_ring_;     // AudioCallback mode: device frames for the sink
  size_t sink_w_ = 0, sink_r_ = 0;     // in samples, wrapping at sink_ring_.size()
  std::vector<int16_t> drain_;         // editor's thread: what Tick() takes out of the ring
  float mixf_[kBlock * 2];
  int16_t block_[kBlock * 2];
  audio::StereoF dev_[kBlock * 4];
  int16_t dev16_[kBlock * 8];
};

}  // namespace machine::gf1
