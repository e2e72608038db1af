// The GF1 driver's bottom layer: configuration, the global driver state with
// its port table and the DMA/IRQ hardware tables, byte access to card DRAM,
// detection, reset, latches, open/close, memory sizing and the mixer switches.
//
// Everything here runs on the editor's one thread, except what the interrupt
// service (card_irq.cpp) touches: busyFlags and the DMA records' state. Every
// select-then-access register sequence runs with the interrupt flag saved,
// cleared and restored, because the service uses the same select ports.
#pragma once
#include <cstdint>
#include "card/card_config.h"
#include "platform/pc.h"

typedef uint32_t CardAddress;   // byte address in card DRAM, 20 bits meaningful

// The driver's result codes.
enum CardStatus {
  CARD_OK = 1,
  CARD_BAD_VOICES = 2,      // voice count outside 14..32
  CARD_HEAP_FULL = 3,       // no free card-heap block is large enough
  CARD_HEAP_NO_PLACE = 4,   // a freed block found no place in the free list
  CARD_NOT_FOUND = 5,       // no card answers at the port
  CARD_DMA_BUSY = 6,        // the DMA channel is already busy (or cannot be used)
  CARD_DMA_PAGE = 7,        // an auto-initialised buffer would cross a 64 KB page
  CARD_DMA_TIMEOUT = 8      // a transfer's terminal count never came: it was stopped
};

// busyFlags bits.
enum {
  BUSY_DRAM_DMA = 0x02,         // a DRAM DMA transfer is running
  BUSY_RECORD_DMA = 0x04,       // a record DMA transfer is running
  BUSY_DRAM_NOWAIT = 0x08,      // the DRAM transfer was started without waiting
  BUSY_RECORD_NOWAIT = 0x10     // the record transfer was started without waiting
};

// DmaChannel.state bits.
enum {
  DMA_RUNNING = 0x02,
  DMA_SECOND_PIECE = 0x04,
  DMA_UNCALIBRATED = 0x10       // first count read since the start not yet calibrated
};

// Ports, computed from the base port by CardProbe.
struct CardPorts {
  uint16_t mixControl;   // base + 0x000, write only (mixShadow keeps its value)
  uint16_t irqStatus;    // base + 0x006
  uint16_t timerControl; // base + 0x008
  uint16_t timerData;    // base + 0x009
  uint16_t irqDmaControl;// base + 0x00B, latch data
  uint16_t latchReset;   // base + 0x00F, written only in the latch sequence
  uint16_t midiControl;  // base + 0x100
  uint16_t midiData;     // base + 0x101
  uint16_t voiceSelect;  // base + 0x102
  uint16_t regSelect;    // base + 0x103
  uint16_t dataWord;     // base + 0x104
  uint16_t dataByte;     // base + 0x105
  uint16_t dramData;     // base + 0x107
};

// One row of the DMA channel table: the constant hardware description, then
// the state of the transfer running on it.
struct DmaChannel {
  uint16_t state;
  uint16_t latchCode;
  uint16_t maskOn;
  uint16_t maskOff;
  uint16_t pagePort;
  uint16_t addressPort;
  uint16_t countPort;
  uint16_t maskPort;
  uint16_t modePort;
  uint16_t flipFlopPort;
  uint16_t readMode;     // memory -> device (main memory to card)
  uint16_t writeMode;    // device -> memory (card to main memory)
  uint8_t currentMode;
  uint16_t page;
  uint16_t address;
  uint16_t done;         // units moved by finished pieces
  uint16_t count;        // units of the running piece
  uint16_t secondPage;
  uint16_t secondAddress;
  uint16_t secondCount;
  uint8_t gf1Control;
};

// Channels 1..7 in order (row 0 is channel 1; channel 0 has no row).
extern DmaChannel DmaChannelTable[7];
// The row of a channel, or nullptr for anything outside 1..7: ULTRASND is
// outside input and a typo must not index the table.
DmaChannel* CardDmaRecord(int channel);

struct IrqLine {
  uint8_t latchCode;
  uint8_t maskAnd;       // the PIC mask with this line's bit cleared
  uint8_t eoi;           // specific end-of-interrupt command
  uint8_t commandPort;
  uint8_t maskPort;
};
extern const IrqLine IrqLineTable[16];
// The row of an IRQ line, or nullptr outside 0..15.
const IrqLine* CardIrqRecord(int irq);

typedef void (*CardCallback)();
typedef void (*CardVoiceCallback)(int voice);
typedef void (*CardMidiOutCallback)(int status);
typedef void (*CardMidiInCallback)(int status, int data);

// The do-nothing routines every callback starts as.
void CardNoCallback();
void CardNoVoiceCallback(int voice);
void CardNoMidiOutCallback(int status);
void CardNoMidiInCallback(int status, int data);

struct CardCallbacks {
  CardMidiOutCallback midiOut;
  CardMidiInCallback midiIn;
  CardCallback timer1;
  CardCallback timer2;
  CardVoiceCallback voiceEnd;
  CardVoiceCallback rampEnd;
  CardCallback dramDma;
  CardCallback recordDma;
  CardCallback serviceEnd;
};

