// Card memory: 32-bit access, block transfers by DMA, card-to-card copies and
// the driver's card heap.
#include "card/card_memory.h"

#include "platform/pc.h"

// The driver stands below the workspace, so the status line plugs itself in.
void (*CardProgressHook)(int32_t chunk) = nullptr;

static unsigned Base() { return (unsigned)(uint16_t)cardDriver.basePort; }

uint32_t CardPeek32(CardAddress address) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= (uint32_t)CardPeek(Base(), address + i) << (8 * i);
  return v;
}

void CardPoke32(CardAddress address, uint32_t value) {
  for (int i = 0; i < 4; ++i) CardPoke(Base(), address + i, (uint8_t)(value >> (8 * i)));
}

CardAddress CardAddressFor16Bit(CardAddress address) {
  return (address & 0xC0000) | ((address >> 1) & 0x1FFFF);
}

// The bytes before the next 32-byte boundary go one by one, so that every DMA
// transfer starts where register 42 can name it in both its 8-bit (16-byte
// units) and 16-bit forms.
int CardMemRead(void* buffer, int control, CardAddress address, int16_t count) {
  uint8_t* out = (uint8_t*)buffer;
  int i = 0;
  while (count > 0 && ((address + i) & 31) != 0) {
    out[i] = CardPeek(Base(), address + i);
    ++i;
    --count;
  }
  if (count > 0) return CardDramDmaFromCard(out + i, control, address + i, (uint32_t)count, 1);
  return CARD_OK;
}

int CardMemWrite(const void* buffer, int control, CardAddress address, int16_t count) {
  const uint8_t* in = (const uint8_t*)buffer;
  int i = 0;
  while (count > 0 && ((address + i) & 31) != 0) {
    uint8_t b = in[i];
    if (control & CARD_XFER_INVERT) b ^= 0x80;
    CardPoke(Base(), address + i, b);
    ++i;
    --count;
  }
  if (count > 0) return CardDramDmaToCard(in + i, control, address + i, (uint32_t)count, 1);
  return CARD_OK;
}

int CardMemMove(CardAddress from, CardAddress to, int32_t count, CardMoveStep step, void* context,
                uint8_t* buffer, int32_t chunk) {
  if (count <= 0) return CARD_OK;
  // The bounce buffer must be DMA-able, so it comes from conventional memory.
  uint8_t* own = buffer ? nullptr : (uint8_t*)farcalloc(1, (unsigned long)chunk + 2);
  if (!buffer) buffer = own;
  const bool topDown = to > from && to < from + (CardAddress)count;
  const int32_t whole = count / chunk, rest = count % chunk;
  int r = CARD_OK;
  for (int32_t k = 0; r == CARD_OK && (k < whole || (k == whole && rest != 0)); ++k) {
    const int32_t n = k < whole ? chunk : rest;
    const CardAddress at = topDown ? (CardAddress)(count - k * chunk - n) : (CardAddress)(k * chunk);
    if (step) step(context, k, n);
    if (buffer) {
      r = CardMemRead(buffer, 0, from + at, (int16_t)n);
      if (r == CARD_OK) r = CardMemWrite(buffer, 0, to + at, (int16_t)n);
    } else {
      // Memory is almost gone: slow, but the move still happens.
      for (int32_t i = 0; i < n; ++i) {
        const CardAddress a = at + (CardAddress)(topDown ? n - 1 - i : i);
        CardPoke(Base(), to + a, CardPeek(Base(), from + a));
      }
    }
  }
  if (own) farfree(own);
  return r;
}

int CardMemCopy(CardAddress from, CardAddress to, int32_t count) {
  const CardMoveStep progress = [](void*, int32_t index, int32_t bytes) {
    if (bytes == 2048 && CardProgressHook) CardProgressHook(index);
  };
  return CardMemMove(from, to, count, progress, nullptr);
}

int CardDramDmaToCard(const void* buffer, int control, CardAddress address, uint32_t count,
                      int wait) {
  ++cardDramWrites;
  return CardDramDma((void*)buffer, count, address, control & ~CARD_XFER_FROM_CARD, wait);
}

