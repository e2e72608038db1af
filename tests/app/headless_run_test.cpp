// The real editor run headless as a subprocess: the start-up checks' texts
// and exit statuses, and scripted sessions on the main screen checked
// through PNG snapshots at the screen's own coordinates.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/editor_run.h"
#include "../support/snapshot.h"
#include "../support/wav8.h"

namespace fs = std::filesystem;

namespace {

using snap::Image;
using snap::Rgb;

struct RunResult {
  int status = -1;
  std::string out;
};

class Headless : public ::testing::Test {
 protected:
  // Runs the editor in dir_ (its C: drive) with the machine options and script.
  RunResult Start(const std::string& options, const std::string& script = "", double limit_s = 60) {
    const tkrun::Outcome o = tkrun::RunHeadless(dir_, script, options, limit_s);
    return {o.status, o.out};
  }
  // Runs the editor in dir_/c, its C: drive and current directory, with the
  // script dir_/run.txt, the snapshots in dir_ and the editor's arguments.
  tkrun::Outcome StartInC(const std::string& args = "") {
    tkrun::Call c;
    c.args = "--headless --snapshots " + tkrun::Quote(dir_) + " --script " + tkrun::Quote(dir_ / "run.txt") +
             (args.empty() ? "" : " " + args);
    return tkrun::Run(dir_ / "c", c);
  }
  Image Snapshot(const std::string& name) {
    Image img;
    EXPECT_TRUE(img.Load((dir_ / name).string())) << "no snapshot " << name;
    return img;
  }
  tkrun::TempDir dir_{"app_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

// Out of the way of every checked pixel; the pointer range ends at y 394.
const char* kPark = "move 636 392\n";
const char* kQuit = "key f\nwait 200\nkey q\nwait 500\n";

// ---- start-up checks ----------------------------------------------------------

TEST_F(Headless, UltrasndUnsetIsTheFirstCheck) {
  RunResult r = Start("--unset-ultrasnd --no-card --no-mouse --dos-free-bytes 100");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("TONEKILN V2.0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\xE2\x96\xA0 The dos envirorment variable ULTRASND NOT found!!"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("memory"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("GUS"), std::string::npos) << r.out;
}

TEST_F(Headless, FreeMemoryBoundary) {
  const struct {
    const char* bytes;
    bool passes;
  } cases[] = {{"10000", true}, {"9999", false}};
  for (auto c : cases) {
    RunResult r = Start(std::string("--no-card --dos-free-bytes ") + c.bytes);
    EXPECT_EQ(r.status, 255) << c.bytes;
    EXPECT_NE(r.out.find("ULTRASND found and contains:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Baseport:         220"), std::string::npos) << r.out;
    bool enough = r.out.find("\xE2\x96\xA0 Enough DOS memory found.") != std::string::npos;
    bool short_ = r.out.find("\xE2\x96\xA0 Tonekiln needs at least 280KB DOS memory to start!.") != std::string::npos;
    EXPECT_EQ(enough, c.passes) << c.bytes << "\n" << r.out;
    EXPECT_EQ(short_, !c.passes) << c.bytes << "\n" << r.out;
    // Past the memory check the missing card is what stops it.
    EXPECT_EQ(r.out.find("No GUS card found!") != std::string::npos, c.passes) << r.out;
  }
}

TEST_F(Headless, NoCardStopsAtTheProbe) {
  RunResult r = Start("--no-card");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("\xE2\x96\xA0 FATAL: No GUS card found!"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("mouse"), std::string::npos) << r.out;
}

TEST_F(Headless, NoMouseStopsAfterTheCard) {
  RunResult r = Start("--no-mouse");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("\xE2\x96\xA0 Gravis Ultrasound Card found."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\xE2\x96\xA0 Mouse NOT found!."), std::string::npos) << r.out;
}

// A channel or line the card cannot be set to (or outside the tables) would
// start, then hang or load nothing at the first transfer: start-up proves
// the DRAM transfer path and names what does not work.
TEST_F(Headless, UnusableDmaOrIrqStopsStartUp) {
  const struct {
    const char* ultrasnd;
    const char* fatal;   // nullptr: the editor starts
  } cases[] = {
      {"220,0,1,11,5", "Dram dma channel 0"}, {"220,2,1,11,5", "Dram dma channel 2"},
      {"220,4,1,11,5", "Dram dma channel 4"}, {"220,11,1,11,5", "Dram dma channel 11"},
      {"220,1,1,9,5", "Gf1 Irq 9"},           {"220,1,1,17,5", "Gf1 Irq 17"},
      {"220,1,2,11,5", "Adc dma channel 2"},  {"220,5,5,12,5", nullptr},
      {"220,3,1,7,5", nullptr},
  };
  for (const auto& c : cases) {
    setenv("ULTRASND", c.ultrasnd, 1);
    RunResult r = Start("", "wait 300\n" + std::string(kQuit), 20);
    unsetenv("ULTRASND");
    if (!c.fatal) {
      EXPECT_EQ(r.status, 0) << c.ultrasnd << "\n" << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 255) << c.ultrasnd << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("\xE2\x96\xA0 FATAL: ") + c.fatal + " does not work"), std::string::npos)
        << c.ultrasnd << "\n" << r.out;
    EXPECT_EQ(r.out.find("mouse"), std::string::npos) << r.out;
  }
}

// ---- the main screen ----------------------------------------------------------

TEST_F(Headless, MainScreenLayoutAndQuit) {
  RunResult r = Start("--card-kb 512", std::string(kPark) + "wait 300\nsnapshot main.png\n" + kQuit);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\xE2\x96\xA0 512 kbytes of memory found."), std::string::npos) << r.out;
  Image s = Snapshot("main.png");
  ASSERT_EQ(s.w(), 640);
  ASSERT_EQ(s.h(), 480);
  // Menu bar face and the waveform area's sunken frame.
  EXPECT_TRUE(s.Is(320, 6, 2));
  EXPECT_TRUE(s.Is(300, 25, 1));     // sunken: dark top edge
  EXPECT_TRUE(s.Is(629, 100, 3));    // light right edge
  EXPECT_TRUE(s.Is(300, 100, 0));    // the cleared area
  EXPECT_TRUE(s.Is(300, 155, 6));    // an empty sample: the polyline on the zero line
  EXPECT_TRUE(s.Is(628, 155, 0));
  // Scope box inside black, in a sunken frame; the logo's raised frame.
  EXPECT_TRUE(s.Is(90, 440, 0));
  EXPECT_TRUE(s.Is(10, 440, 1));
  EXPECT_TRUE(s.Is(239, 430, 3));
  EXPECT_TRUE(s.Is(537, 430, 1));
  // The logo uses the colours the start-up changed (7 ... 10).
  EXPECT_GT(s.Count(245, 425, 531, 444, 8) + s.Count(245, 425, 531, 444, 9), 100);
  // The three position readouts all read 0000000: the same pixels in each bar.
  EXPECT_GT(s.Count(224, 16, 280, 24, 4), 20);
  EXPECT_TRUE(s.SameRect(224, 16, 280, 24, 399 - 224, 0));
  EXPECT_TRUE(s.SameRect(224, 16, 280, 24, 574 - 224, 0));
  // Control window readouts in colour 5 on their bars; the frequency field text.
  EXPECT_GT(s.Count(583, 320, 615, 328, 5), 10);
  EXPECT_GT(s.Count(599, 342, 615, 350, 5), 3);
  EXPECT_GT(s.Count(555, 365, 593, 371, 2), 10);
  // "V2.0" in black on the face, centred on x 388.
  EXPECT_GT(s.Count(372, 452, 403, 459, 0), 10);
  // The preset "220" is selected.
  EXPECT_TRUE(s.Is(547, 392, 0));
  EXPECT_TRUE(s.Is(511, 392, 2));
}

TEST_F(Headless, EscapeClearsTheMark) {
  // On an empty sample a click marks an insert place, drawn at column 319.
  RunResult r = Start("", "wait 200\nclick 300 100\nwait 100\nmove 636 392\nwait 100\nsnapshot marked.png\n"
                    "key Esc\nwait 300\nsnapshot cleared.png\n" + std::string(kQuit));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Snapshot("marked.png").Is(319, 100, 8));
  EXPECT_TRUE(Snapshot("cleared.png").Is(319, 100, 0));
}

TEST_F(Headless, FirstClickWhereThePointerStartsInsideTheWaveform) {
  // The pointer starts at (320, 240) and is never moved before the click: on
  // an empty sample the insert place is drawn at column 319.
  RunResult r = Start("", "wait 300\npress left\nwait 50\nrelease left\nwait 100\n" + std::string(kPark) +
                              "wait 100\nsnapshot first.png\n" + kQuit);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Snapshot("first.png").Is(319, 100, 8));
}

TEST_F(Headless, ATapWithNoTimeBetweenPressAndReleaseIsAClick) {
  std::vector<char> image(256 * 1024, 7);
  std::ofstream(dir_ / "card.bin", std::ios::binary).write(image.data(), (std::streamsize)image.size());
  std::string opts = "--card-kb 256 --card-image '" + (dir_ / "card.bin").string() + "' rip";
  // In the waveform an insert place (column 300), on "Hold" the hold file.
  RunResult r = Start(opts, "wait 200\nmove 300 100\nwait 100\npress left\nrelease left\nwait 100\n" +
                                std::string(kPark) + "wait 100\nsnapshot tap.png\n"
                                "move 400 342\nwait 100\npress left\nrelease left\nwait 1000\n", 5);
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(Snapshot("tap.png").Is(300, 100, 8));
  EXPECT_TRUE(fs::exists(dir_ / "tkl_hold.tmp") || fs::exists(dir_ / "TKL_HOLD.TMP"));
}

TEST_F(Headless, RightClicksOnTheControlWindow) {
  // "Stop" has no right-click marker: nothing. "Paste" without a mark asks for one.
  RunResult r = Start("", "wait 200\nclick 60 340 right\nwait 200\nmove 636 392\nwait 100\nsnapshot stop.png\n"
                    "click 290 370 right\nwait 300\nsnapshot paste.png\nkey Enter\nwait 300\n"
                    "snapshot closed.png\n" + std::string(kQuit));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Snapshot("stop.png").Is(300, 150, 0));
  Image box = Snapshot("paste.png");
  // 23 characters: a box 224 wide at x 208, y 125 ... 185.
  EXPECT_TRUE(box.Is(230, 150, 2));
  EXPECT_TRUE(box.Is(200, 150, 0));
  EXPECT_GT(box.Count(220, 145, 420, 152, 5), 50);   // the message text
  EXPECT_TRUE(Snapshot("closed.png").Is(230, 150, 0));
}

