// The card's interrupt handlers, the 8259 masks and the service.
#include "card/card_irq.h"

#include "card/card_memory.h"
#include "card/card_voice.h"
#include "platform/pc.h"

int CardIrqVector(int irq) {
  if (irq < 0 || irq > 15) return -1;
  return irq <= 7 ? irq + 8 : irq + 0x68;
}

// A line that can carry a handler: in the table, and not 0 ("none").
static const IrqLine* UsableLine(int irq) { return irq != 0 ? CardIrqRecord(irq) : nullptr; }

// The end of interrupt goes out before the service, so that the card can
// raise its line again while we are still working through its status.
static void EndOfInterrupt(int irq) {
  const IrqLine* row = CardIrqRecord(irq);
  if (!row) return;
  outp(row->commandPort, row->eoi);
  if (irq > 7) outp(0x20, 0x20);   // the master's cascade line
}

static void HandlerGf1() {
  EndOfInterrupt(cardDriver.gf1Irq);
  CardIrqService();
}

static void HandlerMidi() {
  EndOfInterrupt(cardDriver.midiIrq);
  CardIrqService();
}

static bool IsOurs(InterruptHandler h) { return h == HandlerGf1 || h == HandlerMidi; }

void CardInstallIrq(int gf1Irq, int midiIrq) {
  // CardOpen may run twice; the second time the vector already holds our own
  // handler, and saving that would leave it installed after CardClose.
  if (UsableLine(gf1Irq)) {
    const int v = CardIrqVector(gf1Irq);
    InterruptHandler old = getvect(v);
    if (!IsOurs(old)) cardDriver.savedGf1Vector = old;
    setvect(v, HandlerGf1);
  }
  if (UsableLine(midiIrq) && midiIrq != gf1Irq) {
    const int v = CardIrqVector(midiIrq);
    InterruptHandler old = getvect(v);
    if (!IsOurs(old)) cardDriver.savedMidiVector = old;
    setvect(v, HandlerMidi);
  }
}

void CardRestoreIrq(int gf1Irq, int midiIrq) {
  if (UsableLine(gf1Irq) && cardDriver.savedGf1Vector)
    setvect(CardIrqVector(gf1Irq), cardDriver.savedGf1Vector);
  if (UsableLine(midiIrq) && midiIrq != gf1Irq && cardDriver.savedMidiVector)
    setvect(CardIrqVector(midiIrq), cardDriver.savedMidiVector);
}

static void UnmaskLine(const IrqLine* row) {
  outp(row->maskPort, inp(row->maskPort) & row->maskAnd);
  // A request latched from before would otherwise block the line.
  outp(row->commandPort, row->eoi);
}

void CardUnmaskIrq(int gf1Irq, int midiIrq) {
  const IrqLine* a = UsableLine(gf1Irq);
  const IrqLine* b = midiIrq != gf1Irq ? UsableLine(midiIrq) : nullptr;
  if (a) UnmaskLine(a);
  if (b) UnmaskLine(b);
  if ((a && gf1Irq > 7) || (b && midiIrq > 7)) {
    outp(0x21, inp(0x21) & 0xFB);   // the second controller's cascade on line 2
    outp(0x20, 0x62);
  }
}

void CardMaskIrq(int gf1Irq, int midiIrq) {
  // Line 2 carries the second controller: masking it would silence every
  // line from 8 to 15, not just ours.
  const int lines[2] = {gf1Irq, midiIrq};
  for (int irq : lines) {
    const IrqLine* row = UsableLine(irq);
    if (!row || irq == 2) continue;
    outp(row->maskPort, inp(row->maskPort) | (uint8_t)~row->maskAnd);
  }
}

template <typename F>
static F Swap(F& slot, F fn, F none) {
  const unsigned saved = SaveAndDisable();
  F previous = slot;
  slot = fn ? fn : none;
  RestoreInterrupts(saved);
  return previous;
}

CardMidiOutCallback CardSetMidiOutCallback(CardMidiOutCallback fn) {
  return Swap(cardDriver.callbacks.midiOut, fn, CardNoMidiOutCallback);
}
CardMidiInCallback CardSetMidiInCallback(CardMidiInCallback fn) {
  return Swap(cardDriver.callbacks.midiIn, fn, CardNoMidiInCallback);
}
CardCallback CardSetTimer1Callback(CardCallback fn) {
  return Swap(cardDriver.callbacks.timer1, fn, CardNoCallback);
}
CardCallback CardSetTimer2Callback(CardCallback fn) {
  return Swap(cardDriver.callbacks.timer2, fn, CardNoCallback);
}
CardVoiceCallback CardSetVoiceEndCallback(CardVoiceCallback fn) {
  return Swap(cardDriver.callbacks.voiceEnd, fn, CardNoVoiceCallback);
}
CardVoiceCallback CardSetRampEndCallback(CardVoiceCallback fn) {
  return Swap(cardDriver.callbacks.rampEnd, fn, CardNoVoiceCallback);
}
CardCallback CardSetDramDmaCallback(CardCallback fn) {
  return Swap(cardDriver.callbacks.dramDma, fn, CardNoCallback);
}
CardCallback CardSetRecordDmaCallback(CardCallback fn) {
  return Swap(cardDriver.callbacks.recordDma, fn, CardNoCallback);
}
CardCallback CardSetServiceEndCallback(CardCallback fn) {
  return Swap(cardDriver.callbacks.serviceEnd, fn, CardNoCallback);
}

