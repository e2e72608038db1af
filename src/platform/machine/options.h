// The machine's options: what the launcher reads from its command line
// before the editor's own arguments. README.md lists them for users.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MachineOptions {
  // Host
  bool headless = false;            // virtual clock, no window, no audio devices
  std::string script;               // input script (see README)
  std::string snapshots_dir = ".";  // where the script's snapshots go
  double time_limit_s = 600;        // headless: status 3 after this much virtual time
  int scale = 0;                    // window scale; 0 = the largest whole factor that fits
  bool fullscreen = false;
  std::vector<uint32_t> window_icon;  // the window's icon, window_icon_size square, 0x00RRGGBB
  int window_icon_size = 0;           // 0: the window system's own
  // Sound card
  bool card = true;
  uint16_t card_port = 0x220;
  int card_kb = 1024;               // 256, 512, 768 or 1024
  std::string card_image;           // DRAM contents at power-on
  std::string audio_device;         // host output device name ("" = default)
  std::string capture_device;       // host capture device name ("" = default)
  std::string audio_out;            // WAV file that receives everything the card plays
  std::string line_in;              // WAV file the card's line input reads
  std::string mic_in;               // WAV file the card's microphone input reads
  // PC
  int dos_kb = 640;                 // conventional memory
  long dos_free_bytes = -1;         // >= 0: size the heap so that exactly this much is free at start
  bool mouse = true;
  bool mouse_wheel = true;          // the driver's wheel extension (function 11h)
  bool unset_ultrasnd = false;
  std::string drive_c;              // host folder for C: ("" = the current directory)
};
