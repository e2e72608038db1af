// The card layer's lifetime: the device on the bus, the host's sound devices
// or the WAV files standing in for them, and the periodic event that keeps the
// card in step with machine time.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/host_audio.h"
#include "platform/audio/wav.h"
#include "platform/gf1/gf1_card.h"
#include "platform/gf1/gf1_device.h"
#include "platform/machine/layers.h"
#include "platform/machine/machine.h"

namespace machine {

namespace {

// Half a millisecond of machine time: voice-end and DMA interrupts arrive
// about that late at worst while the editor spins without touching the card.
constexpr uint64_t kTickUs = 500;
// 512 frames at 44.1 kHz is 11.6 ms a buffer (10.7 ms at 48 kHz); the card
// mixes each buffer when the callback asks for it, so a change the editor
// makes is in the next buffer handed over.
constexpr int kOutputBufferFrames = 512;

std::unique_ptr<gf1::Gf1Card> card;
audio::HostOutput output;
audio::HostCapture capture;
std::unique_ptr<audio::CaptureRing> ring;
audio::WavWriter sink;
uint64_t generation = 0;

void Say(bool* said, const std::string& text) {
  if (*said) return;
  *said = true;
  std::fprintf(stderr, "tonekiln: %s\n", text.c_str());
}
bool said_no_output = false, said_no_capture = false;

std::atomic<gf1::DeviceBufferObserver> device_observer{nullptr};

void RenderCallback(void* user, int16_t* lr, int frames) {
  static_cast<gf1::Gf1Card*>(user)->RenderDevice(lr, frames);
  if (const gf1::DeviceBufferObserver fn = device_observer.load(std::memory_order_acquire)) fn(lr, frames);
}

void Tick(uint64_t gen) {
  if (gen != generation || !card) return;
  card->Tick();
  At(NowUs() + kTickUs, [gen] { Tick(gen); });
}

// The first `limit` bytes of the file (all of a shorter one): what the
// card's DRAM holds of it; the rest is never read.
bool ReadFileStart(const std::string& path, size_t limit, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->resize(limit);
  size_t got = 0, n;
  while (got < limit && (n = std::fread(out->data() + got, 1, limit - got, f)) > 0) got += n;
  out->resize(got);
  std::fclose(f);
  return true;
}

void ConnectInput(audio::InputSource* in, const std::string& wav, bool live, const char* what) {
  in->Clear();
  if (!wav.empty()) {
    std::string error;
    if (!in->LoadTape(wav, &error))
      std::fprintf(stderr, "tonekiln: %s: %s; the input stays silent\n", what, error.c_str());
    return;
  }
  if (live && capture.IsOpen()) in->UseCapture(ring.get());
}

}  // namespace

void CardDeviceInit(const MachineOptions& o) {
  CardDeviceStop();
  ++generation;
  if (!o.card) return;  // nothing on the bus: the probe fails as on a PC without the card
  card = std::make_unique<gf1::Gf1Card>(o);
  if (!o.card_image.empty()) {
    std::vector<uint8_t> image;
    if (ReadFileStart(o.card_image, static_cast<size_t>(o.card_kb) * 1024, &image)) card->LoadImage(image);
    else std::fprintf(stderr, "tonekiln: cannot read the card image %s\n", o.card_image.c_str());
  }
  const bool live = !o.headless;
  // The microphone without a file of its own reads what the line input
  // reads, so only a line input without a file needs the capture device.
  const bool need_capture = live && o.line_in.empty();
  if (need_capture) {
    if (!ring) ring = std::make_unique<audio::CaptureRing>();
    std::string error;
    bool open = capture.Open(o.capture_device, gf1::kDeviceRateHz, ring.get(), &error);
    if (!open && !o.capture_device.empty()) {
      std::fprintf(stderr, "tonekiln: capture device \"%s\": %s; trying the default\n",
                   o.capture_device.c_str(), error.c_str());
      open = capture.Open("", gf1::kDeviceRateHz, ring.get(), &error);
    }
    if (!open) Say(&said_no_capture, "no capture device (" + error + "): the card's inputs are silent");
  }
  ConnectInput(&card->LineIn(), o.line_in, live, "line in");
  if (o.mic_in.empty()) card->MicIn().Follow(&card->LineIn());
  else ConnectInput(&card->MicIn(), o.mic_in, live, "microphone");

  bool open = false;
  if (live) {
    std::string error;
    const uint32_t rate = o.audio_rate_hz > 0 ? static_cast<uint32_t>(o.audio_rate_hz) : gf1::kDeviceRateHz;
    open = output.Open(o.audio_device, rate, kOutputBufferFrames, RenderCallback, card.get(), &error);
    if (!open && !o.audio_device.empty()) {
      std::fprintf(stderr, "tonekiln: audio device \"%s\": %s; trying the default\n",
                   o.audio_device.c_str(), error.c_str());
      open = output.Open("", rate, kOutputBufferFrames, RenderCallback, card.get(), &error);
    }
    if (open) card->SetDeviceRate(output.rate_hz());
    else Say(&said_no_output, "no audio output device (" + error + "): the card runs without sound");
  }
  // The WAV file takes what the device takes, at its rate.
  if (!o.audio_out.empty()) {
    if (sink.Open(o.audio_out, card->DeviceRate())) card->SetSink(&sink);
    else std::fprintf(stderr, "tonekiln: cannot write %s\n", o.audio_out.c_str());
  }
  if (open) {
    card->SetClockMode(gf1::ClockMode::AudioCallback);
    output.Start();
  }
  const uint64_t gen = generation;
  At(NowUs() + kTickUs, [gen] { Tick(gen); });
}

void CardDeviceStop() {
  output.Close();   // no callback runs after this
  capture.Close();
  if (card) card->FlushSink();
  sink.Close();
  card.reset();
  ++generation;
}

namespace gf1 {

bool Present() { return card != nullptr; }
uint16_t BasePort() { return card ? card->BasePort() : 0; }
uint32_t DramBytes() { return card ? card->DramBytes() : 0; }
uint8_t DramPeek(uint32_t addr) { return card ? card->DramPeek(addr) : 0; }
void DramPoke(uint32_t addr, uint8_t value) {
  if (card) card->DramPoke(addr, value);
}
void DramWrite(uint32_t addr, const void* bytes, size_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) DramPoke(static_cast<uint32_t>(addr + i), p[i]);
}
void DramRead(uint32_t addr, void* bytes, size_t n) {
  auto* p = static_cast<uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) p[i] = DramPeek(static_cast<uint32_t>(addr + i));
}
uint32_t MixRateHz() { return card ? card->MixRateHz() : 0; }
int ActiveVoices() { return card ? card->ActiveVoices() : 0; }
uint32_t OutputRateHz() { return card ? card->DeviceRate() : kDeviceRateHz; }
void RenderFrames(int16_t* lr, size_t frames) {
  if (card) card->RenderMixFrames(lr, frames);
}
void SetOutputTap(std::vector<int16_t>* tap) {
  if (card) card->SetOutputTap(tap);
}
void SetDeviceBufferObserver(DeviceBufferObserver fn) { device_observer.store(fn, std::memory_order_release); }
void HoldClock(bool hold) {
  if (card) card->HoldClock(hold);
}

}  // namespace gf1
}  // namespace machine
