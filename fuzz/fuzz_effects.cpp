// The Effects menu's commands with any settings, marks, loop, sample rate,
// copy buffer and free conventional memory that the bytes describe, on a
// 256 KB card. The dialogs are answered from the keyboard as a user would
// (Enter, or Esc after a few refusals); every message box is answered too.
// Afterwards: the workspace's layout holds, the samples before B and after
// it (moved by the change of length) are intact, the copy buffer and the
// card above the sample are untouched, conventional memory is as free as
// before, and the hold and `modified` follow the data: unchanged data take
// no hold and leave `modified` as it was; changed data set it and, with Auto
// hold on, leave the sample as it was in the hold file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/screen.h"
#include "card/card.h"
#include "effects/effect_run.h"
#include "effects/effects.h"
#include "platform/dosfs.h"
#include "platform/gf1/gf1_device.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/dialog.h"
#include "ui/ui.h"
#include "workspace/workspace.h"
#include "fuzz_machine.h"

namespace {

std::string folder;
uint32_t cardBytes = 0;

void Fail(const char* what) {
  fprintf(stderr, "fuzz_effects: %s\n", what);
  abort();
}

// The bytes, read front to back; 0 once they run out.
struct Bytes {
  const uint8_t* p;
  size_t n;
  uint32_t U8() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint32_t U16() { return U8() | U8() << 8; }
  uint32_t U32() { return U16() | U16() << 16; }
};

// ---- the keyboard ---------------------------------------------------------------

// The keys a command gets, one at a time whenever the BIOS buffer is empty:
// the queued ones, then Esc, Esc, Enter over and over. A dialog that keeps
// refusing its values (Enter, the refusal's box) thus ends in Esc; a box that
// ignores Esc still meets an Enter.
std::vector<std::string> queued;
size_t nextKey = 0;
unsigned keyGeneration = 0;

void Press(const char* name) {
  uint8_t scan, ch;
  if (machine::KeyForName(name, &scan, &ch)) machine::KeyboardPush(scan, ch);
}

void KeyTick(unsigned generation) {
  if (generation != keyGeneration) return;
  if (machine::KeyboardRoom() == 15) {
    if (nextKey < queued.size()) Press(queued[nextKey].c_str());
    else Press((nextKey - queued.size()) % 3 == 2 ? "Enter" : "Esc");
    ++nextKey;
    // However the command goes, it has ended long before this.
    if (nextKey > queued.size() + 3000) Fail("a command does not end");
  }
  machine::At(machine::NowUs() + 3000, [generation] { KeyTick(generation); });
}

void StartKeys(std::vector<std::string> keys) {
  queued = std::move(keys);
  nextKey = 0;
  const unsigned g = ++keyGeneration;
  machine::At(machine::NowUs() + 3000, [g] { KeyTick(g); });
}

void StopKeys() {
  ++keyGeneration;
  while (kbhit()) bioskey(0);
}

// ---- the commands and their dialogs ----------------------------------------------

struct Command {
  void (*run)();
  Dialog* dialog;   // null: none whose values can be set beforehand
};

const Command kCommands[] = {
    {EffectEcho, &EchoDialog},         {EffectBackward, nullptr},      {EffectInvert, nullptr},
    {EffectRampVolume, &RampDialog},   {EffectSetVolume, &VolumeDialog}, {EffectMaximiseVolume, nullptr},
    {EffectResize, nullptr},           {EffectDcOffset, nullptr},      {EffectLowPass, nullptr},
    {EffectHighPass, nullptr},         {EffectNoiseGate, &GateDialog}, {EffectFindPeak, nullptr},
    {EffectPitch, &PitchDialog},       {EffectFlange, &FlangeDialog},  {EffectPhaseShift, &PhaseDialog},
};
constexpr uint32_t kResize = 6, kFindPeak = 11;

// Each slider, check box or radio row of d at a value on its grid.
void SetRows(Dialog& d, Bytes& in) {
  for (int r = 0; r < d.rowCount; ++r) {
    DialogRow& row = d.rows[r];
    const uint32_t pick = in.U8();
    if (row.digits > 0 || row.step <= 0) continue;
    const int64_t steps = ((int64_t)row.high - row.low) / row.step;
    row.value = (int32_t)(row.low + row.step * (int64_t)(pick % (steps + 1)));
  }
}

// Resize's keys: a new length typed into its field, the interpolation and
// Keep pitch set beforehand.
std::vector<std::string> ResizeKeys(Bytes& in, int32_t n, int32_t length) {
  const uint32_t packed = in.U32(), low = packed & 0xFFFF;
  int64_t m;
  switch (packed >> 30) {
    case 0: m = n + (int8_t)low; break;                                      // near N
    case 1: m = low % 4; break;                                              // tiny, 0 too
    case 2: m = (int64_t)ws.bufferStart - length + n + (int)(low % 3) - 1; break;   // up to the buffer
    default: m = packed % 10000000; break;
  }
  if (m < 0) m = 0;
  if (m > 9999999) m = 9999999;
  ResizeDialog.rows[RESIZE_INTERPOLATION].value = ResizeWholeDialog.rows[RESIZE_INTERPOLATION].value = (int32_t)(packed >> 16 & 1);
  ResizeWholeDialog.rows[RESIZE_KEEP_PITCH].value = (int32_t)(packed >> 17 & 1);
  std::vector<std::string> keys = {"l"};
  for (int i = 0; i < 8; ++i) keys.push_back("Backspace");
  for (char c : std::to_string(m)) keys.push_back(std::string(1, c));
  keys.push_back("Enter");   // ends the field
  return keys;
}

// ---- the card and the checks -----------------------------------------------------

// The card as each run finds it: every byte telling its address, the sample
// written over the bottom. Only [0, dirty) differs from that after a run.
std::vector<uint8_t> sentinel;
uint32_t dirty = 0;

// The card's bytes [0, to) as they are now; above, a sparse look at every
// 61st byte (a stray chunk write could not pass between) and the whole copy
// buffer, each against the sentinel.
std::vector<uint8_t> CardNow(uint32_t to) {
  std::vector<uint8_t> v(to);
  machine::gf1::DramRead(0, v.data(), to);
  for (uint32_t a = to; a < cardBytes; a += a >= ws.bufferStart ? 1 : 61)
    if (machine::gf1::DramPeek(a) != sentinel[a]) Fail("card memory above the sample changed");
  return v;
}

bool Same(const std::vector<uint8_t>& a, size_t aFrom, const std::vector<uint8_t>& b, size_t bFrom, size_t n) {
  return n == 0 || std::memcmp(a.data() + aFrom, b.data() + bFrom, n) == 0;
}

std::string HoldPath() {
  for (const char* name : {"tkl_hold.tmp", "TKL_HOLD.TMP"}) {
    const std::string p = folder + "/" + name;
    if (std::filesystem::exists(p)) return p;
  }
  return "";
}

std::vector<uint8_t> HoldFile() {
  std::vector<uint8_t> v;
  const std::string p = HoldPath();
  if (FILE* f = p.empty() ? nullptr : fopen(p.c_str(), "rb")) {
    uint8_t buf[4096];
    for (size_t got; (got = fread(buf, 1, sizeof buf, f)) > 0;) v.insert(v.end(), buf, buf + got);
    fclose(f);
  }
  return v;
}

void CheckLayout() {
  if (ws.sampleLength < 0 || (uint32_t)ws.sampleLength > ws.bufferStart || ws.bufferStart > ws.cardMemory)
    Fail("sample, copy buffer and card end out of order");
  if (ws.viewStart < 0 || ws.viewStart > ws.viewEnd || ws.viewEnd > ws.sampleLength)
    Fail("view outside the sample");
  if (ws.sampleLength > 0 && ws.viewEnd - ws.viewStart < 1) Fail("empty view of a sample");
  if (ws.transferBuffer) Fail("transfer buffer kept");
}

const int32_t kRates[] = {1, 2, 100, 400, 800, 8000, 11025, 22050, 44100, 48000, 96000, 1000000, INT32_MAX, 0, -5};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cardBytes = fuzzmachine::Start("fuzz_effects", &sentinel);
  if (cardBytes == 0) Fail("no temporary folder or no card");
  folder = fuzzmachine::folder;
  strcpy(ws.fileName, "FX.WAV");
  ws.confirm = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in = {data, size};
  const uint32_t which = in.U8() % (sizeof kCommands / sizeof kCommands[0]);
  const uint32_t flags = in.U8();
  const int32_t length = (int32_t)in.U16();
  const uint32_t rateByte = in.U8();
  const uint32_t bufferBytes = std::min<uint32_t>(in.U16(), cardBytes - (uint32_t)length);
  const uint32_t markA = in.U16(), markB = in.U16(), loopA = in.U16(), loopB = in.U16();
  const uint32_t memoryByte = in.U8(), enters = in.U8() % 3;
  const Command& command = kCommands[which];
  std::vector<std::string> keys;
  if (command.dialog) SetRows(*command.dialog, in);

