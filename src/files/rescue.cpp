#include "files/rescue.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "card/card.h"
#include "files/file_commands.h"
#include "files/sample_file.h"
#include "platform/dosfs.h"
#include "workspace/workspace.h"

namespace {

// The end may come in the middle of a DMA transfer or while one hangs, so the
// bytes come from the card one by one, by programmed I/O.
int WriteSampleBytes(int handle) {
  const unsigned port = (unsigned)(uint16_t)ws.cardConfig.basePort;
  uint8_t chunk[4096];
  for (int32_t pos = 0; pos < ws.sampleLength;) {
    const int32_t left = ws.sampleLength - pos;
    const unsigned n = left < (int32_t)sizeof chunk ? (unsigned)left : (unsigned)sizeof chunk;
    // Card memory is signed and 8-bit WAV data unsigned, so bit 7 flips: silence, 0x00 on the
    // card, becomes 0x80.
    for (unsigned i = 0; i < n; ++i) chunk[i] = (uint8_t)(CardPeek(port, (CardAddress)(pos + i)) ^ 0x80);
    unsigned done = 0;
    if (_dos_write(handle, chunk, n, &done) != 0 || done != n) return 0;
    pos += (int32_t)n;
  }
  return 1;
}

}  // namespace

void RescueName(int k, char name[13]) {
  if (k == 0) snprintf(name, 13, "TKL_RESC.WAV");
  else if (k < 10) snprintf(name, 13, "TKL_RES%u.WAV", (unsigned)k % 10u);
  else snprintf(name, 13, "TKL_R%u.WAV", (unsigned)k % 1000u);
}

int WriteRescueFile(char* where, unsigned size_bytes) {
  const size_t n = strlen(ws.startDir);
  const char* sep = (n > 0 && ws.startDir[n - 1] == '\\') ? "" : "\\";
  for (int k = 0; k < RESCUE_NAMES; ++k) {
    char name[13];
    RescueName(k, name);
    snprintf(where, size_bytes, "%s%s%s", ws.startDir, sep, name);
    int h;
    const unsigned e = _dos_creatnew(where, _A_NORMAL, &h);
    if (CreateFailureIsFinal(e)) return 0;
    if (e != 0) continue;
    // The loop a Save would keep goes with the sample.
    const int withLoop = SaveLoop();
    int ok = WriteWavHeader(h, ws.sampleLength, withLoop ? SmplChunkBytes(ws.sampleLength) : 0) &&
             WriteSampleBytes(h) && (!withLoop || WriteSmplChunk(h, ws.sampleLength, ws.loopStart, ws.loopEnd));
    if (_dos_commit(h) != 0) ok = 0;
    if (_dos_close(h) != 0) ok = 0;
    if (!ok) _dos_delete(where);
    return ok;
  }
  return 0;
}
