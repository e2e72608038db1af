// The sampling window: the ring, the monitor with its level meter, Level
// Start and the recording into card memory.
#include "playrec/sampling.h"

#include <cstdio>
#include <cstring>

#include "card/card.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "playrec/playback.h"
#include "playrec/scope.h"
#include "ui/ui.h"
#include "workspace/screen_objects.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

int32_t recordRate = 22050;
char recordRateText[6] = "22050";
unsigned char levelStartOn = 0;
int8_t* RecordRing = nullptr;
// Updated after each batch has been written to the card, so it does not count bytes still on their
// way.
volatile int32_t recordWritten = 0;

namespace {

// These numbers are positions in samplingControls counted from 1, and the window's loop switches
// on them; reordering the table means renumbering here.
enum : int {
  SW_CANCEL = 1, SW_SAMPLE = 2, SW_RATE = 3, SW_LENGTH = 4, SW_PRESET = 5, SW_LEVEL_START = 6,
  SW_LEVEL = 7,
};

// The meter is 128 pixels long, which fits the largest peak: a byte of -128 has magnitude 128, and
// 27 + 128 = 155.
enum : int {
  METER_LEFT = 27, METER_RIGHT = 155, METER_ROW = 429, METER_COLOUR = 6, STATUS_COLOUR = 3,
  STATUS_X = 51, MONITOR_X = 64, STATUS_Y = 437,
};

ScrollBarData lengthSlider = {0, 1, 180, 10, 1, 1, 0, 0, 0, 0};   // spans set at each opening
ScrollBarData levelSlider = {20, 1, 99, 10, 6, 106, 0, 0, 0, 0};  // 0 ... 100
RadioData presetRadio = {2, 4, 3, 0};
FieldData rateField = {5, INPUT_DIGITS};

#define NK NO_HOTKEY
Control samplingControls[] = {
  // x    y   width h  colour kind       text            data           key
  {124, 42, 95, -1, 4, Button, "CANCEL", nullptr, 27, nullptr},                  // 1
  {124, 22, 95, -1, 4, Button, "SAMPLE", nullptr, 13, nullptr},                  // 2
  {60, 16, 0, 0, 2, TextField, recordRateText, &rateField, NK, nullptr},        // 3
  {60, 61, 180, 0, 0, ScrollBar, nullptr, &lengthSlider, NK, nullptr},          // 4
  {47, 17, 60, 0, 4, RadioGroup, nullptr, &presetRadio, NK, nullptr},           // 5
  {100, 85, 0, 0, 0, CheckBox, nullptr, &levelStartOn, NK, nullptr},            // 6
  {114, 84, 99, 0, 0, ScrollBar, nullptr, &levelSlider, NK, nullptr},           // 7
};
#undef NK

WindowLabel samplingLabels[] = {
  {4, 18, 4, "Freq:", nullptr},
  {62, 29, 0, "11025", nullptr},
  {62, 40, 0, "22050", nullptr},
  {62, 51, 0, "44100", nullptr},
  {4, 62, 4, "Lenght:", nullptr},
  {4, 86, 4, "Level Start:", nullptr},
};

// Null while the window is closed; RedrawControl and ShowSamplingReadouts then return without
// drawing.
ScreenWindow* samplingWindow = nullptr;

// Waits for a retrace in progress to end and then for the next to begin, so each call returns at
// the start of a fresh one and the loops run at most once a picture. The port reads also open the
// interrupt windows through which the record DMA's callback arrives.
void WaitForRetrace() {
  while (inp(0x3DA) & 8) {
  }
  while (!(inp(0x3DA) & 8)) {
  }
}

// The whole row is blacked first, because a falling peak would leave the end of the longer bar
// standing.
void DrawMeterLine(int y, int peak) {
  setcolor(UI_BLACK);
  line(METER_LEFT, y, METER_RIGHT, y);
  setcolor(METER_COLOUR);
  line(METER_LEFT, y, METER_LEFT + peak, y);
}

void DrawMeter(int peak, int rows) {
  MouseHide();
  DrawMeterLine(METER_ROW, peak);
  if (rows > 1) DrawMeterLine(METER_ROW + 1, peak);
  MouseShow();
}

// Drawing the same text again in colour 0 erases it, as Record does with its waiting message.
void StatusText(int x, const char* text, int colour) {
  MouseHide();
  setcolor(colour);
  outtextxy(x, STATUS_Y, text);
  MouseShow();
}

int RingPosition() { return ClampRingPosition(CardRecordPosition()); }

// The window leaves the card recording into the ring; the ring must not go
// back to the heap while the ADC can still write into it. The read after the
// ADC is off drops a terminal count that came in just before: serviced
// later, it would end the next transfer on this channel before its time.
void RedrawControl(int number) {
  if (samplingWindow) DrawControl(samplingWindow, &samplingControls[number - 1]);
}

// A rate as the five-digit fields show it (every rate here is at most 44100).
void FormatRate(char* text, size_t size, int32_t rate) {
  // The remainder limits the text to five digits, which with the closing zero exactly fill
  // recordRateText.
  std::snprintf(text, size, "%u", (unsigned)rate % 100000u);
}

void WriteRateBack() {
  FormatRate(recordRateText, sizeof recordRateText, recordRate);
  RedrawControl(SW_RATE);
}

// A new rate restarts the ring: a recording begins with the ring's history,
// and bytes taken at the old rate would play at the wrong speed.
void RestartRingAtNewRate() {
  // Recording is stopped before the rate and transfer change. The card then fills the ring from
  // its start again, so the caller must also set its own read position to 0.
  CardRecordStop();
  CardRecordRate((uint32_t)recordRate);
  CardVoiceSetFrequency(0, (uint32_t)recordRate);
  CardRecordDma(RecordRing, RECORD_RING_BYTES, 0);
  CardRecordStart(0);
}

// The Control window's frequency controls take the rate of the new sample.
void FollowRecordRate() {
  // A rate that matches no preset selects 0 and is kept as the custom rate: 8000 gives preset 0
  // and customRate 8000, while 22050 gives preset 2 and leaves customRate alone.
  FrequencyPreset.selected = (int16_t)(recordRate == 11025 ? 1 : recordRate == 22050 ? 2 : recordRate == 44100 ? 3 : 0);
  if (FrequencyPreset.selected == 0) ws.customRate = recordRate;
  ws.sampleRate = recordRate;
  FormatRate(FrequencyText, sizeof FrequencyText, ws.sampleRate);
  ws.playRate = recordRate;
  FrequencySlider.value = ws.playRate;
  // The values above are stored even when the Control window is closed; only the drawing is
  // skipped.
  if (!ControlWindow) return;
  MouseHide();
  DrawControl(ControlWindow, &ControlPanel[CTL_FREQUENCY - 1]);
  DrawControl(ControlWindow, &ControlPanel[CTL_FREQ_ENTRY - 1]);
  DrawControl(ControlWindow, &ControlPanel[CTL_FREQ_PRESET - 1]);
  MouseShow();
}

// Runs with the ring already filling. It optionally waits for the level, then copies the bytes
// that arrived since the last pass into card memory once a picture, until the length is reached or
// the left button is pressed. Each pass must come round before the card laps the read position: at
// 44100 bytes a second the 32768-byte ring lasts about 0.74 seconds.
void Record() {
  CardRecordRate((uint32_t)recordRate);
  CardVoiceSetFrequency(0, (uint32_t)recordRate);

  recordWritten = 0;
  int32_t written = 0;
  const int32_t limit = (int32_t)lengthSlider.value;
  // Without Level Start the first pass copies from the ring's start, so the sample opens with what
  // was heard before SAMPLE was chosen.
  int last = 0;
  const int threshold = LevelThreshold(levelSlider.value);
  int peak = 0;
  MouseHide();
  setfillstyle(SOLID_FILL, UI_BLACK);
  bar(SCOPE_LEFT, SCOPE_TOP, SCOPE_RIGHT, SCOPE_BOTTOM);
  MouseShow();
  // Tells the scope's spectrum to use the 512 samples before the position it is given, since those
  // after it are not recorded yet.
  ws.samplingOn = 1;

  if (levelStartOn) {
    StatusText(STATUS_X, "Waiting...", STATUS_COLOUR);
    bool started = false;
    do {
      const int p = RingPosition();
      started = FoldRingBytes(RecordRing, last, p, &peak, threshold);
      // The peak falls by one a picture, so a short burst stays readable on the meter.
      if (peak > 0) --peak;
      DrawMeter(peak, 1);
      last = p;
      WaitForRetrace();
    } while (!started && !MouseLeftPressed());
    StatusText(STATUS_X, "Waiting...", 0);
    DrawMeter(0, 1);
    // The position is read again after the trigger, so the recording starts here and leaves out
    // the waiting time, including the bytes that reached the level.
    last = RingPosition();
  }

  bool lastPass = false;
  do {
    const int p = RingPosition();
    StatusText(STATUS_X, "Sampling...", STATUS_COLOUR);
    // Never past limit: at the slider's end a batch would run off the card.
    int32_t room = limit - written;
    // Both calls of a wrapped batch draw on the same room. With 1000 bytes left and last at 32000,
    // the first call takes 768 and the second at most 232.
    auto copy = [&](int from, int to) {
      for (int i = from; i < to && room > 0; ++i, --room)
        CardPoke(cardDriver.basePort, (CardAddress)written++, (uint8_t)RecordRing[i]);
    };
    if (p >= last) {
      copy(last, p);
    } else {
      copy(last, RECORD_RING_BYTES);
      copy(0, p);
    }
    recordWritten = written;
    // Tested after the copy, so the bytes that came in before the press are kept.
    if (MouseLeftPressed()) lastPass = true;
    last = p;
    WaitForRetrace();
    ShowScope(written);
  } while (written < limit && !lastPass);

  if (written > limit) written = limit;
  // The recording replaces the sample from address 0, so the view and the loop are set to its full
  // length.
  ws.sampleLength = written;
  ws.viewStart = 0;
  ws.viewEnd = written;
  ws.loopStart = 0;
  ws.loopEnd = written;
  ws.loopSet = 0;
  // The copy buffer's bounds would otherwise call recorded bytes its own.
  if ((uint32_t)written > ws.bufferStart) ws.bufferStart = ws.cardMemory;
  MouseHide();
  ShowLengthReadout();
  MouseShow();
  ws.samplingOn = 0;
  // Clears the scope and gives the pointer back the full screen range.
  StopPlayback();
  ws.modified = 1;
  FollowRecordRate();
}

}  // namespace