  // The workspace as the editor could hold it.
  ws.sampleLength = length;
  ws.bufferStart = cardBytes - bufferBytes;
  ws.sampleRate = rateByte < sizeof kRates / sizeof kRates[0] ? kRates[rateByte] : (int32_t)in.U32();
  ws.playRate = ws.sampleRate < 100 ? 100 : ws.sampleRate;
  ws.autohold = flags & 1;
  ws.modified = flags >> 3 & 1;
  ws.measure = flags >> 4 & 1;
  ws.viewStart = 0;
  ws.viewEnd = length;
  ws.prevViewStart = ws.prevViewEnd = 0;
  ws.blockMarked = flags >> 2 & 1;
  ws.blockStart = (int32_t)(markA % ((uint32_t)length + 1));
  ws.blockEnd = flags & 32 ? ws.blockStart : ws.blockStart + (int32_t)(markB % ((uint32_t)(length - ws.blockStart) + 1));
  if (flags & 64) ws.blockEnd += 1 + (int32_t)(markB % 100);   // a mark reaching past the end
  ws.loopOn = flags >> 1 & 1;
  ws.loopStart = (int32_t)(loopA % ((uint32_t)length + 1));
  ws.loopEnd = ws.loopStart + (int32_t)(loopB % ((uint32_t)(length - ws.loopStart) + 1));
  ws.holdExists = 0;
  if (!HoldPath().empty()) std::filesystem::remove(HoldPath());
  if (which == kResize) {
    const EffectRange b = CurrentEffectRange();
    keys = ResizeKeys(in, b.Length(), length);
  }
  for (uint32_t i = 0; i < enters + 1; ++i) keys.push_back("Enter");