TEST_F(Headless, FrequencyEntryRules) {
  // Typing into the field: the replaced text looks like the value typed directly.
  auto entry = [&](const std::string& text, const std::string& name) {
    return Start("", std::string("wait 200\nclick 563 368\nwait 100\n") +
                         "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
                         "type " + text + "\nkey Enter\nwait 300\n" + kPark + "wait 100\nsnapshot " +
                         name + "\n" + kQuit);
  };
  ASSERT_EQ(entry("50", "f50.png").status, 0);
  ASSERT_EQ(entry("100", "f100.png").status, 0);
  ASSERT_EQ(entry("44101", "f44101.png").status, 0);
  ASSERT_EQ(entry("11025", "f11025.png").status, 0);
  Image f50 = Snapshot("f50.png"), f100 = Snapshot("f100.png");
  Image f44101 = Snapshot("f44101.png"), f11025 = Snapshot("f11025.png");
  Image start;
  ASSERT_EQ(Start("", std::string(kPark) + "wait 300\nsnapshot start.png\n" + kQuit).status, 0);
  start = Snapshot("start.png");

  auto fieldEqual = [](const Image& a, const Image& b) {
    for (int y = 363; y <= 373; ++y)
      for (int x = 553; x <= 595; ++x) {
        Rgb p = a.At(x, y), q = b.At(x, y);
        if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
      }
    return true;
  };
  EXPECT_TRUE(fieldEqual(f50, f100));        // 50 becomes "100"
  EXPECT_TRUE(fieldEqual(f44101, start));    // 44101 becomes "22050"
  EXPECT_FALSE(fieldEqual(f11025, start));
  // Presets: 50 -> "Cus", 44101 -> "220", 11025 -> "110".
  EXPECT_TRUE(f50.Is(475, 392, 0));
  EXPECT_TRUE(f50.Is(547, 392, 2));
  EXPECT_TRUE(f44101.Is(547, 392, 0));
  EXPECT_TRUE(f11025.Is(511, 392, 0));
  EXPECT_TRUE(f11025.Is(547, 392, 2));
}

