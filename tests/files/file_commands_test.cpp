// Load, Save, Save block and Load into buffer against files in drive C:.
#include <sys/stat.h>

#include <algorithm>

#include "editor_fixture.h"
#include "workspace/info.h"

namespace {

using namespace edtest;

// Runs the file commands inside the test process on a folder that plays drive C:, and checks what
// reaches the card, the disk and the shared ws state. A test puts files in the folder or a sample
// on the card, sets the ws fields that steer the command, runs it and then compares bytes, fields
// and message boxes. Card bytes and WAV data differ in their top bit, so Flip stands between the
// two sides of a comparison. Messages() gathers the boxes of the whole test until ClearSeen
// empties it, so a later check repeats the earlier texts.
class Files : public EditorTest {};

// Clamps n to the size of v, so asking for more bytes than there are gives the whole vector
// instead of running past its end.
std::vector<uint8_t> Head(const std::vector<uint8_t>& v, size_t n) {
  return std::vector<uint8_t>(v.begin(), v.begin() + (long)std::min(n, v.size()));
}

TEST_F(Files, LoadWavTakesDataRateAndResetsTheView) {
  const std::vector<uint8_t> data = {0x80, 0x81, 0x7F, 0x00, 0xFF};
  Put("SONG.WAV", Wav(data, 11025));
  // Marks and modified flag start away from their defaults, so the checks below can tell what a
  // load resets from what it keeps.
  Mark(1, 3);
  ws.modified = 1;
  ws.loopOn = 1;
  ASSERT_EQ(LoadSampleNamed("SONG.WAV"), 1);
  EXPECT_EQ(Messages(), "");
  // Loading a WAV turns unsigned file bytes into signed card bytes by inverting the top bit: 0x80
  // becomes 0x00, 0x7F becomes 0xFF and 0x00 becomes 0x80.
  EXPECT_EQ(Card(0, 5), Flip(data));   // 0x80 is silence
  EXPECT_EQ(ws.sampleLength, 5);
  EXPECT_EQ(ws.sampleRate, 11025);
  EXPECT_EQ(ws.playRate, 11025.0L);
  EXPECT_STREQ(FrequencyText, "11025");
  EXPECT_STREQ(ws.fileName, "SONG.WAV");
  EXPECT_EQ(ws.modified, 0);
  EXPECT_EQ(ws.viewEnd, 5);
  EXPECT_EQ(ws.prevViewEnd, 5);
  EXPECT_EQ(ws.loopEnd, 5);
  EXPECT_EQ(ws.blockStart, 1);   // the marks stay
  EXPECT_EQ(ws.blockEnd, 3);
  EXPECT_EQ(ws.transferBuffer, nullptr);
}

TEST_F(Files, LoadRawFollowsTheUnsignedSetting) {
  const std::vector<uint8_t> data = {0x00, 0x10, 0x80, 0xF0};
  // A WAV file under a .SND name is raw: its header becomes samples.
  const std::vector<uint8_t> wavAsRaw = Wav(data);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int unsignedData;
    std::vector<uint8_t> card;
    const char* messages;
  } cases[] = {
      {"A.SND", data, 0, data, ""},
      {"A.SND", data, 1, Flip(data), ""},
      {"a.snd", data, 0, data, ""},
      {"B.SND", wavAsRaw, 0, wavAsRaw, ""},
      // Not RIFF under a .WAV name: the whole file, converted as WAV data are.
      {"C.WAV", data, 0, Flip(data), "[WAV header trashed, loading raw!]"},
  };
  for (const auto& c : cases) {
    ClearSeen();
    Put(c.name, c.file);
    ws.unsignedData = (int16_t)c.unsignedData;
    ASSERT_EQ(LoadSampleNamed(c.name), 1) << c.name;
    EXPECT_EQ(Card(0, (uint32_t)c.card.size()), c.card) << c.name;
    EXPECT_EQ(ws.sampleLength, (int32_t)c.card.size()) << c.name;
    EXPECT_EQ(Messages(), c.messages) << c.name;
  }
}

