#include "playrec/scope.h"

#include <cmath>
#include <cstring>

#include "card/card.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "ui/input.h"
#include "workspace/card_access.h"
#include "workspace/screen_objects.h"
#include "workspace/workspace.h"

int32_t scopePrev = 0;
int8_t FftInput[512];
Complex FftData[512];
int16_t SpectrumHeights[256];

namespace {

const uint32_t PowerOfTwo[16] = {1,    2,    4,    8,    16,   32,    64,    128,
                                 256,  512,  1024, 2048, 4096, 8192, 16384, 32768};
const float kPi = 3.1415927f;
const float kDivisor = 4.0f;
const float kHeight = 38.0f;

enum : int { TRACE_COLOUR = 7, SPECTRUM_POINTS = 80 };

// A byte of the scope's window into card memory. Positions below 0 (the first
// 159 columns at the start of a playback) and at or past the card's end have
// no sample: the caller skips them.
bool ScopeByte(int32_t pos, int* v) {
  if (pos < 0 || (uint32_t)pos >= ws.cardMemory) return false;
  *v = SampleAt(pos);
  return true;
}

void AmplitudeTrace(int32_t p) {
  for (int i = 0; i <= 158; ++i) {
    int b, v;
    if (ScopeByte(scopePrev + i - 159, &b)) putpixel(SCOPE_LEFT + i, ScopeTable[b + 128], 0);
    if (ScopeByte(p + i - 159, &v)) putpixel(SCOPE_LEFT + i, ScopeTable[v + 128], TRACE_COLOUR);
  }
  scopePrev = p;
}

// The card's DMA reaches conventional memory only, and FftInput is not in
// it: the block comes through a far-heap buffer. Should the heap be out of
// room, the bytes come one by one instead.
void ReadCardBlock(int32_t p, int32_t n) {
  int8_t* bounce = (int8_t*)farmalloc((unsigned long)n);
  if (!bounce) {
    for (int32_t i = 0; i < n; ++i) FftInput[i] = (int8_t)SampleAt(p + i);
    return;
  }
  CardMemRead(bounce, 0, (CardAddress)p, (int16_t)n);
  memcpy(FftInput, bounce, (size_t)n);
  farfree(bounce);
}

void SpectrumCurve(int colour) {
  setcolor(colour);
  moveto(SCOPE_LEFT, SCOPE_BOTTOM - SpectrumHeights[0]);
  for (int k = 0; k < SPECTRUM_POINTS; ++k) lineto(12 + 2 * k, SCOPE_BOTTOM - SpectrumHeights[k]);
}

void Spectrum(int32_t p) {
  if (!ws.samplingOn) {
    // The 512 samples from p on; what lies past the card reads as silence.
    int32_t n = 512;
    if ((uint32_t)p >= ws.cardMemory) n = 0;
    else if ((uint32_t)p + 512 > ws.cardMemory) n = (int32_t)(ws.cardMemory - (uint32_t)p);
    for (int i = n; i < 512; ++i) FftInput[i] = 0;
    if (n > 0) ReadCardBlock(p, n);
  } else {
    // Recording: the 512 samples before p, the first one repeated while p < 512.
    for (int i = 0; i < 512; ++i) {
      const int32_t q = p + i - 512;
      FftInput[i] = (int8_t)SampleAt(q > 0 ? q : 0);
    }
  }
  Fft(FftInput, FftData, 9);
  SpectrumCurve(0);
  ComputeSpectrumHeights(FftData, SpectrumHeights, 9);
  SpectrumCurve(TRACE_COLOUR);
}

}  // namespace

void ShowScope(int32_t p) {
  MouseHide();
  if (ws.scope == 0) AmplitudeTrace(p);
  else if (ws.scope == 1) Spectrum(p);
  MouseShow();
}

