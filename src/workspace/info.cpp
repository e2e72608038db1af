// Readouts, New, the status window and the information windows.
#include "workspace/info.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "card/card.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/screen_objects.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

// Set only once OpenWindow has succeeded; while it is 1, OpenStatus reuses the window instead of
// opening another.
int16_t statusOpen = 0;
// The count that stands for 100%. Zero makes ShowProgress return before its division.
int32_t statusTotal = 0;
// The percentage last drawn. It starts at 100 so that a first 0 differs from it and gets drawn.
int16_t lastPercent = 100;
// The positions [percentFrom, percentTo) whose percentage is lastPercent, so
// that a call per sample costs two compares; empty until the first division
// for the open total.
int32_t percentFrom = 0, percentTo = 0;
static ScreenWindow* statusWindow = nullptr;
// Static because the label keeps a pointer to it and every redraw of the window reads it again.
static char statusMessage[96];
static WindowLabel statusLabel = {-1, 20, 5, statusMessage, nullptr};

// Copies at most 8 characters and stops at the first dot, so "KICK01.SMP" gives "KICK01". A null
// name gives an empty stem; the ninth byte is for the terminator.
void FileNameStem(const char* name, char stem[9]) {
  int n = 0;
  while (name && n < 8 && name[n] != '\0' && name[n] != '.') {
    stem[n] = name[n];
    ++n;
  }
  stem[n] = '\0';
}

void ShowFileName() {
  char stem[9];
  FileNameStem(ws.fileName, stem);
  MouseHide();
  setfillstyle(SOLID_FILL, UI_FACE);
  // Clears room for all 8 characters, 8 pixels each, so that a shorter name leaves no tail of the
  // old one.
  bar(58, 16, 122, 24);
  setcolor(UI_LABEL);
  outtextxy(58, 16, stem);
  MouseShow();
}

// The sliders and the workspace both hold the three values. A slider whose
// value differs from what was last mirrored into it was moved by the user;
// otherwise the workspace may have been changed by a command (Load sets the
// rate) and is mirrored into the slider.
static long double mirrored[3] = {22050, 8, 36};

// With last at 22050, a slider dragged to 11025 differs and is copied to the workspace. If instead
// a command sets the workspace to 44100, the slider still equals last and takes 44100. When both
// have changed, the slider wins.
static void Mirror(ScrollBarData& slider, long double& value, long double& last) {
  if (slider.value != last) value = slider.value;
  else slider.value = value;
  last = slider.value;
}

void ReadSliders() {
  Mirror(FrequencySlider, ws.playRate, mirrored[0]);
  Mirror(BalanceSlider, ws.balance, mirrored[1]);
  Mirror(VolumeSlider, ws.volume, mirrored[2]);
}

// 2.1 as a double, as the readout has always multiplied: the long double
// nearest 2.1 lies below it and would show 30 as 062%.
void VolumeText(long double volume, char* text) { snprintf(text, 8, "%03d%%", (int)(volume * 2.1)); }
void BalanceText(long double balance, char* text) { snprintf(text, 8, "%2d", (int)(balance - 8)); }

// Brings all three slider pairs into step, but sends to the card and redraws only the value that
// control names.
void UpdatePanelReadout(int control) {
  char text[16];
  ReadSliders();
  MouseHide();
  setcolor(UI_MESSAGE);
  setfillstyle(SOLID_FILL, UI_FACE);
  switch (control) {
    case CTL_VOLUME:
      // Volume 50 maps to step 510; 36 gives 367.2, truncated to 367.
      CardVoiceSetVolumeStep(0, (int)(ws.volume / 100 * 2 * 510));
      VolumeText(ws.volume, text);
      bar(583, 320, 615, 328);
      outtextxy(583, 320, text);
      break;
    case CTL_BALANCE:
      CardVoiceSetPan(0, (int)ws.balance);
      BalanceText(ws.balance, text);
      bar(599, 342, 615, 350);
      outtextxy(599, 342, text);
      break;
    case CTL_FREQUENCY:
      // The minimum goes into both copies, so the next ReadSliders finds 100 whichever way it
      // mirrors.
      if (ws.playRate < 100) {
        ws.playRate = 100;
        FrequencySlider.value = 100;
      }
      CardVoiceSetFrequency(0, (uint32_t)ws.playRate);
      snprintf(FrequencyText, sizeof FrequencyText, "%ld", (long)ws.playRate);
      if (FrequencyPreset.selected == 0) ws.customRate = (int32_t)ws.playRate;
      // Control numbers start at 1, the table's indexes at 0.
      if (ControlWindow) DrawControl(ControlWindow, &ControlPanel[CTL_FREQ_ENTRY - 1]);
      ShowViewReadouts();
      break;
    default:
      break;
  }
  MouseShow();
}

