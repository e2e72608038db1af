// Undo and redo through the real editor run headless: a random sequence of
// commands of every kind by keys and mouse, then Ctrl+Z until nothing is left
// (the loaded file again), then Ctrl+Y until nothing is left (the state after
// the last command); the Edit menu's entries and the keys; two editors in one
// folder; the journal gone after Quit and after the forced end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../support/wav8.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class UndoRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tk_undo_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // No questions about unsaved data: every key of the script is one the
    // command it belongs to reads. Slot 0 of the Expressions menu halves the block.
    std::ofstream(dir_ / "tonekiln.set") << "confirm=0\nexpfile0=HALF\n";
    std::ofstream(dir_ / "HALF.EXP") << "s(n)/2";
    Bytes song(20000), other(9000);
    for (size_t i = 0; i < song.size(); ++i) song[i] = (uint8_t)(i * 7 + i / 300);
    for (size_t i = 0; i < other.size(); ++i) other[i] = (uint8_t)(i * 13 + 5);
    song_ = Wav8Mono(song, 16000);
    Put("SONG.WAV", song_);
    Put("OTHER.WAV", Wav8Mono(other, 11025));
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Put(const std::string& name, const Bytes& b) {
    std::ofstream(dir_ / name, std::ios::binary).write((const char*)b.data(), (long)b.size());
  }
  Bytes Get(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool JournalLeft() {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("TKL_UN", 0) == 0) return true;
    return false;
  }
  // The editor on SONG.WAV with the script; its exit status.
  int Run(const std::string& script, std::string* out) {
    std::ofstream(dir_ / "run.txt") << script;
    const std::string cmd = "cd '" + dir_.string() + "' && '" TK_TONEKILN_BIN "' --headless --snapshots '" +
                            dir_.string() + "' --time-limit 20000 --script run.txt SONG.WAV 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  fs::path dir_;
  Bytes song_;
};

const char kQuit[] = "key f\nwait 200\nkey q\nwait 500\n";

// The File menu's entry `key` with `name` typed into its chooser's name field.
std::string Chosen(char key, const std::string& name) {
  std::string s = std::string("key f\nwait 300\nkey ") + key + "\nwait 500\nclick 380 209\nwait 200\nkey End\n";
  for (int i = 0; i < 12; ++i) s += "key Backspace\n";
  return s + "type " + name + "\nkey Enter\nwait 300\nkey Enter\nwait 1500\n";
}
std::string Save(const std::string& name) { return Chosen('a', name); }

std::string Keys(int times, const std::string& key) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "key " + key + "\nwait 300\n";
  return s;
}

// One command of every kind as keys and mouse, chosen by r.
std::string RandomCommand(std::mt19937& r) {
  auto pick = [&](int n) { return (int)(r() % (unsigned)n); };
  auto x = [&] { return std::to_string(20 + pick(600)); };
  const char* effects = "bimlh";
  const char* dialogs = "rsdenpat";
  switch (pick(23)) {
    case 0: return "move " + x() + " 150\nwait 50\npress left\nwait 50\nmove " + x() + " 150\nwait 50\nrelease left\n";
    case 1: return "click " + x() + " 150\n";
    case 2: return pick(2) ? "key c\n" : "key i\nwait 300\nkey c\n";   // Cut, by button or menu
    case 3: return "click 295 341 right\n";                    // Cut without copying
    case 4: return "key t\n";                                  // Paste
    case 5: return "click 295 369 right\nwait 500\nkey Enter\n";   // Paste zero
    case 6: return "key m\n";                                  // Trim
    case 7: return pick(2) ? "key i\nwait 300\nclick 100 98\n" : "key Delete\n";   // Erase block
    case 8: return "key i\nwait 300\nclick 100 107\n";         // Zero block
    case 9: return "key i\nwait 300\nclick 100 143\n";         // Mix with buffer
    case 10: return "key f\nwait 300\nkey c\n";                // Clear
    case 11: return Chosen('l', "OTHER.WAV");
    case 12: return pick(2) ? "key h\n" : "key r\n";           // Hold, Recall
    case 13: return "key p\nwait 500\nkey Enter\nwait " + std::to_string(100 + pick(400)) + "\nclick 300 150\n";
    case 14: return std::string("key e\nwait 300\nkey ") + effects[pick(5)] + "\n";
    case 15: return std::string("key e\nwait 300\nkey ") + dialogs[pick(8)] + "\nwait 500\nkey Enter\n";
    case 16: return "key x\nwait 300\nkey 0\n";                // Expression slot 0
    case 17: {
      std::string s = "key i\nwait 300\nkey f\nwait 300\nmove " + x() + " 100\nwait 50\npress left\n";
      for (int k = 0; k < 3; ++k) s += "wait 30\nmove " + x() + " " + std::to_string(40 + pick(230)) + "\n";
      return s + "wait 30\nrelease left\nwait 300\nkey i\nwait 300\nkey f\n";
    }
    case 18: return "click 444 384\n";                         // Loop on/off
    case 19: {
      const int at[] = {8, 9, 10, 618, 619, 620};
      return "move " + std::to_string(at[pick(6)]) + " 287\nwait 50\npress left\nwait 50\nmove " + x() +
             " 287\nwait 50\nrelease left\n";
    }
    case 20: return "key Esc\nwait 300\nclick " + x() + " 150 right\n";   // the loop point
    case 21: return "key i\nwait 300\nkey w\nwait 500\nkey x\nwait 500\nkey Enter\n";   // loop window: crossfade, OK
    default: return pick(2) ? "key +\n" : "key w\n";           // views: no steps
  }
}