struct CardDriver {
  int16_t basePort;
  int16_t dramDmaChannel;
  int16_t adcDmaChannel;
  int16_t gf1Irq;
  int16_t midiIrq;
  CardPorts ports;
  uint8_t mixShadow;
  uint8_t activeVoices;
  uint8_t timerShadow;
  volatile uint16_t busyFlags;
  uint16_t countReadMargin;
  CardCallbacks callbacks;
  void (*savedGf1Vector)();
  void (*savedMidiVector)();
  CardAddress heapFirst;     // the card heap's first usable address
  CardAddress heapHead;      // first free block, 0 = none
};
extern CardDriver cardDriver;

// 1 when ULTRASND exists (its fields scanned over the defaults), else 0.
int CardParseEnvironment(CardConfig& config);

// Byte access to card DRAM; they take the base port so that they work before
// CardProbe has filled the port table. Registers 43/44 hold the DRAM address
// for the data port at base + 0x107; there is no auto-increment, so every
// byte pays for the whole selection. The selection and the access go out as
// one run (which clears the interrupt flag around them): the machine may
// serve it in one step. Inline, since the editor's byte loops call little else.
inline void CardDramSelect(PortWrite (&w)[4], unsigned basePort, CardAddress address) {
  w[0] = {static_cast<uint16_t>(basePort + 0x103), 1, 0x43};
  w[1] = {static_cast<uint16_t>(basePort + 0x104), 2, static_cast<uint16_t>(address & 0xFFFF)};
  w[2] = {static_cast<uint16_t>(basePort + 0x103), 1, 0x44};
  w[3] = {static_cast<uint16_t>(basePort + 0x105), 1, static_cast<uint16_t>((address >> 16) & 0xFF)};
}
inline uint8_t CardPeek(unsigned basePort, CardAddress address) {
  PortWrite w[4];
  CardDramSelect(w, basePort, address);
  return static_cast<uint8_t>(inp_run(w, 4, basePort + 0x107));
}
// Counts every write into DRAM (pokes, fills, transfers to the card), so that
// a caller can tell whether anything it ran wrote card memory at all.
extern uint32_t cardDramWrites;
inline void CardPoke(unsigned basePort, CardAddress address, uint8_t value) {
  ++cardDramWrites;
  PortWrite w[4];
  CardDramSelect(w, basePort, address);
  outp_run(w, 4, basePort + 0x107, value);
}
// count pokes of value from address up: the bytes, the ports and the time
// are those of the pokes one by one.
void CardFill(unsigned basePort, CardAddress address, uint32_t count, uint8_t value);
// count peeks, of addresses[k] into out[k], likewise.
void CardPeekMany(unsigned basePort, const CardAddress* addresses, uint32_t count, uint8_t* out);
// count pokes of values[k] at address + k, each after a read of pollPort:
// it stops before the poke whose read gives stopValue and returns how many
// went out (count when none stopped it). Likewise the pokes one by one, each
// after its read.
uint32_t CardPokePolled(unsigned basePort, CardAddress address, const uint8_t* values, uint32_t count,
                        unsigned pollPort, int stopValue);
// How many bus cycles from now on (at most limit) nothing can happen on the
// machine but the caller's DRAM peeks and pokes and its reads of pollPort,
// which keep giving one value other than stopValue: within them the order of
// those accesses cannot be told apart (PortQuietCycles at the data port).
uint32_t CardDramQuietCycles(unsigned basePort, unsigned pollPort, int stopValue, uint32_t limit);
void CardDelay();

int CardProbe(unsigned basePort);          // CARD_OK or CARD_NOT_FOUND
int CardDramTest(unsigned basePort);       // CARD_OK or CARD_NOT_FOUND
int CardReset(int voices);                 // CARD_OK or CARD_BAD_VOICES
void CardSetLatches(int dramDmaChannel, int adcDmaChannel, int gf1Irq, int midiIrq);
int CardOpen(const CardConfig& config, int voices);   // 1, 2 or 5
// Puts back what the opening overwrote (the reset's bytes, the heap's nodes)
// as it was before: the card's memory as it was at power-on. The card heap
// is empty afterwards.
void CardRestorePowerOnBytes();
int CardClose();
int CardMemorySizeKb();                    // 0..1024
void CardVersion(int& major, int& minor);

// The latch bytes CardSetLatches writes (exposed for the tests of the tables).
uint8_t CardIrqLatchByte(int gf1Irq, int midiIrq);
uint8_t CardDmaLatchByte(int dramDmaChannel, int adcDmaChannel);

// Mixer switches: each changes one bit of mixShadow and writes it out.
void CardOutputOn();
void CardOutputOff();
void CardLineInOn();
void CardLineInOff();
void CardMicOn();
void CardMicOff();

// GF1 register access through the port table, for the driver's own files.
// Callers hold the interrupt flag cleared around the select and the access.
void CardWriteReg8(int reg, unsigned value);
void CardWriteReg16(int reg, unsigned value);
unsigned CardReadReg8(int reg);
unsigned CardReadReg16(int reg);
