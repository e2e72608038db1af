// What the driver puts on the card's ports: the order of the latch and byte
// access sequences, and the interrupt flag around every select-then-access
// sequence (clear while it runs, as it was afterwards).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "card_fixture.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/bus.h"

using namespace cardtest;

namespace {

struct Access {
  unsigned port;   // offset from the base port
  unsigned value;
  bool write;
  bool word;
  bool flagSet;    // the processor's interrupt flag at the access
  bool operator==(const Access& o) const {
    return port == o.port && value == o.value && write == o.write && word == o.word;
  }
};

std::ostream& operator<<(std::ostream& os, const Access& a) {
  return os << (a.write ? "out" : "in") << (a.word ? "w" : "") << " base+0x" << std::hex
            << a.port << " = 0x" << a.value << std::dec << (a.flagSet ? " (flag set)" : "");
}

// Sits on the card's ports in front of the card and notes every access.
class Spy : public machine::PortDevice {
 public:
  explicit Spy(unsigned base) : base_(base) {
    for (unsigned p = 0; p < kSpan; ++p) {
      real_[p] = machine::Bus().DeviceAt((uint16_t)(base + p));
      if (real_[p]) machine::Bus().Claim((uint16_t)(base + p), 1, this);
    }
  }
  ~Spy() override {
    for (unsigned p = 0; p < kSpan; ++p)
      if (real_[p]) machine::Bus().Claim((uint16_t)(base_ + p), 1, real_[p]);
  }
  uint8_t In8(uint16_t port) override {
    const uint8_t v = Real(port)->In8(port);
    Note(port, v, false, false);
    return v;
  }
  void Out8(uint16_t port, uint8_t v) override {
    Note(port, v, true, false);
    Real(port)->Out8(port, v);
  }
  uint16_t In16(uint16_t port) override {
    const uint16_t v = Real(port)->In16(port);
    Note(port, v, false, true);
    return v;
  }
  void Out16(uint16_t port, uint16_t v) override {
    Note(port, v, true, true);
    Real(port)->Out16(port, v);
  }
  std::vector<Access> log;