// ---- policy -------------------------------------------------------------------

int32_t AcceptedRecordRate(const char* text) {
  long v = 0;
  // Text that does not start with a number is refused. Letters after a number are ignored, so
  // 8000x reads as 8000.
  if (std::sscanf(text, "%ld", &v) != 1) return 0;
  // The sample must say the rate it was recorded at, not the one asked for.
  return v >= 2400 && v <= 44100 ? (int32_t)CardRecordRateUsed((uint32_t)v) : 0;
}

// 50 percent gives 63 after truncation and 100 gives 127. At 0 percent even a silent byte reaches
// the threshold, so recording starts with the first new byte.
int LevelThreshold(long double percent) { return (unsigned char)(int)(127 * percent / 100); }

// A byte that reaches the threshold sets the result but is not taken into peak. When last equals p
// nothing is read, and peak keeps its value.
bool FoldRingBytes(const int8_t* ring, int last, int p, int* peak, int threshold) {
  bool reached = false;
  auto fold = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const int v = ring[i] < 0 ? -ring[i] : ring[i];
      if (v >= threshold) reached = true;
      else if (v > *peak) *peak = v;
    }
  };
  // With last at 32760 and p at 8, the bytes 32760 to 32767 are folded first and then 0 to 7, 16
  // in all.
  if (p >= last) {
    fold(last, p);
  } else {
    fold(last, RECORD_RING_BYTES);
    fold(0, p);
  }
  return reached;
}

