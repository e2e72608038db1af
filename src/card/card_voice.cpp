// Voices: addresses, frequency, start/stop, volume, ramps and pan.
#include "card/card_voice.h"

#include <array>

#include "card/card_memory.h"
#include "platform/pc.h"

// Step 0 is silence, step 1 the quietest audible 0x700; from there each
// doubling of the step adds one to the exponent and the mantissa fills in
// linearly between.
static constexpr std::array<uint16_t, 512> MakeVolumeTable() {
  std::array<uint16_t, 512> t{};
  t[0] = 0;
  t[1] = 0x700;
  for (unsigned i = 2; i < 512; ++i) {
    unsigned k = 0;
    while ((2u << k) < i) ++k;   // 2^k < i <= 2^(k+1)
    const unsigned base = 1u << k;
    unsigned m = (i - base) * 256 / base;
    if (m > 0xFF) m = 0xFF;
    t[i] = (uint16_t)(((7 + k) << 8) | m);
  }
  return t;
}
const std::array<uint16_t, 512> VolumeTable = MakeVolumeTable();

// Below 14 voices the GF1 runs as with 14; those rows only keep a stray
// activeVoices from dividing by zero.
const uint16_t PlaybackRateTable[33] = {
    44100, 44100, 44100, 44100, 44100, 44100, 44100, 44100, 44100, 44100, 44100,
    44100, 44100, 44100,
    44100, 41160, 38587, 36317, 34300, 32494, 30870, 29400, 28063, 26843,   // 14..23
    25725, 24696, 23746, 22866, 22050, 21289, 20580, 19916, 19293,          // 24..32
};
const uint16_t FramePeriodTable[33] = {
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 24, 26, 28, 29, 31, 32, 34, 36, 37,   // 14..23
    39, 40, 42, 44, 45, 47, 49, 50, 52,       // 24..32
};

static void SelectVoice(int voice) { outp(cardDriver.ports.voiceSelect, voice & 0x1F); }

// Registers 00 and 0D are written twice with a delay between: the GF1 may
// miss the first write while it is updating the voice itself.
static void WriteControlTwice(int reg, unsigned value) {
  CardWriteReg8(reg, value);
  CardDelay();
  outp(cardDriver.ports.dataByte, value & 0xFF);
}

// Address registers: integer address bits 19..7 in the high word, bits 6..0
// at the top of the low word above the 9-bit fraction (written 0).
void CardVoiceAddressRegs(CardAddress address, uint16_t& high, uint16_t& low) {
  high = (uint16_t)((address >> 7) & 0x1FFF);
  low = (uint16_t)((address & 0x7F) << 9);
}

CardAddress CardVoiceAddressFromRegs(uint16_t high, uint16_t low) {
  return (((CardAddress)high << 7) | ((low >> 9) & 0x7F)) & 0xFFFFF;
}

static void WriteAddress(int highReg, CardAddress address) {
  uint16_t high, low;
  CardVoiceAddressRegs(address, high, low);
  CardWriteReg16(highReg, high);
  CardWriteReg16(highReg + 1, low);
}

uint16_t CardVoiceSetFrequency(int voice, uint32_t hz) {
  const uint32_t d = PlaybackRateTable[cardDriver.activeVoices <= 32 ? cardDriver.activeVoices : 32];
  const uint16_t value = (uint16_t)(2 * (uint16_t)((hz * 512 + d / 2) / d));
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  CardWriteReg16(0x01, value);
  RestoreInterrupts(saved);
  return value;
}

int CardVoiceSetup(int voice, CardAddress current, CardAddress start, CardAddress end, int mode) {
  if (start > end) {
    const CardAddress t = start;
    start = end;
    end = t;
    mode |= VOICE_BACKWARD;
  }
  if (mode & VOICE_16BIT) {
    current = CardAddressFor16Bit(current);
    start = CardAddressFor16Bit(start);
    end = CardAddressFor16Bit(end);
  }
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  unsigned ramp = CardReadReg8(0x8D);
  if (mode & VOICE_ROLLOVER) ramp |= 0x04;
  else ramp &= ~0x04u;
  WriteControlTwice(0x0D, ramp);
  WriteAddress(0x0A, current);
  WriteAddress(0x02, start);
  WriteAddress(0x04, end);
  RestoreInterrupts(saved);
  return mode;
}

void CardVoiceGo(int voice, int mode) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  WriteControlTwice(0x00, (unsigned)mode & 0xFC);
  RestoreInterrupts(saved);
}

void CardVoiceStart(int voice, CardAddress current, CardAddress start, CardAddress end, int mode) {
  CardVoiceGo(voice, CardVoiceSetup(voice, current, start, end, mode));
}

void CardVoicePlay(int voice, CardAddress current, CardAddress start, CardAddress end, int mode,
                   uint32_t hz) {
  CardVoiceSetFrequency(voice, hz);
  CardVoiceStart(voice, current, start, end, mode);
}

void CardVoiceStopNow(int voice) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  const unsigned ramp = CardReadReg8(0x8D);
  WriteControlTwice(0x0D, ramp & 0xFB);
  const unsigned ctrl = CardReadReg8(0x80);
  WriteControlTwice(0x00, (ctrl & 0xDF) | 0x03);   // interrupt off, voice stopped
  RestoreInterrupts(saved);
}

void CardVoiceSetLoopBits(int voice, int bits) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  const unsigned ctrl = CardReadReg8(0x80);
  const unsigned value = (ctrl & 0xE7) | ((unsigned)bits & 0x18);
  CardWriteReg8(0x00, value);
  CardDelay();
  CardWriteReg8(0x00, value);
  RestoreInterrupts(saved);
}

