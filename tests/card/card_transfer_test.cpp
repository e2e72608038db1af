// Moving bytes between main memory and card memory: the programmed-I/O head,
// DMA, the bank and page splits, inversion and card-to-card copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "card_fixture.h"
#include "platform/machine/pic.h"

using namespace cardtest;

namespace {

int dmaDone = 0;
void CountDma() { ++dmaDone; }

std::vector<int32_t> progress;
void RecordProgress(int32_t k) { progress.push_back(k); }

uint32_t Phys(const void* p) { return (uint32_t)FP_SEG(p) * 16 + FP_OFF(p); }

class CardTransfer : public CardOnMachine {
 protected:
  void SetUp() override {
    CardOnMachine::SetUp();
    dmaDone = 0;
    CardSetDramDmaCallback(CountDma);
  }
  DmaChannel& Channel1() { return DmaChannelTable[0]; }
};

std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)(i * 7 + seed + (i >> 8));
  return v;
}

TEST_F(CardTransfer, ReadPeeksUpToTheBoundaryThenUsesDma) {
  const auto image = Pattern(64, 1);
  machine::gf1::DramWrite(0, image.data(), image.size());
  uint8_t* buf = (uint8_t*)farmalloc(64);
  ASSERT_NE(buf, nullptr);

  // 5 bytes at 3 never reach a boundary: all peeked, no transfer.
  memset(buf, 0xEE, 64);
  CardMemRead(buf, 0, 3, 5);
  EXPECT_EQ(memcmp(buf, &image[3], 5), 0);
  EXPECT_EQ(buf[5], 0xEE);
  EXPECT_EQ(dmaDone, 0);

  // 40 at 3: 29 peeked, then 11 by one DMA transfer from card address 32
  // into the buffer at offset 29.
  memset(buf, 0xEE, 64);
  CardMemRead(buf, 0, 3, 40);
  EXPECT_EQ(memcmp(buf, &image[3], 40), 0);
  EXPECT_EQ(buf[40], 0xEE);
  EXPECT_EQ(dmaDone, 1);
  EXPECT_EQ(Channel1().count, 11);
  EXPECT_EQ(((uint32_t)Channel1().page << 16) | Channel1().address, Phys(buf + 29));
  EXPECT_EQ(Channel1().currentMode, 0x05);   // channel 1, device to memory
  {
    const unsigned saved = SaveAndDisable();
    EXPECT_EQ(CardReadReg16(0x42), 32u >> 4);
    RestoreInterrupts(saved);
  }
  EXPECT_EQ(cardDriver.busyFlags & (BUSY_DRAM_DMA | BUSY_DRAM_NOWAIT), 0);
  EXPECT_FALSE(CardDramDmaRunning());
  // The handler ended the interrupt at both controllers (line 11 is on the second).
  EXPECT_EQ(machine::Pics().InService(), 0);

  // Nothing happens for counts of 0 or less.
  memset(buf, 0xEE, 64);
  CardMemRead(buf, 0, 3, 0);
  CardMemRead(buf, 0, 3, -5);
  EXPECT_EQ(buf[0], 0xEE);
  farfree(buf);
}

TEST_F(CardTransfer, WriteInvertsBitSevenInTheHeadAndTheDmaPart) {
  uint8_t* buf = (uint8_t*)farmalloc(64);
  ASSERT_NE(buf, nullptr);
  memset(buf, 0x11, 64);
  buf[0] = 0x00;   // card address 3: peeked
  buf[1] = 0x7F;
  buf[30] = 0x00;  // card address 33: by DMA
  buf[31] = 0x7F;
  CardMemWrite(buf, CARD_XFER_INVERT, 3, 40);
  EXPECT_EQ(dmaDone, 1);
  const struct {
    CardAddress at;
    uint8_t want;
  } cases[] = {{3, 0x80}, {4, 0xFF}, {5, 0x91}, {33, 0x80}, {34, 0xFF}, {42, 0x91}, {43, 0x00}};
  for (const auto& c : cases) EXPECT_EQ(machine::gf1::DramPeek(c.at), c.want) << c.at;

  // Without the bit the bytes go as they are.
  CardMemWrite(buf, 0, 3, 40);
  EXPECT_EQ(machine::gf1::DramPeek(3), 0x00);
  EXPECT_EQ(machine::gf1::DramPeek(34), 0x7F);
  farfree(buf);
}

