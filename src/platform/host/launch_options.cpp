/*
 * Reads the command line in one pass from left to right, filling the machine's options and
 * collecting the editor's arguments. Each option is first recognised as a flag or as one that
 * takes a value, and its value is then checked at once, files and folders by trying them on the
 * host, so that a bad one is reported before the machine starts. The small helpers before the
 * parser do these checks and hand back a reason that becomes the end of the error message. Limits
 * that tie two options together are checked only after the last argument.
 */
#include "platform/host/launch_options.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "platform/audio/wav.h"

namespace machine {

namespace {

// Accepts a number only when the whole string is one and it lies in lo..hi, both included; *out is
// written only on success.
bool ParseLong(const std::string& s, int base, long lo, long hi, long* out) {
  if (s.empty()) return false;
  // strtol sets errno on overflow but never clears it, so an older error would otherwise reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, base);
  // The end pointer catches trailing text: "512k" stops at the k and is refused.
  if (errno || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The error_code form reports a missing or unreachable path as false instead of throwing.
bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// A file to read: a folder opens as a stream too, and then reads as nothing.
bool Readable(const std::string& path, std::string* why) {
  if (IsDirectory(path)) {
    *why = "is a folder";
    return false;
  }
  // The stream gives no reason of its own for a failed open, so the message comes from errno, with
  // "no such file" standing in when that is zero.
  std::ifstream f(path, std::ios::binary);
  if (f) return true;
  *why = std::strerror(errno ? errno : ENOENT);
  return false;
}

// A plain file: a pipe or a device would block the start or never end
// (/dev/zero as the card image), a folder reads as nothing.
bool RegularFile(const std::string& path, std::string* why) {
  struct stat st;
  // stat looks at the file without opening it, since opening a pipe could already block. It
  // follows symbolic links, so a link to a plain file passes.
  if (stat(path.c_str(), &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *why = "is a folder";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "is not a plain file";
    return false;
  }
  // The type says nothing about permission; only a trial open shows whether the file can be read.
  return Readable(path, why);
}

// A sound file for one of the card's inputs.
bool SoundInput(const std::string& path, std::string* why) {
  // The content check runs only once the file is known to be plain and readable, so *why keeps the
  // reason of the first check that failed.
  return RegularFile(path, why) && audio::CheckSoundInput(path, why);
}

// A file that holds at least one byte (the card image is copied from it).
bool ReadableNonEmpty(const std::string& path, std::string* why) {
  if (!RegularFile(path, why)) return false;
  std::error_code ec;
  // A size that cannot be determined is not held against the file; only a known size of zero is
  // refused.
  if (std::filesystem::file_size(path, ec) > 0 || ec) return true;
  *why = "is empty";
  return false;
}

// A file that can be written, tried without changing it: opened for
// appending, and removed again when the trial created it.
bool Writable(const std::string& path, std::string* why) {
  if (IsDirectory(path)) {
    *why = "is a folder";
    return false;
  }
  std::error_code ec;
  // Must be asked before the open, because append mode creates a missing file and the answer would
  // then be yes every time.
  const bool existed = std::filesystem::exists(path, ec);
  // Append mode leaves existing contents alone, where "wb" would empty the file during a mere
  // check.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) {
    *why = std::strerror(errno ? errno : EACCES);
    return false;
  }
  std::fclose(f);
  if (!existed) std::filesystem::remove(path, ec);
  return true;
}

// The render drivers this SDL has, by name: "software", the default, first.
std::vector<std::string> RenderDrivers() {
  // Software is offered whether or not SDL lists it, and the loop skips SDL's own entry so that
  // the name does not appear twice.
  std::vector<std::string> names{"software"};
  SDL_RendererInfo info;
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i)
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "software") != 0)
      names.push_back(info.name);
  return names;
}

}  // namespace