TEST_F(UndoRoad, UndoAllGivesTheFileAndRedoAllTheLastState) {
  unsigned seed = 22;
  if (const char* s = std::getenv("TK_UNDO_SEED")) seed = (unsigned)std::strtoul(s, nullptr, 10);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (TK_UNDO_SEED)");
  std::mt19937 r(seed);
  std::string commands = "wait 500\n";
  for (int i = 0; i < 300; ++i) commands += RandomCommand(r) + "wait 400\nkey Enter\nwait 300\n";
  std::string out;
  ASSERT_EQ(Run(commands + Save("LAST.WAV") + kQuit, &out), 0) << out;
  const Bytes last = Get("LAST.WAV");
  ASSERT_GE(last.size(), 44u) << out;
  ASSERT_EQ(Run(commands + Keys(330, "Ctrl+Z") + Save("FIRST.WAV") + Keys(330, "Ctrl+Y") +
                    Save("AGAIN.WAV") + kQuit,
                &out),
            0)
      << out;
  EXPECT_TRUE(Get("FIRST.WAV") == song_);   // bytes, length, rate, and no loop
  EXPECT_TRUE(Get("AGAIN.WAV") == last);
  EXPECT_FALSE(JournalLeft());
}

}  // namespace

namespace {

const char kMark[] = "move 111 150\nwait 100\npress left\nwait 100\nmove 211 150\nwait 100\nrelease left\nwait 300\n";

TEST_F(UndoRoad, EditMenuEntriesAndKeys) {
  // Cut, then back and forth by the menu and by each key; between them the
  // sample is saved under a new name each time.
  const std::string script = std::string("wait 500\n") + kMark + "key c\nwait 1000\n" + Save("CUT.WAV") +
                             "key i\nwait 300\nkey u\nwait 1000\n" + Save("MENU_U.WAV") +
                             "key i\nwait 300\nkey r\nwait 1000\n" + Save("MENU_R.WAV") +
                             "key Ctrl+Z\nwait 1000\n" + Save("CTRL_Z.WAV") +
                             "key Ctrl+Shift+Z\nwait 1000\n" + Save("CTRL_SZ.WAV") +
                             "key Ctrl+Z\nwait 1000\nkey Ctrl+Y\nwait 1000\n" + Save("CTRL_Y.WAV") +
                             // Nothing more to redo, then nothing more to undo.
                             "key Ctrl+Y\nwait 1000\n" + Save("AT_END.WAV") +
                             "key Ctrl+Z\nwait 1000\nkey Ctrl+Z\nwait 1000\n" + Save("AT_START.WAV") + kQuit;
  std::string out;
  ASSERT_EQ(Run(script, &out), 0) << out;
  const Bytes cut = Get("CUT.WAV");
  ASSERT_EQ(cut.size(), song_.size() - 3241) << out;   // columns 100 ... 200: [3241, 6482)
  for (const char* same : {"MENU_U.WAV", "CTRL_Z.WAV", "AT_START.WAV"}) EXPECT_TRUE(Get(same) == song_) << same;
  for (const char* same : {"MENU_R.WAV", "CTRL_SZ.WAV", "CTRL_Y.WAV", "AT_END.WAV"})
    EXPECT_TRUE(Get(same) == cut) << same;
}

// The first editor waits in the folder while a second one edits there.
TEST_F(UndoRoad, TwoEditorsInOneFolderUseTwoJournalsAndTheForcedEndDeletesIt) {
  // The settings as they start (the question about unsaved data asked), so
  // that the first close asks and the second is the forced end.
  fs::remove(dir_ / "tonekiln.set");
  std::ofstream(dir_ / "first.txt") << std::string("wait 500\n") + kMark + "key i\nwait 300\nkey z\nwait 500\n" +
                                           "snapshot ready.png\nwait 10000000\n";
  const pid_t first = fork();
  if (first == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(99);
    freopen("first_out.txt", "w", stdout);
    execl(TK_TONEKILN_BIN, TK_TONEKILN_BIN, "--headless", "--snapshots", dir_.c_str(), "--time-limit",
          "100000", "--script", "first.txt", "SONG.WAV", (char*)nullptr);
    _exit(98);
  }
  for (int i = 0; i < 600 && !fs::exists(dir_ / "ready.png"); ++i) usleep(100000);
  EXPECT_TRUE(fs::exists(dir_ / "TKL_UNDO.$$$"));
  std::string out;
  EXPECT_EQ(Run(std::string("wait 500\n") + kMark + "key c\nwait 1000\nkey Ctrl+Z\nwait 1000\n" + Save("SECOND.WAV") +
                    kQuit,
                &out),
            0)
      << out;
  EXPECT_TRUE(Get("SECOND.WAV") == song_);
  EXPECT_TRUE(fs::exists(dir_ / "TKL_UNDO.$$$"));   // the first editor's, untouched
  EXPECT_FALSE(fs::exists(dir_ / "TKL_UN01.$$$"));  // the second's, gone at its Quit
  // Two closes end the first editor with its unsaved zeroing rescued; its journal goes too.
  kill(first, SIGTERM);
  usleep(200000);
  kill(first, SIGTERM);
  int st = 0;
  for (int i = 0; i < 300 && waitpid(first, &st, WNOHANG) != first; ++i) usleep(100000);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 4)  << st;
  EXPECT_TRUE(fs::exists(dir_ / "TKL_RESC.WAV"));
  EXPECT_FALSE(JournalLeft());
}

}  // namespace
