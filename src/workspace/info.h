// Feedback around the waveform: the file-name readout, the Control window's
// volume/balance/frequency readouts, New, the STATUS window that long
// operations show, and the two windows of the Info menu.
#pragma once
#include <cstdint>

void ShowFileName();
// The Control window's change callback; also called with 17, 18 and 19.
void UpdatePanelReadout(int control);
void NewSample();

void OpenStatus(const char* message, int32_t total);
void ShowProgress(int32_t k);
// The first position from k on at which ShowProgress may draw: before it,
// ShowProgress does nothing. k itself when that is not known yet.
int32_t NextProgressDraw(int32_t k);
void CloseStatus();

void SampleInfo();
void ProgramInfo();

// Status window state.
extern int16_t statusOpen;
extern int32_t statusTotal;
extern int16_t lastPercent;

// The first characters of a file name up to a NUL or ".", at most 8.
void FileNameStem(const char* name, char stem[9]);
// "Compile date: Mmm dd yyyy  Time: hh:mm:ss" from the compiler's date and time.
void BuildDateText(const char* date, const char* time, char* out, unsigned size_bytes);
// The Control window's readout texts ("075%", " 0"); buffers of 8 bytes.
void VolumeText(long double volume, char* text);
void BalanceText(long double balance, char* text);
// Brings the three sliders and playRate, balance, volume into step: a moved
// slider wins, else the workspace's value goes into the slider.
void ReadSliders();
