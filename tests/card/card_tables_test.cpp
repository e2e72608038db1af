// The driver's arithmetic and tables, without a machine: ULTRASND, latch
// bytes, voice addresses, volume steps, ramp rates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "card/card.h"

namespace {

struct EnvCase {
  const char* text;   // nullptr: ULTRASND unset
  int result;
  CardConfig want;
};

TEST(CardTables, ParseEnvironmentFillsWhatTheTextGivesAndKeepsDefaults) {
  const char* before = getenv("ULTRASND");
  const std::string keep = before ? before : "";
  const EnvCase cases[] = {
      {"240,3,3,7,7", 1, {0x240, 3, 3, 7, 7}},
      {"260", 1, {0x260, 1, 1, 11, 5}},
      {"220,5,6", 1, {0x220, 5, 6, 11, 5}},
      {"220,1,1,17,5", 1, {0x220, 1, 1, 17, 5}},   // scanned as typed; refused at the latches
      {nullptr, 0, {0x220, 1, 1, 11, 5}},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(unset)");
    if (c.text) setenv("ULTRASND", c.text, 1);
    else unsetenv("ULTRASND");
    CardConfig got{0, 0, 0, 0, 0};
    EXPECT_EQ(CardParseEnvironment(got), c.result);
    EXPECT_EQ(got.basePort, c.want.basePort);
    EXPECT_EQ(got.dramDmaChannel, c.want.dramDmaChannel);
    EXPECT_EQ(got.adcDmaChannel, c.want.adcDmaChannel);
    EXPECT_EQ(got.gf1Irq, c.want.gf1Irq);
    EXPECT_EQ(got.midiIrq, c.want.midiIrq);
  }
  if (before) setenv("ULTRASND", keep.c_str(), 1);
  else unsetenv("ULTRASND");
}

TEST(CardTables, LatchBytesCarryCodesAndTheSharedBit) {
  struct Case {
    int dram, adc, gf1, midi;
    uint8_t dmaByte, irqByte;
  };
  const Case cases[] = {
      {1, 1, 11, 5, 0x41, 0x15},     // the defaults: DMA 1 shared; IRQ 11 = 5, IRQ 5 = 2
      {3, 3, 7, 7, 0x42, 0x44},      // shared channel and shared line
      {5, 6, 2, 15, 0x23, 0x39},     // codes 3 and 4; 1 and 7
      {0, 7, 9, 3, 0x28, 0x18},      // channel 0 is "none"; IRQ 9 has no code
      {2, 4, 0, 0, 0x00, 0x00},      // channels 2 and 4 have no code; 0 is never shared
      // Mistyped ULTRASND: outside the tables, code 0 and never "shared".
      {11, 1, 5, 7, 0x08, 0x22},
      {1, 1, 17, 5, 0x41, 0x10},
      {-3, -3, -1, -1, 0x00, 0x00},
      {17, 17, 16, 16, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dram << "," << c.adc << "," << c.gf1 << "," << c.midi);
    EXPECT_EQ(CardDmaLatchByte(c.dram, c.adc), c.dmaByte);
    EXPECT_EQ(CardIrqLatchByte(c.gf1, c.midi), c.irqByte);
  }
  EXPECT_EQ(CardDmaRecord(0), nullptr);
  EXPECT_EQ(CardDmaRecord(8), nullptr);
  EXPECT_EQ(CardIrqRecord(16), nullptr);
  EXPECT_EQ(CardIrqRecord(-1), nullptr);
}

TEST(CardTables, VoiceCountOutsideTheRangeIsRefusedBeforeAnyPortAccess) {
  // Refused before the driver's state or the card is touched.
  const uint8_t before = cardDriver.activeVoices;
  EXPECT_EQ(CardReset(13), CARD_BAD_VOICES);
  EXPECT_EQ(CardReset(33), CARD_BAD_VOICES);
  EXPECT_EQ(CardReset(-1), CARD_BAD_VOICES);
  EXPECT_EQ(cardDriver.activeVoices, before);
}

TEST(CardTables, VoiceAddressEncodingRoundTrips) {
  uint16_t high, low;
  CardVoiceAddressRegs(0x12345, high, low);
  EXPECT_EQ(high, 0x0246);
  EXPECT_EQ(low, 0x8A00);
  for (CardAddress a : {0u, 1u, 0x7Fu, 0x80u, 0x3FFFFu, 0x40000u, 0xFFFFFu}) {
    CardVoiceAddressRegs(a, high, low);
    EXPECT_EQ(low & 0x1FF, 0) << a;   // the fraction is written 0
    EXPECT_EQ(CardVoiceAddressFromRegs(high, (uint16_t)(low | 0x1FF)), a) << a;
  }
  EXPECT_EQ(CardAddressFor16Bit(0x12345), 0x091A2u);
  EXPECT_EQ(CardAddressFor16Bit(0xC0002), 0xC0001u);   // stays in its bank
}

TEST(CardTables, VolumeTableEntries) {
  const struct {
    int step;
    uint16_t volume;
  } cases[] = {{0, 0},     {1, 0x700}, {2, 0x7FF}, {3, 0x880}, {4, 0x8FF}, {5, 0x940},
               {6, 0x980}, {7, 0x9C0}, {8, 0x9FF}, {257, 0xF01}, {511, 0xFFF}};
  for (const auto& c : cases) EXPECT_EQ(VolumeTable[c.step], c.volume) << c.step;
  for (int i = 1; i < 511; ++i) ASSERT_LE(VolumeTable[i], VolumeTable[i + 1]) << i;
}

TEST(CardTables, PlaybackRateAndFramePeriodTables) {
  for (int v = 14; v <= 32; ++v) {
    EXPECT_EQ(PlaybackRateTable[v], 617400 / v) << v;
    EXPECT_EQ(FramePeriodTable[v], (1000000 + PlaybackRateTable[v] / 2) / PlaybackRateTable[v]) << v;
  }
}

TEST(CardTables, RampRateByte) {
  cardDriver.activeVoices = 14;
  const struct {
    unsigned from, to, ms;
    uint8_t rate;
  } cases[] = {
      {0, 0xFFF, 1000, 0x89},   // t = 244: above 23 and 184, below 1472 -> every 64 frames, +9
      {0xFFF, 0, 1000, 0x89},   // the direction does not matter
      {0, 1, 2, 0xC1},          // t = 2000 us per unit: slower than the table reaches
      {0, 1000, 1472, 0xC1},    // t = 1472 exactly is already too slow
      {0, 1000, 1471, 0x81},    // t = 1471: every 64 frames, +1
      {0, 0xFFF, 10, 0x11},     // t = 2: every frame, (23 + 11) / 2 = 17
      {0, 0xFFF, 1, 0x22},      // t = 0 taken as 1: every frame, +34
      {0, 0xFFF, 0, 0x22},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CardRampRate(c.from, c.to, c.ms), c.rate) << c.from << "->" << c.to << " " << c.ms;
  // At 32 voices the frame is 52 us: t = 244 -> r = 1 (52 * 8 = 416), (416 + 208) / 244 = 2.
  cardDriver.activeVoices = 32;
  EXPECT_EQ(CardRampRate(0, 0xFFF, 1000), 0x42);
  cardDriver.activeVoices = 14;
  // Equal volumes ramp nothing; the byte must still come back without a fault.
  EXPECT_EQ(CardRampRate(0x800, 0x800, 100), 0xC1);
}

}  // namespace
