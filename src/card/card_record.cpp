// Sampling input: rate, record DMA, ADC start, and the running position.
#include "card/card_record.h"

#include "card/card_memory.h"
#include "platform/pc.h"

namespace {
uint32_t recordHz = 44100;
unsigned recordWaitMs = CARD_DMA_WAIT_MS;
}  // namespace

void CardRecordRate(uint32_t hz) {
  if (hz == 0) return;   // no rate to divide by; keep the one set before
  recordHz = hz;
  const unsigned saved = SaveAndDisable();
  CardWriteReg8(0x48, (617400u / hz - 2) & 0xFF);
  RestoreInterrupts(saved);
}

uint32_t CardRecordRateUsed(uint32_t hz) { return hz == 0 ? 0 : 617400u / (617400u / hz); }

int CardRecordDma(void* buffer, uint32_t count, int autoInit) {
  return PcDmaStart(buffer, autoInit ? 3 : 1, count, cardDriver.adcDmaChannel);
}

int CardRecordStart(int control) {
  DmaChannel* r = CardDmaRecord(cardDriver.adcDmaChannel);
  // No channel the card could have been given: there is nothing to wait for.
  if (!r) return CARD_OK;
  cardDriver.busyFlags = (uint16_t)(cardDriver.busyFlags | BUSY_RECORD_DMA);
  uint8_t gf1 = (uint8_t)((control & 0x82) | 0x21);
  if (cardDriver.adcDmaChannel >= 4) gf1 |= 0x04;
  r->gf1Control = gf1;
  const unsigned saved = SaveAndDisable();
  CardWriteReg8(0x49, gf1);
  RestoreInterrupts(saved);
  return CARD_OK;
}

int CardRecord(void* buffer, int control, uint32_t count, int wait, int autoInit) {
  const int r = CardRecordDma(buffer, count, autoInit);
  if (r != CARD_OK) return r;
  // Twice as long as the samples take to come in at the rate set, and a second.
  recordWaitMs = (unsigned)((uint64_t)count * 2000u / recordHz) + CARD_DMA_WAIT_MS;
  CardRecordStart(control);
  if (wait) return CardRecordWait();
  else cardDriver.busyFlags = (uint16_t)(cardDriver.busyFlags | BUSY_RECORD_NOWAIT);
  return CARD_OK;
}

int CardRecordWait() {
  const unsigned saved = SaveAndDisable();
  cardDriver.busyFlags = (uint16_t)(cardDriver.busyFlags & ~BUSY_RECORD_NOWAIT);
  RestoreInterrupts(saved);
  return CardWaitTransfer(BUSY_RECORD_DMA, recordWaitMs, 0x49, CardDmaRecord(cardDriver.adcDmaChannel));
}

// The 8237 gives its 16-bit count a byte at a time while the ADC keeps
// counting it down, so a low byte that wraps between the two reads pairs
// with the wrong high byte. The first read after a start measures how far
// the low byte moves during one read; later reads refuse a low byte that
// close to its wrap and try again.
uint16_t PcDmaRemaining(int channel) {
  DmaChannel* r = CardDmaRecord(channel);
  if (!r) return 0xFFFF;
  const unsigned saved = SaveAndDisable();
  if (r->state & DMA_UNCALIBRATED) {
    r->state &= ~DMA_UNCALIBRATED;
    for (int attempt = 0; attempt < 5; ++attempt) {
      outp(r->flipFlopPort, 0);
      const unsigned low1 = (unsigned)inp(r->countPort) & 0xFF;
      const unsigned high1 = (unsigned)inp(r->countPort) & 0xFF;
      const unsigned low2 = (unsigned)inp(r->countPort) & 0xFF;
      const unsigned high2 = (unsigned)inp(r->countPort) & 0xFF;
      if (high1 == high2) {
        cardDriver.countReadMargin = (uint16_t)((uint16_t)(low1 - low2) / 2 + 2);
        break;
      }
    }
  }
  // A count that stands still gives the same pair twice; that pair is
  // consistent whatever its low byte, and without this a stopped ADC with
  // a small low byte would keep us here for ever.
  uint16_t previous = 0;
  bool havePrevious = false;
  uint16_t v;
  for (;;) {
    outp(r->flipFlopPort, 0);
    const unsigned low = (unsigned)inp(r->countPort) & 0xFF;
    const unsigned high = (unsigned)inp(r->countPort) & 0xFF;
    v = (uint16_t)(high * 256 + low);
    if ((low > cardDriver.countReadMargin && low != 0xFF) || v == 0xFFFF) break;
    if (havePrevious && v == previous) break;
    previous = v;
    havePrevious = true;
  }
  RestoreInterrupts(saved);
  return v;
}

uint16_t CardRecordPosition() {
  const int channel = cardDriver.adcDmaChannel;
  const DmaChannel* r = CardDmaRecord(channel);
  if (!r) return 0;
  uint16_t units = (uint16_t)(r->done + r->count - PcDmaRemaining(channel));
  if (channel >= 4) units = (uint16_t)(units * 2);
  return units;
}

void CardRecordStop() {
  const unsigned saved = SaveAndDisable();
  CardWriteReg8(0x49, 0);
  CardReadReg8(0x49);   // reading drops a terminal count raised just before
  if (DmaChannel* r = CardDmaRecord(cardDriver.adcDmaChannel)) {
    outp(r->maskPort, r->maskOn);
    r->state &= ~(DMA_RUNNING | DMA_SECOND_PIECE | DMA_UNCALIBRATED);
  }
  cardDriver.busyFlags = (uint16_t)(cardDriver.busyFlags & ~(BUSY_RECORD_DMA | BUSY_RECORD_NOWAIT));
  RestoreInterrupts(saved);
}