int CardDramDmaFromCard(void* buffer, int control, CardAddress address, uint32_t count, int wait) {
  return CardDramDma(buffer, count, address, control | CARD_XFER_FROM_CARD, wait);
}

// The GF1 cannot carry a DMA transfer across a 256 KB bank.
int CardDramDma(void* buffer, uint32_t count, CardAddress address, int control, int wait) {
  const CardAddress last = address + count - 1;
  if ((address >> 18) == (last >> 18)) return CardDramDmaPiece(buffer, count, address, control, wait);
  const CardAddress bank = (last >> 18) << 18;
  int r = CardDramDmaPiece(buffer, bank - address, address, control, wait);
  if (r != CARD_OK) return r;
  // The second piece cannot start while the first runs.
  if (!wait && (r = CardDmaWait()) != CARD_OK) return r;
  r = CardDramDmaPiece((uint8_t*)buffer + (bank - address), address + count - bank, bank, control,
                       wait);
  return r != CARD_OK ? r : CARD_OK;
}

// The byte for register 41: direction, 16-bit data and invert from the
// caller; start and terminal-count interrupt always; the 16-bit channel flag
// from the configuration. Rate bits stay 0 (fastest).
static uint8_t DramControlByte(int control) {
  uint8_t b = (uint8_t)((control & 0xC2) | 0x21);
  if (cardDriver.dramDmaChannel >= 4) b |= 0x04;
  return b;
}

int CardDramDmaPiece(void* buffer, uint32_t count, CardAddress address, int control, int wait) {
  int type;
  if (control & CARD_XFER_FROM_CARD) type = (control & CARD_XFER_AUTOINIT) ? 3 : 1;
  else type = (control & CARD_XFER_AUTOINIT) ? 4 : 2;
  control &= ~CARD_XFER_AUTOINIT;

  const int channel = cardDriver.dramDmaChannel;
  int r = PcDmaStart(buffer, type, count, channel);
  if (r != CARD_OK) return r;
  if (channel >= 4) address = CardAddressFor16Bit(address);

  unsigned saved = SaveAndDisable();
  CardWriteReg16(0x42, (address >> 4) & 0xFFFF);
  RestoreInterrupts(saved);

  // The busy bit goes up before register 41 starts the card: the interrupt
  // that clears it may come at the very next port access.
  cardDriver.busyFlags = (uint16_t)(cardDriver.busyFlags | BUSY_DRAM_DMA);
  DmaChannel* record = CardDmaRecord(channel);
  const uint8_t gf1 = DramControlByte(control);
  record->gf1Control = gf1;
  saved = SaveAndDisable();
  CardWriteReg8(0x41, gf1);
  RestoreInterrupts(saved);

  if (wait) return CardDmaWait();
  cardDriver.busyFlags = (uint16_t)(cardDriver.busyFlags | BUSY_DRAM_NOWAIT);
  return CARD_OK;
}