// Reading 41 or 49 also clears the card's terminal-count flag.
static unsigned ReadTcRegister(int reg) {
  const unsigned saved = SaveAndDisable();
  const unsigned v = CardReadReg8(reg);
  RestoreInterrupts(saved);
  return v;
}

static void FinishDma(DmaChannel* r, int isRecordChannel, uint16_t busyBit, CardCallback done) {
  if (!r) return;
  if (r->state & DMA_SECOND_PIECE) {
    PcDmaNextPiece(r, isRecordChannel);
    return;
  }
  r->state &= ~DMA_RUNNING;
  cardDriver.busyFlags = (uint16_t)(cardDriver.busyFlags & ~busyBit);
  r->done += r->count;
  done();
}

static void DmaService() {
  if (ReadTcRegister(0x41) & 0x40)
    FinishDma(CardDmaRecord(cardDriver.dramDmaChannel), 0, BUSY_DRAM_DMA,
              cardDriver.callbacks.dramDma);
  if (ReadTcRegister(0x49) & 0x40)
    FinishDma(CardDmaRecord(cardDriver.adcDmaChannel), 1, BUSY_RECORD_DMA,
              cardDriver.callbacks.recordDma);
}

// Register 8F reports one voice at a time, and reading it acknowledges that
// voice; a voice may come round again before the source runs dry, so each
// is stopped only once per service.
static void VoiceService() {
  uint32_t waveDone = 0, rampDone = 0;
  for (;;) {
    unsigned saved = SaveAndDisable();
    const unsigned v = CardReadReg8(0x8F);
    RestoreInterrupts(saved);
    if ((v & 0xC0) == 0xC0) return;
    const int n = (int)(v & 0x1F);
    const uint32_t m = 1u << n;

    if (!(v & 0x80) && !(waveDone & m)) {
      saved = SaveAndDisable();
      outp(cardDriver.ports.voiceSelect, n);
      const unsigned ctrl = CardReadReg8(0x80);
      const unsigned ramp = CardReadReg8(0x8D);
      RestoreInterrupts(saved);
      if (!(ctrl & 0x08) && !(ramp & 0x04)) {
        CardVoiceStopNow(n);
        waveDone |= m;
      }
      cardDriver.callbacks.voiceEnd(n);
    }
    if (!(v & 0x40) && !(rampDone & m)) {
      saved = SaveAndDisable();
      outp(cardDriver.ports.voiceSelect, n);
      const unsigned ramp = CardReadReg8(0x8D);
      RestoreInterrupts(saved);
      if (!(ramp & 0x08)) {
        CardRampStop(n);
        rampDone |= m;
      }
      cardDriver.callbacks.rampEnd(n);
    }
  }
}

void CardIrqService() {
  for (;;) {
    const unsigned s = (unsigned)inp(cardDriver.ports.irqStatus) & 0xFF;
    if (s == 0) {
      cardDriver.callbacks.serviceEnd();
      return;
    }
    if (s & 0x80) DmaService();
    if (s & 0x03) {
      const int t = inp(cardDriver.ports.midiControl) & 0xFF;
      if (s & 0x01) cardDriver.callbacks.midiOut(t);
      if (s & 0x02) cardDriver.callbacks.midiIn(t, inp(cardDriver.ports.midiData) & 0xFF);
    }
    if (s & 0x04) {
      const unsigned saved = SaveAndDisable();
      CardWriteReg8(0x45, cardDriver.timerShadow & 0xFB);
      CardWriteReg8(0x45, cardDriver.timerShadow);
      cardDriver.callbacks.timer1();
      RestoreInterrupts(saved);
    }
    if (s & 0x08) {
      const unsigned saved = SaveAndDisable();
      CardWriteReg8(0x45, cardDriver.timerShadow & 0xF7);
      CardWriteReg8(0x45, cardDriver.timerShadow);
      cardDriver.callbacks.timer2();
      RestoreInterrupts(saved);
    }
    if (s & 0x60) VoiceService();
  }
}