void CardVoiceStop(int voice, int atEnd) {
  if (atEnd) CardVoiceSetLoopBits(voice, 0);
  else CardVoiceStopNow(voice);
}

CardAddress CardVoicePosition(int voice) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  const uint16_t high = (uint16_t)CardReadReg16(0x8A);
  const uint16_t low = (uint16_t)CardReadReg16(0x8B);
  const unsigned ctrl = CardReadReg8(0x80);
  RestoreInterrupts(saved);
  CardAddress a = CardVoiceAddressFromRegs(high, low);
  if (ctrl & VOICE_16BIT) a = (a & 0xC0000) | ((a << 1) & 0x3FFFF);
  return a;
}

void CardVoiceSetPosition(int voice, CardAddress address) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  if (CardReadReg8(0x80) & VOICE_16BIT) address = CardAddressFor16Bit(address);
  WriteAddress(0x0A, address);
  RestoreInterrupts(saved);
}

void CardVoiceSetVolume(int voice, unsigned volume12) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  CardWriteReg16(0x09, (volume12 & 0xFFF) << 4);
  RestoreInterrupts(saved);
}

unsigned CardVoiceVolume(int voice) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  const unsigned v = CardReadReg16(0x89) >> 4;
  RestoreInterrupts(saved);
  return v;
}

// A step outside the table would read past it; the Volume control never
// goes beyond 490, so clamping only guards against a stray caller.
static unsigned StepVolume(int step) {
  if (step < 0) step = 0;
  if (step > 511) step = 511;
  return VolumeTable[step];
}

void CardVoiceSetVolumeStep(int voice, int step) { CardVoiceSetVolume(voice, StepVolume(step)); }

// The rate byte: how many frames between updates (1, 8, 64 or 512) and how
// much each update adds. The increment is chosen 1.5 x what an exact
// duration would need; the card does what the byte says.
uint8_t CardRampRate(unsigned startVolume12, unsigned endVolume12, unsigned milliseconds) {
  const uint16_t range =
      (uint16_t)(startVolume12 > endVolume12 ? startVolume12 - endVolume12 : endVolume12 - startVolume12);
  if (range == 0) return (3 << 6) | 1;   // nothing to ramp; avoid the division
  uint32_t t = (1000u * milliseconds) / range;   // microseconds per volume unit
  // A ramp asked to take less than a microsecond a unit would divide by zero
  // below; it gets the fastest byte the formula reaches, that of t = 1.
  if (t == 0) t = 1;
  uint16_t p = FramePeriodTable[cardDriver.activeVoices <= 32 ? cardDriver.activeVoices : 32];
  int found = -1;
  for (int r = 0; r < 3; ++r) {
    if (t < p) {
      found = r;
      break;
    }
    p = (uint16_t)(p * 8);
  }
  if (found < 0) return (3 << 6) | 1;
  const uint32_t increment = (uint32_t)(p + p / 2) / t;
  return (uint8_t)((found << 6) | (increment & 0x3F));
}

void CardRampStart(int voice, unsigned startVolume12, unsigned endVolume12, int rateByte,
                   int rampMode) {
  if (startVolume12 == endVolume12) return;
  rampMode &= 0x78;
  unsigned low = startVolume12 < endVolume12 ? startVolume12 : endVolume12;
  unsigned high = startVolume12 < endVolume12 ? endVolume12 : startVolume12;
  if (startVolume12 > endVolume12) rampMode |= 0x40;
  // The extremes make the GF1's ramp overshoot and oscillate.
  if (low < 0x40) low = 0x40;
  if (high > 0xFC0) high = 0xFC0;

  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  CardWriteReg8(0x06, (unsigned)rateByte & 0xFF);
  CardWriteReg8(0x07, low >> 4);
  CardWriteReg8(0x08, high >> 4);
  CardVoiceSetVolume(voice, startVolume12);
  // Volume control bit 2 is the voice's rollover bit, not the ramp's: keep it.
  if (CardReadReg8(0x8D) & 0x04) rampMode |= 0x04;
  WriteControlTwice(0x0D, (unsigned)rampMode);
  RestoreInterrupts(saved);
}

void CardRampToStep(int voice, int step, int rateByte, int rampMode) {
  CardRampToVolume(voice, StepVolume(step), rateByte, rampMode);
}

void CardRampToVolume(int voice, unsigned volume12, int rateByte, int rampMode) {
  CardRampStop(voice);
  const unsigned v = CardVoiceVolume(voice);
  CardRampStart(voice, v, volume12, rateByte, rampMode);
}

void CardRampBetweenSteps(int voice, int fromStep, int toStep, unsigned milliseconds, int rampMode) {
  const unsigned a = StepVolume(fromStep), b = StepVolume(toStep);
  CardRampStart(voice, a, b, CardRampRate(a, b, milliseconds), rampMode);
}

void CardRampStop(int voice) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  const unsigned ramp = CardReadReg8(0x8D);
  WriteControlTwice(0x0D, ramp | 0x03);
  RestoreInterrupts(saved);
}

int CardRampIsStopped(int voice) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  const int stopped = (int)(CardReadReg8(0x8D) & 0x03);
  RestoreInterrupts(saved);
  return stopped;
}

void CardVoiceSetPan(int voice, int pan) {
  unsigned saved = SaveAndDisable();
  SelectVoice(voice);
  CardWriteReg8(0x0C, (unsigned)pan & 0x0F);
  RestoreInterrupts(saved);
}
