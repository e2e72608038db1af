// The editor's parts on a headless machine: the card open, graphics on, a
// host folder as drive C:, the workspace as the start-up leaves it. Message
// boxes are watched on the machine clock: each one shown is recorded by its
// text and answered with the next queued key (Enter, the first button, when
// none is queued).
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../card/card_fixture.h"
#include "../support/editor_run.h"
#include "app/screen.h"
#include "card/card.h"
#include "files/file_commands.h"
#include "files/hold.h"
#include "platform/bgi/display.h"
#include "platform/bgi/font.h"
#include "platform/dosfs.h"
#include "platform/graphics.h"
#include "platform/keyboard/keyboard_device.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse_device.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/card_access.h"
#include "workspace/info.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace edtest {

namespace fs = std::filesystem;

// Every text a message box of the editing and file commands shows.
inline const std::vector<std::string>& KnownMessages() {
  static const std::vector<std::string> all = {
      "File error (not found?)", "  Not enough memory  ", "File 0 bytes!",
      "Sorry, only 8 bit mono samples supported!", "Sample won't fit in copybuffer!",
      "File already exists! Overwrite?", "Are you sure you want to delete the file?",
      "WAV header trashed, loading raw!", "Write error (disk full?)", "Nothing in holdbuffer!",
      " Not enough GUS memory ", " Nothing in copybuffer ", "   No block marked   ",
      " No sample loaded ", "Card error (transfer failed)", "Sorry, can't read this sound file!",
      "Sorry, can't write this sound format!",
      " The length must be at least 1 ", " Block too short to keep its length: resampled ",
      " Hold failed: nothing changed ",
      " Disk full: undo history dropped ", " No undo: no journal file ",
  };
  return all;
}

// Whether text is drawn at (x, y) in colour: every glyph pixel in colour, no
// other pixel of the cells in it. Reads the screen only.
inline bool TextAt(int x, int y, const std::string& text, unsigned colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* g = machine::FontGlyph((unsigned char)text[i]);
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        const bool set = (g[r] >> (7 - b)) & 1;
        if (set != (getpixel(x + (int)i * 8 + b, y + r) == colour)) return false;
      }
  }
  return true;
}

// A message box at y 125 puts its text 20 pixels in, 20 down, in colour 5.
inline bool BoxShows(const std::string& text) {
  return TextAt(320 - 4 * (int)text.size(), 145, text, 5);
}

struct BoxWatch {
  unsigned generation = 0;
  std::vector<std::string> seen;
  std::deque<std::string> answers;   // key names
};
inline BoxWatch& Watch() {
  static BoxWatch w;
  return w;
}

inline void PushKeyNamed(const std::string& name) {
  uint8_t scan, ch;
  if (machine::KeyForName(name.c_str(), &scan, &ch)) machine::KeyboardPush(scan, ch);
}

// A box once answered carries a marker pixel between its title strip and its
// text; a box drawn anew (even with the same text) has lost it.
constexpr int kMarkX = 320, kMarkY = 139;
constexpr unsigned kMarkColour = 13;

inline void WatchTick(unsigned generation) {
  BoxWatch& w = Watch();
  if (generation != w.generation) return;
  if (getpixel(kMarkX, kMarkY) != kMarkColour) {
    for (const std::string& t : KnownMessages())
      if (BoxShows(t)) {
        w.seen.push_back(t);
        putpixel(kMarkX, kMarkY, kMarkColour);
        std::string key = "Enter";
        if (!w.answers.empty()) {
          key = w.answers.front();
          w.answers.pop_front();
        }
        PushKeyNamed(key);
        break;
      }
  }
  machine::At(machine::NowUs() + 2000, [generation] { WatchTick(generation); });
}

class EditorTest : public ::testing::Test {
 protected:
  int cardKb = 1024;
  fs::path dir;

