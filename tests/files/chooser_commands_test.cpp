// The commands that start from the file chooser: Save as, Delete, and a
// Save whose overwrite question cannot even be shown.
#include "editor_fixture.h"

namespace {

using namespace edtest;

class Chosen : public EditorTest {
 protected:
  // Picks list row 0 of the chooser (rows start at y 100, the list at x 210)
  // and confirms it with Enter. The pointer rests over the row first: a
  // press that arrives with the move is not seen at its place.
  void PickFirstRowAt(unsigned ms) {
    const uint64_t t = machine::NowUs() + ms * 1000ull;
    machine::At(t, [] { machine::MouseHostMove(230, 104); });
    machine::At(t + 100000, [] { machine::MouseHostButtons(1); });
    machine::At(t + 150000, [] { machine::MouseHostButtons(0); });
    machine::At(t + 300000, [] { PushKeyNamed("Enter"); });
  }
};

TEST_F(Chosen, SaveAsKeepsTheNewNameAfterNo) {
  strcpy(ws.fileFilter, "SND");
  Put("NEW.SND", {1, 2, 3});
  Sample(Pattern(50));
  strcpy(ws.fileName, "OLD.SND");
  ws.modified = 1;
  PickFirstRowAt(300);
  Answer("Esc");   // " NO! "
  SaveFileAs();
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?]");
  EXPECT_EQ(Get("NEW.SND"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(Exists("OLD.SND"));
  EXPECT_STREQ(ws.fileName, "NEW.SND");
  EXPECT_EQ(ws.modified, 1);
  EXPECT_STREQ(ws.sampleDir, "C:\\");
}

TEST_F(Chosen, DeleteAsksFirst) {
  strcpy(ws.fileFilter, "SND");
  Put("GONE.SND", {1});
  PickFirstRowAt(300);
  Answer("Esc");   // "CANCEL"
  DeleteFile();
  EXPECT_TRUE(Exists("GONE.SND"));
  PickFirstRowAt(300);
  DeleteFile();    // " YES "
  EXPECT_FALSE(Exists("GONE.SND"));
  EXPECT_EQ(Messages(),
            "[Are you sure you want to delete the file?][Are you sure you want to delete the file?]");
}

TEST_F(Chosen, AQuestionThatCannotBeShownIsNoConsent) {
  Sample(Pattern(100));
  strcpy(ws.fileName, "OLD.SND");
  Put("OLD.SND", {1, 2, 3});
  ws.modified = 1;
  // Room for the 4096-byte transfer buffer, none for the box's background.
  std::vector<void*> hog;
  while (coreleft() > 6000) {
    const unsigned long want = coreleft() - 6000 > 65536 ? 65536 : coreleft() - 6000;
    void* p = farmalloc(want > 64 ? want - 32 : 16);
    if (!p) break;
    hog.push_back(p);
  }
  SaveFile();
  for (void* p : hog) farfree(p);
  EXPECT_EQ(Get("OLD.SND"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ws.modified, 1);
}

}  // namespace
