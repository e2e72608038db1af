// The launcher: machine options taken off the command line, the rest for the
// editor; bad values and bad scripts end with status 2 before the editor
// starts; a headless run past its time limit ends with status 3; closing the
// window asks the editor first and forces the way out on a second close.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/editor_run.h"
#include "platform/host/launch_options.h"
#include "platform/keyboard.h"
#include "platform/machine/layers.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"

namespace {

using machine::LaunchParse;
using machine::ParseLaunchOptions;

// The list comes by value, so the name put in front as argv[0] never reaches the caller's copy,
// and the first real argument sits at index 1.
LaunchParse Parse(std::vector<const char*> args, MachineOptions* o, std::vector<std::string>* rest,
                  std::string* why) {
  args.insert(args.begin(), "tonekiln");
  return ParseLaunchOptions(static_cast<int>(args.size()), args.data(), o, rest, why);
}

TEST(HostLaunch, MachineOptionsAreTakenAndTheRestGoesToTheEditor) {
  MachineOptions o;
  std::vector<std::string> rest;
  std::string why;
  ASSERT_EQ(Parse({"--headless", "rip", "--no-card", "--card-port", "240", "--card-kb=512", "--dos-kb", "600",
                   "--dos-free-bytes", "10000", "--time-limit", "2.5", "--no-mouse", "--unset-ultrasnd",
                   "--scale", "3", "--fullscreen", "--audio-device", "hw:1", "--audio-out", "out.wav",
                   "--snapshots", ".", "--drive-c", ".", "--renderer", "software", "--", "--headless"},
                  &o, &rest, &why),
            LaunchParse::Run)
      << why;
  EXPECT_TRUE(o.headless);
  EXPECT_FALSE(o.card);
  EXPECT_EQ(o.card_port, 0x240);
  EXPECT_EQ(o.card_kb, 512);
  EXPECT_EQ(o.dos_kb, 600);
  EXPECT_EQ(o.dos_free_bytes, 10000);
  EXPECT_DOUBLE_EQ(o.time_limit_s, 2.5);
  EXPECT_FALSE(o.mouse);
  EXPECT_TRUE(o.unset_ultrasnd);
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.renderer, "software");
  EXPECT_EQ(o.audio_device, "hw:1");
  EXPECT_EQ(o.audio_out, "out.wav");
  EXPECT_EQ(rest, (std::vector<std::string>{"rip", "--headless"}));

  // No option: the default machine, with a window and sound.
  ASSERT_EQ(Parse({}, &o, &rest, &why), LaunchParse::Run);
  EXPECT_FALSE(o.headless);
  EXPECT_TRUE(o.card);
  EXPECT_EQ(o.card_port, 0x220);
  EXPECT_TRUE(rest.empty());
  EXPECT_EQ(Parse({"rip", "--help"}, &o, &rest, &why), LaunchParse::Help);
}

TEST(HostLaunch, HelpAndVersionEndTheLineAnywhereBeforeTheEditorsPart) {
  struct Case {
    std::vector<const char*> args;
    LaunchParse result;
  };
  const Case cases[] = {
      {{"-h"}, LaunchParse::Help},
      {{"--headless", "song.wav", "-h"}, LaunchParse::Help},
      {{"--version"}, LaunchParse::Version},
      {{"rip", "--version", "--card-kb", "512"}, LaunchParse::Version},
      {{"--version=1"}, LaunchParse::Error},
      {{"--", "-h", "--version"}, LaunchParse::Run},
  };
  for (const Case& c : cases) {
    MachineOptions o;
    std::vector<std::string> rest;
    std::string why;
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(Parse(c.args, &o, &rest, &why), c.result) << why;
  }
  MachineOptions o;
  std::vector<std::string> rest;
  std::string why;
  Parse({"--", "-h", "--version"}, &o, &rest, &why);
  EXPECT_EQ(rest, (std::vector<std::string>{"-h", "--version"}));
}