TEST_F(CardTransfer, WriteAcrossABankIsTwoTransfers) {
  const auto data = Pattern(4096, 3);
  uint8_t* buf = (uint8_t*)farmalloc(4096);
  ASSERT_NE(buf, nullptr);
  memcpy(buf, data.data(), 4096);
  CardMemWrite(buf, 0, 0x3F800, 4096);
  // Two DMA transfers, each ending in its own terminal count; the second is
  // 2048 bytes at 0x40000 taken from the buffer's second half.
  EXPECT_EQ(dmaDone, 2);
  EXPECT_EQ(Channel1().count, 2048);
  EXPECT_EQ(((uint32_t)Channel1().page << 16) | Channel1().address, Phys(buf + 2048));
  std::vector<uint8_t> back(4096);
  machine::gf1::DramRead(0x3F800, back.data(), 4096);
  EXPECT_EQ(back, data);

  // And back again through CardMemRead, across the same boundary.
  memset(buf, 0, 4096);
  CardMemRead(buf, 0, 0x3F800, 4096);
  EXPECT_EQ(memcmp(buf, data.data(), 4096), 0);

  // Without waiting: the first piece is waited for inside (the second cannot
  // start while it runs), the second is left running for CardDmaWait.
  dmaDone = 0;
  machine::gf1::DramWrite(0x3F800, std::vector<uint8_t>(4096, 0).data(), 4096);
  ASSERT_EQ(CardDramDmaToCard(buf, 0, 0x3F800, 4096, /*wait=*/0), CARD_OK);
  EXPECT_NE(cardDriver.busyFlags & BUSY_DRAM_NOWAIT, 0);
  CardDmaWait();
  EXPECT_EQ(cardDriver.busyFlags, 0);
  EXPECT_EQ(dmaDone, 2);
  machine::gf1::DramRead(0x3F800, back.data(), 4096);
  EXPECT_EQ(back, data);
  farfree(buf);
}

TEST_F(CardTransfer, BufferAcrossA64KPageIsOneTransferInTwoPieces) {
  uint8_t* block = (uint8_t*)farmalloc(140000);
  ASSERT_NE(block, nullptr);
  const uint32_t base = Phys(block);
  const uint32_t boundary = ((base >> 16) + 1) << 16;
  const auto data = Pattern(4096, 5);

  struct Case {
    int32_t beforeBoundary;   // bytes of the buffer below the page boundary
    bool split;
  } cases[] = {{4096, false}, {1000, true}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beforeBoundary);
    uint8_t* buf = block + (boundary - base) - c.beforeBoundary;
    memcpy(buf, data.data(), 4096);
    dmaDone = 0;
    CardMemWrite(buf, 0, 0x1000, 4096);
    EXPECT_EQ(dmaDone, 1);   // the callback comes once, after the last piece
    if (c.split) {
      EXPECT_EQ(Channel1().secondPage, boundary >> 16);
      EXPECT_EQ(Channel1().secondAddress, 0);
      EXPECT_EQ(Channel1().count, 4096 - c.beforeBoundary);
      EXPECT_EQ(Channel1().done, 4096);
    } else {
      EXPECT_EQ(Channel1().count, 4096);
    }
    std::vector<uint8_t> back(4096);
    machine::gf1::DramRead(0x1000, back.data(), 4096);
    EXPECT_EQ(back, data);
  }
  farfree(block);
}

TEST_F(CardTransfer, AutoInitialisedBufferAcrossAPageIsRefusedAndLeavesTheChannelFree) {
  uint8_t* block = (uint8_t*)farmalloc(140000);
  ASSERT_NE(block, nullptr);
  const uint32_t base = Phys(block);
  uint8_t* buf = block + ((((base >> 16) + 1) << 16) - base) - 100;
  EXPECT_EQ(PcDmaStart(buf, 3, 4096, 1), CARD_DMA_PAGE);
  EXPECT_FALSE(CardDramDmaRunning());
  // The channel is still usable.
  EXPECT_EQ(PcDmaStart(block, 1, 16, 1), CARD_OK);
  EXPECT_EQ(PcDmaStart(block, 1, 16, 1), CARD_DMA_BUSY);
  DmaChannelTable[0].state = 0;
  farfree(block);
}

