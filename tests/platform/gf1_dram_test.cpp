// The card's DRAM: sizes, reset, and DMA in both directions through the 8237
// with the sign inversion and the 16-bit channels' word addressing.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "gf1_ports.h"
#include "platform/machine/dma.h"

using namespace gf1test;

namespace {

TEST(Gf1Dram, AbsentDramReadsZeroAndDropsWrites) {
  for (int kb : {256, 512, 768, 1024}) {
    SCOPED_TRACE(kb);
    MachineOptions o = Headless();
    o.card_kb = kb;
    machine::Start(o);
    const uint32_t top = static_cast<uint32_t>(kb) * 1024;
    Poke(top - 1, 0xAA);
    EXPECT_EQ(Peek(top - 1), 0xAA);
    Poke(0, 0x55);
    if (top < 0x100000) {
      Poke(top, 0xAA);
      EXPECT_EQ(Peek(top), 0);
      EXPECT_EQ(Peek(0), 0x55);  // no mirroring onto the first bank
    }
    EXPECT_EQ(machine::gf1::DramBytes(), top);
    machine::Stop();
  }
}

TEST(Gf1Dram, CardImagePreloadsDramUpToTheCardSize) {
  std::vector<uint8_t> image(0x40000 + 16);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + 1);
  MachineOptions o = Headless();
  o.card_kb = 256;
  o.card_image = testing::TempDir() + std::to_string(getpid()) + "_gf1_card.img";
  FILE* f = std::fopen(o.card_image.c_str(), "wb");
  std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);
  machine::Start(o);
  EXPECT_EQ(Peek(0), image[0]);
  EXPECT_EQ(Peek(0x3FFFF), image[0x3FFFF]);
  EXPECT_EQ(Peek(0x40000), 0);  // beyond the card: dropped
  machine::Stop();
}

TEST(Gf1Dram, NoCardLeavesThePortsOpenBus) {
  MachineOptions o = Headless();
  o.card = false;
  machine::Start(o);
  EXPECT_FALSE(machine::gf1::Present());
  EXPECT_EQ(inp(kBase + 0x107), 0xFF);
  Poke(0, 0xAA);
  EXPECT_NE(Peek(0), 0xAA);
  machine::Stop();
}

TEST(Gf1Dram, ResetStopsTheChipButKeepsDram) {
  machine::Start(Headless());
  ResetCard(20);
  Poke(0x12345, 0x77);
  VoiceSetup s;
  s.end = 1000;
  s.ctrl = 0x08;
  s.vol = 0x800;
  s.pan = 3;
  StartVoice(5, s);
  Select(5);
  W8(0x00, 0xA8);  // loop, wave IRQ pending forced on
  W8(0x4C, 0);
  EXPECT_EQ(Peek(0x12345), 0x77);
  Select(5);
  EXPECT_EQ(R8(0x80) & 0x83, 0x03);  // stopped, nothing pending
  EXPECT_EQ(R8(0x8D) & 0x03, 0x03);
  EXPECT_EQ(R16(0x89), 0u);
  EXPECT_EQ(R8(0x8C), 7);
  EXPECT_EQ(R8(0x8E), 0xC0 | 13);
  EXPECT_EQ(inp(kBase + 6), 0);
  // Leaving reset keeps the DAC and voice IRQs off until they are written.
  W8(0x4C, 7);
  EXPECT_EQ(R8(0x4C), 1);
  machine::Stop();
}

struct DmaCase {
  const char* name;
  int ch;
  uint32_t dram;
  bool to_card, invert, data16;
};

class Gf1Dma : public ::testing::TestWithParam<DmaCase> {
 protected:
  void SetUp() override {
    machine::Start(Headless());
    ResetCard();
    raw_ = static_cast<uint8_t*>(farmalloc(4096));
    // A 1 KB block that does not cross a 64 KB page of memory.
    const uint32_t phys = FP_SEG(raw_) * 16u + FP_OFF(raw_);
    buf_ = raw_ + ((1024 - (phys & 1023)) & 1023);
  }
  void TearDown() override {
    farfree(raw_);
    machine::Stop();
  }
  uint8_t* raw_ = nullptr;
  uint8_t* buf_ = nullptr;
};

// Register 42 holds the DRAM address >> 4, halved first for a 16-bit channel.
int Reg42For(uint32_t dram, int ch) {
  const uint32_t a = ch >= 4 ? (dram & 0xC0000) | ((dram & 0x3FFFF) >> 1) : dram;
  return static_cast<int>(a >> 4);
}