// Defaults and ranges are written out here as plain text, not taken from MachineOptions or the
// parser, so a change to either has to be repeated here.
const char* LaunchUsage() {
  return "usage: tonekiln [options] [FILE | rip]\n"
         "\n"
         "Host:\n"
         "  --headless             virtual clock, no window, no audio devices\n"
         "  --script FILE          input script (mouse, keys, waits, snapshots)\n"
         "  --snapshots DIR        where the script's snapshots go (default: .)\n"
         "  --time-limit S         headless: end with status 3 after S s of virtual time (600)\n"
         "  --scale N              window scale 1..16 (default: the largest that fits)\n"
         "  --fullscreen           start in full screen (Alt+Enter toggles)\n"
         "  --renderer NAME        how the window is drawn: software (the default: the\n"
         "                         picture is made on the CPU), or an SDL render driver such\n"
         "                         as opengl; SDL_RENDER_DRIVER=NAME chooses one too\n"
         "Sound card:\n"
         "  --no-card              a machine without the card\n"
         "  --card-port HEX        base port (220)\n"
         "  --card-kb N            DRAM: 256, 512, 768 or 1024 (1024)\n"
         "  --card-image FILE      DRAM holds this file's bytes at power-on\n"
         "  --audio-device NAME    host output device\n"
         "  --capture-device NAME  host capture device\n"
         "  --audio-out FILE.wav   everything the card plays also goes here\n"
         "  --line-in FILE         the card's line input reads this sound file (WAV, FLAC, Ogg,\n"
         "                         MP3, ...), over and over\n"
         "  --mic-in FILE          the card's microphone input reads this sound file (default: as\n"
         "                         line in)\n"
         "PC:\n"
         "  --dos-kb N             conventional memory 128..640 KB (640)\n"
         "  --dos-free-bytes N     exactly N bytes free for the program at start\n"
         "  --no-mouse             no mouse driver\n"
         "  --no-wheel             a mouse driver without the wheel extension\n"
         "  --unset-ultrasnd       no ULTRASND in the environment\n"
         "  --drive-c DIR          host folder for drive C: (default: the current folder)\n"
         "Program:\n"
         "  -h, --help             this text\n"
         "  --version              the program's version\n"
         "\n"
         "FILE: a sound file to load at start (a file outside drive C: opens from drive D:, its\n"
         "folder). rip: what the card's memory holds is the sample.\n"
         "Everything else (and everything after --) goes to the editor.\n";
}