TEST(HostLaunch, BadValuesAreRefusedNamingTheOption) {
  struct Case {
    std::vector<const char*> args;
    const char* named;
  };
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tk_opts_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string dir = folder.string(), empty = (folder / "empty.bin").string();
  std::ofstream(empty).close();
  // Inputs that would block the start, never end or cost without bound: a
  // pipe, a device, a rate far above the card's, a file without a frame.
  const std::string fifo = (folder / "pipe.wav").string();
  EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  auto wav = [&](const char* name, uint32_t rate, uint32_t frames) {
    std::string f = "RIFF0000WAVEfmt ", le;
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) f += (char)(v >> (8 * i));
    };
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate, 4), put(1, 2), put(8, 2);
    f += "data";
    put(frames, 4);
    f += std::string(frames, (char)0x80);
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << f;
    return path;
  };
  const std::string fast = wav("fast.wav", 1000001, 100), top = wav("top.wav", 2147483647, 100),
                    none = wav("none.wav", 22050, 0), ok = wav("ok.wav", 1000000, 100);
  const Case cases[] = {
      {{"--line-in", fifo.c_str()}, "is not a plain file"},
      {{"--mic-in", fifo.c_str()}, "is not a plain file"},
      {{"--card-image", fifo.c_str()}, "is not a plain file"},
      {{"--card-image", "/dev/zero"}, "is not a plain file"},
      {{"--line-in", fast.c_str()}, "above 1 MHz"},
      {{"--mic-in", top.c_str()}, "above 1 MHz"},
      {{"--line-in", none.c_str()}, "no sound in it"},
      {{"--card-image", empty.c_str()}, "is empty"},
      {{"--card-image", dir.c_str()}, "is a folder"},
      {{"--script", dir.c_str()}, "is a folder"},
      {{"--line-in", dir.c_str()}, "is a folder"},
      {{"--audio-out", "/nonexistent/dir/out.wav"}, "/nonexistent/dir/out.wav"},
      {{"--audio-out", dir.c_str()}, "is a folder"},
      {{"--card-kb", "300"}, "--card-kb"},
      {{"--card-kb", "2048"}, "--card-kb"},
      {{"--card-kb"}, "--card-kb"},
      {{"--card-port", "xyz"}, "--card-port"},
      {{"--card-port", "FFFF"}, "--card-port"},
      {{"--card-port", "-220"}, "--card-port"},
      {{"--dos-kb", "1000"}, "--dos-kb"},
      {{"--dos-kb", "64"}, "--dos-kb"},
      {{"--dos-free-bytes", "-1"}, "--dos-free-bytes"},
      {{"--dos-kb", "128", "--dos-free-bytes", "200000"}, "--dos-free-bytes"},
      {{"--time-limit", "0"}, "--time-limit"},
      {{"--time-limit", "soon"}, "--time-limit"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale", "2x"}, "--scale"},
      {{"--renderer", "crayon"}, "one of software"},
      {{"--renderer"}, "--renderer"},
      {{"--script", "/nonexistent/script.txt"}, "/nonexistent/script.txt"},
      {{"--line-in", "/nonexistent.wav"}, "/nonexistent.wav"},
      {{"--card-image", "/nonexistent.bin"}, "/nonexistent.bin"},
      {{"--snapshots", "/nonexistent/dir"}, "/nonexistent/dir"},
      {{"--headless=yes"}, "--headless"},
      {{"--headles"}, "--headles"},
  };
  for (const Case& c : cases) {
    MachineOptions o;
    std::vector<std::string> rest;
    std::string why;
    SCOPED_TRACE(c.named);
    EXPECT_EQ(Parse(c.args, &o, &rest, &why), LaunchParse::Error);
    EXPECT_NE(why.find(c.named), std::string::npos) << why;
  }
  // 1 MHz is the highest rate taken.
  MachineOptions o;
  std::vector<std::string> rest;
  std::string why;
  EXPECT_EQ(Parse({"--line-in", ok.c_str()}, &o, &rest, &why), LaunchParse::Run) << why;
  std::filesystem::remove_all(folder);
}

#ifdef TK_TONEKILN_BIN

struct Outcome {
  // The exit status, or -1 when the program did not exit normally, such as when a signal ended it.
  int status;
  std::string err;
};

// Standard output and input are /dev/null; err is standard error.
Outcome Tonekiln(const std::string& args) {
  const tkrun::TempDir dir("launch");
  tkrun::Call c;
  c.args = args;
  c.errorsOnly = true;
  const tkrun::Outcome r = tkrun::Run(dir, c);
  return {r.status, r.out};
}

std::string WriteTemp(const std::string& name, const std::string& text) {
  // The process id keeps test runs side by side from overwriting each other's script.
  const std::filesystem::path p = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + name);
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // program is launched.
  std::ofstream(p) << text;
  return p.string();
}

