// What the window shows: the graphics screen while graphics are open, the
// text console otherwise. One place decides, so the window, the snapshots
// and the benchmark all see the same picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

struct FrameState {
  bool graphics = false;
  uint64_t generation = 0;   // changes whenever the picture may have changed
  int w = 0, h = 0;
};

FrameState CurrentFrame();
// Renders the current picture as 0x00RRGGBB pixels (resizes *rgb to w x h).
void RenderFrame(std::vector<uint32_t>* rgb, FrameState* state);
// The current picture as a PNG file.
bool SaveSnapshotPng(const std::string& path, std::string* why);
// w x h pixels of 0x00RRGGBB as an RGB PNG file.
bool WriteRgbPng(const std::string& path, const uint32_t* rgb, int w, int h, std::string* why);

}  // namespace machine
