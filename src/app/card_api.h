// The card driver's operations the shell and the workspace call.
#pragma once
#if __has_include("card/card.h")
#include "card/card.h"
#else
#include <cstdint>
#include "card/card_config.h"
// Used only when the compiler cannot find card/card.h; CardConfig then comes from card_config.h.
// These are declarations alone, so each call needs a definition at link time with exactly these
// parameter types: a changed one names a different C++ overload.
typedef void (*CardVoiceCallback)();
int CardParseEnvironment(CardConfig& config);
int CardProbe(unsigned basePort);
int CardOpen(const CardConfig& config, int voices);
int CardClose();
unsigned CardMemorySizeKb();
void CardLineInOn();
void CardMicOn();
unsigned CardVoiceSetFrequency(int voice, uint32_t hz);
void CardVoicePlay(int voice, uint32_t current, uint32_t start, uint32_t end, int mode, uint32_t hz);
void CardVoiceSetVolumeStep(int voice, int step);
void CardRampToStep(int voice, int step, int rateByte, int rampMode);
void CardVoiceSetPan(int voice, int pan);
CardVoiceCallback CardSetVoiceEndCallback(CardVoiceCallback callback);
#endif