TEST_F(Headless, RipTakesTheCardMemoryAsTheSample) {
  // A card image whose first bytes are a square wave of +-60.
  std::vector<char> image(256 * 1024, 0);
  for (size_t i = 0; i < image.size(); ++i) image[i] = (char)(((i / 2048) % 2) ? 60 : -60);
  std::ofstream(dir_ / "card.bin", std::ios::binary).write(image.data(), (std::streamsize)image.size());
  std::string opts = "--card-kb 256 --card-image '" + (dir_ / "card.bin").string() + "' ";
  RunResult rip = Start(opts + "rip", std::string(kPark) + "wait 300\nsnapshot rip.png\n" + kQuit);
  EXPECT_EQ(rip.status, 0) << rip.out;
  Image s = Snapshot("rip.png");
  EXPECT_GT(s.Count(12, 95, 627, 95, 6) + s.Count(12, 215, 627, 215, 6), 100);
  EXPECT_FALSE(s.SameRect(224, 16, 280, 24, 399 - 224, 0));   // length 0262144, view start 0000000
  // Anything else (also "RIP") names a file: here none, which the launcher refuses.
  RunResult other = Start(opts + "RIP", "wait 300\nsnapshot other.png\n" + std::string(kQuit));
  EXPECT_EQ(other.status, 2) << other.out;
  EXPECT_NE(other.out.find("RIP: no such file"), std::string::npos) << other.out;
  // With a file of that name, it loads.
  const std::vector<uint8_t> wav = Wav8Mono(std::vector<uint8_t>(3000, 128 + 60), 16000);
  std::ofstream(dir_ / "rip", std::ios::binary).write((const char*)wav.data(), (long)wav.size());
  RunResult file = Start(opts + "RIP", std::string(kPark) + "wait 300\nsnapshot other.png\n" + kQuit);
  EXPECT_EQ(file.status, 0) << file.out;
  EXPECT_TRUE(Snapshot("other.png").Text(58, 16, "RIP", 4));
}

TEST_F(Headless, RipThenSaveGivesBackTheCardImage) {
  // Every byte differs from its neighbours, so that none the start-up
  // overwrites (the reset's, the card heap's nodes) can pass unnoticed.
  std::vector<uint8_t> image(1024 * 1024);
  uint32_t x = 12345;
  for (auto& b : image) b = (uint8_t)((x = x * 1103515245u + 12345u) >> 23);
  std::ofstream(dir_ / "card.bin", std::ios::binary).write((const char*)image.data(), (std::streamsize)image.size());
  RunResult r = Start("--card-image '" + (dir_ / "card.bin").string() + "' rip",
                      std::string(kPark) + "wait 300\nkey f\nwait 200\nkey s\nwait 3000\n" + kQuit, 120);
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream in(dir_ / "NONAME00.WAV", std::ios::binary);
  const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(saved.size(), 44 + image.size());
  size_t differ = 0;
  for (size_t i = 0; i < image.size(); ++i) differ += saved[44 + i] != (uint8_t)(image[i] ^ 0x80);
  EXPECT_EQ(differ, 0u);
}

// tonekiln FILE: the file loads at start as Load takes it, under the name DOS
// lists it by; a missing one is refused before the machine starts.
TEST_F(Headless, AFileOnTheCommandLineIsLoaded) {
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(((i / 100) % 2) ? 128 + 60 : 128 - 60);
  const std::vector<uint8_t> wav = Wav8Mono(data, 16000);
  fs::create_directories(dir_ / "sounds");
  std::ofstream(dir_ / "sounds" / "kick_drum.wav", std::ios::binary).write((const char*)wav.data(), (long)wav.size());
  RunResult r = Start("sounds/kick_drum.wav", std::string(kPark) + "wait 300\nsnapshot file.png\n" + kQuit);
  EXPECT_EQ(r.status, 0) << r.out;
  Image s = Snapshot("file.png");
  EXPECT_TRUE(s.Text(58, 16, "KICK_D~1", 4));
  EXPECT_GT(s.Count(12, 95, 627, 95, 6) + s.Count(12, 215, 627, 215, 6), 100);

  RunResult m = Start("NOSUCH.WAV", "wait 300\nsnapshot box.png\n" + std::string(kQuit));
  EXPECT_EQ(m.status, 2) << m.out;
  EXPECT_NE(m.out.find("NOSUCH.WAV"), std::string::npos) << m.out;
  EXPECT_FALSE(fs::exists(dir_ / "box.png"));
}