int PcDmaStart(void* buffer, int type, uint32_t count, int channel) {
  DmaChannel* r = CardDmaRecord(channel);
  // A channel outside 1..7 came from a mistyped ULTRASND: it has no row and
  // nothing can be programmed for it.
  if (!r) return CARD_DMA_BUSY;
  if (r->state & DMA_RUNNING) return CARD_DMA_BUSY;
  r->state |= DMA_RUNNING | DMA_UNCALIBRATED;

  const uint32_t phys = (uint32_t)FP_SEG(buffer) * 16 + FP_OFF(buffer);
  const uint32_t page = phys >> 16;
  const uint32_t end = phys + count;
  const bool words = channel >= 4;
  uint32_t address, units;
  if (words) {
    address = (phys >> 1) & 0xFFFF;
    units = count >> 1;
  } else {
    address = phys & 0xFFFF;
    units = count;
  }

  const uint32_t lastPage = (end - 1) >> 16;
  if (lastPage > page) {
    r->state |= DMA_SECOND_PIECE;
    r->secondPage = (uint16_t)lastPage;
    if (words) {
      r->secondAddress = (lastPage & 1) ? 0x8000 : 0;
      r->secondCount = (uint16_t)(((end & 0xFFFF) >> 1) & 0x7FFF);
    } else {
      r->secondAddress = 0;
      r->secondCount = (uint16_t)(end & 0xFFFF);
    }
    units -= r->secondCount;
  } else {
    r->state &= ~DMA_SECOND_PIECE;
  }

  if (type == 3 && (r->state & DMA_SECOND_PIECE)) {
    // Nothing was programmed: the channel must not stay marked running, or
    // every later start on it would report it busy.
    r->state &= ~(DMA_RUNNING | DMA_UNCALIBRATED | DMA_SECOND_PIECE);
    return CARD_DMA_PAGE;
  }

  r->page = (uint16_t)page;
  r->address = (uint16_t)address;
  r->done = 0;
  r->count = (uint16_t)units;

  uint8_t mode;
  switch (type) {
    case 1: mode = (uint8_t)r->writeMode; break;
    case 2: mode = (uint8_t)r->readMode; break;
    case 3: mode = (uint8_t)(r->writeMode | 0x10); break;
    default: mode = (uint8_t)(r->readMode | 0x10); break;
  }
  r->currentMode = mode;

  // The channel stays masked while it is programmed, so no cleared flag is needed.
  outp(r->maskPort, r->maskOn);
  outp(r->modePort, mode);
  outp(r->flipFlopPort, 0);
  outp(r->addressPort, address & 0xFF);
  outp(r->addressPort, (address >> 8) & 0xFF);
  outp(r->pagePort, page & 0xFF);
  outp(r->flipFlopPort, 0);
  outp(r->countPort, (units - 1) & 0xFF);
  outp(r->countPort, ((units - 1) >> 8) & 0xFF);
  outp(r->maskPort, r->maskOff);
  return CARD_OK;
}

// Called from the interrupt service at the first piece's terminal count.
void PcDmaNextPiece(DmaChannel* r, int isRecordChannel) {
  r->state &= ~DMA_SECOND_PIECE;
  r->done = r->count;
  r->count = r->secondCount;
  outp(r->maskPort, r->maskOn);
  outp(r->flipFlopPort, 0);
  outp(r->addressPort, r->secondAddress & 0xFF);
  outp(r->addressPort, (r->secondAddress >> 8) & 0xFF);
  outp(r->pagePort, r->secondPage & 0xFF);
  outp(r->modePort, r->currentMode);
  outp(r->flipFlopPort, 0);
  outp(r->countPort, (r->secondCount - 1) & 0xFF);
  outp(r->countPort, ((r->secondCount - 1) >> 8) & 0xFF);
  outp(r->maskPort, r->maskOff);
  // The card's DRAM address has run on by itself; only the start bit needs
  // giving again.
  unsigned saved = SaveAndDisable();
  CardWriteReg8(isRecordChannel ? 0x49 : 0x41, r->gf1Control);
  RestoreInterrupts(saved);
}

// The terminal-count interrupt clears the busy bit, so it must be able to
// come in while we wait. A transfer normally ends within the spin; one whose
// channel or line the card was never given ends never, so after the spin
// the wait goes on in milliseconds, up to the limit.
int CardWaitTransfer(uint16_t busyBit, unsigned limitMs, int gf1Reg, DmaChannel* record) {
  constexpr int kSpinTurns = 2000;
  unsigned saved = SaveAndDisable();
  enable();
  int turn = 0;
  unsigned waitedMs = 0;
  while (cardDriver.busyFlags & busyBit) {
    if (turn < kSpinTurns) {
      ++turn;
      cpu_pause();
    } else if (waitedMs < limitMs) {
      ++waitedMs;
      delay(1);
    } else {
      disable();
      CardWriteReg8(gf1Reg, 0);
      CardReadReg8(gf1Reg);  // drops a terminal count that came too late
      if (record) {
        outp(record->maskPort, record->maskOn);
        record->state &= ~(DMA_RUNNING | DMA_UNCALIBRATED | DMA_SECOND_PIECE);
      }
      cardDriver.busyFlags = (uint16_t)(cardDriver.busyFlags & ~busyBit);
      RestoreInterrupts(saved);
      return CARD_DMA_TIMEOUT;
    }
  }
  RestoreInterrupts(saved);
  return CARD_OK;
}

