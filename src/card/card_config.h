// The card's configuration as ULTRASND gives it.
#pragma once
#include <cstdint>

struct CardConfig {
  int16_t basePort = 0x220;
  int16_t dramDmaChannel = 1;
  int16_t adcDmaChannel = 1;
  int16_t gf1Irq = 11;
  int16_t midiIrq = 5;
};