void NewSample() {
  SampleWillChange();
  MouseHide();
  EraseLoopMarkers();
  MouseShow();
  ws.drawMode = 0;
  SetFreehandCheck(0);
  ws.viewStart = ws.viewEnd = ws.sampleLength = 0;
  ws.modified = 0;
  ws.prevViewStart = ws.prevViewEnd = 0;
  ws.sampleRate = 22050;
  ws.customRate = 22050;
  UpdatePanelReadout(CTL_FREQUENCY);
  // The buffer behind fileName must hold at least 9 bytes.
  if (ws.fileName) strcpy(ws.fileName, "NONAME00");
  ws.sampleDir[0] = '\0';   // a new sample has no file, nor a folder for one
  ws.converted = 0;
  ws.loopSet = 0;
  MouseHide();
  ShowViewReadouts();
  ShowFileName();
  ShowLengthReadout();
  MouseShow();
  RefreshView();
}

// ---- status window --------------------------------------------------------

void OpenStatus(const char* message, int32_t total) {
  snprintf(statusMessage, sizeof statusMessage, "%s, please wait!", message);
  statusTotal = total;
  // An empty range forces the next ShowProgress to divide by the new total.
  percentFrom = percentTo = 0;
  if (statusOpen == 0) {
    MouseSetShape(0, 0, &BusyCursor);
    // Eight pixels a character plus a margin: "Loading, please wait!" has 21 characters and gives
    // 200.
    int width = 8 * (int)strlen(statusMessage) + 32;
    statusLabel.x = -1;   // centred anew for every window
    statusWindow = OpenWindow(-1, 135, width, 50, 1, "STATUS", nullptr, &statusLabel, nullptr);
    if (statusWindow) statusOpen = 1;
  }
  setcolor(UI_MESSAGE);
  setfillstyle(SOLID_FILL, UI_FACE);
}

void ShowProgress(int32_t k) {
  if (k >= percentFrom && k < percentTo) return;
  if (statusTotal == 0) return;
  // Widened to 64 bits because k * 100 would overflow 32 bits once k passes 21474836.
  int32_t p = (int32_t)((int64_t)k * 100 / statusTotal);
  if (k >= 0 && statusTotal > 0) {
    // k * 100 / total == p exactly for k in [ceil(p * total / 100), ceil((p + 1) * total / 100)).
    percentFrom = (int32_t)(((int64_t)p * statusTotal + 99) / 100);
    // For a total of 250 and p = 7 the bounds are 18 and 20: 18 and 19 both give 7, 20 gives 8.
    // The min keeps the upper bound within 32 bits.
    percentTo = (int32_t)std::min<int64_t>(((int64_t)(p + 1) * statusTotal + 99) / 100, INT32_MAX);
  } else {
    percentFrom = percentTo = 0;
  }
  if (p == lastPercent) return;
  char text[16];
  snprintf(text, sizeof text, "%03d%%", (int)p);
  MouseHide();
  // The caller may have drawn since OpenStatus set these.
  setcolor(UI_MESSAGE);
  setfillstyle(SOLID_FILL, UI_FACE);
  // Fixed screen coordinates: four 8-pixel characters centred on x = 320, inside the window
  // OpenStatus places at y = 135. Moving that window means moving these too.
  bar(304, 169, 336, 179);
  outtextxy(304, 169, text);
  MouseShow();
  lastPercent = (int16_t)p;
}

// The next position at which ShowProgress would get past its range test, so a loop can run up to
// it without calling. In the range 18 to 20, k = 18 gives 20; outside the range k itself comes
// back.
int32_t NextProgressDraw(int32_t k) { return k >= percentFrom && k < percentTo ? percentTo : k; }

void CloseStatus() {
  if (!statusOpen) return;
  MouseSetShape(0, 0, &ArrowCursor);
  CloseWindow(statusWindow);
  statusWindow = nullptr;
  statusOpen = 0;
}

// ---- information windows --------------------------------------------------

static char okLabel[] = "  OK  ";
// Shared by both information windows; each sets its place before opening, so they cannot be open
// together.
static Control infoOk = {0, 0, 60, -1, 4, Button, okLabel, nullptr, 13, nullptr};

static WindowLabel sampleLabels[] = {
  {10, 20, 0, " Sample name:", nullptr},
  {10, 30, 0, "      Length:          bytes ", nullptr},
  {10, 40, 0, " Sample freq:        Hz", nullptr},
  {10, 54, 0, "Block minpos:", nullptr},
  {10, 64, 0, "Block maxpos:", nullptr},
  {10, 78, 0, " Loop minpos:", nullptr},
  {10, 88, 0, " Loop maxpos:", nullptr},
  {10, 100, 0, "  Buffer len:", nullptr},
  {10, 110, 0, " Tot GUS mem:          bytes", nullptr},
  {10, 120, 0, "Free GUS mem:          bytes", nullptr},
  {10, 130, 0, "Free DOS mem:          bytes", nullptr},
};

