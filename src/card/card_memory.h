// Card memory: 32-bit access, block transfers between main memory and card
// DRAM (programmed I/O up to a 32-byte boundary, DMA for the rest, split at
// 256 KB banks and at 64 KB pages of main memory), card-to-card copies, and
// the driver's own first-fit heap of card memory.
//
// A DMA transfer is only complete when the card's terminal-count interrupt
// has been serviced (card_irq.cpp); CardMemRead/CardMemWrite/CardMemCopy wait
// for it before they return.
#pragma once
#include <cstdint>
#include "card/card_driver.h"

// Transfer control byte bits.
enum {
  CARD_XFER_AUTOINIT = 0x01,   // auto-initialising 8237 mode (never reaches the GF1)
  CARD_XFER_FROM_CARD = 0x02,  // direction: card to main memory
  CARD_XFER_16BIT = 0x40,      // 16-bit sample data
  CARD_XFER_INVERT = 0x80      // invert bit 7 of every byte on the way
};

uint32_t CardPeek32(CardAddress address);
void CardPoke32(CardAddress address, uint32_t value);

// count is a signed 16-bit byte count; 0 or less moves nothing. CARD_OK, or
// the failed DMA's status (the bytes then did not all arrive).
int CardMemRead(void* buffer, int control, CardAddress address, int16_t count);
int CardMemWrite(const void* buffer, int control, CardAddress address, int16_t count);
// The caller's step of a card-to-card move, made before each chunk moves:
// the chunk's index from 0 in the order the chunks go, and its byte count
// (the chunk size, or the remainder, which always goes last).
typedef void (*CardMoveStep)(void* context, int32_t index, int32_t bytes);

// Card to card with memmove semantics: count bytes from `from` to `to`, right
// however the ranges overlap. The chunks go from the top down when `to` lies
// inside the source above `from` (whole chunks first, the remainder at the
// bottom last), else from low to high (the remainder at the top last). Each
// chunk goes through `buffer` (conventional memory of `chunk` bytes, at most
// 32767); without one the move takes its own of chunk + 2 bytes, cleared, and
// when even that cannot be had moves byte by byte, peek and poke, in the same
// chunks and steps. count 0 or less moves nothing; step may be null. Stops at
// the first failed transfer and returns its status.
int CardMemMove(CardAddress from, CardAddress to, int32_t count, CardMoveStep step, void* context,
                uint8_t* buffer = nullptr, int32_t chunk = 2048);
// CardMemMove in 2048-byte chunks through its own buffer, one progress call
// (CardProgressHook) before each whole chunk with its index from 0.
int CardMemCopy(CardAddress from, CardAddress to, int32_t count);

// The progress call CardMemCopy makes for every whole 2048-byte chunk, with
// the chunk's index from 0: the start-up code sets it to the status line's
// ShowProgress (the driver links without the workspace). nullptr: none.
extern void (*CardProgressHook)(int32_t chunk);

int CardDramDmaToCard(const void* buffer, int control, CardAddress address, uint32_t count, int wait);
int CardDramDmaFromCard(void* buffer, int control, CardAddress address, uint32_t count, int wait);
int CardDramDma(void* buffer, uint32_t count, CardAddress address, int control, int wait);
int CardDramDmaPiece(void* buffer, uint32_t count, CardAddress address, int control, int wait);

// 8237 side. type: 1 device -> memory, 2 memory -> device, 3/4 the same
// auto-initialised. Returns 1, 6 or 7.
int PcDmaStart(void* buffer, int type, uint32_t count, int channel);
void PcDmaNextPiece(DmaChannel* record, int isRecordChannel);
// Waits for the running DRAM transfer's terminal count, at most
// CARD_DMA_WAIT_MS: CARD_OK, or CARD_DMA_TIMEOUT with the transfer stopped.
int CardDmaWait();
constexpr unsigned CARD_DMA_WAIT_MS = 1000;
// Waits until the interrupt service clears busyBit, at most limitMs; on
// time-out stops the transfer (the GF1 register gf1Reg, the 8237 channel of
// record) and returns CARD_DMA_TIMEOUT.
int CardWaitTransfer(uint16_t busyBit, unsigned limitMs, int gf1Reg, DmaChannel* record);

// The start-up proof of the configured transfer path: a few bytes written to
// the card by DMA and read back, each ended by the terminal-count interrupt.
// The card's bytes there are put back. What does not work, or CARD_PATH_OK.
enum CardPathFault { CARD_PATH_OK = 0, CARD_PATH_DRAM_DMA, CARD_PATH_GF1_IRQ, CARD_PATH_ADC_DMA };
CardPathFault CardCheckTransfer();
CardAddress CardAddressFor16Bit(CardAddress address);

// Whether the DRAM channel's / the record channel's record is running.
int CardDramDmaRunning();
int CardRecordDmaRunning();

// The driver's card heap (free-list nodes live in card memory).
int CardHeapInit();                                  // -> card size in KB
int CardHeapAlloc(uint32_t size, CardAddress& where);    // 1 or 3
int CardHeapFree(uint32_t size, CardAddress where);      // 1 or 4
void CardHeapMerge();
uint32_t CardHeapLargest();