int ClampRingPosition(unsigned position) {
  // The ring's size itself is a valid result: it serves as an end bound, one past the last byte,
  // and as a start it yields an empty run before the wrap.
  return position > RECORD_RING_BYTES ? RECORD_RING_BYTES : (int)position;
}

// ---- state ----------------------------------------------------------------------

int RatePreset() { return presetRadio.selected; }
long double RecordLength() { return lengthSlider.value; }
long double LevelPercent() { return levelSlider.value; }
void SetRecordLength(long double bytes) { lengthSlider.value = bytes; }
void SetLevelPercent(long double percent) { levelSlider.value = percent; }

// ---- the window ------------------------------------------------------------------

void OnRecordBufferFull() {
  // No interrupt can come between the two calls, and the caller's flag is put back as it was, so
  // this also works inside a handler, where the flag is already clear.
  const unsigned saved = SaveAndDisable();
  CardRecordStart(0);
  CardRecordDma(RecordRing, RECORD_RING_BYTES, 0);
  RestoreInterrupts(saved);
}

void ShowSamplingReadouts(int control) {
  ScreenWindow* w = samplingWindow;
  if (!w) return;
  char text[48];
  if (control == SW_LENGTH) {
    MouseHide();
    setfillstyle(SOLID_FILL, UI_FACE);
    // Only the digits are wiped, as the words between them do not change. At eight pixels a
    // character, seven digits cover 10 to 66 and the seconds 130 to 178.
    bar(w->x + 10, w->y + 73, w->x + 66, w->y + 80);
    bar(w->x + 130, w->y + 73, w->x + 178, w->y + 80);
    // The seconds follow from the rate, so this readout is also refreshed after a rate change:
    // 220500 bytes take 10.00 seconds at 22050 and 20.00 at 11025.
    std::snprintf(text, sizeof text, "%07ld bytes, %6.02f seconds", (long)lengthSlider.value,
                  (double)(lengthSlider.value / recordRate));
    setcolor(UI_BLACK);
    outtextxy(w->x + 10, w->y + 73, text);
    MouseShow();
  } else if (control == SW_LEVEL) {
    MouseHide();
    setfillstyle(SOLID_FILL, UI_FACE);
    bar(w->x + 217, w->y + 86, w->x + 247, w->y + 95);
    std::snprintf(text, sizeof text, "%03d%%", (int)levelSlider.value);
    setcolor(UI_BLACK);
    outtextxy(w->x + 217, w->y + 86, text);
    MouseShow();
  }
}

