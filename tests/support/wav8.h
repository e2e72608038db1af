// Test fixtures: an 8-bit mono WAV file with the canonical 44-byte header,
// built byte by byte here rather than by the editor's own writer.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> Wav8Mono(const std::vector<uint8_t>& data, uint32_t rate) {
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                            16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = (uint8_t)(v >> (8 * i));
  };
  le32(4, (uint32_t)data.size() + 36);
  le32(24, rate);
  le32(28, rate);
  le32(40, (uint32_t)data.size());
  f.resize(44 + data.size());
  if (!data.empty()) std::memcpy(&f[44], data.data(), data.size());
  return f;
}