Complex CAdd(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex CSub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex CMul(Complex a, Complex b) {
  const float re = a.re * b.re - a.im * b.im;
  const float im = a.im * b.re + a.re * b.im;
  return {re, im};
}
Complex CDiv(Complex a, Complex b) {
  const float d = b.re * b.re + b.im * b.im;
  if (d == 0.0f) return {0.0f, 0.0f};
  const float re = (a.re * b.re + a.im * b.im) / d;
  const float im = (a.im * b.re - a.re * b.im) / d;
  return {re, im};
}
Complex CPow(Complex a, int k) {
  Complex r{1.0f, 0.0f};
  const bool invert = k < 0;
  for (int i = 0; i < (invert ? -k : k); ++i) r = CMul(r, a);
  return invert ? CDiv(Complex{1.0f, 0.0f}, r) : r;
}

void BitReverse(Complex* data, int n) {
  const int32_t N = (int32_t)PowerOfTwo[n];
  int32_t j = 0;
  for (int32_t i = 0; i < N - 1; ++i) {
    if (i < j) {
      const Complex t = data[i];
      data[i] = data[j];
      data[j] = t;
    }
    int32_t k = N / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

namespace {

// The butterflies of both directions over bit-reversed data; stage s turns its
// twiddle by rot(s) each step.
template <typename Rotation>
void Butterflies(Complex* data, int n, Rotation rot) {
  const int32_t N = (int32_t)PowerOfTwo[n];
  for (int s = 1; s <= n; ++s) {
    const int32_t m = (int32_t)PowerOfTwo[s], h = m / 2;
    const Complex r = rot(h);
    Complex w{1.0f, 0.0f};
    for (int32_t j = 0; j < h; ++j) {
      for (int32_t i = j; i < N; i += m) {
        const int32_t k = i + h;
        const Complex t = CMul(w, data[k]);
        data[k] = CSub(data[i], t);
        data[i] = CAdd(data[i], t);
      }
      w = CMul(w, r);
    }
  }
}

}  // namespace

void Fft(const int8_t* input, Complex* data, int n) {
  const int32_t N = (int32_t)PowerOfTwo[n];
  for (int32_t i = 0; i < N; ++i) data[i] = Complex{(float)input[i], 0.0f};
  BitReverse(data, n);
  // The angle is a float; its cosine and sine are taken in double and stored as floats.
  Butterflies(data, n, [](int32_t h) {
    const float theta = kPi / (float)h;
    return Complex{(float)std::cos((double)theta), (float)std::sin((double)theta)};
  });
}

void ComputeSpectrumHeights(const Complex* data, int16_t* heights, int n) {
  const int32_t N = (int32_t)PowerOfTwo[n], H = N / 2;
  int16_t M = 0;
  for (int32_t k = 0; k < H; ++k) {
    const float sum = data[k].re + data[k].im + data[N - 1 - k].re + data[N - 1 - k].im;
    const float v = std::fabs(sum / kDivisor);
    heights[k] = (int16_t)(v < 32767.0f ? v : 32767.0f);
    if (heights[k] > M) M = heights[k];
  }
  if (M != 0) {
    const float f = kHeight / (float)M;
    for (int32_t k = 0; k < H; ++k) heights[k] = (int16_t)((float)heights[k] * f);
  } else {
    for (int32_t k = 0; k < H; ++k) heights[k] = 0;
  }
}

void InverseFft(Complex* data, int8_t* output, int n) {
  const int32_t N = (int32_t)PowerOfTwo[n];
  BitReverse(data, n);
  // The twiddle turns the other way, its angle taken in double.
  Butterflies(data, n, [](int32_t h) {
    const double angle = 3.14159265358979323846 / (double)h;
    return Complex{(float)std::cos(angle), (float)-std::sin(angle)};
  });
  for (int32_t i = 0; i < N; ++i) {
    data[i].re /= (float)N;
    data[i].im /= (float)N;
    const float r = data[i].re;
    output[i] = (int8_t)(r > 127.0f ? 127 : r < -128.0f ? -128 : (int)r);
  }
}
