// The PC's core: interrupt delivery, the 8259s, the 8237s, the heap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/machine/dma.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/machine/pic.h"
#include "platform/pc.h"

namespace {

// Programs the interrupt and DMA controllers through their ports, as a DOS program would, and
// plays the device's part through Pics() and Dmas(). Interrupts reach a handler only when the
// program gives the machine an opening, so the tests read the unclaimed port 0x3FF or call
// enable() and then look at what the handlers recorded. Time is virtual, moved on by port accesses
// and delay(), which lets the clock tests expect exact microseconds. Each test starts its own
// machine, since ports, vectors and heap are shared state.
MachineOptions Headless() {
  MachineOptions o;
  o.headless = true;
  o.card = false;
  o.mouse = false;
  return o;
}

// IRQ numbers in the order their handlers ran. It is a global because setvect takes plain
// functions, which can't capture; SetUp empties it for each test.
std::vector<int> delivered;
void Irq11Handler() {
  delivered.push_back(11);
  outp(0xA0, 0x63);  // specific EOI on the slave
  outp(0x20, 0x20);
}

class MachineCore : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Start(Headless());
    delivered.clear();
  }
};

TEST_F(MachineCore, InterruptsArriveOnlyAtWindowsWithTheFlagSetAndUnmasked) {
  setvect(0x73, Irq11Handler);
  machine::Pic& pic = machine::Pics();

  // Masked: the request waits.
  pic.SetLineLevel(11, true);
  inp(0x3FF);
  EXPECT_TRUE(delivered.empty());

  // Unmasked but the flag clear: still waits, across port accesses.
  disable();
  // 0xF7 clears bit 3, the slave's mask bit for IRQ 11.
  outp(0xA1, inp(0xA1) & 0xF7);
  inp(0x3FF);
  EXPECT_TRUE(delivered.empty());

  // Setting the flag is a window.
  enable();
  ASSERT_EQ(delivered.size(), 1u);

  // A level that stays high does not interrupt again; a new edge does.
  inp(0x3FF);
  EXPECT_EQ(delivered.size(), 1u);
  pic.SetLineLevel(11, false);
  pic.SetLineLevel(11, true);
  inp(0x3FF);
  EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(MachineCore, InServiceLineBlocksItselfAndLowerPriorityUntilEoi) {
  static int nested = 0;
  setvect(0x0D, [] {
    delivered.push_back(5);
    // Interrupts enabled inside the handler: IRQ 11 (slave, via line 2) has
    // higher priority than 5 and gets through; a second IRQ 5 does not.
    if (nested++ == 0) {
      // Dropping and raising the line makes a fresh edge while the first IRQ 5 is still in
      // service.
      machine::Pics().SetLineLevel(5, false);
      machine::Pics().SetLineLevel(5, true);
      machine::Pics().SetLineLevel(11, true);
      enable();
      // Closes the window again before the EOI, so the waiting IRQ 5 does not nest inside this
      // call.
      disable();
    }
    outp(0x20, 0x65);
  });
  setvect(0x73, Irq11Handler);
  outp(0x21, inp(0x21) & 0xDF);
  outp(0xA1, inp(0xA1) & 0xF7);
  machine::Pics().SetLineLevel(5, true);
  inp(0x3FF);
  // 5, then 11 inside it, then the second 5 after its EOI.
  EXPECT_EQ(delivered, (std::vector<int>{5, 11, 5}));
}

TEST_F(MachineCore, IsaIrq2ArrivesThroughIrq9AtVector0A) {
  setvect(0x0A, [] {
    delivered.push_back(2);
    outp(0x20, 0x62);
  });
  outp(0x21, inp(0x21) & 0xFB);
  machine::Pics().Pulse(2);
  inp(0x3FF);
  EXPECT_EQ(delivered, std::vector<int>{2});
  EXPECT_EQ(machine::Pics().InService(), 0);
}

TEST_F(MachineCore, UnclaimedPortsFloatHigh) {
  EXPECT_EQ(inp(0x3FF), 0xFF);
  EXPECT_EQ(inpw(0x3FE), 0xFFFFu);
}

TEST_F(MachineCore, PortAccessesCostABusCycleOfVirtualTime) {
  const uint64_t t0 = machine::NowUs();
  for (int i = 0; i < 100; ++i) inp(0x3FF);
  EXPECT_EQ(machine::NowUs() - t0, 100u);
  delay(5);
  // 100 us of port reads plus the 5000 us delay.
  EXPECT_GE(machine::NowUs() - t0, 5100u);
}

TEST_F(MachineCore, DmaCountsBackUnitsMinusOneAndTerminalCount) {
  uint8_t* buf = static_cast<uint8_t*>(farmalloc(300));
  ASSERT_NE(buf, nullptr);
  const uint32_t phys = FP_SEG(buf) * 16u + FP_OFF(buf);
  // Channel 1, 256 bytes, single mode, read from memory.
  outp(0x0A, 0x05);
  // Mode 0x49: single transfer (01), address counting up, no auto-initialise, read from memory
  // (10), channel 1.
  outp(0x0B, 0x49);
  // Any write here resets the byte flip-flop, so that the next byte written to an address or count
  // port is taken as the low one.
  outp(0x0C, 0);
  outp(0x02, phys & 0xFF);
  outp(0x02, (phys >> 8) & 0xFF);
  outp(0x83, phys >> 16);
  // The count is programmed as units minus one: 0x00FF for 256 bytes.
  outp(0x03, 0xFF);
  outp(0x03, 0x00);
  outp(0x0C, 0);
  EXPECT_EQ(inp(0x03) | (inp(0x03) << 8), 0x00FF);

  for (int i = 0; i < 256; ++i) buf[i] = static_cast<uint8_t>(i);
  machine::Dma& dma = machine::Dmas();
  uint8_t dev[512];
  bool tc = false;
  EXPECT_EQ(dma.ReadMemory(1, dev, 100, &tc), 0u) << "masked channel moves nothing";
  outp(0x0A, 0x01);
  EXPECT_EQ(dma.ReadMemory(1, dev, 100, &tc), 100u);
  EXPECT_FALSE(tc);
  outp(0x0C, 0);
  // 255 - 100 = 155, which means 156 bytes are still to go.
  EXPECT_EQ(inp(0x03) | (inp(0x03) << 8), 155);
  EXPECT_EQ(dma.ReadMemory(1, dev + 100, 400, &tc), 156u);
  EXPECT_TRUE(tc);
  EXPECT_EQ(std::memcmp(dev, buf, 256), 0);
  outp(0x0C, 0);
  // The count passes through 0 and wraps to 0xFFFF at the end.
  EXPECT_EQ(inp(0x03) | (inp(0x03) << 8), 0xFFFF);
  EXPECT_EQ(inp(0x08) & 0x02, 0x02) << "terminal count in the status";
  EXPECT_EQ(inp(0x08) & 0x02, 0) << "cleared by reading";
  EXPECT_EQ(dma.UnitsLeft(1), 0u);
  farfree(buf);
}

TEST_F(MachineCore, AutoInitialiseReloadsAtTerminalCount) {
  uint8_t* buf = static_cast<uint8_t*>(farmalloc(16));
  ASSERT_NE(buf, nullptr);
  const uint32_t phys = FP_SEG(buf) * 16u + FP_OFF(buf);
  // Channel 3, four bytes, auto-initialise, write to memory (a recording ring).
  outp(0x0A, 0x07);
  // Mode 0x57 is single transfer with auto-initialise, write to memory, channel 3.
  outp(0x0B, 0x57);
  outp(0x0C, 0);
  outp(0x06, phys & 0xFF);
  outp(0x06, (phys >> 8) & 0xFF);
  outp(0x82, phys >> 16);
  outp(0x07, 3);
  outp(0x07, 0);
  outp(0x0A, 0x03);
  machine::Dma& dma = machine::Dmas();
  const uint8_t first[6] = {1, 2, 3, 4, 5, 6};
  bool tc = false;
  EXPECT_EQ(dma.WriteMemory(3, first, 6, &tc), 4u) << "a move ends at terminal count";
  EXPECT_TRUE(tc);
  outp(0x0C, 0);
  EXPECT_EQ(inp(0x07) | (inp(0x07) << 8), 3) << "the count is reloaded";
  EXPECT_EQ(inp(0x06) | (inp(0x06) << 8), (int)(phys & 0xFFFF)) << "and the address";
  const uint8_t second[2] = {9, 8};
  EXPECT_EQ(dma.WriteMemory(3, second, 2, &tc), 2u) << "the channel stays unmasked";
  EXPECT_FALSE(tc);
  // The second move starts again at the buffer's base: 9 and 8 replace 1 and 2, while 3 and 4
  // remain from the first round.
  const uint8_t want[4] = {9, 8, 3, 4};
  EXPECT_EQ(std::memcmp(buf, want, 4), 0);
  farfree(buf);
}

TEST_F(MachineCore, WordChannelsAddressWordsWithinA128KPage) {
  machine::Dma& dma = machine::Dmas();
  uint8_t* buf = static_cast<uint8_t*>(farmalloc(64));
  ASSERT_NE(buf, nullptr);
  const uint32_t phys = FP_SEG(buf) * 16u + FP_OFF(buf);
  // Word channels take the word address within a 128 KB page; the page's
  // bit 0 is ignored.
  const uint32_t word = (phys & 0x1FFFF) >> 1;
  outp(0xD4, 0x05);
  outp(0xD6, 0x45);  // write to memory, channel 5
  outp(0xD8, 0);
  outp(0xC4, word & 0xFF);
  outp(0xC4, word >> 8);
  // Bit 0 is set on purpose to show that it has no effect. For phys 0x31234 the word address is
  // 0x11234 >> 1 = 0x891A; page 3 counts as 2, and 0x20000 + 0x11234 gives 0x31234 back.
  outp(0x8B, (phys >> 16) | 1);
  outp(0xC6, 1);
  outp(0xC6, 0);  // two words
  EXPECT_EQ(dma.PhysicalAddress(5), phys);
  outp(0xD4, 0x01);
  const uint8_t words[4] = {1, 2, 3, 4};
  bool tc = false;
  EXPECT_EQ(dma.WriteMemory(5, words, 6, &tc), 4u);
  EXPECT_TRUE(tc);
  EXPECT_EQ(std::memcmp(buf, words, 4), 0);
  farfree(buf);
}

TEST(MachineMemory, FreeBytesAtStartAndFarHeapAccounting) {
  MachineOptions o = Headless();
  o.dos_free_bytes = 10000;
  machine::Start(o);
  EXPECT_EQ(coreleft(), 10000u);
  void* a = farmalloc(100);  // 7 paragraphs of data + one of header
  void* b = farmalloc(100);
  ASSERT_TRUE(a && b);
  // Each block costs 7 * 16 + 16 = 128 bytes, so 9744 are left.
  EXPECT_EQ(coreleft(), 10000u - 2 * 128);
  farfree(b);
  EXPECT_EQ(coreleft(), 10000u - 128);
  farfree(a);
  EXPECT_EQ(coreleft(), 10000u);
  EXPECT_EQ(farmalloc(20000), nullptr);
  o.dos_free_bytes = -1;
  machine::Start(o);
  EXPECT_GT(coreleft(), 280u * 1024);
}

TEST(MachineClock, EventsRunAtTheirTimeWhileTheProgramWaits) {
  machine::Start(Headless());
  std::vector<uint64_t> ran;
  const uint64_t t0 = machine::NowUs();
  // Queued later event first, so the order in ran shows that time decides, not the order of the
  // calls. The events write to locals by reference, so the delay has to outlast both.
  machine::At(t0 + 2500, [&] { ran.push_back(machine::NowUs()); });
  machine::At(t0 + 500, [&] { ran.push_back(machine::NowUs()); });
  delay(3);
  ASSERT_EQ(ran.size(), 2u);
  // Inside an event the clock reads the event's own time, not the end of the delay.
  EXPECT_EQ(ran[0], t0 + 500);
  EXPECT_EQ(ran[1], t0 + 2500);
}

}  // namespace
