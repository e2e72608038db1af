// The card's interrupts: handlers on the GF1 and MIDI lines, the 8259 masks,
// the service that finishes DMA transfers and stops voices and ramps at
// their ends, and the nine replaceable callbacks.
//
// The handlers run on the editor's thread at an interrupt window with the
// flag clear; so do the callbacks they call: keep those short, never wait.
#pragma once
#include "card/card_driver.h"

void CardInstallIrq(int gf1Irq, int midiIrq);
void CardRestoreIrq(int gf1Irq, int midiIrq);
void CardUnmaskIrq(int gf1Irq, int midiIrq);
void CardMaskIrq(int gf1Irq, int midiIrq);

// The vector an IRQ line uses (-1 outside 0..15).
int CardIrqVector(int irq);

// Each stores the new routine (nullptr: the do-nothing one) and returns the previous.
CardMidiOutCallback CardSetMidiOutCallback(CardMidiOutCallback fn);
CardMidiInCallback CardSetMidiInCallback(CardMidiInCallback fn);
CardCallback CardSetTimer1Callback(CardCallback fn);
CardCallback CardSetTimer2Callback(CardCallback fn);
CardVoiceCallback CardSetVoiceEndCallback(CardVoiceCallback fn);
CardVoiceCallback CardSetRampEndCallback(CardVoiceCallback fn);
CardCallback CardSetDramDmaCallback(CardCallback fn);
CardCallback CardSetRecordDmaCallback(CardCallback fn);
CardCallback CardSetServiceEndCallback(CardCallback fn);

// Puts the nine do-nothing routines in place (CardOpen's first time).
void CardResetCallbacks();
// One pass of the service as the handlers run it (interrupts must be off).
void CardIrqService();