TEST_P(Gf1Dma, MovesEveryByteAndSignalsTerminalCount) {
  const DmaCase& c = GetParam();
  constexpr unsigned kBytes = 1024;
  std::vector<uint8_t> src(kBytes);
  for (unsigned i = 0; i < kBytes; ++i) src[i] = static_cast<uint8_t>(i * 7 + 3);
  if (c.to_card) {
    std::copy(src.begin(), src.end(), buf_);
  } else {
    machine::gf1::DramWrite(c.dram, src.data(), kBytes);
    std::fill(buf_, buf_ + kBytes, 0);
  }
  SetLatches(c.ch, c.ch);
  Mix(0x09);
  ProgramDma(c.ch, buf_, kBytes, !c.to_card);
  W16(0x42, Reg42For(c.dram, c.ch));
  W8(0x41, 0x21 | (c.to_card ? 0 : 0x02) | (c.ch >= 4 ? 0x04 : 0) | (c.data16 ? 0x40 : 0) |
               (c.invert ? 0x80 : 0));

  std::vector<uint8_t> got(kBytes);
  if (c.to_card) machine::gf1::DramRead(c.dram, got.data(), kBytes);
  else std::copy(buf_, buf_ + kBytes, got.begin());
  for (unsigned i = 0; i < kBytes; ++i) {
    // 16-bit data invert bit 15 of each word: the high byte, at odd addresses.
    const bool flip = c.invert && (!c.data16 || ((c.dram + i) & 1));
    ASSERT_EQ(got[i], static_cast<uint8_t>(src[i] ^ (flip ? 0x80 : 0))) << "byte " << i;
  }
  // Nothing beyond the block was touched.
  if (c.to_card) {
    EXPECT_EQ(machine::gf1::DramPeek(c.dram + kBytes), 0);
  }

  EXPECT_EQ(machine::Dmas().UnitsLeft(c.ch), 0u);
  EXPECT_EQ(inp(kBase + 6) & 0x80, 0x80);
  EXPECT_EQ(R8(0x41) & 0x40, 0x40);
  EXPECT_EQ(R8(0x41) & 0x40, 0);  // cleared by the read
  EXPECT_EQ(inp(kBase + 6) & 0x80, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, Gf1Dma,
    ::testing::Values(DmaCase{"up8", 1, 0x1000, true, false, false},
                      DmaCase{"up8inverted", 3, 0x20, true, true, false},
                      DmaCase{"down8inverted", 1, 0x3F800, false, true, false},
                      DmaCase{"up16channel", 5, 0x40040, true, false, false},
                      DmaCase{"up16channel16data", 7, 0xC0100, true, true, true},
                      DmaCase{"down16channel", 6, 0x80020, false, false, false},
                      DmaCase{"down16channel16data", 5, 0x40040, false, true, true}),
    [](const ::testing::TestParamInfo<DmaCase>& i) { return std::string(i.param.name); });

TEST_F(Gf1Dma, WaitsForTheChannelAndInterruptsWhenDone) {
  static int irqs;
  irqs = 0;
  setvect(0x73, [] {
    if (R8(0x41) & 0x40) ++irqs;
    outp(0xA0, 0x20);
    outp(0x20, 0x20);
  });
  outp(0xA1, inp(0xA1) & ~0x08);
  SetLatches(1, 1);
  Mix(0x09);
  for (unsigned i = 0; i < 512; ++i) buf_[i] = static_cast<uint8_t>(i);
  ProgramDma(1, buf_, 512, false);
  outp(0x0A, 5);  // masked again: the card must wait
  W16(0x42, 0x2000 >> 4);
  W8(0x41, 0x21);
  machine::AdvanceUs(2000);
  EXPECT_EQ(machine::gf1::DramPeek(0x2000 + 100), 0);
  EXPECT_EQ(irqs, 0);
  outp(0x0A, 1);
  machine::AdvanceUs(2000);
  EXPECT_EQ(machine::gf1::DramPeek(0x2000 + 100), 100);
  EXPECT_EQ(machine::gf1::DramPeek(0x2000 + 511), 511 & 0xFF);
  EXPECT_EQ(irqs, 1);
  // Without bit 5 there is no terminal-count flag at all.
  ProgramDma(1, buf_, 16, false);
  W16(0x42, 0x3000 >> 4);
  W8(0x41, 0x01);
  EXPECT_EQ(machine::gf1::DramPeek(0x3000 + 15), 15);
  EXPECT_EQ(R8(0x41) & 0x40, 0);
  EXPECT_EQ(irqs, 1);
}

TEST_F(Gf1Dma, SecondPieceContinuesAtTheRunningDramAddress) {
  // Two 8237 blocks, one register-42 write: the card's address runs on.
  SetLatches(1, 1);
  Mix(0x09);
  for (unsigned i = 0; i < 256; ++i) buf_[i] = static_cast<uint8_t>(i);
  ProgramDma(1, buf_, 100, false);
  W16(0x42, 0x4000 >> 4);
  W8(0x41, 0x21);
  ProgramDma(1, buf_ + 100, 156, false);
  W8(0x41, 0x21);
  std::vector<uint8_t> got(256);
  machine::gf1::DramRead(0x4000, got.data(), 256);
  for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(got[i], i) << i;
}

}  // namespace