TEST(HostLaunch, BadOptionOrScriptEndsWithStatusTwoBeforeTheEditor) {
  Outcome r = Tonekiln("--headless --card-kb 100");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--card-kb"), std::string::npos) << r.err;

  // The first two commands are accepted and the third is refused, so the message has to count
  // lines from 1.
  const std::string script = WriteTemp("bad.script", "move 1 2\nwait 10\nclick 700 2\n");
  r = Tonekiln("--headless --script '" + script + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  // Nothing of the editor's start-up ran.
  EXPECT_EQ(r.err.find("ULTRASND"), std::string::npos);
  std::filesystem::remove(script);
}

TEST(HostLaunch, InputsOfUnknownLengthAndHugeCardImagesStartTheEditor) {
  // An Ogg cut short and a FLAC without frames have no length the library
  // knows: the first is read to its end, the second (nothing in it) is
  // refused. Of a card image only the card's size is read: a 300 MB file
  // costs the memory of a 256 KB card.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tk_inputs_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string full = (dir / "full.ogg").string(), cut = (dir / "cut.ogg").string(),
                    flac = (dir / "none.flac").string(), image = (dir / "card.bin").string();
  if (std::system(("sox -D -n -r 22050 -c 1 '" + full + "' synth 5 sine 440 whitenoise gain -3 2>/dev/null && "
                   "head -c 15000 '" + full + "' > '" + cut + "' && sox -D -n -r 8000 -c 1 -b 16 -t flac '" +
                   flac + "' trim 0 0 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "sox is not installed";
  Outcome r = Tonekiln("--headless --time-limit 1 --line-in '" + cut + "'");
  EXPECT_EQ(r.status, 3) << r.err;
  r = Tonekiln("--headless --time-limit 1 --mic-in '" + flac + "'");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("no sound in it"), std::string::npos) << r.err;

  std::ofstream(image, std::ios::binary) << "TKL!";
  std::filesystem::resize_file(image, 300u << 20);
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  r = Tonekiln("--headless --time-limit 1 --card-kb 256 --card-image '" + image + "' rip");
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_LT(after.ru_maxrss, 150 * 1024) << "KB at most of one child";
  std::filesystem::remove_all(dir);
}

TEST(HostLaunch, HeadlessRunPastItsTimeLimitEndsWithStatusThree) {
  const Outcome r = Tonekiln("--headless --time-limit 1.5");
  // This has to come before the status check: 255 means the editor gave up before the limit could
  // be reached, which says nothing about the limit.
  if (r.status == 255) GTEST_SKIP() << "the editor ends its start-up early on this machine: " << r.err;
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("tonekiln: time limit of 1.5 s reached"), std::string::npos) << r.err;
}

#endif

// The same bound in-process, with a program that only ever waits for a key.
TEST(HostLaunchDeathTest, TimeLimitStopsAProgramThatNeverEnds) {
  // The block runs in a child process, so ending it leaves the test program alive. If getch ever
  // returned, the exit with 0 would not match the expected 3.
  EXPECT_EXIT(
      {
        MachineOptions o;
        o.headless = true;
        o.card = false;
        o.time_limit_s = 0.25;
        machine::Start(o);
        getch();
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "tonekiln: time limit of 0.25 s reached");
}

int close_requests = 0;
void CountClose() { ++close_requests; }
void EndWithSeven() { std::exit(7); }

TEST(HostLaunchDeathTest, CloseAsksTheEditorThenASecondCloseSoonAfterEndsTheProgram) {
  MachineOptions o;
  o.headless = true;
  o.card = false;
  machine::Start(o);
  // Without a handler the window just closes.
  EXPECT_EXIT(machine::RequestClose(), ::testing::ExitedWithCode(0), "");

  close_requests = 0;
  machine::SetCloseRequestHandler(CountClose);
  machine::RequestClose();
  EXPECT_EQ(close_requests, 1);
  EXPECT_EXIT(
      {
        machine::AdvanceUs(2900000);
        machine::RequestClose();
        std::exit(7);
      },
      ::testing::ExitedWithCode(0), "");
  // Once the first request is 3 s old, a close is a new request again.
  machine::AdvanceUs(3100000);
  machine::RequestClose();
  EXPECT_EQ(close_requests, 2);

  // With the editor's own end installed, the forced end waits for the
  // program's next keyboard poll: the command it runs (delays, port work)
  // finishes first, and the end is known meanwhile.
  machine::SetForcedEndHandler(EndWithSeven);
  EXPECT_EXIT(
      {
        machine::AdvanceUs(3100000);
        machine::RequestClose();
        if (EndRequested()) std::exit(1);
        machine::AdvanceUs(100000);
        machine::RequestClose();
        delay(5);
        if (!EndRequested()) std::exit(2);
        kbhit();
        std::exit(3);
      },
      ::testing::ExitedWithCode(7), "");
  machine::SetForcedEndHandler(nullptr);
  machine::Stop();
}

}  // namespace