// A file outside C: (an absolute path, a "../" path, a folder with blanks)
// opens from drive D:, its folder, and Save writes it back there.
TEST_F(Headless, AFileOutsideDriveCOpensFromD) {
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(((i / 100) % 2) ? 128 + 60 : 128 - 60);
  const std::vector<uint8_t> wav = Wav8Mono(data, 16000);
  // A LIST chunk before the data: Save writes the canonical header instead.
  std::vector<uint8_t> listed(wav.begin(), wav.begin() + 36);
  const uint8_t list[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  listed.insert(listed.end(), list, list + sizeof list);
  listed.insert(listed.end(), wav.begin() + 36, wav.end());
  listed[4] = (uint8_t)(listed.size() - 8);
  listed[5] = (uint8_t)((listed.size() - 8) >> 8);
  fs::create_directories(dir_ / "c");
  fs::create_directories(dir_ / "far away");
  const struct {
    fs::path file;
    std::string arg;   // from dir_/c, its C:
    const char* shown;
  } cases[] = {
      {dir_ / "far away" / "far.wav", (dir_ / "far away" / "far.wav").string(), "FAR"},
      {dir_ / "UP.WAV", "../UP.WAV", "UP"},
      {dir_ / "far away" / "my song.wav", "../far away/my song.wav", "MYSONG~1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    std::ofstream(c.file, std::ios::binary).write((const char*)listed.data(), (long)listed.size());
    // Then the Load chooser, from C:, turned to D: by its Volume field.
    std::ofstream(dir_ / "run.txt") << std::string(kPark) + "wait 300\nsnapshot file.png\n"
                                       "key f\nwait 200\nkey s\nwait 500\nkey Enter\nwait 1000\n"
                                       "key f\nwait 200\nkey l\nwait 500\nclick 392 193\nwait 200\n"
                                       "key Backspace\ntype D\nkey Enter\nwait 500\n" + kPark +
                                           "wait 200\nsnapshot volume.png\nkey Esc\nwait 300\n" + kQuit;
    const tkrun::Outcome r = StartInC(tkrun::Quote(c.arg));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 0) << r.out;
    Image s = Snapshot("file.png");
    EXPECT_TRUE(s.Text(58, 16, c.shown, 4));
    EXPECT_GT(s.Count(12, 95, 627, 95, 6) + s.Count(12, 215, 627, 215, 6), 100);
    std::ifstream in(c.file, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), wav);
    EXPECT_FALSE(fs::exists(dir_ / "c" / c.file.filename()));
    Image v = Snapshot("volume.png");
    EXPECT_TRUE(v.Text(210, 220, "D:\\", 0));
    bool listed = false;
    for (int row = 0; row < 4; ++row)
      for (int colour = 0; colour < 16; ++colour)
        listed |= v.Text(212, 100 + 8 * row, std::string(c.shown) + ".WAV", colour);
    EXPECT_TRUE(listed);
  }
}

// Files dropped on the window load as File, Load would load them: the
// unsaved-data question first, a drop during a modal window only after it,
// a folder's first sound file, a message when there is none, and a raw
// file dropped alone loads raw as Load would.
TEST_F(Headless, ADroppedFileLoadsAsLoadWould) {
  auto square = [](int period) {
    std::vector<uint8_t> d(3000);
    for (size_t i = 0; i < d.size(); ++i) d[i] = (uint8_t)(((i / period) % 2) ? 128 + 60 : 128 - 60);
    return Wav8Mono(d, 16000);
  };
  auto put = [](const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write((const char*)bytes.data(), (long)bytes.size());
  };
  const fs::path far = dir_ / "far", folder = dir_ / "a folder", none = dir_ / "nothing";
  put(dir_ / "c" / "A.WAV", square(100));
  put(far / "b.wav", square(300));
  put(far / "r.snd", std::vector<uint8_t>(500, 0x40));
  put(folder / "a notes.txt", {'h', 'i'});
  put(folder / "b.snd", {1, 2, 3});
  put(folder / "c.wav", square(50));
  put(folder / "d.aif", {1});
  put(none / "notes.txt", {'h', 'i'});
  std::ofstream(dir_ / "c" / "tonekiln.set") << "iput=0\nconfirm=1\n";
  const std::string box = "move 636 392\nwait 300\nsnapshot ";
  const std::string script =
      std::string("wait 500\n") + "drop " + (far / "b.wav").string() + "\n" + box + "b.png\n" +
      "move 111 150\nwait 100\npress left\nwait 100\nmove 211 150\nwait 100\nrelease left\nwait 300\n"
      "key c\nwait 500\n" +                                              // Cut: unsaved data
      "drop A.WAV\n" + box + "ask.png\nkey Esc\nwait 500\n" + box + "kept.png\n" +
      // File, Load asks too; then its chooser is open when the drop comes.
      "key f\nwait 200\nkey l\nwait 500\nkey Enter\nwait 500\ndrop A.WAV\n" + box + "modal.png\n" +
      "key Esc\nwait 500\n" + box + "ask2.png\nkey Enter\nwait 1000\n" + box + "a.png\n" +
      "drop " + folder.string() + "\n" + box + "folder.png\n" +
      "drop " + none.string() + "\n" + box + "none.png\nkey Enter\nwait 500\n" +
      "drop " + (far / "r.snd").string() + "\n" + box + "raw.png\n" + kQuit;
  std::ofstream(dir_ / "run.txt") << script;
  const tkrun::Outcome r = StartInC();
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string question = " Load without saving? ", nothing = "No sound file in the drop!";
  auto asks = [&](const Image& i) { return i.Text(320 - 4 * (int)question.size(), 145, question, 5); };
  EXPECT_TRUE(Snapshot("b.png").Text(58, 16, "B", 4));
  EXPECT_TRUE(asks(Snapshot("ask.png")));
  EXPECT_TRUE(Snapshot("kept.png").Text(58, 16, "B", 4));
  EXPECT_FALSE(asks(Snapshot("modal.png")));
  EXPECT_TRUE(Snapshot("modal.png").Text(58, 16, "B", 4));
  EXPECT_TRUE(asks(Snapshot("ask2.png")));
  EXPECT_TRUE(Snapshot("a.png").Text(58, 16, "A", 4));
  EXPECT_TRUE(Snapshot("folder.png").Text(58, 16, "C", 4));
  Image e = Snapshot("none.png");
  EXPECT_TRUE(e.Text(320 - 4 * (int)nothing.size(), 145, nothing, 5));
  EXPECT_TRUE(Snapshot("raw.png").Text(58, 16, "R", 4));
}

