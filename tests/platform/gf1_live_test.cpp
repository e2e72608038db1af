// The card on the audio thread's clock: SDL's dummy output driver calls the
// render from its own thread while this thread works the ports, and the voice
// interrupt raised there is delivered here.
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "gf1_ports.h"
#include "platform/audio/host_audio.h"
#include "platform/audio/wav.h"
#include "platform/gf1/gf1_card.h"

using namespace gf1test;

namespace {

int irqs = 0;
void OnIrq() {
  for (;;) {
    const int v = R8(0x8F);
    if ((v & 0xC0) == 0xC0) break;
    if (!(v & 0x80)) ++irqs;
  }
  outp(0xA0, 0x20);
  outp(0x20, 0x20);
}

void Render(void* card, int16_t* lr, int frames) {
  static_cast<machine::gf1::Gf1Card*>(card)->RenderDevice(lr, frames);
}

TEST(Gf1Live, AudioThreadClocksTheVoicesAndItsIrqReachesTheEditor) {
  MachineOptions o = Headless();
  o.card = false;  // the card below is this test's own
  machine::Start(o);
  o.card = true;
  machine::gf1::Gf1Card card(o);
  audio::WavWriter sink;
  ASSERT_TRUE(sink.Open(testing::TempDir() + std::to_string(getpid()) + "_gf1_live_out.wav", 44100));
  card.SetSink(&sink);
  card.SetClockMode(machine::gf1::ClockMode::AudioCallback);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  audio::HostOutput out;
  std::string error;
  if (!out.Open("", 44100, 512, Render, &card, &error)) GTEST_SKIP() << "no dummy audio: " << error;

  ResetCard();
  SetLatches(1, 1);
  Mix(0x09);
  setvect(0x73, OnIrq);
  outp(0xA1, inp(0xA1) & ~0x08);
  for (uint32_t a = 0; a < 4410; ++a) Poke(a, static_cast<uint8_t>(a & 0x40 ? 40 : -40));
  irqs = 0;
  VoiceSetup s;
  s.end = 4410;  // 100 ms
  s.ctrl = 0x20;
  StartVoice(0, s);
  out.Start();
  const auto t0 = std::chrono::steady_clock::now();
  int checks = 0;
  while (irqs == 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
    // Port traffic meanwhile, as the editor reading card memory would make.
    if (Peek(static_cast<uint32_t>(checks % 4410)) != static_cast<uint8_t>(checks % 4410 & 0x40 ? 40 : -40)) break;
    ++checks;
    cpu_pause();
  }
  const double waited_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.Close();
  EXPECT_EQ(irqs, 1);
  EXPECT_GT(waited_s, 0.05);  // the voice took its time on the audio clock
  Select(0);
  EXPECT_EQ(R8(0x80) & 1, 1);
  card.Tick();  // drains the sink ring to the file
  EXPECT_GT(sink.FramesWritten(), 4000u);
  sink.Close();
  machine::Stop();
}

}  // namespace
