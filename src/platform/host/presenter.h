// Puts a frame on an SDL renderer: the picture's RGB pixels into a streaming
// texture, scaled into the viewport with nearest-pixel sampling, black bars
// around it. The live window and the frame benchmark share it.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/host/viewport.h"

namespace machine {

class Presenter {
 public:
  ~Presenter() { Close(); }
  // software: SDL's software renderer (offscreen or no GPU); otherwise the
  // best the driver has. Never vsync: presenting must not stall the editor.
  bool Open(SDL_Window* window, bool software, std::string* why);
  // On an offscreen surface (benchmarks without a display).
  bool OpenOnSurface(SDL_Surface* surface, std::string* why);
  void Close();
  // rgb holds w x h pixels, 0x00RRGGBB.
  void Present(const uint32_t* rgb, int w, int h, const Viewport& v);
  // The same picture as the last Present, changed only inside rects (picture
  // pixels): only they go into the texture and, where the renderer keeps
  // what it drew (the software one does), onto the window.
  void PresentChanges(const uint32_t* rgb, int w, int h, const Viewport& v, const SDL_Rect* rects, int n);
  void DrawableSize(int* w, int* h) const;
  const char* RendererName() const;

 private:
  bool MakeTexture(int w, int h);
  int TextureScale(int w, int h, const Viewport& v) const;
  void Fill(const uint32_t* rgb, int w, const SDL_Rect& r, int k);
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  bool software_ = false;
  // The window holds the last full picture at this viewport (software renderer).
  bool drawn_ = false;
  Viewport drawn_at_{};
};

}  // namespace machine