// With the filter "WAV", the Load choosers list the files Load converts
// among the WAV files; the other choosers and another filter list as ever.
TEST_F(Headless, LoadChoosersListTheFilesLoadTakes) {
  for (const char* name : {"A.WAV", "B.FLA", "C.SND", "D.MP3", "song.flac", "E.TXT", "F.au"})
    std::ofstream(dir_ / name) << "x";
  fs::create_directories(dir_ / "SUB");
  RunResult r = Start("", std::string("wait 500\n") +
                              "key f\nwait 200\nkey l\nwait 500\nsnapshot load.png\nkey Esc\nwait 300\n"
                              "key f\nwait 200\nkey a\nwait 500\nsnapshot saveas.png\nkey Esc\nwait 300\n"
                              "key f\nwait 200\nkey d\nwait 500\nsnapshot delete.png\nkey Esc\nwait 300\n"
                              // Load into buffer: the right button on Copy.
                              "click 296 356 right\nwait 500\nsnapshot buffer.png\nkey Esc\nwait 300\n"
                              // Another filter in the Load chooser: Ext, "SND".
                              "key f\nwait 200\nkey l\nwait 500\nclick 402 181\nwait 200\n"
                              "key Backspace\nkey Backspace\nkey Backspace\ntype SND\nkey Enter\nwait 300\n"
                              "snapshot snd.png\nkey Esc\nwait 300\n" +
                              kQuit);
  ASSERT_EQ(r.status, 0) << r.out;
  // The list's rows, from the first (the folder SUB) down.
  auto rows = [&](const std::string& shot) {
    Image i = Snapshot(shot);
    const char* const names[] = {"A.WAV", "B.FLA", "C.SND", "D.MP3", "E.TXT", "F.AU", "SONG~1.FLA"};
    std::vector<std::string> listed;
    if (!i.Text(212, 100, "SUB", 4)) return listed;
    listed.push_back("SUB");
    for (int row = 1; row < 10; ++row)
      for (const char* n : names)
        for (int c = 0; c < 16; ++c)
          if (i.Text(212, 100 + 8 * row, n, c)) listed.push_back(n);
    return listed;
  };
  using Names = std::vector<std::string>;
  const Names loads = {"SUB", "A.WAV", "B.FLA", "D.MP3", "F.AU", "SONG~1.FLA"};
  EXPECT_EQ(rows("load.png"), loads);
  EXPECT_EQ(rows("buffer.png"), loads);
  EXPECT_EQ(rows("saveas.png"), (Names{"SUB", "A.WAV"}));
  EXPECT_EQ(rows("delete.png"), (Names{"SUB", "A.WAV"}));
  EXPECT_EQ(rows("snd.png"), (Names{"SUB", "C.SND"}));
}

TEST_F(Headless, QuitAsksOnlyForUnsavedChanges) {
  std::vector<char> image(256 * 1024, 0);
  std::ofstream(dir_ / "card.bin", std::ios::binary).write(image.data(), (std::streamsize)image.size());
  std::string opts = "--card-kb 256 --card-image '" + (dir_ / "card.bin").string() + "' rip";
  // Freehand drawing makes the sample modified; Quit then asks, and " YES " (Enter) quits.
  std::string draw = "wait 200\nkey i\nwait 100\nkey f\nwait 200\nmove 200 60\npress left\nwait 50\n"
                     "move 260 200\nwait 50\nrelease left\nwait 100\n";
  RunResult asked = Start(opts, draw + kPark + "key f\nwait 200\nkey q\nwait 300\nsnapshot asked.png\nkey Enter\nwait 500\n");
  EXPECT_EQ(asked.status, 0) << asked.out;
  Image q = Snapshot("asked.png");
  EXPECT_TRUE(q.Is(250, 150, 2));   // the UNSAVED DATA box over the waveform
  // Escape chooses "CANCEL": the editor goes on until the time limit.
  RunResult kept = Start(opts, draw + kPark + "key f\nwait 200\nkey q\nwait 300\nkey Esc\nwait 300\n", 10);
  EXPECT_EQ(kept.status, 3) << kept.out;
  // With confirm off the same changes quit at once.
  std::ofstream(dir_ / "tonekiln.set") << "iput=0\nconfirm=0\n";
  RunResult unasked = Start(opts, draw + kPark + "key f\nwait 200\nkey q\nwait 300\nsnapshot unasked.png\n", 10);
  EXPECT_EQ(unasked.status, 0) << unasked.out;
  EXPECT_NE(unasked.out.find("Settings found and loaded."), std::string::npos) << unasked.out;
  EXPECT_FALSE(fs::exists(dir_ / "unasked.png"));   // it had quit before the snapshot
}

