// Any bytes as a sound file of every extension the editor knows, through
// the real Load and Load into buffer, with the checks of load_harness.h:
// the first byte chooses the extension, the rest is the file. The library's
// decoders meet what they never expect (lengths they cannot know or that
// lie, broken streams), and neither command may write card memory outside
// the area it loads.
#include "load_harness.h"

using namespace fuzzload;

namespace {

const char* const kNames[] = {
    "F.WAV", "F.AIF", "F.AIC", "F.FLA", "F.OGG", "F.OGA", "F.OPU", "F.MP3", "F.W64", "F.CAF", "F.AU", "F.SND",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Start("fuzz_sound_files");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* name = kNames[data[0] % kNameCount];
  ++data;
  --size;
  Put(name, data, size);
  std::vector<uint8_t> sample;
  if (LoadChecked(name)) {
    sample.resize((size_t)ws.sampleLength);
    machine::gf1::DramRead(0, sample.data(), (uint32_t)sample.size());
  }
  // The two commands read a file the same way: the same bytes, or (when it
  // is longer than the room above the sample) a refusal.
  const SampleFileKind kind = FileKindOf(name);
  bool decoded = kind == SOUND_FILE;
  int h;
  if (kind == WAV_FILE && _dos_open(name, O_RDONLY_DOS, &h) == 0) {
    decoded = WavNeedsDecoder(h);
    _dos_close(h);
  }
  // A file read as it is must fit whole, header included; a decoded one by its frames.
  const bool room = !sample.empty() && (decoded ? sample.size() : size) <= cardBytes - 1000;
  if (LoadBufferChecked(name)) {
    const uint32_t n = cardBytes - ws.bufferStart;
    std::vector<uint8_t> buffer(n);
    machine::gf1::DramRead(ws.bufferStart, buffer.data(), n);
    if (buffer != sample) {
      fprintf(stderr, "Load: %zu frames, Load into buffer: %zu\n", sample.size(), buffer.size());
      Fail("Load into buffer read other bytes than Load");
    }
  } else if (room) {
    Fail("Load into buffer refused what Load took");
  }
  return 0;
}
