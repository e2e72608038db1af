// The workspace's two reads and writes of single sample bytes in card memory.
#pragma once
#include <cstdint>

int SampleAt(int32_t pos);                      // signed byte at card address pos
void PokeSampleByte(int32_t pos, int value);    // value -128 ... 127