TEST_F(Files, LoadEmptiesTheCopyBufferOnlyWhenItReachesIt) {
  // The copy buffer fills the card from bufferStart up to cardMemory, so the two being equal means
  // an empty buffer. Here it holds the top 100 bytes: a file of 1000 bytes ends far below it,
  // while one of cardMemory - 50 bytes runs over its first 50 and so empties it.
  ws.bufferStart = ws.cardMemory - 100;
  Put("SHORT.SND", Pattern(1000));
  ASSERT_EQ(LoadSampleNamed("SHORT.SND"), 1);
  EXPECT_EQ(ws.bufferStart, ws.cardMemory - 100);
  Put("LONG.SND", Pattern(ws.cardMemory - 50));
  ASSERT_EQ(LoadSampleNamed("LONG.SND"), 1);
  EXPECT_EQ(ws.bufferStart, ws.cardMemory);
}

class SmallCard : public EditorTest {
 protected:
  // The constructor runs before SetUp and the test body, so the size is in place early; the test
  // asserts that the card really came up with it.
  SmallCard() { cardKb = 256; }
};

// The limit is inclusive: 262144 bytes fill the card exactly and load, 262145 are refused, and the
// refusal leaves the length and name of the earlier load.
TEST_F(SmallCard, LoadAcceptsAFileAsLongAsTheCardAndNoLonger) {
  const uint32_t size = 256 * 1024;
  ASSERT_EQ(ws.cardMemory, size);
  Put("FULL.SND", Pattern(size, 3));
  ASSERT_EQ(LoadSampleNamed("FULL.SND"), 1);
  EXPECT_EQ(ws.sampleLength, (int32_t)size);
  const std::vector<uint8_t> p = Pattern(size, 3);
  // The last ten bytes show that the transfer reached the very top of the card; a right length
  // alone would not.
  EXPECT_EQ(Card(size - 10, 10), std::vector<uint8_t>(p.end() - 10, p.end()));
  Put("OVER.SND", Pattern(size + 1));
  EXPECT_EQ(LoadSampleNamed("OVER.SND"), 0);
  EXPECT_EQ(Messages(), "[  Not enough memory  ]");
  EXPECT_EQ(ws.sampleLength, (int32_t)size);
  EXPECT_STREQ(ws.fileName, "FULL.SND");
}

// Each bad file gives its message, through Load and through Load into
// buffer alike, and leaves the sample, the copy buffer, the name, the rate
// controls and every pixel of the screen as they were.
// A WAV whose format tag names no coding that exists.
std::vector<uint8_t> Coded(std::vector<uint8_t> wav) {
  // Bytes 20 and 21 of the canonical header hold the format tag, low byte first, so this makes it
  // 0x1234.
  wav[20] = 0x34;
  wav[21] = 0x12;
  return wav;
}

