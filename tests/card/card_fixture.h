// The driver on a headless machine with the emulated card.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "card/card.h"
#include "platform/gf1/gf1_device.h"
#include "platform/machine/machine.h"
#include "platform/machine/options.h"
#include "platform/pc.h"

namespace cardtest {

inline MachineOptions Machine(int card_kb = 1024, bool card = true) {
  MachineOptions o;
  o.headless = true;
  o.card = card;
  o.card_kb = card_kb;
  return o;
}

// The driver's globals outlive a machine: a test that stopped half way must
// not leave a channel marked running for the next one.
inline void ForgetDriverState() {
  for (DmaChannel& r : DmaChannelTable) r.state = 0;
  cardDriver.busyFlags = 0;
  cardDriver.savedGf1Vector = cardDriver.savedMidiVector = nullptr;
  cardDriver.heapFirst = 32;
  cardDriver.countReadMargin = 30;
  CardResetCallbacks();
}

// Starts a fresh machine, sets ULTRASND and opens the driver as the start-up
// code does.
inline int StartAndOpen(const MachineOptions& o, const char* ultrasnd = "220,1,1,11,5") {
  machine::Start(o);
  setenv("ULTRASND", ultrasnd, 1);
  ForgetDriverState();
  CardConfig config;
  CardParseEnvironment(config);
  if (CardProbe((unsigned)(uint16_t)config.basePort) != CARD_OK) return CARD_NOT_FOUND;
  return CardOpen(config, 14);
}

class CardOnMachine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(StartAndOpen(Machine()), CARD_OK); }
  void TearDown() override {
    CardClose();
    machine::Stop();
  }
};

// Lets pending interrupts in: setting the flag opens an interrupt window.
inline void Window() {
  const unsigned saved = SaveAndDisable();
  enable();
  RestoreInterrupts(saved);
}

}  // namespace cardtest
