/*
 * Reads and writes single sample bytes through the configured base port; a card byte 0xFF reads as
 * -1.
 */
#include "workspace/card_access.h"
#include "card/card.h"
#include "workspace/workspace.h"

int SampleAt(int32_t pos) {
  return (int8_t)CardPeek((unsigned)ws.cardConfig.basePort, (CardAddress)pos);
}

void PokeSampleByte(int32_t pos, int value) {
  CardPoke((unsigned)ws.cardConfig.basePort, (CardAddress)pos, (uint8_t)value);
}
