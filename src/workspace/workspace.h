// The editor's single global state record. Positions are signed 32-bit
// sample indices into card memory; ranges are half-open [start, end).
// Card memory: the sample [0, sampleLength), free space, then the copy
// buffer [bufferStart, cardMemory).
//
// Only playEnded is written from interrupt context; everything else belongs
// to the editor's one thread.
#pragma once
#include <cstdint>
#include "card/card_config.h"

typedef void (*CardVoiceCallback)(int voice);   // as the card driver declares it

struct Workspace {
  // Card and sample
  CardConfig cardConfig;
  uint32_t cardMemory = 0;
  char* fileName = nullptr;          // 20-byte buffer, allocated at start
  // The DOS path of the folder the sample's file is in (Load and Save as set
  // it, New clears it): Save writes there whatever directory is current.
  char sampleDir[100] = "";
  // The sample was converted from a file of another format: Save asks for a
  // name first, so that the original is not replaced unasked.
  int16_t converted = 0;
  int32_t sampleLength = 0;
  int32_t sampleRate = 22050;
  int16_t modified = 0;
  void* transferBuffer = nullptr;

  // View
  int32_t viewStart = 0, viewEnd = 0;
  int32_t prevViewStart = 0, prevViewEnd = 0;

  // Block and insert place
  int32_t blockStart = 0, blockEnd = 0;
  int16_t blockMarked = 0;
  int16_t blockX1 = 0, blockX2 = 0;

  // Loop
  int32_t loopStart = 0, loopEnd = 0;
  int16_t loopOn = 0;
  // The loop is one the user set (Loop turned on, a handle dragged, the
  // right button) or one this sample's file brought, rather than the whole
  // sample a load or a recording left: only such a loop is saved.
  int16_t loopSet = 0;
  int16_t loopStartX = 100, loopEndX = 100;

  // Copy buffer
  uint32_t bufferStart = 0;

  // Playback
  int16_t playState = 0;
  int32_t playPosDrawn = 0;
  volatile int16_t playEnded = 0;
  int16_t playButton = 0;
  CardVoiceCallback prevWaveEndCallback = nullptr;
  long double playRate = 22050;
  // The Control window's sliders start at these values (readouts 075% and 0).
  long double volume = 36;
  long double balance = 8;
  int32_t customRate = 22050;

  // Modes
  int16_t drawMode = 0;
  int16_t samplingOn = 0;

  // Settings
  int16_t iput = 0;
  int16_t confirm = 1;
  int16_t autohold = 1;
  int16_t unsignedData = 1;          // key "unsigned"
  int16_t output = 1;
  int16_t scope = 0;
  int16_t measure = 0;
  int16_t format = 0;
  int16_t findzero = 1;
  int16_t inputon = 1;
  char smppath[33] = "";
  char exppath[33] = "";
  char expfile[10][9] = {};
  char expfreq[10][9] = {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"};

  char fileFilter[4] = "WAV";

  // Environment
  int16_t startDrive = 0;
  char startDir[100] = "";
  int16_t holdExists = 0;
};

extern Workspace ws;

// Whether a block (or insert place) is marked inside the sample, [0,
// sampleLength]. A mark that a change of the sample's length left outside it
// (a shorter Recall or Load, an effect) is cleared here: every command on the
// block asks this, so none of them works past the sample's end.
int MarkInsideSample();

// The undo journal listens here: a command whose step it keeps lazily (an
// effect, a calculation, a recording, a load, a recall, New) calls
// SampleWillChange just before it first writes the sample, and freehand
// drawing calls SampleRangeWillChange before it writes [from, to). Nothing
// happens while no step is open.
extern void (*sampleChangeHook)(int32_t from, int32_t to);   // -1, -1: the command's own range
void SampleWillChange();
void SampleRangeWillChange(int32_t from, int32_t to);
