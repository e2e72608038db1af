/*
 * Connects SDL's audio callbacks to a render function on the output side and to the capture ring
 * on the input side. Each Open first closes what was open, then starts SDL's audio subsystem and
 * the device; a failed device open unwinds through Close. Output stays paused until Start, while
 * capture runs as soon as Open succeeds. The callbacks turn SDL's byte counts into stereo frames.
 */
#include "platform/audio/host_audio.h"

#include <SDL.h>
#include <dlfcn.h>

namespace audio {

void CaptureRing::Write(const StereoF* frames, size_t n) {
  uint64_t w = written_.load(std::memory_order_relaxed);
  uint64_t loud_end = 0;
  for (size_t i = 0; i < n; ++i) {
    // The count w never wraps to the ring size, only the index does: with w = 65534 and n = 4 the
    // slots are 65534, 65535, 0 and 1.
    buf_[(w + i) & (kCapacity - 1)] = frames[i];
    if (frames[i].l != 0 || frames[i].r != 0) loud_end = w + i + 1;
  }
  // Before the count is published, so that a reader never sees new frames
  // with an old mark.
  if (loud_end) loud_end_.store(loud_end, std::memory_order_relaxed);
  // Release pairs with the acquire in Written(), so a reader that sees the new count also sees the
  // frames stored above.
  written_.store(w + n, std::memory_order_release);
}

namespace {

void AlsaSilent(const char*, int, const char*, int, const char*, ...) {}

// A machine without sound hardware makes ALSA print a dozen lines for every
// device SDL tries; we say it once ourselves. SDL has loaded the library
// privately by now, so reach it by name without loading it again.
void QuietAlsa() {
  // With RTLD_NOLOAD this succeeds only if the library is already in the process, but it still
  // takes a reference, which dlclose gives back.
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(AlsaSilent);
  dlclose(lib);
}

bool InitAudio(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  QuietAlsa();
  return true;
}

}  // namespace

bool HostOutput::Open(const std::string& name, uint32_t rate_hz, int buffer_frames, RenderFn fn,
                      void* user, std::string* error) {
  Close();
  if (!InitAudio(error)) return false;
  sdl_inited_ = true;
  fn_ = fn;
  user_ = user;
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(rate_hz);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(buffer_frames);
  want.callback = &HostOutput::Callback;
  want.userdata = this;
  // Only the frequency may differ from the request; SDL converts the rest, so the callback can
  // count on 16-bit stereo.
  dev_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have,
                             SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (dev_ == 0) {
    *error = SDL_GetError();
    Close();
    return false;
  }
  rate_hz_ = static_cast<uint32_t>(have.freq);
  return true;
}

void HostOutput::Start() {
  if (dev_) SDL_PauseAudioDevice(dev_, 0);
}

void HostOutput::Close() {
  if (dev_) SDL_CloseAudioDevice(dev_);  // waits for a running callback
  dev_ = 0;
  if (sdl_inited_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_inited_ = false;
}

void HostOutput::Callback(void* self, uint8_t* stream, int len) {
  auto* out = static_cast<HostOutput*>(self);
  // A frame is two 16-bit samples, 4 bytes: 2048 bytes ask for 512 frames.
  out->fn_(out->user_, reinterpret_cast<int16_t*>(stream), len / 4);
}

bool HostCapture::Open(const std::string& name, uint32_t rate_hz, CaptureRing* ring,
                       std::string* error) {
  Close();
  if (!InitAudio(error)) return false;
  sdl_inited_ = true;
  ring_ = ring;
  // Frame numbers restart at 0 here, before the device opens and its callback can write.
  ring->Clear();
  ring->rate_hz = rate_hz;
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(rate_hz);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &HostCapture::Callback;
  want.userdata = this;
  // No changes are allowed, so SDL converts to the requested rate and ring->rate_hz stays true.
  dev_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0);
  if (dev_ == 0) {
    *error = SDL_GetError();
    Close();
    return false;
  }
  SDL_PauseAudioDevice(dev_, 0);
  return true;
}

void HostCapture::Close() {
  if (dev_) SDL_CloseAudioDevice(dev_);
  dev_ = 0;
  if (sdl_inited_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_inited_ = false;
}

void HostCapture::Callback(void* self, uint8_t* stream, int len) {
  auto* cap = static_cast<HostCapture*>(self);
  // Two 32-bit floats make a frame of 8 bytes, matching StereoF.
  cap->ring_->Write(reinterpret_cast<const StereoF*>(stream), static_cast<size_t>(len) / 8);
}

}  // namespace audio