TEST_F(Files, BadFilesLoseNothing) {
  // A RIFF/WAVE start with the largest possible size field, followed by 40 bytes that form no
  // format chunk. It has to end in the format message, not in a read far beyond the file.
  std::vector<uint8_t> garbageRiff = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'};
  for (int i = 0; i < 40; ++i) garbageRiff.push_back((uint8_t)(i * 37));
  // One byte longer than the card, with just the RIFF mark in place. The expected message is about
  // size, so the size complaint comes before any about the missing format.
  std::vector<uint8_t> hugeRiff = Pattern(ws.cardMemory + 1);
  memcpy(hugeRiff.data(), "RIFF", 4);
  const char kSorry[] = "[Sorry, only 8 bit mono samples supported!]";
  // The cut points follow the canonical layout: the format chunk's body covers bytes 20 to 35, so
  // 30 bytes end inside it, and the data chunk's header covers 36 to 43, so 40 bytes end before
  // its size field. EMPTY.WAV gives two boxes, since falling back to raw loading then meets a
  // length of 0.
  const struct {
    const char* name;
    std::vector<uint8_t> file;   // NONE.WAV: no file at all
    const char* load;            // the messages of Load
    const char* buffer;          // and of Load into buffer
  } cases[] = {
      {"NONE.WAV", {}, "[File error (not found?)]", "[File error (not found?)]"},
      {"EMPTY.SND", {}, "[File 0 bytes!]", "[File 0 bytes!]"},
      {"EMPTY.WAV", {}, "[WAV header trashed, loading raw!][File 0 bytes!]",
       "[WAV header trashed, loading raw!][File 0 bytes!]"},
      {"HEAD.WAV", Wav({}), "[File 0 bytes!]", "[File 0 bytes!]"},
      // Cut off inside the format chunk, and inside the data chunk's header.
      {"TRUNC.WAV", Head(Wav({1, 2}), 30), kSorry, kSorry},
      {"CUT.WAV", Head(Wav({1, 2}), 40), "[File 0 bytes!]", "[File 0 bytes!]"},
      // Stereo and 16-bit in a coding no library reads (real ones convert).
      {"STEREO.WAV", Coded(Wav({1, 2, 3, 4}, 22050, 2)), kSorry, kSorry},
      {"WIDE.WAV", Coded(Wav({1, 2, 3, 4}, 22050, 1, 16)), kSorry, kSorry},
      {"JUNK.WAV", garbageRiff, kSorry, kSorry},
      {"HUGE.SND", Pattern(ws.cardMemory + 1), "[  Not enough memory  ]",
       "[Sample won't fit in copybuffer!]"},
      {"HUGE.WAV", hugeRiff, "[  Not enough memory  ]", "[Sample won't fit in copybuffer!]"},
  };
  // A screen in which any stray drawing or unrestored box shows.
  for (int x = 0; x < 640; x += 20) {
    setfillstyle(SOLID_FILL, (x / 20) % 16);
    bar(x, 0, x + 19, 479);
  }
  setcolor(15);
  for (int y = 3; y < 480; y += 7) line(0, y, 639, y);
  MouseSetShape(0, 0, &ArrowCursor);   // the shape the main loop shows over the menus
  // Taken once, before the first case, so damage left by one file also shows in the cases after
  // it.
  const std::vector<uint32_t> screen = Screen();
  // Different lengths and seeds, so that sample and buffer bytes cannot be mistaken for one
  // another.
  const std::vector<uint8_t> sample = Pattern(300, 9), buffer = Pattern(200, 77);
  for (const auto& c : cases) {
    if (strcmp(c.name, "NONE.WAV") != 0) Put(c.name, c.file);
    // The whole state is set up again for each way of loading; otherwise one failure that changed
    // something would spoil the checks of the next.
    for (const bool intoBuffer : {false, true}) {
      const std::string what = std::string(c.name) + (intoBuffer ? " into the buffer" : "");
      ClearSeen();
      Sample(sample);
      Buffer(buffer);
      strcpy(ws.fileName, "KEEP.WAV");
      ws.sampleRate = 12345;
      ws.playRate = 12345;
      strcpy(FrequencyText, "12345");
      ws.modified = 1;
      EXPECT_EQ(intoBuffer ? LoadBufferNamed(c.name) : LoadSampleNamed(c.name), 0) << what;
      EXPECT_EQ(Messages(), intoBuffer ? c.buffer : c.load) << what;
      EXPECT_EQ(ws.sampleLength, 300) << what;
      EXPECT_EQ(Card(0, 300), sample) << what;
      EXPECT_EQ(Card(ws.cardMemory - 200, 200), buffer) << what;
      EXPECT_EQ(ws.bufferStart, ws.cardMemory - 200) << what;
      EXPECT_STREQ(ws.fileName, "KEEP.WAV") << what;
      EXPECT_EQ(ws.sampleRate, 12345) << what;
      EXPECT_EQ(ws.playRate, 12345.0L) << what;
      EXPECT_STREQ(FrequencyText, "12345") << what;
      EXPECT_EQ(ws.modified, 1) << what;
      EXPECT_EQ(ws.transferBuffer, nullptr) << what;
      EXPECT_TRUE(Screen() == screen) << what << ": the screen changed";
    }
  }
}