  // The sample from the rest of the bytes, over the sentinel.
  machine::gf1::DramWrite(0, sentinel.data(), dirty);
  dirty = (uint32_t)length;
  std::vector<uint8_t> card(sentinel.begin(), sentinel.begin() + length);
  for (int32_t i = 0; i < length && in.n > 0; ++i) card[(size_t)i] = data[size - in.n + (size_t)i % in.n];
  machine::gf1::DramWrite(0, card.data(), (uint32_t)length);

  const EffectRange b = CurrentEffectRange();
  const bool markInside = !ws.blockMarked || ws.blockEnd <= length;
  const bool loopInside = ws.loopOn;
  const int16_t modifiedBefore = ws.modified;
  const int32_t rateBefore = ws.sampleRate;

  // Little conventional memory left, when the bytes ask for it.
  const unsigned long freeBefore = coreleft();
  void* hog = nullptr;
  if (memoryByte < 200) {
    const unsigned long leave = memoryByte * 512ul;
    unsigned long take = freeBefore > leave ? freeBefore - leave : 0;
    for (int tries = 0; tries < 64 && take >= 16 && !hog; ++tries, take -= 16) hog = farmalloc(take);
  }

  StartKeys(keys);
  command.run();
  StopKeys();
  if (hog) farfree(hog);
  if (coreleft() != freeBefore) Fail("conventional memory not given back");

  CheckLayout();
  const int32_t newLength = ws.sampleLength;
  const uint32_t top = (uint32_t)std::max(length, newLength);
  dirty = top;
  const std::vector<uint8_t> now = CardNow(top);
  if (length == 0) {
    if (newLength != 0 || ws.modified != modifiedBefore) Fail("an effect without a sample did something");
    return 0;
  }
  const int32_t n = b.Length(), m = newLength - (length - n);
  if (m < 0) Fail("the result is shorter than nothing");
  if (!Same(now, 0, card, 0, (size_t)b.start)) Fail("a sample before B changed");
  if (!Same(now, (size_t)(b.start + m), card, (size_t)b.end, (size_t)(length - b.end)))
    Fail("the samples after B did not move intact");
  if (markInside && ws.blockMarked && (ws.blockStart < 0 || ws.blockEnd > newLength || ws.blockStart > ws.blockEnd))
    Fail("marked block outside the sample");
  if (loopInside && (ws.loopStart < 0 || ws.loopStart > ws.loopEnd || ws.loopEnd > newLength))
    Fail("loop outside the sample");

  const bool changed = newLength != length || !Same(now, 0, card, 0, (size_t)length);
  if (which == kFindPeak && changed) Fail("Find peak changed the data");
  if (!changed) {
    if (ws.holdExists || !HoldPath().empty()) Fail("an effect that changed nothing took a hold");
    if (ws.modified != modifiedBefore) Fail("an effect that changed nothing set modified");
  } else {
    if (ws.modified != 1) Fail("an effect changed the data but not modified");
    // A hold that fails stops the effect, so a change always comes after one.
    if (ws.autohold) {
      if (!ws.holdExists) Fail("an effect changed the data without a hold");
      const std::vector<uint8_t> held = HoldFile();
      if (held.size() != (size_t)length || !Same(held, 0, card, 0, (size_t)length))
        Fail("the hold is not the sample before the effect");
    }
  }
  if (ws.sampleRate != rateBefore && (which != kResize || ws.sampleRate < 1))
    Fail("a rate no sample can have, or one changed by the wrong effect");
  return 0;
}
