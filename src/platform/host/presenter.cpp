#include "platform/host/presenter.h"

#include <cstring>

namespace machine {

bool Presenter::Open(SDL_Window* window, bool software, std::string* why) {
  Close();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // The software renderer draws into the window's surface, which SDL would
  // otherwise back with a texture of a GL renderer of its own: every present
  // a second upload and a GL draw (on a machine without a GPU, Mesa's
  // software rasteriser and its threads). The window system's own shared
  // memory image is the cheap way to a window for pixels made on the CPU.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!software) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    *why = SDL_GetError();
    return false;
  }
  SDL_RendererInfo info;
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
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
  software_ = true;
  return true;
}

void Presenter::Close() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
  software_ = false;
  drawn_ = false;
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

int Presenter::TextureScale(int w, int h, const Viewport& v) const {
  // SDL's software renderer scales slowly; at a whole factor the texture is
  // filled at the picture's final size instead and copied without scaling.
  if (software_ && v.w % w == 0 && v.h % h == 0 && v.w / w == v.h / h && v.w / w > 1) return v.w / w;
  return 1;
}

// The picture's rectangle r into the locked texture, each pixel k x k.
void Presenter::Fill(const uint32_t* rgb, int w, const SDL_Rect& r, int k) {
  const SDL_Rect t{r.x * k, r.y * k, r.w * k, r.h * k};
  void* pixels;
  int pitch;
  if (SDL_LockTexture(texture_, &t, &pixels, &pitch) != 0) return;
  uint8_t* out = static_cast<uint8_t*>(pixels);
  for (int y = 0; y < r.h; ++y) {
    const uint32_t* src = rgb + size_t(r.y + y) * w + r.x;
    uint32_t* row = reinterpret_cast<uint32_t*>(out + size_t(y) * k * pitch);
    if (k == 1) {
      std::memcpy(row, src, size_t(r.w) * 4);
      continue;
    }
    for (int x = 0; x < r.w; ++x)
      for (int i = 0; i < k; ++i) row[x * k + i] = src[x];
    for (int i = 1; i < k; ++i) std::memcpy(out + (size_t(y) * k + i) * pitch, row, size_t(r.w) * k * 4);
  }
  SDL_UnlockTexture(texture_);
}

void Presenter::Present(const uint32_t* rgb, int w, int h, const Viewport& v) {
  if (!renderer_) return;
  const int k = TextureScale(w, h, v);
  if (!MakeTexture(w * k, h * k)) return;
  Fill(rgb, w, SDL_Rect{0, 0, w, h}, k);
  // The bars only need black when the picture leaves any.
  int out_w, out_h;
  DrawableSize(&out_w, &out_h);
  if (v.x > 0 || v.y > 0 || v.w < out_w || v.h < out_h) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  const SDL_Rect dst{v.x, v.y, v.w, v.h};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
  drawn_ = software_;
  drawn_at_ = v;
}

void Presenter::PresentChanges(const uint32_t* rgb, int w, int h, const Viewport& v, const SDL_Rect* rects, int n) {
  if (!renderer_) return;
  const int k = TextureScale(w, h, v);
  const bool same = texture_ && tex_w_ == w * k && tex_h_ == h * k && drawn_at_.x == v.x && drawn_at_.y == v.y &&
                    drawn_at_.w == v.w && drawn_at_.h == v.h;
  if (!same) {
    Present(rgb, w, h, v);
    return;
  }
  for (int i = 0; i < n; ++i) Fill(rgb, w, rects[i], k);
  if (!drawn_ || v.w != w * k || v.h != h * k) {
    // A GL back buffer is undefined after a present, and a picture scaled by
    // other than the texture's factor might not join up in pieces: the whole
    // picture again.
    const SDL_Rect dst{v.x, v.y, v.w, v.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  } else {
    // The software renderer draws into the window's own image, which keeps
    // the rest of the picture.
    for (int i = 0; i < n; ++i) {
      const SDL_Rect& r = rects[i];
      const SDL_Rect src{r.x * k, r.y * k, r.w * k, r.h * k};
      const SDL_Rect dst{v.x + src.x, v.y + src.y, src.w, src.h};
      SDL_RenderCopy(renderer_, texture_, &src, &dst);
    }
  }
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
