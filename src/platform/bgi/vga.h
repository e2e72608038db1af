// Inside the display: the VGA's picture memory and colour registers, shared
// by the graphics library (which draws) and the display side (which shows).
// Editor's thread only.
#pragma once
#include <cstdint>

#include "platform/bgi/display.h"

namespace machine {

struct Vga {
  // One byte per pixel, the colour number 0..15 in the low nibble. The
  // planar layout only matters to getimage/putimage, which pack it.
  uint8_t pixels[kScreenHeight][kScreenWidth];
  // The attribute controller's 16 palette registers: colour number -> DAC register.
  uint8_t palette[16];
  // The 256 DAC registers, 6-bit red, green, blue.
  uint8_t dac[256][3];
  bool graphics = false;
  uint64_t generation = 0;
};

Vga& TheVga();

// After any change of pixels or colours: the host presents again.
inline void VgaChanged() { ++TheVga().generation; }

// What the BIOS puts in the colour registers when it sets the 16-colour mode.
void VgaLoadModeColours();
// The DAC registers at power-on.
void VgaLoadPowerOnDac();

// The graphics library's own state (error, driver registration, colours) as
// a program finds it when it starts.
void GraphicsLibraryReset();

// Input status register 1 (port 0x3DA) at this moment of the machine's clock:
// bit 3 vertical retrace, bit 0 display disabled (horizontal or vertical blank).
uint8_t VgaInputStatus(uint64_t now_us);

}  // namespace machine
