// The block operations on the emulated card: what they do to card memory
// and to the workspace, their refusals, and the loop rules.
#include "../files/editor_fixture.h"
#include "edit/block_ops.h"

namespace {

using namespace edtest;

class Blocks : public EditorTest {
 protected:
  static std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  static std::vector<uint8_t> Part(const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::vector<uint8_t>(v.begin() + (long)from, v.begin() + (long)to);
  }
};

class SmallCardBlocks : public Blocks {
 protected:
  SmallCardBlocks() { cardKb = 256; }
};

TEST_F(SmallCardBlocks, CopyNeedsMoreFreeBytesThanTheBlock) {
  const int32_t S = 150000, L = (int32_t)ws.cardMemory - S;   // exactly L free
  const std::vector<uint8_t> data = Pattern(S);
  Sample(data);
  Mark(1000, 1000 + L);
  EXPECT_EQ(CopyBlockToBuffer(), 0);
  EXPECT_EQ(Messages(), "[ Not enough GUS memory ]");
  EXPECT_EQ(ws.bufferStart, ws.cardMemory);
  Mark(1000, 1000 + L - 1);   // one free byte more than the block
  EXPECT_EQ(CopyBlockToBuffer(), 1);
  EXPECT_EQ(ws.bufferStart, ws.cardMemory - (uint32_t)(L - 1));
  EXPECT_EQ(Card(ws.bufferStart, (uint32_t)L - 1), Part(data, 1000, 1000 + L - 1));
  EXPECT_EQ(ws.sampleLength, S);
  // An empty block copies nothing and says nothing.
  Mark(5, 5);
  EXPECT_EQ(CopyBlockToBuffer(), 0);
  EXPECT_EQ(Messages(), "[ Not enough GUS memory ]");
}

TEST_F(Blocks, PasteMovesTheTailTopDownThenFillsTheGap) {
  // 5000 tail bytes move up by 3000 in chunks of 2048, 2048 and 904: a move
  // from the bottom up would overwrite tail bytes before reading them.
  const std::vector<uint8_t> data = Pattern(20000), buffer = Pattern(3000, 100);
  Sample(data);
  Buffer(buffer);
  Mark(15000, 15000);
  ws.viewEnd = 12000;
  PasteBuffer();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(ws.sampleLength, 23000);
  EXPECT_EQ(ws.viewEnd, 15000);
  EXPECT_EQ(ws.modified, 1);
  EXPECT_EQ(Card(0, 23000), Cat(Cat(Part(data, 0, 15000), buffer), Part(data, 15000, 20000)));
  EXPECT_EQ(Card(ws.bufferStart, 3000), buffer);   // the buffer stays for another paste
}

TEST_F(Blocks, PasteAtTheEndAndIntoAnEmptySample) {
  Buffer({1, 2, 3});
  Mark(0, 0);
  PasteBuffer();   // New keeps the buffer: pasting into nothing
  EXPECT_EQ(ws.sampleLength, 3);
  Mark(3, 3);
  PasteBuffer();
  EXPECT_EQ(Card(0, 6), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
}

TEST_F(Blocks, RefusalsChangeNothing) {
  const std::vector<uint8_t> data = Pattern(5000);
  const struct {
    const char* what;
    uint32_t bufferBytes;   // 0: empty buffer
    void (*op)();
    const char* message;
  } cases[] = {
      {"paste, empty buffer", 0, PasteBuffer, "[ Nothing in copybuffer ]"},
      {"mix, empty buffer", 0, MixBuffer, "[ Nothing in copybuffer ]"},
      // The grown sample would reach into the buffer.
      {"paste, no room", (uint32_t)(1 << 20) / 2 - 2500, PasteBuffer, "[ Not enough GUS memory ]"},
      {"mix, no room", (uint32_t)(1 << 20) - 5000 - 100, MixBuffer, "[ Not enough GUS memory ]"},
  };
  for (const auto& c : cases) {
    ClearSeen();
    Sample(data);
    ws.bufferStart = ws.cardMemory - c.bufferBytes;
    Mark(4000, 4000);
    ws.modified = 0;
    c.op();
    EXPECT_EQ(Messages(), c.message) << c.what;
    EXPECT_EQ(ws.sampleLength, 5000) << c.what;
    EXPECT_EQ(ws.viewEnd, 5000) << c.what;
    EXPECT_EQ(ws.modified, 0) << c.what;
    EXPECT_EQ(Card(0, 5000), data) << c.what;
  }
}

TEST_F(Blocks, MixAppendsSilenceAndSaturatesSymmetrically) {
  // 1000 buffer samples at an insert place 400 before the end: 600 zeros are
  // appended first (over stale bytes), then all 1000 positions are mixed.
  std::vector<uint8_t> sample = Pattern(2000, 3), buffer = Pattern(1000, 11);
  const int pairs[][3] = {{100, 100, 127}, {-100, -100, -127}, {50, -20, 30},
                          {127, 1, 127},   {-128, -1, -127},   {-128, 0, -127}};
  for (int i = 0; i < 6; ++i) {
    sample[1600 + i] = (uint8_t)pairs[i][0];
    buffer[i] = (uint8_t)pairs[i][1];
  }
  Sample(sample);
  PutCard(2000, Pattern(600, 99));   // what lay past the end
  Buffer(buffer);
  Mark(1600, 1600);
  MixBuffer();
  EXPECT_EQ(ws.sampleLength, 2600);
  EXPECT_EQ(ws.viewEnd, 2600);
  EXPECT_EQ(ws.modified, 1);
  const std::vector<uint8_t> got = Card(0, 2600);
  EXPECT_EQ(Part(got, 0, 1600), Part(sample, 0, 1600));
  for (int i = 0; i < 6; ++i) EXPECT_EQ((int8_t)got[1600 + i], pairs[i][2]) << i;
  for (int k = 6; k < 1000; ++k) {
    int s = (k < 400 ? (int8_t)sample[1600 + k] : 0) + (int8_t)buffer[k];
    s = s > 127 ? 127 : s < -127 ? -127 : s;
    ASSERT_EQ((int8_t)got[1600 + k], s) << k;
  }
}

TEST_F(Blocks, TrimEraseAndZero) {
  const std::vector<uint8_t> data = Pattern(9000);
  Sample(data);
  Mark(2000, 6500);
  EraseBlock();
  EXPECT_EQ(ws.sampleLength, 4500);
  EXPECT_EQ(Card(0, 4500), Cat(Part(data, 0, 2000), Part(data, 6500, 9000)));

  Sample(data);
  Mark(2500, 8000);
  TrimToBlock();
  EXPECT_EQ(ws.sampleLength, 5500);
  EXPECT_EQ(Card(0, 5500), Part(data, 2500, 8000));

  Sample(data);
  ws.modified = 0;
  Mark(10, 20);
  ZeroBlock();
  EXPECT_EQ(ws.modified, 1);   // the unsaved-data question must see it
  EXPECT_EQ(Card(0, 30), Cat(Cat(Part(data, 0, 10), std::vector<uint8_t>(10, 0)), Part(data, 20, 30)));

  // An empty block changes no byte and no length.
  Sample(data);
  ws.modified = 0;
  Mark(100, 100);
  TrimToBlock();
  EraseBlock();
  EXPECT_EQ(ws.sampleLength, 9000);
  EXPECT_EQ(Card(0, 9000), data);
}

TEST_F(Blocks, LoopPositionsFollowTheEdits) {
  const struct {
    const char* what;
    void (*op)();
    int32_t start, end;
    int32_t loopStart, loopEnd;
  } cases[] = {
      {"erase inside", EraseBlock, 150, 250, 100, 200},
      {"trim around", TrimToBlock, 50, 200, 50, 149},
      {"erase from the loop start", EraseBlock, 100, 250, 100, 150},
      {"paste at the loop start", PasteBuffer, 100, 100, 100, 310},
      {"paste inside", PasteBuffer, 101, 101, 100, 310},
      {"paste after", PasteBuffer, 300, 300, 100, 300},
  };
  for (const auto& c : cases) {
    Sample(Pattern(400));
    Buffer(Pattern(10));
    ws.loopOn = 1;
    ws.loopStart = 100;
    ws.loopEnd = 300;
    Mark(c.start, c.end);
    c.op();
    EXPECT_EQ(ws.loopStart, c.loopStart) << c.what;
    EXPECT_EQ(ws.loopEnd, c.loopEnd) << c.what;
  }
  // Off, the loop stays where it is.
  ws.loopOn = 0;
  ws.loopStart = 100;
  ws.loopEnd = 300;
  Mark(150, 250);
  EraseBlock();
  EXPECT_EQ(ws.loopEnd, 300);
}

// The STATUS window of the card-to-card moves: its title while the chunks
// move and the steps it counts them in (one per 2048 bytes).
struct StatusSeen {
  std::string title;
  int32_t total;
  std::vector<int32_t> steps;
};
StatusSeen* seen = nullptr;
const char* const kStatusTitles[] = {"Trimming", "Erasing block", "Moving block to buffer", "Inserting"};

void RecordStatus(int32_t k) {
  for (const char* t : kStatusTitles) {
    const std::string text = std::string(t) + ", please wait!";
    if (TextAt(320 - 4 * (int)text.size(), 155, text, 5)) seen->title = t;
  }
  seen->total = statusTotal;
  seen->steps.push_back(k);
  ShowProgress(k);
}

TEST_F(Blocks, TheStatusWindowCountsTheChunks) {
  const struct {
    const char* what;
    void (*op)();
    int32_t start, end;
    StatusSeen want;
  } cases[] = {
      {"trim", [] { TrimToBlock(); }, 1000, 6000, {"Trimming", 2, {0, 1}}},
      {"erase", [] { EraseBlock(); }, 500, 5500, {"Erasing block", 2, {0, 1}}},
      {"copy", [] { CopyBlockToBuffer(); }, 100, 4196, {"Moving block to buffer", 2, {0, 1}}},
      // The tail goes up through the bounce buffer; the hook sees the fill.
      {"paste", [] { PasteBuffer(); }, 5000, 5000, {"Inserting", 1, {0}}},
  };
  for (const auto& c : cases) {
    Sample(Pattern(10000));
    Buffer(Pattern(3000, 1));
    Mark(c.start, c.end);
    StatusSeen got{"", -1, {}};
    seen = &got;
    CardProgressHook = RecordStatus;
    c.op();
    CardProgressHook = ShowProgress;
    EXPECT_EQ(got.title, c.want.title) << c.what;
    EXPECT_EQ(got.total, c.want.total) << c.what;
    EXPECT_EQ(got.steps, c.want.steps) << c.what;
    EXPECT_EQ(statusOpen, 0) << c.what;
  }
  EXPECT_EQ(Messages(), "");
}

// The insert-zero window at (210, 123): readouts at (282, 157) and (348, 157).
class InsertZeroWindow : public Blocks {
 protected:
  bool kbShown = false, secShown = false;
  void InsertWithEnter() {
    machine::At(machine::NowUs() + 150000, [this] {
      kbShown = TextAt(282, 157, "022 kb,", 0);
      secShown = TextAt(348, 157, "1.0 sec", 0);
      PushKeyNamed("Enter");
    });
    InsertZero();
  }
};

TEST_F(InsertZeroWindow, OneSecondAt22050) {
  const std::vector<uint8_t> data = Pattern(3000, 1);
  Sample(data);
  Mark(1000, 1000);
  ws.playRate = 22050;
  InsertWithEnter();
  EXPECT_TRUE(kbShown);
  EXPECT_TRUE(secShown);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(ws.sampleLength, 3000 + 22050);
  EXPECT_EQ(ws.modified, 1);
  EXPECT_EQ(Card(0, 25050),
            Cat(Cat(Part(data, 0, 1000), std::vector<uint8_t>(22050, 0)), Part(data, 1000, 3000)));
}

TEST_F(InsertZeroWindow, RefusesToGrowIntoTheCopyBuffer) {
  // The card has room for twice the silence, but the copy buffer starts
  // exactly where the grown sample would end.
  const std::vector<uint8_t> data = Pattern(10000, 2);
  Sample(data);
  const std::vector<uint8_t> buffer = Pattern(ws.cardMemory - 10000 - 22050, 5);
  Buffer(buffer);
  Mark(5000, 5000);
  ws.playRate = 22050;
  ws.modified = 0;
  InsertWithEnter();
  EXPECT_EQ(Messages(), "[ Not enough GUS memory ]");
  EXPECT_EQ(ws.sampleLength, 10000);
  EXPECT_EQ(Card(0, 10000), data);
  EXPECT_EQ(Card(ws.bufferStart, 64), Part(buffer, 0, 64));
  EXPECT_EQ(ws.modified, 0);
}

TEST_F(InsertZeroWindow, CancelInsertsNothing) {
  const std::vector<uint8_t> data = Pattern(3000, 1);
  Sample(data);
  Mark(1000, 1000);
  ws.modified = 0;
  machine::At(machine::NowUs() + 150000, [] { PushKeyNamed("Esc"); });
  InsertZero();
  EXPECT_EQ(ws.sampleLength, 3000);
  EXPECT_EQ(Card(0, 3000), data);
  EXPECT_EQ(ws.modified, 0);
  EXPECT_EQ(Messages(), "");
}

TEST(InsertZeroTexts, ReadoutFormats) {
  const struct {
    long double rate, value;
    const char *kb, *sec;
  } cases[] = {
      {22050, 10, "022 kb,", "1.0 sec"},
      {44100, 40, "176 kb,", "4.0 sec"},
      {11025, 0, "000 kb,", "0.0 sec"},
      {4294967295.0L, 40, "17179869 kb,", "4.0 sec"},   // a header's rate far past the slider
  };
  for (const auto& c : cases) {
    char kb[16], sec[16];
    InsertZeroTexts(c.rate, c.value, kb, sec);
    EXPECT_STREQ(kb, c.kb);
    EXPECT_STREQ(sec, c.sec);
  }
}

}  // namespace