int CardDmaWait() {
  const unsigned saved = SaveAndDisable();
  cardDriver.busyFlags = (uint16_t)(cardDriver.busyFlags & ~BUSY_DRAM_NOWAIT);
  RestoreInterrupts(saved);
  return CardWaitTransfer(BUSY_DRAM_DMA, CARD_DMA_WAIT_MS, 0x41, CardDmaRecord(cardDriver.dramDmaChannel));
}

CardPathFault CardCheckTransfer() {
  // Past the heap's first node, on a 32-byte boundary so that all of it goes by DMA.
  constexpr CardAddress kAt = 64;
  constexpr int kBytes = 32;
  uint8_t kept[kBytes];
  for (int i = 0; i < kBytes; ++i) kept[i] = CardPeek(Base(), kAt + i);
  uint8_t* out = (uint8_t*)farmalloc(2 * kBytes);
  if (!out) return CARD_PATH_OK;  // no buffer to try with; the memory check is the caller's
  uint8_t* in = out + kBytes;
  for (int i = 0; i < kBytes; ++i) {
    out[i] = (uint8_t)(0x5A + 37 * i);
    in[i] = (uint8_t)~out[i];
  }
  CardPathFault fault = CARD_PATH_OK;
  // Bytes that arrive without the interrupt that ends their transfer: the
  // channel works and the line does not.
  auto arrived = [&](const uint8_t* got) {
    for (int i = 0; i < kBytes; ++i)
      if (got[i] != out[i]) return false;
    return true;
  };
  uint8_t onCard[kBytes];
  if (CardDramDmaToCard(out, 0, kAt, kBytes, 1) != CARD_OK) {
    for (int i = 0; i < kBytes; ++i) onCard[i] = CardPeek(Base(), kAt + i);
    fault = arrived(onCard) ? CARD_PATH_GF1_IRQ : CARD_PATH_DRAM_DMA;
  } else if (CardDramDmaFromCard(in, 0, kAt, kBytes, 1) != CARD_OK) {
    fault = arrived(in) ? CARD_PATH_GF1_IRQ : CARD_PATH_DRAM_DMA;
  } else if (!arrived(in)) {
    fault = CARD_PATH_DRAM_DMA;
  }
  farfree(out);
  for (int i = 0; i < kBytes; ++i) CardPoke(Base(), kAt + i, kept[i]);
  if (fault != CARD_PATH_OK) return fault;
  // The record channel is not tried (that would start the ADC); one the card
  // cannot be set to is known from the table alone. Sharing the DRAM channel
  // it shares its proof.
  const DmaChannel* adc = CardDmaRecord(cardDriver.adcDmaChannel);
  const bool adcShared = cardDriver.adcDmaChannel == cardDriver.dramDmaChannel;
  if (!adc || (adc->latchCode == 0 && !adcShared)) return CARD_PATH_ADC_DMA;
  return CARD_PATH_OK;
}

int CardDramDmaRunning() {
  const DmaChannel* r = CardDmaRecord(cardDriver.dramDmaChannel);
  return r && (r->state & DMA_RUNNING) ? 1 : 0;
}

int CardRecordDmaRunning() {
  const DmaChannel* r = CardDmaRecord(cardDriver.adcDmaChannel);
  return r && (r->state & DMA_RUNNING) ? 1 : 0;
}

// ---- the card heap ------------------------------------------------------
// Free blocks carry their list node in their first 12 bytes: next, previous,
// size, each a little-endian 32-bit value in card memory.

