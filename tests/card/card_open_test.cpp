// Detection, sizing, reset, latches and interrupt lines through the driver
// on the headless machine.
#include <gtest/gtest.h>

#include "card_fixture.h"
#include "platform/machine/pic.h"

using namespace cardtest;

namespace {

TEST(CardOpen, MemorySizeFollowsTheCardsDram) {
  for (int kb : {256, 512, 768, 1024}) {
    SCOPED_TRACE(kb);
    ASSERT_EQ(StartAndOpen(Machine(kb)), CARD_OK);
    EXPECT_EQ(CardMemorySizeKb(), kb);
    // Sizing must leave the sample's first bytes as they were.
    machine::gf1::DramPoke(0, 0x5A);
    machine::gf1::DramPoke(1024, 0xA5);
    EXPECT_EQ(CardMemorySizeKb(), kb);
    EXPECT_EQ(machine::gf1::DramPeek(0), 0x5A);
    EXPECT_EQ(machine::gf1::DramPeek(1024), 0xA5);
    CardClose();
  }
  machine::Stop();
}

TEST(CardOpen, NoCardFailsTheProbeAndOpenTouchesNothing) {
  machine::Start(Machine(1024, /*card=*/false));
  setenv("ULTRASND", "220,1,1,11,5", 1);
  ForgetDriverState();
  const uint16_t masks = machine::Pics().Masks();
  const InterruptHandler v73 = getvect(0x73), v0d = getvect(0x0D);
  CardConfig config;
  CardParseEnvironment(config);
  EXPECT_EQ(CardProbe(0x220), CARD_NOT_FOUND);
  EXPECT_EQ(CardDramTest(0x220), CARD_NOT_FOUND);
  EXPECT_EQ(CardOpen(config, 14), CARD_NOT_FOUND);
  EXPECT_EQ(machine::Pics().Masks(), masks);
  EXPECT_EQ(getvect(0x73), v73);
  EXPECT_EQ(getvect(0x0D), v0d);
  // A card at another port is not found at this one.
  machine::Stop();
  MachineOptions o = Machine();
  o.card_port = 0x240;
  machine::Start(o);
  EXPECT_EQ(CardProbe(0x220), CARD_NOT_FOUND);
  EXPECT_EQ(CardProbe(0x240), CARD_OK);
  machine::Stop();
}

TEST(CardOpen, ResetSetsTheVoiceCount) {
  ASSERT_EQ(StartAndOpen(Machine()), CARD_OK);
  EXPECT_EQ(machine::gf1::ActiveVoices(), 14);
  EXPECT_EQ(machine::gf1::MixRateHz(), 44100u);
  EXPECT_EQ(CardReset(32), CARD_OK);
  EXPECT_EQ(machine::gf1::ActiveVoices(), 32);
  EXPECT_EQ(machine::gf1::MixRateHz(), 19293u);
  EXPECT_EQ(cardDriver.activeVoices, 32);
  EXPECT_EQ(CardReset(14), CARD_OK);
  EXPECT_EQ(machine::gf1::ActiveVoices(), 14);
  // Open passes a bad count on, after probing.
  CardConfig config;
  CardParseEnvironment(config);
  EXPECT_EQ(CardOpen(config, 33), CARD_BAD_VOICES);
  EXPECT_EQ(CardOpen(config, 14), CARD_OK);
  CardClose();
  machine::Stop();
}

struct IrqCase {
  const char* ultrasnd;
  int gf1Vector, midiVector;   // -1: none installed
  uint16_t unmasked;           // lines CardOpen unmasks
};

TEST(CardOpen, InterruptLinesAndVectors) {
  const IrqCase cases[] = {
      {"220,1,1,11,5", 0x73, 0x0D, (1 << 11) | (1 << 5) | (1 << 2)},
      {"220,1,1,7,7", 0x0F, -1, 1 << 7},      // one line, one vector
      {"220,1,1,12,15", 0x74, 0x77, (1 << 12) | (1 << 15) | (1 << 2)},
      // Mistyped: line 17 does not exist; only the MIDI line is served.
      {"220,1,1,17,5", -1, 0x0D, 1 << 5},
      {"220,1,1,11,16", 0x73, -1, (1 << 11) | (1 << 2)},
  };
  for (const IrqCase& c : cases) {
    SCOPED_TRACE(c.ultrasnd);
    machine::Start(Machine());
    setenv("ULTRASND", c.ultrasnd, 1);
    ForgetDriverState();
    // Every line starts masked, so that unmasking shows line by line.
    outp(0x21, 0xFF);
    outp(0xA1, 0xFF);
    InterruptHandler before[256];
    for (int v = 0; v < 256; ++v) before[v] = getvect(v);

    CardConfig config;
    CardParseEnvironment(config);
    ASSERT_EQ(CardOpen(config, 14), CARD_OK);
    EXPECT_EQ(machine::Pics().Masks(), (uint16_t)(0xFFFF & ~c.unmasked));
    for (int v = 0; v < 256; ++v) {
      const bool ours = v == c.gf1Vector || v == c.midiVector;
      if (ours) EXPECT_NE(getvect(v), before[v]) << v;
      else EXPECT_EQ(getvect(v), before[v]) << v;
    }
    // A second open (the start-up code makes two) must not lose the vectors
    // that were there before the first.
    ASSERT_EQ(CardOpen(config, 14), CARD_OK);

    CardClose();
    for (int v = 0; v < 256; ++v) EXPECT_EQ(getvect(v), before[v]) << v;
    // Closing masks the card's lines again, but never the cascade.
    const uint16_t stillOpen = c.unmasked & (1 << 2);
    EXPECT_EQ(machine::Pics().Masks(), (uint16_t)(0xFFFF & ~stillOpen));
    machine::Stop();
  }
}

TEST(CardOpen, HeapOfAOneMegabyteCardHasOneBlockPerBank) {
  ASSERT_EQ(StartAndOpen(Machine(1024)), CARD_OK);
  struct Node {
    CardAddress at;
    uint32_t size;
  };
  const Node want[] = {{32, 0x3FFE0}, {0x40020, 0x3FFE0}, {0x80020, 0x3FFE0}, {0xC0020, 0x3FFE0}};
  CardAddress n = cardDriver.heapHead, prev = 0;
  for (const Node& w : want) {
    ASSERT_EQ(n, w.at);
    EXPECT_EQ(CardPeek32(n + 4), prev);
    EXPECT_EQ(CardPeek32(n + 8), w.size);
    prev = n;
    n = CardPeek32(n);
  }
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(CardHeapLargest(), 0x3FFE0u);

  // First fit takes from the top of the first block; freeing merges it back.
  CardAddress a, b;
  ASSERT_EQ(CardHeapAlloc(100, a), CARD_OK);
  EXPECT_EQ(a, 32u + 0x3FFE0 - 128);
  ASSERT_EQ(CardHeapAlloc(0x3FFE0, b), CARD_OK);
  EXPECT_EQ(b, 0x40020u);   // the first block is too small now
  EXPECT_EQ(CardHeapAlloc(0x40000, b), CARD_HEAP_FULL);
  ASSERT_EQ(CardHeapFree(100, a), CARD_OK);
  ASSERT_EQ(CardHeapFree(0x3FFE0, 0x40020), CARD_OK);
  EXPECT_EQ(CardPeek32(32 + 8), 0x3FFE0u);
  EXPECT_EQ(CardPeek32(32), 0x40020u);
  CardClose();
  machine::Stop();
}

TEST(CardOpen, SmallCardHeapIsOneBlock) {
  ASSERT_EQ(StartAndOpen(Machine(256)), CARD_OK);
  EXPECT_EQ(cardDriver.heapHead, 32u);
  EXPECT_EQ(CardPeek32(32), 0u);
  EXPECT_EQ(CardPeek32(32 + 8), 0x40000u - 64);
  CardClose();
  machine::Stop();
}

TEST(CardOpen, MixerSwitchesChangeOneBitEach) {
  ASSERT_EQ(StartAndOpen(Machine()), CARD_OK);
  EXPECT_EQ(cardDriver.mixShadow, 0x09);   // latches on, line in off, output on
  const struct {
    void (*op)();
    uint8_t want;
  } steps[] = {{CardLineInOn, 0x08}, {CardMicOn, 0x0C},     {CardOutputOff, 0x0E},
               {CardMicOff, 0x0A},   {CardLineInOff, 0x0B}, {CardOutputOn, 0x09}};
  for (const auto& s : steps) {
    s.op();
    EXPECT_EQ(cardDriver.mixShadow, s.want);
  }
  CardClose();
  EXPECT_EQ(cardDriver.mixShadow, 0x0B);
  machine::Stop();
}

}  // namespace