TEST_F(Headless, OneShotPlaybackEndsThroughTheCardsCallback) {
  // 256 KB of silence with a burst at the start: Play All lasts 11.9 s at 22050 Hz.
  std::vector<char> image(256 * 1024, 0);
  for (int i = 0; i < 4000; ++i) image[i] = (char)((i % 40) < 20 ? 50 : -50);
  std::ofstream(dir_ / "card.bin", std::ios::binary).write(image.data(), (std::streamsize)image.size());
  std::string opts = "--card-kb 256 --card-image '" + (dir_ / "card.bin").string() + "' rip";
  // While playing, the pointer is held in the strip under the waveform, so the
  // mark cursor cannot reach (300, 100); once the voice has ended it can.
  RunResult r = Start(opts, "wait 300\nclick 40 355\nwait 2000\nmove 300 100\nwait 100\nsnapshot playing.png\n"
                            "wait 12000\nmove 301 100\nwait 100\nmove 300 100\nwait 100\nsnapshot ended.png\n" +
                            std::string(kPark) + "wait 100\n" + kQuit);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Snapshot("playing.png").Is(300, 95, 0));
  EXPECT_TRUE(Snapshot("ended.png").Is(300, 95, 15));
}

static bool HoldFileIn(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    for (char& c : n) c = (char)std::tolower((unsigned char)c);
    if (n == "tkl_hold.tmp") return true;
  }
  return false;
}

TEST_F(Headless, QuitDeletesTheHoldFileFromTheStartDirectory) {
  std::vector<char> image(256 * 1024, 7);
  std::ofstream(dir_ / "card.bin", std::ios::binary).write(image.data(), (std::streamsize)image.size());
  fs::create_directories(dir_ / "SAMPLES");
  // The samples path makes another directory current for the whole run.
  std::ofstream(dir_ / "tonekiln.set") << "iput=0\nsmppath=C:\\SAMPLES\n";
  std::string opts = "--card-kb 256 --card-image '" + (dir_ / "card.bin").string() + "' rip";
  const std::string hold = "wait 300\nclick 400 342\nwait 1000\n";
  // Stopped by the time limit, the editor never shuts down: the snapshot stays.
  RunResult cut = Start(opts, hold, 5);
  EXPECT_EQ(cut.status, 3) << cut.out;
  EXPECT_TRUE(HoldFileIn(dir_)) << cut.out;
  EXPECT_FALSE(HoldFileIn(dir_ / "SAMPLES"));
  fs::remove(dir_ / "tkl_hold.tmp");
  fs::remove(dir_ / "TKL_HOLD.TMP");
  RunResult quit = Start(opts, hold + kPark + kQuit);
  EXPECT_EQ(quit.status, 0) << quit.out;
  EXPECT_FALSE(HoldFileIn(dir_));
}