static CardAddress NodeNext(CardAddress n) { return CardPeek32(n); }
static CardAddress NodePrev(CardAddress n) { return CardPeek32(n + 4); }
static uint32_t NodeSize(CardAddress n) { return CardPeek32(n + 8); }
static void SetNext(CardAddress n, CardAddress v) { CardPoke32(n, v); }
static void SetPrev(CardAddress n, CardAddress v) { CardPoke32(n + 4, v); }
static void SetSize(CardAddress n, uint32_t v) { CardPoke32(n + 8, v); }

static uint32_t Rounded(uint32_t size) { return (size + 31) & ~31u; }

int CardHeapInit() {
  if (cardDriver.heapFirst > 0x40000) cardDriver.heapFirst = 32;
  const int kb = CardMemorySizeKb();
  const CardAddress first = cardDriver.heapFirst;
  const int32_t free = (int32_t)((uint32_t)kb * 1024) - 32 - (int32_t)first;
  cardDriver.heapHead = first;
  SetNext(first, 0);
  SetPrev(first, 0);
  SetSize(first, (uint32_t)free);
  if (free > 0x40000) {
    // Give the memory back bank by bank, keeping the first 32 bytes of every
    // bank after the first, so that no free block spans a bank boundary.
    CardAddress all;
    CardHeapAlloc((uint32_t)free, all);
    if (free > 0xC0000) CardHeapFree(0x3FFE0, 0xC0020);
    if (free > 0x80000) CardHeapFree(0x3FFE0, 0x80020);
    CardHeapFree(0x3FFE0, 0x40020);
    CardHeapFree(0x40000 - first, first);
  }
  return kb;
}

int CardHeapAlloc(uint32_t size, CardAddress& where) {
  const uint32_t need = Rounded(size);
  for (CardAddress n = cardDriver.heapHead; n != 0; n = NodeNext(n)) {
    const uint32_t have = NodeSize(n);
    if (have < need) continue;
    const uint32_t remainder = have - need;
    if (remainder >= 12) {
      SetSize(n, remainder);
      where = n + remainder;
    } else {
      const CardAddress next = NodeNext(n), prev = NodePrev(n);
      if (next) SetPrev(next, prev);
      if (prev) SetNext(prev, next);
      else cardDriver.heapHead = next;
      where = n;
    }
    return CARD_OK;
  }
  return CARD_HEAP_FULL;
}

int CardHeapFree(uint32_t size, CardAddress where) {
  const uint32_t need = Rounded(size);
  if (cardDriver.heapHead == 0) {
    cardDriver.heapHead = where;
    SetNext(where, 0);
    SetPrev(where, 0);
    SetSize(where, need);
    return CARD_OK;
  }
  for (CardAddress n = cardDriver.heapHead; n != 0; n = NodeNext(n)) {
    if (n > where) {
      const CardAddress prev = NodePrev(n);
      SetNext(where, n);
      SetPrev(where, prev);
      SetSize(where, need);
      if (prev) SetNext(prev, where);
      else cardDriver.heapHead = where;
      SetPrev(n, where);
      CardHeapMerge();
      return CARD_OK;
    }
    if (NodeNext(n) == 0) {
      SetNext(n, where);
      SetNext(where, 0);
      SetPrev(where, n);
      SetSize(where, need);
      CardHeapMerge();
      return CARD_OK;
    }
  }
  return CARD_HEAP_NO_PLACE;
}

void CardHeapMerge() {
  CardAddress a = cardDriver.heapHead;
  while (a != 0) {
    const CardAddress next = NodeNext(a);
    if (next != 0 && a + NodeSize(a) == next) {
      SetSize(a, NodeSize(a) + NodeSize(next));
      const CardAddress after = NodeNext(next);
      SetNext(a, after);
      if (after == 0) break;
      SetPrev(after, a);
      continue;   // the grown block may now touch the next one too
    }
    a = next;
  }
}

uint32_t CardHeapLargest() {
  uint32_t best = 0;
  for (CardAddress n = cardDriver.heapHead; n != 0; n = NodeNext(n))
    if (NodeSize(n) > best) best = NodeSize(n);
  return best;
}
