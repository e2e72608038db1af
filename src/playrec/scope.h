// The scope box under the Control window's buttons: the 159 samples behind
// the play position (amplitude), or a coarse spectrum of 512 samples from a
// radix-2 transform in single precision (spectral), as the setting `scope`
// chooses.
#pragma once
#include <cstdint>

enum : int { SCOPE_LEFT = 11, SCOPE_TOP = 421, SCOPE_RIGHT = 170, SCOPE_BOTTOM = 459 };

struct Complex {
  float re, im;
};

extern int32_t scopePrev;
extern int8_t FftInput[512];
extern Complex FftData[512];
extern int16_t SpectrumHeights[256];

// Draws the display for card position p.
void ShowScope(int32_t p);

// Forward transform of 2^n signed bytes (n <= 15).
void Fft(const int8_t* input, Complex* data, int n);
// 2^(n-1) heights from a transform, scaled so the largest is 38.
void ComputeSpectrumHeights(const Complex* data, int16_t* heights, int n);
// The inverse of Fft: divides by the size and stores the truncated real parts.
void InverseFft(Complex* data, int8_t* output, int n);
// The order Fft puts its input in before the butterflies.
void BitReverse(Complex* data, int n);

// Small complex arithmetic, every result rounded to float.
Complex CAdd(Complex a, Complex b);
Complex CSub(Complex a, Complex b);
Complex CMul(Complex a, Complex b);
Complex CDiv(Complex a, Complex b);
Complex CPow(Complex a, int k);