TEST_F(Files, ADataSizeBeyondTheFileLoadsWhatIsThere) {
  // Bytes 40 to 43 are the data chunk's size, low byte first. Byte 43 is already 0, so 00 00 10 00
  // reads as 0x100000, against three bytes really present.
  std::vector<uint8_t> f = Wav({0x90, 0x91, 0x92});
  f[40] = 0x00;
  f[41] = 0x00;
  f[42] = 0x10;   // claims 1 MiB
  Put("LIAR.WAV", f);
  // Guard bytes just past the three samples: they would change if the load trusted the claimed
  // size.
  PutCard(3, {0x55, 0x55});
  ASSERT_EQ(LoadSampleNamed("LIAR.WAV"), 1);
  EXPECT_EQ(ws.sampleLength, 3);
  EXPECT_EQ(Card(0, 5), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x55, 0x55}));
  // Into the buffer: the three bytes at the card's top, nothing written below them.
  const uint32_t top = ws.cardMemory;
  PutCard(top - 8, std::vector<uint8_t>(8, 0x66));
  ASSERT_EQ(LoadBufferNamed("LIAR.WAV"), 1);
  EXPECT_EQ(ws.bufferStart, top - 3);
  EXPECT_EQ(Card(top - 8, 8), (std::vector<uint8_t>{0x66, 0x66, 0x66, 0x66, 0x66, 0x10, 0x11, 0x12}));
  // Still the length from the first load, as loading into the buffer leaves the sample alone.
  EXPECT_EQ(ws.sampleLength, 3);
}

TEST_F(Files, SaveWritesTheCanonicalHeaderAndKeepsTheName) {
  const std::vector<uint8_t> data = Pattern(1000, 5);
  Sample(data);
  ws.sampleRate = 8000;
  ws.modified = 1;
  SaveFile();
  EXPECT_EQ(Messages(), "");
  const std::vector<uint8_t> f = Get("NONAME00.WAV");
  // 1000 samples and a 44-byte header. The RIFF size at offset 4 leaves out its own first 8 bytes,
  // hence 1036, and the byte rate at 28 equals the sample rate because a sample is one byte.
  ASSERT_EQ(f.size(), 1044u);
  EXPECT_EQ(Head(f, 44), Head(Wav(Flip(data), 8000), 44));
  EXPECT_EQ(Le32At(f, 4), 1036u);
  EXPECT_EQ(Le32At(f, 24), 8000u);
  EXPECT_EQ(Le32At(f, 28), 8000u);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 44, f.end()), Flip(data));
  // The extension is added for the file on disk but not to the name kept in ws.
  EXPECT_STREQ(ws.fileName, "NONAME00");
  EXPECT_EQ(ws.modified, 0);
  EXPECT_FALSE(Exists("TKL_SAVE.$$$"));
}