 private:
  static constexpr unsigned kSpan = 0x108;
  PortDevice* Real(uint16_t port) { return real_[port - base_]; }
  void Note(uint16_t port, unsigned v, bool write, bool word) {
    log.push_back({port - base_, v, write, word, InterruptsEnabled()});
  }
  unsigned base_;
  PortDevice* real_[kSpan] = {};
};

class CardPorts : public CardOnMachine {
 protected:
  unsigned Base() const { return (unsigned)(uint16_t)cardDriver.basePort; }
};

TEST_F(CardPorts, LatchSequenceGoesOutInItsOrderWithTheFlagClear) {
  const unsigned m = cardDriver.mixShadow;
  std::vector<Access> latchWrites;
  {
    Spy spy(Base());
    CardSetLatches(3, 3, 7, 7);
    for (const Access& a : spy.log) {
      EXPECT_FALSE(a.flagSet) << a;
      if (a.write) latchWrites.push_back(a);
    }
  }
  // 3,3,7,7: DMA byte 0x42 (code 2, shared), IRQ byte 0x44 (code 4, shared).
  const std::vector<Access> want = {
      {0x0F, 5, true, false, false},         {0x00, m, true, false, false},
      {0x0B, 0, true, false, false},         {0x0F, 0, true, false, false},
      {0x00, m, true, false, false},         {0x0B, 0x42 | 0x80, true, false, false},
      {0x00, m | 0x40, true, false, false},  {0x0B, 0x44, true, false, false},
      {0x00, m, true, false, false},         {0x0B, 0x42, true, false, false},
      {0x00, m | 0x40, true, false, false},  {0x0B, 0x44, true, false, false},
      {0x102, 0, true, false, false},        {0x00, m | 0x09, true, false, false},
      {0x102, 0, true, false, false},
  };
  EXPECT_EQ(latchWrites, want);
  EXPECT_EQ(cardDriver.mixShadow, m | 0x09);
}

TEST_F(CardPorts, PeekAndPokeSelectTheAddressThenMoveTheByte) {
  Spy spy(Base());
  CardPoke(Base(), 0x12345, 0x5A);
  EXPECT_EQ(CardPeek(Base(), 0x12345), 0x5A);
  const std::vector<Access> want = {
      {0x103, 0x43, true, false, false}, {0x104, 0x2345, true, true, false},
      {0x103, 0x44, true, false, false}, {0x105, 0x01, true, false, false},
      {0x107, 0x5A, true, false, false},
      {0x103, 0x43, true, false, false}, {0x104, 0x2345, true, true, false},
      {0x103, 0x44, true, false, false}, {0x105, 0x01, true, false, false},
      {0x107, 0x5A, false, false, false},
  };
  EXPECT_EQ(spy.log, want);
  for (const Access& a : spy.log) EXPECT_FALSE(a.flagSet) << a;
}

void Nothing(int) {}

TEST_F(CardPorts, EverySelectThenAccessRunsWithTheFlagClearAndLeavesItAsItWas) {
  uint8_t* buf = (uint8_t*)farmalloc(256);
  ASSERT_NE(buf, nullptr);
  for (int i = 0; i < 256; ++i) buf[i] = (uint8_t)i;
  CardSetVoiceEndCallback(Nothing);
  struct Op {
    const char* name;
    std::function<void()> run;
  } ops[] = {
      {"CardReset", [] { CardReset(14); }},
      {"CardMemWrite", [&] { CardMemWrite(buf, CARD_XFER_INVERT, 3, 200); }},
      {"CardMemRead", [&] { CardMemRead(buf, 0, 3, 200); }},
      {"CardMemCopy", [] { CardMemCopy(0, 0x9000, 3000); }},
      {"CardPokePolled", [&] { (void)CardPokePolled(Base(), 0x9000, buf, 200, 0x60, 1); }},
      {"CardPoke32/Peek32", [] { CardPoke32(0x40, 0x01020304); (void)CardPeek32(0x40); }},
      {"CardMemorySizeKb", [] { (void)CardMemorySizeKb(); }},
      {"CardVoicePlay once", [] { CardVoicePlay(0, 0, 0, 200, VOICE_MODE_ONCE, 44100); delay(20); }},
      {"CardVoicePlay back loop", [] { CardVoicePlay(0, 100, 100, 10, VOICE_MODE_LOOP_BACK, 22050); }},
      {"CardVoicePosition", [] { (void)CardVoicePosition(0); }},
      {"CardVoiceSetPosition", [] { CardVoiceSetPosition(0, 50); }},
      {"CardVoiceStop", [] { CardVoiceStop(0, 1); CardVoiceStop(0, 0); }},
      {"CardVoiceSetVolumeStep", [] { CardVoiceSetVolumeStep(0, 300); (void)CardVoiceVolume(0); }},
      {"CardRampToStep", [] { CardRampToStep(0, 100, 0x3F, 0x20); delay(20); }},
      {"CardRampBetweenSteps", [] { CardRampBetweenSteps(0, 10, 400, 50, 0); }},
      {"CardRampStop", [] { CardRampStop(0); (void)CardRampIsStopped(0); }},
      {"CardVoiceSetPan", [] { CardVoiceSetPan(0, 3); }},
      {"CardVoiceStopNow", [] { CardVoiceStopNow(0); }},
      {"CardRecordRate", [] { CardRecordRate(22050); }},
      {"CardRecord", [&] { CardRecord(buf, 0, 100, 1, 0); (void)CardRecordPosition(); }},
  };
  for (const Op& op : ops) {
    for (bool flagBefore : {true, false}) {
      SCOPED_TRACE(testing::Message() << op.name << (flagBefore ? ", flag set" : ", flag clear"));
      if (flagBefore) enable();
      else disable();
      std::vector<Access> log;
      {
        Spy spy(Base());
        op.run();
        log = spy.log;
      }
      EXPECT_EQ(InterruptsEnabled(), flagBefore);
      EXPECT_FALSE(log.empty());
      for (const Access& a : log) {
        if (a.port < 0x102) continue;   // the mix and latch ports need no cleared flag
        ASSERT_FALSE(a.flagSet) << a;
      }
      enable();
      Window();
    }
  }
  farfree(buf);
}

// Nothing is due on an idle card but the clock's next event; a held stop
// value leaves no quiet at all.
TEST_F(CardPorts, DramQuietCyclesEndAtAHeldStopValue) {
  const uint32_t quiet = CardDramQuietCycles(Base(), 0x60, 1, 1000);
  EXPECT_GT(quiet, 0u);
  EXPECT_LE(quiet, 1000u);
  machine::KeyboardScanCode(1);
  EXPECT_EQ(CardDramQuietCycles(Base(), 0x60, 1, 1000), 0u);
  EXPECT_GT(CardDramQuietCycles(Base(), 0x60, 2, 1000), 0u);
  machine::KeyboardScanCode(0x81);
}

// A DRAM byte access, a fill of a range, pokes each after a look at the
// keyboard, and peeks of a list of addresses may be served by the card in
// one step. Whatever else
// runs meanwhile (a voice playing the bytes being poked, its end interrupts,
// events of the clock falling due between the accesses) must see what it sees
// when the five accesses go one by one: the same bytes, the same mix, the
// same moments. A relay on the data port, which serves no runs, forces the
// accesses one by one.
class Relay : public machine::PortDevice {
 public:
  explicit Relay(uint16_t port) : port_(port), real_(machine::Bus().DeviceAt(port)) {
    machine::Bus().Claim(port_, 1, this);
  }
  ~Relay() override { machine::Bus().Claim(port_, 1, real_); }
  uint8_t In8(uint16_t port) override { return real_->In8(port); }
  void Out8(uint16_t port, uint8_t v) override { real_->Out8(port, v); }

