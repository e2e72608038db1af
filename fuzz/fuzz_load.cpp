// Any bytes as a sample file, under a ".WAV" and a ".SND" name, through the
// real Load and Load into buffer, with the checks of load_harness.h.
#include "load_harness.h"

using namespace fuzzload;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Start("fuzz_load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* name : {"F.WAV", "F.SND"}) {
    Put(name, data, size);
    const bool raw = name[3] == 'S';
    int h;
    bool decoded = false;
    if (!raw && _dos_open(name, O_RDONLY_DOS, &h) == 0) {
      decoded = WavNeedsDecoder(h);
      _dos_close(h);
    }

    if (LoadChecked(name)) {
      // A decoded file may hold more frames than bytes (ADPCM, GSM); a read one may not.
      if (!ws.converted && (size_t)ws.sampleLength > size) Fail("loaded more than the file holds");
      if (raw) {
        std::vector<uint8_t> got(size);
        machine::gf1::DramRead(0, got.data(), size);
        if (memcmp(got.data(), data, size) != 0) Fail("raw file not loaded as it is");
      }
    }
    if (LoadBufferChecked(name) && !decoded && cardBytes - ws.bufferStart > size)
      Fail("buffer longer than the file");
  }
  return 0;
}