// 5000 bytes: two full chunks with progress 0 and 1, then 904.
void CheckCopy5000() {
  const auto data = Pattern(5000, 9);
  machine::gf1::DramWrite(0x20003, data.data(), data.size());
  progress.clear();
  CardProgressHook = RecordProgress;
  CardMemCopy(0x20003, 0x10001, 5000);
  CardMemCopy(0x20003, 0x30000, 0);
  CardProgressHook = nullptr;
  EXPECT_EQ(progress, (std::vector<int32_t>{0, 1}));
  std::vector<uint8_t> back(5000);
  machine::gf1::DramRead(0x10001, back.data(), 5000);
  EXPECT_EQ(back, data);
  EXPECT_EQ(machine::gf1::DramPeek(0x10001 + 5000), 0);
}

TEST_F(CardTransfer, CopyGoesIn2048ByteChunksWithProgress) {
  CheckCopy5000();
  // Three chunks each way; the unaligned ends go by peek and poke.
  EXPECT_EQ(dmaDone, 6);
}

TEST(CardTransferChannels, CopyStillHappensWithoutRoomForItsBuffer) {
  MachineOptions o = Machine();
  o.dos_free_bytes = 1000;
  ASSERT_EQ(StartAndOpen(o), CARD_OK);
  ASSERT_EQ(farmalloc(2050), nullptr);
  CheckCopy5000();
  CardClose();
  machine::Stop();
}

// One move, every way it can go, through the caller's buffer, through its
// own, and byte by byte when memory has no room for one: the card's bytes are
// memmove's, nothing outside the destination changes, and the steps name
// every chunk in the order it goes with its size, the remainder last.
TEST(CardMove, IsMemmoveInChunksWithTheCallersSteps) {
  struct Case {
    const char* what;
    CardAddress from, to;
    int32_t count, chunk;
    std::vector<int32_t> steps;   // the bytes of each step, index 0, 1, ...
  };
  const Case cases[] = {
      {"up, overlapping", 0x10000, 0x10100, 5000, 2048, {2048, 2048, 904}},
      {"down, overlapping", 0x10100, 0x10000, 5000, 2048, {2048, 2048, 904}},
      {"up, disjoint", 0x10003, 0x20001, 5000, 2048, {2048, 2048, 904}},
      {"down, disjoint", 0x20001, 0x10003, 5000, 2048, {2048, 2048, 904}},
      {"up by one, a byte past two chunks", 0x10000, 0x10001, 4097, 2048, {2048, 2048, 1}},
      {"down by one, across a 256 KB bank", 0x3F001, 0x3F000, 6144, 2048, {2048, 2048, 2048}},
      {"up by a chunk less one, 4096-byte chunks", 0x10010, 0x1100F, 9000, 4096, {4096, 4096, 808}},
      {"onto itself", 0x10000, 0x10000, 3000, 2048, {2048, 952}},
      {"less than a chunk", 0x10005, 0x10002, 7, 2048, {7}},
      {"nothing", 0x10000, 0x20000, 0, 2048, {}},
      {"a negative count", 0x10000, 0x20000, -5, 2048, {}},
  };
  constexpr size_t kSpan = 0x42000;   // every case's bytes lie below
  const auto image = Pattern(kSpan, 5);
  enum Buffer { CALLERS, OWN, NONE };
  for (Buffer buffer : {CALLERS, OWN, NONE}) {
    MachineOptions o = Machine();
    if (buffer == NONE) o.dos_free_bytes = 1000;
    ASSERT_EQ(StartAndOpen(o), CARD_OK);
    if (buffer == NONE) {
      ASSERT_EQ(farmalloc(2050), nullptr);
    }
    for (const Case& c : cases) {
      const char* const via[] = {", the caller's buffer", ", its own buffer", ", byte by byte"};
      SCOPED_TRACE(std::string(c.what) + via[buffer]);
      machine::gf1::DramWrite(0, image.data(), kSpan);
      std::vector<uint8_t> want = image;
      if (c.count > 0) std::memmove(&want[c.to], &want[c.from], (size_t)c.count);
      std::vector<std::pair<int32_t, int32_t>> steps;
      const CardMoveStep record = [](void* to, int32_t index, int32_t bytes) {
        static_cast<std::vector<std::pair<int32_t, int32_t>>*>(to)->push_back({index, bytes});
      };
      uint8_t* mine = buffer == CALLERS ? (uint8_t*)farmalloc((unsigned long)c.chunk) : nullptr;
      if (buffer == CALLERS) {
        ASSERT_NE(mine, nullptr);
      }
      EXPECT_EQ(CardMemMove(c.from, c.to, c.count, record, &steps, mine, c.chunk), CARD_OK);
      if (mine) farfree(mine);
      std::vector<uint8_t> got(kSpan);
      machine::gf1::DramRead(0, got.data(), kSpan);
      EXPECT_TRUE(got == want);
      std::vector<std::pair<int32_t, int32_t>> wantSteps;
      for (size_t k = 0; k < c.steps.size(); ++k) wantSteps.push_back({(int32_t)k, c.steps[k]});
      EXPECT_EQ(steps, wantSteps);
    }
    CardClose();
    machine::Stop();
  }
}

