// Sampling input: the ADC's rate, the record DMA on adcDmaChannel, and how
// far the running transfer has got.
#pragma once
#include <cstdint>
#include "card/card_driver.h"

void CardRecordRate(uint32_t hz);
// The rate the ADC runs at when asked for hz (hz > 0): its clock is 617400 Hz
// divided by a whole number, trunc(617400 / hz). Truncated to whole hertz, so
// that asking for the result again gives the same divisor. 11025, 22050 and
// 44100 come out as they are.
uint32_t CardRecordRateUsed(uint32_t hz);
int CardRecordDma(void* buffer, uint32_t count, int autoInit);
int CardRecordStart(int control);
int CardRecord(void* buffer, int control, uint32_t count, int wait, int autoInit);
int CardRecordWait();   // CARD_OK, or CARD_DMA_TIMEOUT with the transfer stopped
// Stops a recording for good: the ADC off, a terminal count that came just
// before it dropped, the record channel masked and the driver's record state
// and busy bits cleared, so that no transfer writes into the buffer afterwards.
void CardRecordStop();
// The channel's 8237 count register: units to go minus one, 0xFFFF when ended.
uint16_t PcDmaRemaining(int channel);
// Bytes of the current record buffer filled so far.
uint16_t CardRecordPosition();
