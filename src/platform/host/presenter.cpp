#include "platform/host/presenter.h"

#include <cstring>

namespace machine {

bool Presenter::Open(SDL_Window* window, bool software, std::string* why) {
  Close();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (!software) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    *why = SDL_GetError();
    return false;
  }
  return true;
}

bool Presenter::OpenOnSurface(SDL_Surface* surface, std::string* why) {
  Close();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  renderer_ = SDL_CreateSoftwareRenderer(surface);
  if (!renderer_) {
    *why = SDL_GetError();
    return false;
  }
  return true;
}

void Presenter::Close() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
  tex_w_ = tex_h_ = 0;
}

bool Presenter::MakeTexture(int w, int h) {
  if (texture_ && tex_w_ == w && tex_h_ == h) return true;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  tex_w_ = texture_ ? w : 0;
  tex_h_ = texture_ ? h : 0;
  return texture_ != nullptr;
}

void Presenter::Present(const uint32_t* rgb, int w, int h, const Viewport& v) {
  if (!renderer_ || !MakeTexture(w, h)) return;
  void* pixels;
  int pitch;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(pixels) + size_t(y) * pitch, rgb + size_t(y) * w, size_t(w) * 4);
    SDL_UnlockTexture(texture_);
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dst{v.x, v.y, v.w, v.h};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void Presenter::DrawableSize(int* w, int* h) const {
  *w = *h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, w, h);
}

const char* Presenter::RendererName() const {
  SDL_RendererInfo info;
  if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) return info.name;
  return "none";
}

}  // namespace machine