TEST_F(CardTransfer, Peek32AndPoke32AreLittleEndian) {
  CardPoke32(0x100, 0x11223344);
  EXPECT_EQ(machine::gf1::DramPeek(0x100), 0x44);
  EXPECT_EQ(machine::gf1::DramPeek(0x103), 0x11);
  EXPECT_EQ(CardPeek32(0x100), 0x11223344u);
  EXPECT_EQ(CardPeek32(0xFFFFC), 0u);
}

TEST(CardTransferChannels, SixteenBitChannelCountsWords) {
  ASSERT_EQ(StartAndOpen(Machine(), "220,5,5,11,5"), CARD_OK);
  dmaDone = 0;
  CardSetDramDmaCallback(CountDma);
  const auto data = Pattern(2048, 11);
  uint8_t* buf = (uint8_t*)farmalloc(2048 + 2);
  ASSERT_NE(buf, nullptr);
  // Word transfers need an even physical address.
  uint8_t* even = (Phys(buf) & 1) ? buf + 1 : buf;
  memcpy(even, data.data(), 2048);
  CardMemWrite(even, 0, 0x20000, 2048);
  EXPECT_EQ(dmaDone, 1);
  EXPECT_EQ(DmaChannelTable[4].count, 1024);
  std::vector<uint8_t> back(2048);
  machine::gf1::DramRead(0x20000, back.data(), 2048);
  EXPECT_EQ(back, data);
  farfree(buf);
  CardClose();
  machine::Stop();
}

TEST(CardTransferChannels, LatchesRouteTheCardsDmaAndInterruptWhereTheDriverSaid) {
  // The transfer completes only if the card drives the channel and raises
  // the line that ULTRASND named, and the handler on that line ends it.
  for (const char* ultrasnd : {"220,3,3,7,7", "220,3,1,12,15", "220,6,6,15,5", "220,7,1,5,11", "220,1,1,2,5"}) {
    SCOPED_TRACE(ultrasnd);
    ASSERT_EQ(StartAndOpen(Machine(), ultrasnd), CARD_OK);
    dmaDone = 0;
    CardSetDramDmaCallback(CountDma);
    const auto data = Pattern(512, 17);
    uint8_t* buf = (uint8_t*)farmalloc(512 + 2);
    ASSERT_NE(buf, nullptr);
    uint8_t* even = (Phys(buf) & 1) ? buf + 1 : buf;   // word channels need it
    memcpy(even, data.data(), 512);
    CardMemWrite(even, 0, 0x8000, 512);
    EXPECT_EQ(dmaDone, 1);
    std::vector<uint8_t> back(512);
    machine::gf1::DramRead(0x8000, back.data(), 512);
    EXPECT_EQ(back, data);
    memset(even, 0, 512);
    CardMemRead(even, 0, 0x8000, 512);
    EXPECT_EQ(dmaDone, 2);
    EXPECT_EQ(memcmp(even, data.data(), 512), 0);
    EXPECT_EQ(cardDriver.busyFlags, 0);
    EXPECT_EQ(machine::Pics().InService(), 0);
    farfree(buf);
    CardClose();
    machine::Stop();
  }
}