 private:
  uint16_t port_;
  PortDevice* real_;
};

std::vector<uint64_t> moments;
void NoteVoiceEnd(int) { moments.push_back(machine::NowUs() << 8 | 0xEE); }

struct Outcome {
  std::vector<uint8_t> dram;
  std::vector<int16_t> mix;
  std::vector<uint64_t> moments;
  uint64_t reads = 0, now = 0;
  uint32_t polled = 0;
};

Outcome PokeWhilePlaying(bool oneByOne) {
  Outcome o;
  EXPECT_EQ(StartAndOpen(Machine()), CARD_OK);
  const unsigned base = (unsigned)(uint16_t)cardDriver.basePort;
  moments.clear();
  CardSetVoiceEndCallback(NoteVoiceEnd);
  machine::gf1::SetOutputTap(&o.mix);
  CardVoicePlay(0, 0x1000, 0x1000, 0x1000 + 400, VOICE_LOOP | VOICE_IRQ, 44100);
  CardVoiceSetVolume(0, 0xF00);
  const uint64_t t0 = machine::NowUs();
  for (uint64_t k = 1; k < 400; ++k) {
    machine::At(t0 + k * 97 + k % 5, [k] { moments.push_back(machine::NowUs() << 8 | (k & 0x7F)); });
  }
  {
    std::unique_ptr<Relay> relay;
    if (oneByOne) relay = std::make_unique<Relay>((uint16_t)(base + 0x107));
    for (uint32_t i = 0; i < 4000; ++i) {
      CardPoke(base, 0x1000 + (i * 7) % 3000, (uint8_t)(i * 5));
      o.reads = o.reads * 31 + CardPeek(base, 0x1000 + (i * 13) % 3000);
      if (i % 1000 == 999) delay(1);
      if (i % 1000 == 500) CardFill(base, 0x1000 + i % 7, 700 + i % 3, (uint8_t)i);
      if (i % 1000 == 700) {
        CardAddress at[300];
        uint8_t got[300];
        for (uint32_t k = 0; k < 300; ++k) at[k] = 0x1000 + (k * 37 + i) % 3000;
        CardPeekMany(base, at, 300, got);
        for (uint8_t b : got) o.reads = o.reads * 31 + b;
      }
    }
    // And a long fill with nothing playing, across many events.
    CardVoiceStopNow(0);
    CardFill(base, 0x8000, 20000, 0x33);
    CardFill(base, machine::gf1::DramBytes() - 9, 9, 0x44);  // up to the last byte
    // Pokes of given bytes, each after a look at the keyboard, until Esc.
    std::vector<uint8_t> bytes(30000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 3 + 1);
    machine::At(machine::NowUs() + 90001, [] { machine::KeyboardScanCode(1); });
    o.polled = CardPokePolled(base, 0x20000, bytes.data(), (uint32_t)bytes.size(), 0x60, 1);
    machine::KeyboardScanCode(0x81);
  }
  o.now = machine::NowUs();
  machine::gf1::SetOutputTap(nullptr);
  o.dram.resize(machine::gf1::DramBytes());
  machine::gf1::DramRead(0, o.dram.data(), o.dram.size());
  o.moments = moments;
  CardClose();
  machine::Stop();
  return o;
}

TEST(CardByteAccess, InOneStepIsWhatTheFiveAccessesDo) {
  const Outcome fast = PokeWhilePlaying(false);
  const Outcome full = PokeWhilePlaying(true);
  EXPECT_EQ(fast.now, full.now);
  EXPECT_EQ(fast.polled, full.polled);
  EXPECT_GT(fast.polled, 10000u);
  EXPECT_LT(fast.polled, 20000u);
  EXPECT_EQ(fast.reads, full.reads);
  EXPECT_TRUE(fast.dram == full.dram);
  EXPECT_TRUE(fast.mix == full.mix);
  EXPECT_EQ(fast.moments, full.moments);
  // The run was long enough to see what it is meant to see.
  EXPECT_GT(fast.mix.size(), 3000u);
  EXPECT_GT(std::count_if(fast.moments.begin(), fast.moments.end(), [](uint64_t m) { return (m & 0xFF) == 0xEE; }),
            2);
}

}  // namespace