// Writes the values without clearing beneath them, so it must follow a fresh drawing of the
// window. The rows of text pair with sampleLabels by index.
static void DrawSampleValues(ScreenWindow* w) {
  char text[11][32];
  snprintf(text[0], 32, "%s", ws.fileName ? ws.fileName : "");
  snprintf(text[1], 32, "%07ld", (long)ws.sampleLength);
  snprintf(text[2], 32, "%05ld", (long)ws.sampleRate);
  if (ws.blockMarked) {
    snprintf(text[3], 32, "%07ld", (long)ws.blockStart);
    snprintf(text[4], 32, "%07ld", (long)ws.blockEnd);
  } else {
    strcpy(text[3], "NONE");
    strcpy(text[4], "NONE");
  }
  if (ws.loopOn) {
    snprintf(text[5], 32, "%07ld", (long)ws.loopStart);
    snprintf(text[6], 32, "%07ld", (long)ws.loopEnd);
  } else {
    strcpy(text[5], "OFF");
    strcpy(text[6], "OFF");
  }
  if (ws.bufferStart == ws.cardMemory) strcpy(text[7], "EMPTY");
  else snprintf(text[7], 32, "%07ld bytes", (long)(ws.cardMemory - ws.bufferStart));
  snprintf(text[8], 32, "%07ld", (long)ws.cardMemory);
  // The buffer occupies the top of card memory and the sample's length is taken off what lies
  // below it. With bufferStart 1000000 and a length of 300000, 700000 bytes are free.
  snprintf(text[9], 32, "%07ld", (long)((int64_t)ws.bufferStart - ws.sampleLength));
  snprintf(text[10], 32, "%07ld", (long)coreleft());
  MouseHide();
  setcolor(UI_BLACK);
  for (int i = 0; i < 11; ++i) outtextxy(w->x + 130, w->y + sampleLabels[i].y, text[i]);
  MouseShow();
}

void SampleInfo() {
  for (size_t i = 0; i + 1 < sizeof sampleLabels / sizeof sampleLabels[0]; ++i)
    sampleLabels[i].next = &sampleLabels[i + 1];
  infoOk.x = 92;
  infoOk.y = 145;
  ScreenWindow* w = OpenWindow(-1, 75, 244, 160, 1, "SAMPLE INFORMATION", &infoOk, sampleLabels, nullptr);
  if (!w) return;
  DrawSampleValues(w);
  for (;;) {
    PollKey();
    int r = RunEventLoop(w, nullptr);
    // A move redraws the frame, button and labels, but not the values, which belong to no list of
    // the window.
    if (r == WINDOW_MOVED) DrawSampleValues(w);
    else if (r != 0) break;
  }
  CloseWindow(w);
}

void BuildDateText(const char* date, const char* time, char* out, unsigned size_bytes) {
  // The compiler writes "Mmm dd yyyy" with a blank before a one-digit day.
  char d[12];
  snprintf(d, sizeof d, "%s", date);
  // Index 4 is the tens digit of the day: "Mmm  5 yyyy" becomes "Mmm 05 yyyy".
  if (d[4] == ' ') d[4] = '0';
  snprintf(out, size_bytes, "Compile date: %s  Time: %s", d, time);
}

static char infoTitleText[] = "----T-O-N-E-K-I-L-N----";
static char infoVersion[] = "V2.0";
static char infoDate[64];
static WindowLabel programLabels[3] = {
  {-1, 20, 5, infoTitleText, &programLabels[1]},
  {-1, 30, 5, infoVersion, &programLabels[2]},
  {-1, 113, 4, infoDate, nullptr},
};

void ProgramInfo() {
  BuildDateText(__DATE__, __TIME__, infoDate, sizeof infoDate);
  // Drawing replaces -1 by a pixel position, so centring is requested anew at each opening.
  for (WindowLabel& l : programLabels) l.x = -1;
  infoOk.x = 160;
  infoOk.y = 130;
  ScreenWindow* w = OpenWindow(-1, 80, 380, 150, 0, "INFORMATION", &infoOk, programLabels, nullptr);
  if (!w) return;
  for (;;) {
    PollKey();
    if (RunEventLoop(w, nullptr) != 0) break;
  }
  CloseWindow(w);
  // The window was opened with saveUnder 0, so CloseWindow has no pixels to put back and the view
  // is redrawn instead.
  DrawView();
}
