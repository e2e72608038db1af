// Voices: start, stop and position, frequency, volume and volume ramps, pan.
// Every operation keeps the interrupt flag cleared from the voice selection
// to its last register write, then restores it.
#pragma once
#include <array>
#include <cstdint>
#include "card/card_driver.h"

// Voice mode byte (register 00 as callers pass it).
enum {
  VOICE_ROLLOVER = 0x01,   // copied to volume control bit 2: run past the end, only interrupt
  VOICE_16BIT = 0x04,
  VOICE_LOOP = 0x08,
  VOICE_BIDIR = 0x10,
  VOICE_IRQ = 0x20,
  VOICE_BACKWARD = 0x40,
  // The editor's four play modes.
  VOICE_MODE_ONCE = 0x20,
  VOICE_MODE_ONCE_BACK = 0x60,
  VOICE_MODE_LOOP = 0x08,
  VOICE_MODE_LOOP_BACK = 0x48
};

// Volume steps 0..511 -> 12-bit logarithmic volumes.
extern const std::array<uint16_t, 512> VolumeTable;
// Indexed by activeVoices (entries 14..32 are meaningful).
extern const uint16_t PlaybackRateTable[33];
extern const uint16_t FramePeriodTable[33];

// The register encoding of a voice address: one mapping for writing and reading.
void CardVoiceAddressRegs(CardAddress address, uint16_t& high, uint16_t& low);
CardAddress CardVoiceAddressFromRegs(uint16_t high, uint16_t low);

uint16_t CardVoiceSetFrequency(int voice, uint32_t hz);
int CardVoiceSetup(int voice, CardAddress current, CardAddress start, CardAddress end, int mode);
void CardVoiceGo(int voice, int mode);
void CardVoiceStart(int voice, CardAddress current, CardAddress start, CardAddress end, int mode);
void CardVoicePlay(int voice, CardAddress current, CardAddress start, CardAddress end, int mode,
                   uint32_t hz);
void CardVoiceStopNow(int voice);
void CardVoiceSetLoopBits(int voice, int bits);
void CardVoiceStop(int voice, int atEnd);
CardAddress CardVoicePosition(int voice);
void CardVoiceSetPosition(int voice, CardAddress address);

void CardVoiceSetVolume(int voice, unsigned volume12);
unsigned CardVoiceVolume(int voice);
void CardVoiceSetVolumeStep(int voice, int step);

uint8_t CardRampRate(unsigned startVolume12, unsigned endVolume12, unsigned milliseconds);
void CardRampStart(int voice, unsigned startVolume12, unsigned endVolume12, int rateByte, int rampMode);
void CardRampToStep(int voice, int step, int rateByte, int rampMode);
void CardRampToVolume(int voice, unsigned volume12, int rateByte, int rampMode);
void CardRampBetweenSteps(int voice, int fromStep, int toStep, unsigned milliseconds, int rampMode);
void CardRampStop(int voice);
int CardRampIsStopped(int voice);

void CardVoiceSetPan(int voice, int pan);