TEST(CardTransferChannels, MistypedChannelMovesNothingAndDoesNotHang) {
  // "220,11,1,5,7": DRAM channel 11 has no row; the DMA part is refused
  // instead of indexing past the table or waiting for ever.
  ASSERT_EQ(StartAndOpen(Machine(), "220,11,1,5,7"), CARD_OK);
  uint8_t* buf = (uint8_t*)farmalloc(64);
  ASSERT_NE(buf, nullptr);
  memset(buf, 0x42, 64);
  EXPECT_EQ(CardDramDmaToCard(buf, 0, 0, 64, 1), CARD_DMA_BUSY);
  CardMemWrite(buf, 0, 0x1000 - 2, 40);   // the two head bytes still go by poke
  EXPECT_EQ(machine::gf1::DramPeek(0x1000 - 1), 0x42);
  EXPECT_EQ(machine::gf1::DramPeek(0x1000), 0x00);
  EXPECT_EQ(cardDriver.busyFlags, 0);
  farfree(buf);
  CardClose();

  // The same for the record channel ("220,1,0,11,5", "220,1,9,11,5"):
  // recording is refused, nothing waits, the position stays 0.
  for (const char* ultrasnd : {"220,1,0,11,5", "220,1,9,11,5"}) {
    SCOPED_TRACE(ultrasnd);
    ASSERT_EQ(StartAndOpen(Machine(), ultrasnd), CARD_OK);
    uint8_t* ring = (uint8_t*)farmalloc(256);
    ASSERT_NE(ring, nullptr);
    CardRecordRate(22050);
    EXPECT_EQ(CardRecord(ring, 0, 256, /*wait=*/1, 0), CARD_DMA_BUSY);
    EXPECT_EQ(CardRecordDma(ring, 256, 0), CARD_DMA_BUSY);
    EXPECT_EQ(CardRecordStart(0), CARD_OK);
    CardRecordWait();
    EXPECT_EQ(CardRecordPosition(), 0);
    EXPECT_EQ(cardDriver.busyFlags, 0);
    farfree(ring);
    CardClose();
  }
  machine::Stop();
}

TEST(CardTransferChannels, TransferThatNeverEndsGivesUpAndLeavesTheChannelFree) {
  // A channel without a latch code (2) never moves a byte; a line without
  // one (9) never ends the transfer. Each wait gives up after its bound and
  // stops the transfer, so that the next one may start.
  for (const char* ultrasnd : {"220,2,1,11,5", "220,1,1,9,5", "220,1,1,17,5"}) {
    SCOPED_TRACE(ultrasnd);
    ASSERT_EQ(StartAndOpen(Machine(), ultrasnd), CARD_OK);
    uint8_t* buf = (uint8_t*)farmalloc(64);
    ASSERT_NE(buf, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      const uint64_t start = machine::NowUs();
      EXPECT_EQ(CardMemWrite(buf, 0, 0x1000, 64), CARD_DMA_TIMEOUT);
      EXPECT_EQ(CardMemRead(buf, 0, 0x1000, 64), CARD_DMA_TIMEOUT);
      EXPECT_EQ(CardMemCopy(0x1000, 0x2000, 4096), CARD_DMA_TIMEOUT);
      const uint64_t waited_ms = (machine::NowUs() - start) / 1000;
      EXPECT_GE(waited_ms, 3 * CARD_DMA_WAIT_MS);
      EXPECT_LT(waited_ms, 3 * CARD_DMA_WAIT_MS + 100);
      EXPECT_EQ(cardDriver.busyFlags, 0);
      EXPECT_FALSE(CardDramDmaRunning());
    }
    CardRecordRate(22050);
    EXPECT_EQ(CardRecord(buf, 0, 64, /*wait=*/1, 0), ultrasnd[4] == '2' ? CARD_OK : CARD_DMA_TIMEOUT);
    EXPECT_FALSE(CardRecordDmaRunning());
    farfree(buf);
    CardClose();
    machine::Stop();
  }
}

}  // namespace