void SampleWindow() {
  recordWritten = 0;
  StopPlayback();
  if (ws.confirm && ws.modified &&
      ShowMessageBox(125, "UNSAVED DATA", " Sample without saving? ", " YES ", "CANCEL") != 0)
    return;

  // The ring must come from conventional memory, because the card's DMA writes into it.
  RecordRing = (int8_t*)farmalloc(RECORD_RING_BYTES);
  if (!RecordRing) {
    ShowMessageBox(125, "ERROR", "Couldn't allocate 16384 bytes!", "OKEY", nullptr);
    RefreshView();
    return;
  }
  // Parts of the ring the card has not reached yet then read as silence.
  std::memset(RecordRing, 0, RECORD_RING_BYTES);
  // While the window runs, the record DMA holds the channel the card's
  // memory transfers use: what a recording may replace is taken now.
  SampleWillChange();

  const long double a = (long double)((ws.cardMemory / 180) * 6);
  lengthSlider.visible = a;
  // This makes total less visible equal to cardMemory - 1, for example 1048575 with 1048576 bytes
  // on the card.
  lengthSlider.total = ws.cardMemory + a - 1;

  samplingWindow = OpenWindow(-1, 105, 250, 100, 0, "SAMPLE WINDOW", Chain(samplingControls),
                              Chain(samplingLabels), nullptr);
  if (samplingWindow) {
    ScreenWindow* w = samplingWindow;
    // The inputs are switched on for the window only when inputon is zero, and the same tests
    // switch them off again after it closes.
    if (!ws.inputon) {
      if (ws.iput == 1 || ws.iput == 2) CardLineInOn();
      if (ws.iput == 0 || ws.iput == 2) CardMicOn();
    }
    if (ws.output) CardOutputOn();
    else CardOutputOff();

    ShowSamplingReadouts(SW_LENGTH);
    ShowSamplingReadouts(SW_LEVEL);
    // Holds the pointer inside the window; the StopPlayback on either way out widens the range
    // again.
    MouseSetRange(w->x, w->y, w->x + w->width, w->y + w->height);
    CardRecordRate((uint32_t)recordRate);
    CardVoiceSetFrequency(0, (uint32_t)recordRate);
    StatusText(MONITOR_X, "Monitor", STATUS_COLOUR);

    // Installed before the first transfer starts, so that the first time the ring fills it is
    // already restarted by this callback. The previous one is put back on both ways out.
    const CardCallback previous = CardSetRecordDmaCallback(OnRecordBufferFull);
    CardRecordDma(RecordRing, RECORD_RING_BYTES, 0);
    CardRecordStart(0);
    int last = 0, peak = 0;

    for (bool done = false; !done;) {
      PollKey();
      const int r = RunEventLoop(w, ShowSamplingReadouts);

      const int p = RingPosition();
      // The meter is fed on every pass, whatever RunEventLoop returned, and last then moves up so
      // that no byte is folded twice.
      FoldRingBytes(RecordRing, last, p, &peak, 256);
      if (peak > 0) --peak;
      DrawMeter(peak, 2);
      last = p;
      WaitForRetrace();

      switch (r) {
        case SW_CANCEL:
          CardSetRecordDmaCallback(previous);
          StopPlayback();
          done = true;
          break;
        case SW_SAMPLE:
          // The ring's callback stays in place until Record returns, since Record still reads from
          // the ring.
          Record();
          CardSetRecordDmaCallback(previous);
          done = true;
          break;
        case SW_RATE: {
          const int32_t rate = AcceptedRecordRate(recordRateText);
          if (rate) {
            // Compared before recordRate is overwritten. Entering the same rate again leaves the
            // ring and its history alone.
            const bool changed = rate != recordRate;
            recordRate = rate;
            WriteRateBack();   // the rate the ADC really runs at
            // The rate now comes from the field, which the preset buttons show as 0, none
            // selected.
            presetRadio.selected = 0;
            RedrawControl(SW_PRESET);
            if (changed) {
              RestartRingAtNewRate();
              last = 0;
            }
          } else {
            // A refused entry is replaced by the rate still in force.
            WriteRateBack();
          }
          ShowSamplingReadouts(SW_LENGTH);
          break;
        }
        case SW_LENGTH:
          ShowSamplingReadouts(SW_LENGTH);
          break;
        case SW_PRESET: {
          const int32_t rateBefore = recordRate;
          if (presetRadio.selected == 0) {
            // Only a rate the field itself would take: 0 would divide in the card's rate.
            const int32_t rate = AcceptedRecordRate(recordRateText);
            if (rate) recordRate = rate;
            WriteRateBack();
          } else {
            // The field's text is left as it is, so going back to preset 0 takes up the typed rate
            // again.
            recordRate = presetRadio.selected == 1 ? 11025 : presetRadio.selected == 2 ? 22050 : 44100;
          }
          if (recordRate != rateBefore) {
            RestartRingAtNewRate();
            last = 0;
          }
          ShowSamplingReadouts(SW_LENGTH);
          break;
        }
        case SW_LEVEL:
          ShowSamplingReadouts(SW_LEVEL);
          break;
        default:
          break;
      }
    }

    CloseWindow(w);
    samplingWindow = nullptr;
    if (!ws.inputon) {
      if (ws.iput == 1 || ws.iput == 2) CardLineInOff();
      if (ws.iput == 0 || ws.iput == 2) CardMicOff();
    }
    // Output is turned on again here even if ws.output had it off during the window.
    CardOutputOn();
  }

  // Reached also when the window could not be opened, so the ring is freed in that case too.
  CardRecordStop();
  farfree(RecordRing);
  RecordRing = nullptr;
  RefreshView();
}