TEST_F(Files, SaveNamesAndEncodings) {
  const std::vector<uint8_t> data = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  const struct {
    const char* name;
    int format, unsignedData;
    const char* file;
    bool header;
    bool flipped;
  } cases[] = {
      {"X.SND", 0, 0, "X.SND", false, false},
      {"X.SND", 0, 1, "X.SND", false, true},
      {"NOEXT", 1, 0, "NOEXT.SND", false, false},
      {"NOEXT", 0, 0, "NOEXT.WAV", true, true},
      {"low.wav", 0, 0, "low.wav", true, true},   // a DOS name has no case
      {"Y.WAV", 1, 0, "Y.WAV", true, true},   // WAV data are unsigned whatever the setting
  };
  Sample(data);
  for (const auto& c : cases) {
    strcpy(ws.fileName, c.name);
    ws.format = (int16_t)c.format;
    ws.unsignedData = (int16_t)c.unsignedData;
    SaveFile();
    std::vector<uint8_t> f = Get(c.file);
    ASSERT_EQ(f.size(), data.size() + (c.header ? 44 : 0)) << c.name;
    std::vector<uint8_t> body(f.end() - (long)data.size(), f.end());
    EXPECT_EQ(body, c.flipped ? Flip(data) : data) << c.name;
    fs::remove(dir / c.file);
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(Files, OverwriteOnlyOnYes) {
  Sample(Pattern(10));
  strcpy(ws.fileName, "OLD.SND");
  Put("OLD.SND", {1, 2, 3});
  ws.modified = 1;
  // Covers the first question; the second save gets the default answer, Enter.
  Answer("Esc");   // " NO! "
  SaveFile();
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?]");
  EXPECT_EQ(Get("OLD.SND"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ws.modified, 1);
  SaveFile();   // Enter: " YES "
  EXPECT_EQ(Get("OLD.SND"), Pattern(10));
  EXPECT_EQ(ws.modified, 0);
}

TEST_F(Files, AFullDiskKeepsTheOldFileAndTheModifiedFlag) {
  Sample(Pattern(20000));
  strcpy(ws.fileName, "OLD.SND");
  Put("OLD.SND", {1, 2, 3});
  ws.modified = 1;
  // 20000 bytes cannot fit in 5000, so the write fails after the user has agreed to overwrite. The
  // ASSERT wrapper is needed because a fatal failure inside a helper returns from that helper
  // alone, and the test would run on.
  ASSERT_NO_FATAL_FAILURE(OnAFullDisk(5000, SaveFile));
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?][Write error (disk full?)]");
  EXPECT_EQ(Get("OLD.SND"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ws.modified, 1);
  EXPECT_FALSE(Exists("TKL_SAVE.$$$"));
}

TEST_F(Files, ACardThatStopsTransferringLosesNothing) {
  Sample(Pattern(20000));
  strcpy(ws.fileName, "OLD.SND");
  Put("OLD.SND", {1, 2, 3});
  Put("NEW.WAV", Wav(Pattern(3000, 5)));
  ws.modified = 1;
  // Made while the card still works; without a hold, Recall would stop at its empty-hold message
  // and not reach the card.
  Hold();
  ASSERT_EQ(ws.holdExists, 1);
  // The card's interrupt now goes nowhere: no transfer ever ends.
  CardSetLatches(1, 1, 9, 5);
  // Save, Load and Recall each give one card error, Save's coming after its overwrite question.
  // Save reads the card and the other two write it, so both directions are covered.
  SaveFile();
  EXPECT_EQ(LoadSampleNamed("NEW.WAV"), 0);
  Recall();
  // Puts the interrupt back before the checks, so the rest of the test has a working card.
  CardSetLatches(1, 1, 11, 5);
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?][Card error (transfer failed)]"
                        "[Card error (transfer failed)][Card error (transfer failed)]");
  EXPECT_EQ(Get("OLD.SND"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(Exists("TKL_SAVE.$$$"));
  EXPECT_STREQ(ws.fileName, "OLD.SND");
  EXPECT_EQ(ws.sampleLength, 20000);
  EXPECT_EQ(ws.modified, 1);
}

// Names of the safe write's temporary files left in the folder.
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> v;
  // Looks at this folder without its subfolders, and in no particular order, so callers that
  // compare lists must sort first.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".$$$") v.push_back(e.path().filename().string());
  return v;
}

TEST_F(Files, TheTemporaryFileIsNeverAUsersFile) {
  // The user's own files with the temporary's names stay as they are, when
  // the write succeeds and when it fails.
  Put("TKL_SAVE.$$$", {'m', 'i', 'n', 'e'});
  Put("TKL_SA01.$$$", {'t', 'o', 'o'});
  // Written in sorted order, '0' coming before 'V', to match the sorted list at the end.
  const std::vector<std::string> mine = {"TKL_SA01.$$$", "TKL_SAVE.$$$"};
  Sample(Pattern(20000));
  strcpy(ws.fileName, "NEW.SND");
  ws.modified = 1;
  SaveFile();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(Get("NEW.SND"), Pattern(20000));
  Hold();
  EXPECT_EQ(ws.holdExists, 1);
  ws.modified = 1;
  // The same two names are taken here as well, so cleaning up after a failed write must remove the
  // file it made and not one of the user's.
  ASSERT_NO_FATAL_FAILURE(OnAFullDisk(5000, SaveFile));
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?][Write error (disk full?)]");
  EXPECT_EQ(Get("NEW.SND"), Pattern(20000));
  EXPECT_EQ(Get("TKL_SAVE.$$$"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(Get("TKL_SA01.$$$"), (std::vector<uint8_t>{'t', 'o', 'o'}));
  std::vector<std::string> left = Temporaries(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, mine);
}

TEST_F(Files, TheTemporaryNamesGoOnPastEveryTakenOne) {
  // A dangling link and a pipe refuse the creation with a denial, not as an
  // existing file; the names go on past "TKL_SA99.$$$".
  fs::create_symlink("/nonexistent/tonekiln", dir / "TKL_SAVE.$$$");
  ASSERT_EQ(mkfifo((dir / "TKL_SA01.$$$").c_str(), 0644), 0);
  std::vector<std::string> mine = {"TKL_SA01.$$$", "TKL_SAVE.$$$"};
  for (int k = 2; k < 100; ++k) {
    char name[16];
    snprintf(name, sizeof name, "TKL_SA%02d.$$$", k);
    Put(name, {'m'});
    mine.push_back(name);
  }
  std::sort(mine.begin(), mine.end());
  Sample(Pattern(3000));
  strcpy(ws.fileName, "NEW.SND");
  ws.modified = 1;
  SaveFile();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(Get("NEW.SND"), Pattern(3000));
  EXPECT_EQ(ws.modified, 0);
  std::vector<std::string> left = Temporaries(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, mine);
  EXPECT_EQ(Get("TKL_SA99.$$$"), (std::vector<uint8_t>{'m'}));
}

// Answering yes to the overwrite question does not override a read-only file. Writing a temporary
// and renaming it over the target could succeed on the folder's permission alone, so the target
// itself has to be checked.
TEST_F(Files, AReadOnlyTargetIsRefusedBeforeAnythingIsWritten) {
  Sample(Pattern(20000));
  ws.modified = 1;
  Hold();
  ASSERT_EQ(ws.holdExists, 1);
  const std::vector<uint8_t> held = Get("tkl_hold.tmp");
  Put("RO.SND", {1, 2, 3});
  fs::permissions(dir / "RO.SND", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir / "tkl_hold.tmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A sample unlike the held one in length and bytes, so a hold file that was replaced would show.
  Sample(Pattern(30000, 9));
  strcpy(ws.fileName, "RO.SND");
  SaveFile();
  Hold();
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?][File error (not found?)][File error (not found?)]");
  EXPECT_EQ(Get("RO.SND"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Get("tkl_hold.tmp"), held);
  EXPECT_EQ(ws.modified, 1);
  EXPECT_TRUE(Temporaries(dir).empty());
  fs::permissions(dir / "tkl_hold.tmp", fs::perms::owner_write, fs::perm_options::add);
}

// A load records its folder in ws.sampleDir, and Save goes there whatever directory is current by
// then.
TEST_F(Files, SaveGoesWhereTheSampleWasLoadedFrom) {
  fs::create_directories(dir / "SUB");
  fs::create_directories(dir / "ELSE");
  Put("SUB/SONG.SND", {1, 2, 3});
  ASSERT_EQ(_dos_chdir("SUB"), 0u);
  ASSERT_EQ(LoadSampleNamed("SONG.SND"), 1);
  ASSERT_EQ(_dos_chdir("\\ELSE"), 0u);   // as a later chooser might leave it
  // Changes one byte, so the file in SUB proves that it was rewritten and not just left alone.
  PokeSampleByte(0, 9);
  Answer("Enter");
  SaveFile();
  EXPECT_EQ(Get("SUB/SONG.SND"), (std::vector<uint8_t>{9, 2, 3}));
  EXPECT_FALSE(Exists("ELSE/SONG.SND"));
  // A new sample has no folder: its first Save goes where the user is.
  NewSample();
  EXPECT_STREQ(ws.sampleDir, "");
}

TEST_F(Files, AVanishedFolderIsAWriteError) {
  fs::create_directories(dir / "SUB");
  Put("SUB/SONG.SND", {1, 2, 3});
  ASSERT_EQ(_dos_chdir("SUB"), 0u);
  ASSERT_EQ(LoadSampleNamed("SONG.SND"), 1);
  // Leaves SUB before it is deleted, so that the remembered sample folder is what fails and not
  // the current directory.
  ASSERT_EQ(_dos_chdir("\\"), 0u);
  fs::remove_all(dir / "SUB");
  ws.modified = 1;
  SaveFile();
  EXPECT_EQ(Messages(), "[Write error (disk full?)]");
  EXPECT_EQ(ws.modified, 1);
  // A name that no file can have is the file's error.
  strcpy(ws.fileName, "NOPE");
  // Drops the vanished folder, leaving the quote character, which DOS names may not hold, as the
  // one cause of the second error.
  ws.sampleDir[0] = '\0';
  SaveBlockNamed("A\"B.WAV");
  EXPECT_EQ(Messages(), "[Write error (disk full?)][File error (not found?)]");
}

TEST_F(Files, SaveBlockWritesExactlyTheBlock) {
  const std::vector<uint8_t> data = Pattern(3000, 1);
  Sample(data);
  // The end mark is exclusive: 1000 to 1500 gives 500 samples, and with the header 544 bytes.
  Mark(1000, 1500);
  ws.modified = 1;
  ASSERT_EQ(SaveBlockNamed("PART.WAV"), 1);
  const std::vector<uint8_t> f = Get("PART.WAV");
  ASSERT_EQ(f.size(), 544u);
  EXPECT_EQ(Le32At(f, 40), 500u);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 44, f.end()),
            Flip(std::vector<uint8_t>(data.begin() + 1000, data.begin() + 1500)));
  // Writing a part does not count as saving the sample, so the modified flag stays.
  EXPECT_EQ(ws.modified, 1);
  // An insert place writes the header alone.
  Mark(7, 7);
  ASSERT_EQ(SaveBlockNamed("EMPTY"), 1);
  EXPECT_EQ(Get("EMPTY.WAV").size(), 44u);
  // " NO! " ends it without a word more.
  Answer("Esc");
  // The marks are still 7 and 7, so an overwrite would have cut PART.WAV down to 44 bytes.
  EXPECT_EQ(SaveBlockNamed("PART.WAV"), 0);
  EXPECT_EQ(Get("PART.WAV").size(), 544u);
  EXPECT_EQ(Messages(), "[File already exists! Overwrite?]");
}

TEST_F(Files, LoadIntoBufferFitsAboveTheSample) {
  Sample(Pattern(1000));
  const uint32_t room = ws.cardMemory - 1000;
  // The whole file, header included, must fit into the free room.
  std::vector<uint8_t> exact = Wav(Pattern(room - 44, 3));
  Put("EXACT.WAV", exact);
  ASSERT_EQ(LoadBufferNamed("EXACT.WAV"), 1);
  EXPECT_EQ(ws.bufferStart, ws.cardMemory - (room - 44));
  EXPECT_EQ(Card(ws.bufferStart, 16), Flip(std::vector<uint8_t>(exact.begin() + 44, exact.begin() + 60)));
  EXPECT_EQ(Messages(), "");

  // A small known buffer replaces the big one, so the two refusals below can be seen to leave it
  // in place.
  Buffer(Pattern(64, 50));
  Put("OVER.SND", Pattern(room + 1));
  EXPECT_EQ(LoadBufferNamed("OVER.SND"), 0);
  Put("ZERO.SND", {});
  EXPECT_EQ(LoadBufferNamed("ZERO.SND"), 0);
  EXPECT_EQ(Messages(), "[Sample won't fit in copybuffer!][File 0 bytes!]");
  EXPECT_EQ(ws.bufferStart, ws.cardMemory - 64);
  EXPECT_EQ(Card(ws.bufferStart, 64), Pattern(64, 50));
  EXPECT_EQ(Card(0, 1000), Pattern(1000));
  EXPECT_EQ(ws.sampleRate, 22050);   // the rate is never taken here
}

// The chooser starts with 17 blanks; confirmed as they are they name no file.
TEST_F(Files, LoadIntoBufferOfTheBlankName) {
  Buffer(Pattern(10));
  // Scheduled 0.2 s ahead on the machine's clock before the call, because the chooser waits for
  // its key inside LoadIntoBuffer.
  machine::At(machine::NowUs() + 200000, [] { PushKeyNamed("Enter"); });
  LoadIntoBuffer();
  EXPECT_EQ(Messages(), "[File error (not found?)]");
  EXPECT_EQ(ws.bufferStart, ws.cardMemory - 10);
}

}  // namespace