// Both outputs are reset first, so nothing carries over from an earlier call. On Error, Help or
// Version they hold only what came before the argument that ended the parse. When a valued option
// is repeated, the last one wins.
LaunchParse ParseLaunchOptions(int argc, const char* const* argv, MachineOptions* o,
                               std::vector<std::string>* editor_args, std::string* error) {
  *o = MachineOptions{};
  editor_args->clear();
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Has to come before the length test below, which would hand this two-character argument to
    // the editor. Help and version end the parse at once, so later arguments go unchecked.
    if (!options_end && arg == "-h") return LaunchParse::Help;
    // Single-dash arguments, file names and empty strings all go to the editor. The bare "--" also
    // lands here because of its length; the first one is swallowed, and a second is passed on like
    // any other argument.
    if (options_end || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      if (arg == "--" && !options_end) {
        options_end = true;
        continue;
      }
      editor_args->push_back(arg);
      continue;
    }
    // --name=value or --name value
    std::string name = arg, value;
    bool inline_value = false;
    // Only the first equals sign splits, so a value may hold more of them: "--audio-device=a=b"
    // gives the value "a=b".
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      // Remembered apart from the value, so that "--audio-device=" counts as an empty value and
      // does not take the next argument.
      inline_value = true;
    }
    // Returns Error so that a caller can report and leave in one statement; the name is captured
    // by reference and appears without any "=value" part.
    auto fail = [&](const std::string& why) {
      *error = name + ": " + why;
      return LaunchParse::Error;
    };
    // A new flag needs an entry here and a branch below: the chain's last else is --help, so a
    // listed flag without a branch would show the help text.
    static const char* const kFlags[] = {"--headless", "--no-card", "--no-mouse", "--unset-ultrasnd",
                                         "--fullscreen", "--help", "--version", "--no-wheel"};
    bool is_flag = false;
    for (const char* f : kFlags) is_flag |= name == f;
    if (is_flag) {
      if (inline_value) return fail("takes no value");
      if (name == "--headless") o->headless = true;
      else if (name == "--no-card") o->card = false;
      else if (name == "--no-mouse") o->mouse = false;
      else if (name == "--no-wheel") o->mouse_wheel = false;
      else if (name == "--unset-ultrasnd") o->unset_ultrasnd = true;
      else if (name == "--fullscreen") o->fullscreen = true;
      else if (name == "--version") return LaunchParse::Version;
      else return LaunchParse::Help;
      continue;
    }
    // A name listed here without a branch below would have its value consumed and then ignored
    // without a message.
    static const char* const kValued[] = {
        "--script", "--snapshots", "--time-limit", "--card-port", "--card-kb", "--card-image",
        "--dos-kb", "--dos-free-bytes", "--scale", "--audio-device", "--capture-device",
        "--audio-out", "--line-in", "--mic-in", "--drive-c", "--renderer"};
    bool known = false;
    for (const char* f : kValued) known |= name == f;
    // Checked before a value is fetched, so a mistyped option is reported as unknown and not as
    // lacking a value.
    if (!known) {
      *error = "unknown option " + name + " (tonekiln --help lists them)";
      return LaunchParse::Error;
    }
    if (!inline_value) {
      if (i + 1 >= argc) return fail("needs a value");
      // The next argument is taken as it stands, even if it begins with "--", and stepping i keeps
      // the loop from reading it again.
      value = argv[++i];
    }
    long n;
    std::string why;
    if (name == "--script") {
      if (!Readable(value, &why)) return fail("cannot read " + value + ": " + why);
      o->script = value;
    } else if (name == "--snapshots") {
      if (!IsDirectory(value)) return fail(value + " is not a folder");
      o->snapshots_dir = value;
    } else if (name == "--time-limit") {
      char* end = nullptr;
      errno = 0;
      const double s = std::strtod(value.c_str(), &end);
      // strtod also accepts "inf" and "nan", hence the finite test. The upper bound of 1e7 seconds
      // becomes 1e13 in HostInit's microseconds, well within 64 bits.
      if (value.empty() || errno || *end != '\0' || !std::isfinite(s) || s <= 0 || s > 1e7)
        return fail("seconds must be a number above 0, not \"" + value + "\"");
      o->time_limit_s = s;
    } else if (name == "--card-port") {
      std::string hex = value;
      // "0x220" becomes "220". The digit test that follows refuses signs, spaces and a second
      // prefix, which strtol would accept; an empty value passes that test but fails in ParseLong.
      if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex = hex.substr(2);
      // The card decodes base .. base + 0x107, which must stay on the bus.
      if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
          !ParseLong(hex, 16, 0x100, 0xFFFF - 0x107, &n))
        return fail("a hexadecimal port 100..FEF8 (e.g. 220), not \"" + value + "\"");
      o->card_port = static_cast<uint16_t>(n);
    } else if (name == "--card-kb") {
      // The remainder test leaves just the four sizes: 300 lies in range but leaves 44. It may
      // read n only because ParseLong has succeeded by then.
      if (!ParseLong(value, 10, 256, 1024, &n) || n % 256 != 0)
        return fail("256, 512, 768 or 1024, not \"" + value + "\"");
      o->card_kb = static_cast<int>(n);
    } else if (name == "--card-image") {
      if (!ReadableNonEmpty(value, &why)) return fail("cannot read " + value + ": " + why);
      o->card_image = value;
    } else if (name == "--dos-kb") {
      if (!ParseLong(value, 10, 128, 640, &n)) return fail("kilobytes 128..640, not \"" + value + "\"");
      o->dos_kb = static_cast<int>(n);
    } else if (name == "--dos-free-bytes") {
      // This bound is for the largest machine; the one chosen with --dos-kb may still follow on
      // the line, so the exact comparison waits until after the loop.
      if (!ParseLong(value, 10, 0, 640 * 1024, &n)) return fail("bytes 0..655360, not \"" + value + "\"");
      o->dos_free_bytes = n;
    } else if (name == "--scale") {
      if (!ParseLong(value, 10, 1, 16, &n)) return fail("a whole factor 1..16, not \"" + value + "\"");
      o->scale = static_cast<int>(n);
    } else if (name == "--audio-device") {
      o->audio_device = value;
    } else if (name == "--capture-device") {
      o->capture_device = value;
    } else if (name == "--audio-out") {
      if (value.empty()) return fail("needs a file name");
      // The trial leaves no new file behind.
      if (!Writable(value, &why)) return fail("cannot write " + value + ": " + why);
      o->audio_out = value;
    } else if (name == "--line-in") {
      if (!SoundInput(value, &why)) return fail("cannot read " + value + ": " + why);
      o->line_in = value;
    } else if (name == "--mic-in") {
      if (!SoundInput(value, &why)) return fail("cannot read " + value + ": " + why);
      o->mic_in = value;
    } else if (name == "--renderer") {
      const std::vector<std::string> drivers = RenderDrivers();
      // Names must match exactly, including case; on a miss the message lists what this SDL
      // offers, such as "software, opengl".
      if (std::find(drivers.begin(), drivers.end(), value) == drivers.end()) {
        std::string list;
        for (const std::string& d : drivers) {
          if (!list.empty()) list += ", ";
          list += d;
        }
        return fail("one of " + list + ", not \"" + value + "\"");
      }
      o->renderer = value;
    } else if (name == "--drive-c") {
      if (!IsDirectory(value)) return fail(value + " is not a folder");
      o->drive_c = value;
    }
  }
  // With --dos-kb 512 the limit is 524288 bytes; exactly that many passes, one more is an error,
  // whichever of the two options came first.
  if (o->dos_free_bytes > long(o->dos_kb) * 1024) {
    *error = "--dos-free-bytes: more than the " + std::to_string(o->dos_kb) + " KB of conventional memory";
    return LaunchParse::Error;
  }
  return LaunchParse::Run;
}

}  // namespace machine