  void SetUp() override {
    saved_ = ws;
    dir = fs::temp_directory_path() /
          ("tk_ed_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    MachineOptions o = cardtest::Machine(cardKb);
    o.drive_c = dir.string();
    o.time_limit_s = 600;
    ASSERT_EQ(cardtest::StartAndOpen(o), CARD_OK);
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    SetUiPalette();
    MouseReset();
    LinkScreenTables();
    BuildCursors();
    MainWindow = ControlWindow = nullptr;
    MouseSetRange(0, 0, 640, 394);
    MouseShow();
    machine::MouseHostMove(636, 392);
    CardProgressHook = ShowProgress;

    ws.cardMemory = (uint32_t)CardMemorySizeKb() * 1024;
    ws.bufferStart = ws.cardMemory;
    ws.fileName = (char*)farmalloc(20);
    strcpy(ws.fileName, "NONAME00");
    ws.sampleLength = ws.viewStart = ws.viewEnd = 0;
    ws.prevViewStart = ws.prevViewEnd = 0;
    ws.blockStart = ws.blockEnd = 0;
    ws.blockMarked = 0;
    ws.loopOn = 0;
    ws.loopStart = ws.loopEnd = 0;
    ws.modified = 0;
    ws.sampleRate = 22050;
    ws.playRate = 22050;
    ws.unsignedData = 0;
    ws.format = 0;
    ws.confirm = 1;
    ws.holdExists = 0;
    strcpy(ws.fileFilter, "WAV");
    ws.startDrive = (int16_t)getdisk();
    ASSERT_EQ(_dos_getcwd(ws.startDir, sizeof ws.startDir), 0u);
    ws.sampleDir[0] = '\0';
    holdModified = 0;
    viewReadoutsOn = 1;

    BoxWatch& w = Watch();
    ++w.generation;
    w.seen.clear();
    w.answers.clear();
    const unsigned g = w.generation;
    machine::At(machine::NowUs() + 3000, [g] { WatchTick(g); });
  }

  void TearDown() override {
    ++Watch().generation;
    CardProgressHook = nullptr;
    closegraph();
    CardClose();
    machine::Stop();
    ws = saved_;
    fs::remove_all(dir);
  }

  // ---- message boxes ---------------------------------------------------
  // Forgets the boxes seen; the next box is new even when its text is the last one's.
  static void ClearSeen() {
    Watch().seen.clear();
  }
  static void Answer(const std::string& key) { Watch().answers.push_back(key); }
  static std::string Messages() {
    std::string s;
    for (auto& t : Watch().seen) s += "[" + t + "]";
    return s;
  }

  // The picture the host would show, mouse cursor included.
  static std::vector<uint32_t> Screen() {
    std::vector<uint32_t> v((size_t)machine::kScreenWidth * machine::kScreenHeight);
    machine::RenderRgb(v.data());
    return v;
  }

  // ---- card memory -----------------------------------------------------
  static std::vector<uint8_t> Card(uint32_t at, uint32_t count) {
    std::vector<uint8_t> v(count);
    for (uint32_t done = 0; done < count;) {
      const uint32_t n = count - done < 4096 ? count - done : 4096;
      uint8_t* b = (uint8_t*)farmalloc(4096);
      CardMemRead(b, 0, at + done, (int16_t)n);
      memcpy(v.data() + done, b, n);
      farfree(b);
      done += n;
    }
    return v;
  }
  static void PutCard(uint32_t at, const std::vector<uint8_t>& bytes) {
    uint8_t* b = (uint8_t*)farmalloc(4096);
    for (uint32_t done = 0; done < bytes.size();) {
      const uint32_t n = (uint32_t)bytes.size() - done < 4096 ? (uint32_t)bytes.size() - done : 4096;
      memcpy(b, bytes.data() + done, n);
      CardMemWrite(b, 0, at + done, (int16_t)n);
      done += n;
    }
    farfree(b);
  }
  // n bytes that tell positions apart: (i * 7 + seed) mod 256.
  static std::vector<uint8_t> Pattern(uint32_t n, int seed = 0) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = (uint8_t)(i * 7 + seed);
    return v;
  }
  // A sample of the given bytes in card memory, the view over all of it.
  static void Sample(const std::vector<uint8_t>& bytes) {
    PutCard(0, bytes);
    ws.sampleLength = (int32_t)bytes.size();
    ws.viewStart = 0;
    ws.viewEnd = ws.sampleLength;
  }
  static void Buffer(const std::vector<uint8_t>& bytes) {
    ws.bufferStart = ws.cardMemory - (uint32_t)bytes.size();
    PutCard(ws.bufferStart, bytes);
  }
  static void Mark(int32_t start, int32_t end) {
    ws.blockStart = start;
    ws.blockEnd = end;
    ws.blockMarked = 1;
  }

  // ---- files in drive C: -----------------------------------------------
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(dir / name, std::ios::binary);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  }
  std::vector<uint8_t> Get(const std::string& name) {
    std::ifstream f(dir / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) { return fs::exists(dir / name); }

  Workspace saved_;
};

// A canonical 44-byte-header WAV file around data.
inline std::vector<uint8_t> Wav(const std::vector<uint8_t>& data, uint32_t rate = 22050,
                                uint16_t channels = 1, uint16_t bits = 8) {
  std::vector<uint8_t> f(44);
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = (uint8_t)(v >> (8 * i));
  };
  auto le16 = [&](size_t at, uint16_t v) {
    f[at] = (uint8_t)v;
    f[at + 1] = (uint8_t)(v >> 8);
  };
  memcpy(&f[0], "RIFF", 4);
  le32(4, (uint32_t)data.size() + 36);
  memcpy(&f[8], "WAVEfmt ", 8);
  le32(16, 16);
  le16(20, 1);
  le16(22, channels);
  le32(24, rate);
  le32(28, rate * channels * bits / 8);
  le16(32, (uint16_t)(channels * bits / 8));
  le16(34, bits);
  memcpy(&f[36], "data", 4);
  le32(40, (uint32_t)data.size());
  f.resize(44 + data.size());
  if (!data.empty()) memcpy(&f[44], data.data(), data.size());
  return f;
}

inline std::vector<uint8_t> Flip(const std::vector<uint8_t>& v) {
  std::vector<uint8_t> out;
  out.reserve(v.size());
  for (uint8_t b : v) out.push_back(b ^ 0x80);
  return out;
}

inline uint32_t Le32At(const std::vector<uint8_t>& v, size_t at) {
  return (uint32_t)v[at] | (uint32_t)v[at + 1] << 8 | (uint32_t)v[at + 2] << 16 |
         (uint32_t)v[at + 3] << 24;
}

// Runs a shell command and returns its standard output; *status its exit status.
inline std::string Shell(const std::string& cmd, int* status = nullptr) { return tkrun::ShellOutput(cmd, status); }

// A number sox tells of a file: what is "-r" (the rate), for one.
inline long SoxInfo(const fs::path& f, const char* what) {
  const std::string out = Shell(std::string("sox --i ") + what + " '" + f.string() + "' 2>/dev/null");
  return std::strtol(out.c_str(), nullptr, 10);
}

// Runs f on a disk that is full once a file reaches `bytes`: a write past
// that fails (its signal ignored). Use under ASSERT_NO_FATAL_FAILURE.
inline void OnAFullDisk(rlim_t bytes, const std::function<void()>& f) {
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  f();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
}

}  // namespace edtest