// Runs the editor in dir with the script, sends it SIGTERM `signals` times
// (0.2 s apart) once the script has left the snapshot "ready.png", and
// returns its exit status (-1 when it did not end by itself or by exit).
static int TerminatedStatus(const fs::path& dir, const std::string& script, int signals) {
  const pid_t pid = tkrun::SpawnHeadless(dir, script);
  for (int i = 0; i < 600 && !fs::exists(dir / "ready.png"); ++i) usleep(100000);
  usleep(100000);
  for (int i = 0; i < signals; ++i) {
    if (i) usleep(200000);
    kill(pid, SIGTERM);
  }
  int st = 0;
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    usleep(100000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -1;
}

TEST_F(Headless, TerminationQuitsOrRescuesTheUnsavedSample) {
  // 6170 samples, 10 to a column: the drag from 111 to 211 marks [1000, 2000).
  std::vector<uint8_t> data(6170);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 13 + 5);
  const std::vector<uint8_t> song = Wav8Mono(data, 16000);
  std::ofstream(dir_ / "SONG.WAV", std::ios::binary).write((const char*)song.data(), (long)song.size());
  const std::string load =
      "wait 500\nkey f\nwait 200\nkey l\nwait 500\n"
      "move 230 104\nwait 100\nclick 230 104\nwait 150\nkey Enter\nwait 1500\n";
  const std::string idle = "snapshot ready.png\nwait 10000000\n";
  auto slurp = [&](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };

  // Nothing unsaved: the first signal quits through Quit.
  EXPECT_EQ(TerminatedStatus(dir_, load + idle, 1), 0) << slurp(dir_ / "out.txt").data();
  EXPECT_FALSE(fs::exists(dir_ / "TKL_RESC.WAV"));
  fs::remove(dir_ / "ready.png");

  // A zeroed block and a snapshot held: the first signal's Quit asks about
  // the unsaved data, the second ends the run. The sample goes to a new file
  // past every name that is taken, as a file, a dangling link or a pipe, and
  // the hold file stays where the message says it is.
  std::ofstream(dir_ / "TKL_RESC.WAV") << "mine";
  fs::create_symlink("/nonexistent/tonekiln", dir_ / "TKL_RES1.WAV");
  ASSERT_EQ(mkfifo((dir_ / "TKL_RES2.WAV").c_str(), 0644), 0);
  for (int k = 3; k <= 9; ++k) std::ofstream(dir_ / ("TKL_RES" + std::to_string(k) + ".WAV")) << "mine";
  const std::string edit =
      "move 111 150\nwait 100\npress left\nwait 100\nmove 211 150\nwait 100\nrelease left\nwait 300\n"
      "move 450 250\nkey i\nwait 200\nkey z\nwait 1000\nkey h\nwait 1000\n";
  const int status = TerminatedStatus(dir_, load + edit + idle, 2);
  const std::vector<uint8_t> out = slurp(dir_ / "out.txt");
  const std::string said(out.begin(), out.end());
  EXPECT_EQ(status, 4) << said;
  std::vector<uint8_t> zeroed = data;
  for (size_t i = 1000; i < 2000; ++i) zeroed[i] = 0x80;
  EXPECT_EQ(slurp(dir_ / "TKL_R10.WAV"), Wav8Mono(zeroed, 16000)) << said;
  EXPECT_EQ(slurp(dir_ / "TKL_RESC.WAV"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(slurp(dir_ / "TKL_RES9.WAV"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(fs::is_symlink(dir_ / "TKL_RES1.WAV"));
  EXPECT_NE(said.find("written to C:\\TKL_R10.WAV"), std::string::npos) << said;
  EXPECT_NE(said.find("kept in C:\\tkl_hold.tmp"), std::string::npos) << said;
  EXPECT_TRUE(HoldFileIn(dir_)) << said;

  // With Loop turned on by the user, the rescue file keeps the loop as Save
  // would: a "smpl" chunk after the data (the whole sample, [0, 6170)).
  const std::string loopOn = "click 446 386\nwait 300\n";
  fs::remove(dir_ / "ready.png");
  const int loopStatus = TerminatedStatus(dir_, load + loopOn + edit + idle, 2);
  const std::vector<uint8_t> loopOut = slurp(dir_ / "out.txt");
  EXPECT_EQ(loopStatus, 4) << std::string(loopOut.begin(), loopOut.end());
  const std::vector<uint8_t> looped = slurp(dir_ / "TKL_R11.WAV");
  ASSERT_EQ(looped.size(), 44u + 6170u + 68u);
  EXPECT_TRUE(std::equal(zeroed.begin(), zeroed.end(), looped.begin() + 44));
  EXPECT_EQ(std::string(looped.begin() + 44 + 6170, looped.begin() + 44 + 6174), "smpl");
  auto le32 = [&](size_t at) {
    return (uint32_t)looped[at] | (uint32_t)looped[at + 1] << 8 | (uint32_t)looped[at + 2] << 16 |
           (uint32_t)looped[at + 3] << 24;
  };
  EXPECT_EQ(le32(4), looped.size() - 8);
  EXPECT_EQ(le32(44 + 6170 + 8 + 44), 0u);      // the loop's first sample
  EXPECT_EQ(le32(44 + 6170 + 8 + 48), 6169u);   // and its last
}

// The bytes of a file ("" when there is none).
static std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether a SIGTERM waits for the process (in /proc: its pending sets).
static bool SigtermPending(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      if (std::strtoull(line.c_str() + 7, nullptr, 16) & (1ull << (SIGTERM - 1))) return true;
  return false;
}

// Starts the editor on FILE with the script, waits for its snapshot
// "ready.png", then sends SIGTERM after first_us and again second_us later;
// gives the exit status (-1 when it did not end by exit).
static int SignalledAt(const fs::path& dir, const std::string& file, const std::string& script, useconds_t first_us,
                       useconds_t second_us) {
  fs::remove(dir / "ready.png");
  std::ofstream(dir / "run.txt") << script;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(99);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    execl(TK_TONEKILN_BIN, TK_TONEKILN_BIN, "--headless", "--drive-c", dir.c_str(), "--snapshots", dir.c_str(),
          "--time-limit", "100000", "--script", "run.txt", file.c_str(), (char*)nullptr);
    _exit(98);
  }
  for (int i = 0; i < 20000 && !fs::exists(dir / "ready.png"); ++i) usleep(500);
  usleep(first_us);
  kill(pid, SIGTERM);
  // Two signals still pending are one: the second waits until the first
  // has reached the process.
  for (int i = 0; i < 2000 && SigtermPending(pid); ++i) usleep(100);
  usleep(second_us);
  kill(pid, SIGTERM);
  int st = 0;
  for (int i = 0; i < 3000; ++i) {
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -1;
}

TEST_F(Headless, AForcedEndDuringAnEffectRescuesAWholeState) {
  // An effect over most of the card, started on the snapshot "ready.png";
  // both signals come while it runs or soon after. The end waits for the
  // effect: the rescue file holds the sample as it was after it, the hold
  // file (taken by Auto hold) as it was before, and nothing else is left.
  // Without a change nothing is rescued and no hold was taken.
  std::vector<uint8_t> data(800000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 13 + 5 + (i >> 7) + (i >> 12) * 3);
  const std::vector<uint8_t> song = Wav8Mono(data, 16000);
  std::ofstream(dir_ / "SONG.WAV", std::ios::binary).write((const char*)song.data(), (long)song.size());
  std::string held(data.begin(), data.end());
  for (char& c : held) c = (char)(c ^ 0x80);
  const struct {
    const char* name;
    const char* keys;   // the last one starts the effect
  } effects[] = {
      {"echo extended", "key e\nwait 200\nkey e\nwait 300\nkey e\nwait 100\n"},
      {"echo", "key e\nwait 200\nkey e\nwait 300\n"},
      {"backward", "key e\nwait 200\n"},
      {"invert", "key e\nwait 200\n"},
  };
  const char* start[] = {"key Enter\n", "key Enter\n", "key b\n", "key i\n"};
  auto clean = [&] {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "SONG.WAV") fs::remove(e.path());
  };
  // The state after each whole effect: run to its end, then ended.
  std::string after[4];
  for (int k = 0; k < 4; ++k) {
    clean();
    const std::string script = std::string("wait 300\n") + effects[k].keys + start[k] +
                               "wait 3000\nsnapshot ready.png\nwait 10000000\n";
    ASSERT_EQ(SignalledAt(dir_, "SONG.WAV", script, 0, 1000), 4) << effects[k].name << FileBytes(dir_ / "out.txt");
    after[k] = FileBytes(dir_ / "TKL_RESC.WAV");
    ASSERT_GT(after[k].size(), 44u) << effects[k].name;
    ASSERT_EQ(FileBytes(dir_ / "tkl_hold.tmp"), held) << effects[k].name;
  }

  const unsigned seed = std::getenv("TK_SEED") ? (unsigned)std::atoi(std::getenv("TK_SEED")) : (unsigned)time(nullptr);
  srand(seed);
  int rescued = 0;
  for (int run = 0; run < 40; ++run) {
    const int k = rand() % 4;
    const useconds_t first = (useconds_t)(rand() % 40000), second = (useconds_t)(rand() % 3000);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TK_SEED), run " + std::to_string(run) + ", " +
                 effects[k].name + ", signals after " + std::to_string(first) + " and " + std::to_string(second) +
                 " us");
    clean();
    const std::string script = std::string("wait 300\n") + effects[k].keys + "snapshot ready.png\n" + start[k] +
                               "wait 10000000\n";
    const int status = SignalledAt(dir_, "SONG.WAV", script, first, second);
    const std::string said = FileBytes(dir_ / "out.txt");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    if (status == 0) {
      EXPECT_EQ(left, (std::vector<std::string>{"SONG.WAV", "out.txt", "ready.png", "run.txt"})) << said;
      continue;
    }
    ASSERT_EQ(status, 4) << said;
    ++rescued;
    EXPECT_TRUE(FileBytes(dir_ / "TKL_RESC.WAV") == after[k]) << said;
    EXPECT_TRUE(FileBytes(dir_ / "tkl_hold.tmp") == held) << said;
    EXPECT_EQ(left, (std::vector<std::string>{"SONG.WAV", "TKL_RESC.WAV", "out.txt", "ready.png", "run.txt",
                                              "tkl_hold.tmp"}))
        << said;
  }
  // Not every run ended before the effect (how many do depends on the
  // build's speed).
  EXPECT_GT(rescued, 0) << "seed " << seed;
}

// The window system ends under a live editor with unsaved data: the editor
// takes the forced-close road (rescue file, message) and ends, rather than
// waiting for the display for ever.
TEST(LiveWindow, LosingTheDisplayRescuesTheSampleAndEnds) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path dir = fs::temp_directory_path() / ("tk_live_lost_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 13 + 5);
  const std::vector<uint8_t> song = Wav8Mono(data, 16000);
  std::ofstream(dir / "SONG.WAV", std::ios::binary).write((const char*)song.data(), (long)song.size());
  std::ofstream(dir / "run.txt") << "wait 500\nkey e\nwait 200\nkey i\nwait 500\nsnapshot ready.png\n";

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t server = fork();
  if (server == 0) {
    dup2(fds[1], 3);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp",
          (char*)nullptr);
    _exit(98);
  }
  close(fds[1]);
  char number[16] = {};
  ASSERT_GT(read(fds[0], number, sizeof number - 1), 0) << "Xvfb did not start";
  close(fds[0]);
  const std::string display = ":" + std::string(number, strcspn(number, "\n"));
  const pid_t editor = fork();
  if (editor == 0) {
    if (chdir(dir.c_str()) != 0) _exit(99);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    execl(TK_TONEKILN_BIN, TK_TONEKILN_BIN, "--drive-c", dir.c_str(), "--snapshots", dir.c_str(), "--script",
          "run.txt", "SONG.WAV", (char*)nullptr);
    _exit(98);
  }
  for (int i = 0; i < 300 && !fs::exists(dir / "ready.png"); ++i) usleep(20000);
  usleep(100000);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  int st = 0, status = -1;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(editor, &st, WNOHANG) == editor) {
      status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      break;
    }
    usleep(20000);
  }
  if (status == -1) {
    kill(editor, SIGKILL);
    waitpid(editor, nullptr, 0);
  }
  std::ifstream in(dir / "out.txt");
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 4) << said;
  EXPECT_NE(said.find("the display is gone"), std::string::npos) << said;
  std::vector<uint8_t> inverted(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    const int v = (int8_t)(data[i] ^ 0x80);
    inverted[i] = (uint8_t)((v == -128 ? 127 : -v) ^ 0x80);
  }
  std::ifstream rescued(dir / "TKL_RESC.WAV", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(rescued)), std::istreambuf_iterator<char>()),
            Wav8Mono(inverted, 16000));
  fs::remove_all(dir);
}

