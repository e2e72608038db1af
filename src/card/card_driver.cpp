// Configuration, detection, reset, latches, open/close and memory sizing.
#include "card/card_driver.h"

#include <cstdio>
#include <cstdlib>

#include "card/card_irq.h"
#include "card/card_memory.h"
#include "platform/pc.h"

// Channel, latch, mask on/off, page, address, count, mask, mode, flip-flop,
// read mode, write mode; the per-transfer fields start at zero.
DmaChannel DmaChannelTable[7] = {
    {0, 1, 5, 1, 0x83, 0x02, 0x03, 0x0A, 0x0B, 0x0C, 0x09, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 6, 2, 0x81, 0x04, 0x05, 0x0A, 0x0B, 0x0C, 0x0A, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 2, 7, 3, 0x82, 0x06, 0x07, 0x0A, 0x0B, 0x0C, 0x0B, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 4, 0, 0x8F, 0xC0, 0xC2, 0xD4, 0xD6, 0xD8, 0x08, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 3, 5, 1, 0x8B, 0xC4, 0xC6, 0xD4, 0xD6, 0xD8, 0x09, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 4, 6, 2, 0x89, 0xC8, 0xCA, 0xD4, 0xD6, 0xD8, 0x0A, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 5, 7, 3, 0x8A, 0xCC, 0xCE, 0xD4, 0xD6, 0xD8, 0x0B, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Latch code, mask AND, EOI, command port, mask port; by IRQ 0..15.
const IrqLine IrqLineTable[16] = {
    {0, 0xFE, 0x60, 0x20, 0x21}, {0, 0xFD, 0x61, 0x20, 0x21}, {1, 0xFB, 0x62, 0x20, 0x21},
    {3, 0xF7, 0x63, 0x20, 0x21}, {0, 0xEF, 0x64, 0x20, 0x21}, {2, 0xDF, 0x65, 0x20, 0x21},
    {0, 0xBF, 0x66, 0x20, 0x21}, {4, 0x7F, 0x67, 0x20, 0x21}, {0, 0xFE, 0x60, 0xA0, 0xA1},
    {0, 0xFD, 0x61, 0xA0, 0xA1}, {0, 0xFB, 0x62, 0xA0, 0xA1}, {5, 0xF7, 0x63, 0xA0, 0xA1},
    {6, 0xEF, 0x64, 0xA0, 0xA1}, {0, 0xDF, 0x65, 0xA0, 0xA1}, {0, 0xBF, 0x66, 0xA0, 0xA1},
    {7, 0x7F, 0x67, 0xA0, 0xA1},
};

void CardNoCallback() {}
void CardNoVoiceCallback(int) {}
void CardNoMidiOutCallback(int) {}
void CardNoMidiInCallback(int, int) {}

CardDriver cardDriver = {
    0x220, 1, 1, 11, 5,
    {},
    0x0B, 14, 0, 0, 30,
    {CardNoMidiOutCallback, CardNoMidiInCallback, CardNoCallback, CardNoCallback,
     CardNoVoiceCallback, CardNoVoiceCallback, CardNoCallback, CardNoCallback, CardNoCallback},
    nullptr, nullptr,
    32, 0,
};

void CardResetCallbacks() {
  cardDriver.callbacks = {CardNoMidiOutCallback, CardNoMidiInCallback, CardNoCallback,
                          CardNoCallback,        CardNoVoiceCallback,  CardNoVoiceCallback,
                          CardNoCallback,        CardNoCallback,       CardNoCallback};
}

DmaChannel* CardDmaRecord(int channel) {
  if (channel < 1 || channel > 7) return nullptr;
  return &DmaChannelTable[channel - 1];
}

const IrqLine* CardIrqRecord(int irq) {
  if (irq < 0 || irq > 15) return nullptr;
  return &IrqLineTable[irq];
}

int CardParseEnvironment(CardConfig& config) {
  config.basePort = 0x220;
  config.dramDmaChannel = 1;
  config.adcDmaChannel = 1;
  config.gf1Irq = 11;
  config.midiIrq = 5;
  const char* text = getenv("ULTRASND");
  if (!text) return 0;
  unsigned base = 0x220;
  int dram = 1, adc = 1, gf1 = 11, midi = 5;
  // The count of fields scanned does not matter: what is missing keeps its default.
  (void)sscanf(text, "%x,%d,%d,%d,%d", &base, &dram, &adc, &gf1, &midi);
  config.basePort = (int16_t)base;
  config.dramDmaChannel = (int16_t)dram;
  config.adcDmaChannel = (int16_t)adc;
  config.gf1Irq = (int16_t)gf1;
  config.midiIrq = (int16_t)midi;
  return 1;
}

uint32_t cardDramWrites = 0;

void CardFill(unsigned basePort, CardAddress address, uint32_t count, uint8_t value) {
  ++cardDramWrites;
  PortWrite w[4];
  CardDramSelect(w, basePort, address);
  outp_run_fill(w, 4, 1, 3, address, count, basePort + 0x107, value);
}

void CardPeekMany(unsigned basePort, const CardAddress* addresses, uint32_t count, uint8_t* out) {
  if (!count) return;
  PortWrite w[4];
  CardDramSelect(w, basePort, addresses[0]);
  inp_run_gather(w, 4, 1, 3, addresses, count, basePort + 0x107, out);
}

uint32_t CardPokePolled(unsigned basePort, CardAddress address, const uint8_t* values, uint32_t count,
                        unsigned pollPort, int stopValue) {
  ++cardDramWrites;
  PortWrite w[4];
  CardDramSelect(w, basePort, address);
  return outp_run_polled(pollPort, stopValue, w, 4, 1, 3, address, values, count, basePort + 0x107);
}

uint32_t CardDramQuietCycles(unsigned basePort, unsigned pollPort, int stopValue, uint32_t limit) {
  return PortQuietCycles(basePort + 0x107, pollPort, stopValue, limit);
}

// The GF1 needs a few bus cycles between some writes; reading a harmless
// port is the cheapest way to spend them.
void CardDelay() {
  for (int i = 0; i < 7; ++i) (void)inp(cardDriver.ports.dramData);
}

void CardWriteReg8(int reg, unsigned value) {
  outp(cardDriver.ports.regSelect, reg);
  outp(cardDriver.ports.dataByte, value & 0xFF);
}

void CardWriteReg16(int reg, unsigned value) {
  outp(cardDriver.ports.regSelect, reg);
  outpw(cardDriver.ports.dataWord, value & 0xFFFF);
}

unsigned CardReadReg8(int reg) {
  outp(cardDriver.ports.regSelect, reg);
  return (unsigned)inp(cardDriver.ports.dataByte) & 0xFF;
}

unsigned CardReadReg16(int reg) {
  outp(cardDriver.ports.regSelect, reg);
  return inpw(cardDriver.ports.dataWord) & 0xFFFF;
}

static void FillPorts(unsigned base) {
  CardPorts& p = cardDriver.ports;
  p.mixControl = (uint16_t)base;
  p.irqStatus = (uint16_t)(base + 0x006);
  p.timerControl = (uint16_t)(base + 0x008);
  p.timerData = (uint16_t)(base + 0x009);
  p.irqDmaControl = (uint16_t)(base + 0x00B);
  p.latchReset = (uint16_t)(base + 0x00F);
  p.midiControl = (uint16_t)(base + 0x100);
  p.midiData = (uint16_t)(base + 0x101);
  p.voiceSelect = (uint16_t)(base + 0x102);
  p.regSelect = (uint16_t)(base + 0x103);
  p.dataWord = (uint16_t)(base + 0x104);
  p.dataByte = (uint16_t)(base + 0x105);
  p.dramData = (uint16_t)(base + 0x107);
}

int CardDramTest(unsigned basePort) {
  uint8_t keep0 = CardPeek(basePort, 0);
  uint8_t keep1 = CardPeek(basePort, 1);
  CardPoke(basePort, 0, 0xAA);
  // Address 1 gets the complement so that a floating bus that merely echoes
  // the last value written cannot pass for memory.
  CardPoke(basePort, 1, 0x55);
  uint8_t seen = CardPeek(basePort, 0);
  CardPoke(basePort, 0, keep0);
  CardPoke(basePort, 1, keep1);
  return seen == 0xAA ? CARD_OK : CARD_NOT_FOUND;
}

int CardProbe(unsigned basePort) {
  cardDriver.basePort = (int16_t)basePort;
  FillPorts(basePort);
  // Nothing raises interrupts yet, so this reset pulse needs no cleared flag.
  CardWriteReg8(0x4C, 0);
  CardDelay();
  CardDelay();
  CardWriteReg8(0x4C, 1);
  CardDelay();
  CardDelay();
  return CardDramTest(basePort);
}

// Reading the status port and the three sources acknowledges whatever the
// card had pending from before.
static void ClearPendingInterrupts() {
  (void)inp(cardDriver.ports.irqStatus);
  (void)CardReadReg8(0x41);
  (void)CardReadReg8(0x49);
  (void)CardReadReg8(0x8F);
}

int CardReset(int voices) {
  if (voices < 14 || voices > 32) return CARD_BAD_VOICES;
  cardDriver.activeVoices = (uint8_t)voices;
  cardDriver.timerShadow = 0;
  const unsigned base = (unsigned)cardDriver.basePort;
  CardPoke(base, 0, 0);
  CardPoke(base, 1, 0);

  unsigned saved = SaveAndDisable();
  CardWriteReg8(0x4C, 0);
  for (int i = 0; i < 10; ++i) CardDelay();
  CardWriteReg8(0x4C, 1);
  for (int i = 0; i < 10; ++i) CardDelay();

  outp(cardDriver.ports.midiControl, 3);   // MIDI master reset
  for (int i = 0; i < 10; ++i) CardDelay();
  outp(cardDriver.ports.midiControl, 0);

  CardWriteReg8(0x41, 0);
  CardWriteReg8(0x45, 0);
  CardWriteReg8(0x49, 0);
  CardWriteReg8(0x0E, (unsigned)((voices - 1) | 0xC0));

  ClearPendingInterrupts();
  for (int v = 0; v < voices; ++v) {
    outp(cardDriver.ports.voiceSelect, v);
    CardWriteReg8(0x00, 3);   // voice stopped
    CardWriteReg8(0x0D, 3);   // ramp stopped
    CardDelay();
    CardWriteReg16(0x01, 0x0400);
    CardWriteReg16(0x02, 0);
    CardWriteReg16(0x03, 0);
    CardWriteReg16(0x04, 0);
    CardWriteReg16(0x05, 0);
    CardWriteReg8(0x06, 1);
    CardWriteReg8(0x07, 0x10);
    CardWriteReg8(0x08, 0xE0);
    CardWriteReg16(0x09, 0);
    CardWriteReg16(0x0A, 0);
    CardWriteReg16(0x0B, 0);
    CardWriteReg8(0x0C, 7);
  }
  ClearPendingInterrupts();
  CardWriteReg8(0x4C, 7);   // run, DAC on, voice interrupts on
  RestoreInterrupts(saved);
  return CARD_OK;
}

static uint8_t IrqLatchCode(int irq) {
  const IrqLine* row = CardIrqRecord(irq);
  return row ? row->latchCode : 0;
}

static uint8_t DmaLatchCode(int channel) {
  const DmaChannel* row = CardDmaRecord(channel);
  return row ? (uint8_t)row->latchCode : 0;
}

// A shared line or channel is told to the card by bit 6 ("combine") rather
// than by a second code; only a line the table knows can be shared.
uint8_t CardIrqLatchByte(int gf1Irq, int midiIrq) {
  uint8_t b = IrqLatchCode(gf1Irq);
  if (gf1Irq == midiIrq && gf1Irq != 0 && CardIrqRecord(gf1Irq)) b |= 0x40;
  else b |= (uint8_t)(IrqLatchCode(midiIrq) << 3);
  return b;
}

uint8_t CardDmaLatchByte(int dramDmaChannel, int adcDmaChannel) {
  uint8_t b = DmaLatchCode(dramDmaChannel);
  if (dramDmaChannel == adcDmaChannel && dramDmaChannel != 0 && CardDmaRecord(dramDmaChannel))
    b |= 0x40;
  else b |= (uint8_t)(DmaLatchCode(adcDmaChannel) << 3);
  return b;
}

void CardSetLatches(int dramDmaChannel, int adcDmaChannel, int gf1Irq, int midiIrq) {
  const uint8_t irqByte = CardIrqLatchByte(gf1Irq, midiIrq);
  const uint8_t dmaByte = CardDmaLatchByte(dramDmaChannel, adcDmaChannel);
  const uint8_t m = cardDriver.mixShadow;
  const CardPorts& p = cardDriver.ports;

  // The latch port takes the value of the very next I/O after the mix-control
  // write, and bit 6 of that write picks the latch: so each pair below must
  // stay together and in this order.
  unsigned saved = SaveAndDisable();
  outp(p.latchReset, 5);
  outp(p.mixControl, m);
  outp(p.irqDmaControl, 0);
  outp(p.latchReset, 0);

  outp(p.mixControl, m);
  outp(p.irqDmaControl, dmaByte | 0x80);
  outp(p.mixControl, m | 0x40);
  outp(p.irqDmaControl, irqByte);

  outp(p.mixControl, m);
  outp(p.irqDmaControl, dmaByte);
  outp(p.mixControl, m | 0x40);
  outp(p.irqDmaControl, irqByte);

  outp(p.voiceSelect, 0);
  outp(p.mixControl, m | 0x09);
  outp(p.voiceSelect, 0);
  RestoreInterrupts(saved);
  cardDriver.mixShadow = (uint8_t)(m | 0x09);
}

// The bytes the driver's opening overwrites all lie at the bottom of a 256 KB
// bank: the reset's two at 0 and 1, the card heap's list nodes at 32..43 of
// each bank. As they were before the first opening since the last close.
namespace {
constexpr int kBanks = 4;
constexpr int kKeptBytes = 64;
uint8_t powerOnBytes[kBanks][kKeptBytes];
bool powerOnKept = false;
}  // namespace

void CardRestorePowerOnBytes() {
  if (!powerOnKept) return;
  const unsigned base = (unsigned)(uint16_t)cardDriver.basePort;
  // Only the banks the card has: a smaller card may mirror the others onto them.
  const int banks = (CardMemorySizeKb() + 255) / 256;
  for (int b = 0; b < banks && b < kBanks; ++b)
    for (int i = 0; i < kKeptBytes; ++i) CardPoke(base, (CardAddress)b * 0x40000 + (CardAddress)i, powerOnBytes[b][i]);
  cardDriver.heapHead = 0;   // its nodes are gone: the heap is empty from now on
}

int CardOpen(const CardConfig& config, int voices) {
  cardDriver.basePort = config.basePort;
  cardDriver.dramDmaChannel = config.dramDmaChannel;
  cardDriver.adcDmaChannel = config.adcDmaChannel;
  cardDriver.gf1Irq = config.gf1Irq;
  cardDriver.midiIrq = config.midiIrq;
  cardDriver.mixShadow = 0x0B;
  cardDriver.activeVoices = (uint8_t)voices;

  if (CardProbe((unsigned)(uint16_t)config.basePort) == CARD_NOT_FOUND) return CARD_NOT_FOUND;
  if (!powerOnKept) {
    for (int b = 0; b < kBanks; ++b)
      for (int i = 0; i < kKeptBytes; ++i)
        powerOnBytes[b][i] = CardPeek((unsigned)(uint16_t)config.basePort, (CardAddress)b * 0x40000 + (CardAddress)i);
    powerOnKept = true;
  }
  CardLineInOff();
  CardMicOff();
  CardOutputOff();
  int r = CardReset(voices);
  if (r != CARD_OK) return r;
  CardSetLatches(cardDriver.dramDmaChannel, cardDriver.adcDmaChannel, cardDriver.gf1Irq,
                 cardDriver.midiIrq);
  CardInstallIrq(cardDriver.gf1Irq, cardDriver.midiIrq);
  CardUnmaskIrq(cardDriver.gf1Irq, cardDriver.midiIrq);
  CardOutputOn();
  CardHeapInit();
  return CARD_OK;
}

int CardClose() {
  powerOnKept = false;
  CardOutputOff();
  CardLineInOff();
  CardMicOff();
  CardReset(14);
  CardMaskIrq(cardDriver.gf1Irq, cardDriver.midiIrq);
  CardRestoreIrq(cardDriver.gf1Irq, cardDriver.midiIrq);
  return CARD_OK;
}

int CardMemorySizeKb() {
  const unsigned base = (unsigned)(uint16_t)cardDriver.basePort;
  const uint8_t keep0 = CardPeek(base, 0);
  CardPoke(base, 0, 0xAA);
  if (CardPeek(base, 0) != 0xAA) return 0;
  CardPoke(base, 0, 0);
  int k = 1;
  // A card with less memory may mirror it: a write that lands on address 0
  // again shows up as a changed first byte.
  while (k < 1024) {
    if (CardPeek(base, 0) != 0) break;
    const CardAddress a = (CardAddress)k * 1024;
    const uint8_t keep = CardPeek(base, a);
    CardPoke(base, a, 0xAA);
    if (CardPeek(base, a) != 0xAA) break;
    CardPoke(base, a, keep);
    ++k;
  }
  CardPoke(base, 0, keep0);
  return k;
}

void CardVersion(int& major, int& minor) {
  major = 2;
  minor = 3;
}

static void WriteMix(uint8_t value) {
  cardDriver.mixShadow = value;
  outp(cardDriver.ports.mixControl, value);
}

void CardOutputOn() { WriteMix((uint8_t)(cardDriver.mixShadow & ~0x02)); }
void CardOutputOff() { WriteMix((uint8_t)(cardDriver.mixShadow | 0x02)); }
void CardLineInOn() { WriteMix((uint8_t)(cardDriver.mixShadow & ~0x01)); }
void CardLineInOff() { WriteMix((uint8_t)(cardDriver.mixShadow | 0x01)); }
void CardMicOn() { WriteMix((uint8_t)(cardDriver.mixShadow | 0x04)); }
void CardMicOff() { WriteMix((uint8_t)(cardDriver.mixShadow & ~0x04)); }