TEST_F(Headless, ReadoutsInSecondsFollowThePreset) {
  std::vector<char> image(256 * 1024, 0);
  std::ofstream(dir_ / "card.bin", std::ios::binary).write(image.data(), (std::streamsize)image.size());
  std::string opts = "--card-kb 256 --card-image '" + (dir_ / "card.bin").string() + "' rip";
  const std::string retype = "click 511 392\nwait 300\n";   // the "110" preset
  auto readouts = [&](const std::string& settings, Image* before, Image* after) {
    std::ofstream(dir_ / "tonekiln.set") << settings;
    RunResult r = Start(opts, std::string(kPark) + "wait 300\nsnapshot before.png\n" + retype + kPark +
                                  "wait 100\nsnapshot after.png\n" + kQuit);
    EXPECT_EQ(r.status, 0) << r.out;
    *before = Snapshot("before.png");
    *after = Snapshot("after.png");
  };
  auto sameBar = [](const Image& a, const Image& b, int x) {
    for (int y = 16; y <= 24; ++y)
      for (int i = x; i <= x + 56; ++i) {
        Rgb p = a.At(i, y), q = b.At(i, y);
        if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
      }
    return true;
  };
  Image before, after;
  // Seconds: the view end changes with the rate, the view start (0 s) does not.
  readouts("iput=0\nmeasure=1\n", &before, &after);
  EXPECT_FALSE(sameBar(before, after, 574));
  EXPECT_TRUE(sameBar(before, after, 399));
  // Samples: nothing moves.
  readouts("iput=0\nmeasure=0\n", &before, &after);
  EXPECT_TRUE(sameBar(before, after, 574));
}

}  // namespace
