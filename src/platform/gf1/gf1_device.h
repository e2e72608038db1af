// The emulated GF1 card as tests (and benchmarks) see it from outside the
// port bus. All calls belong to the editor's thread and are no-ops or zero
// when the machine was started without a card.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine::gf1 {

bool Present();
uint16_t BasePort();
// The configured DRAM size; addresses above it read 0 and ignore writes.
uint32_t DramBytes();
uint8_t DramPeek(uint32_t addr);
void DramPoke(uint32_t addr, uint8_t value);
void DramWrite(uint32_t addr, const void* bytes, size_t n);
void DramRead(uint32_t addr, void* bytes, size_t n);

// 617400 / active voices.
uint32_t MixRateHz();
int ActiveVoices();
// The rate of the host output stream and of the --audio-out WAV file.
uint32_t OutputRateHz();

// Lets the card run this many frames at its mix rate right now, outside the
// machine's clock, and returns what it mixed (stereo, interleaved). Voices,
// ramps and IRQ flags move on exactly as in normal running.
void RenderFrames(int16_t* lr, size_t frames);
// From now on every mix frame the card's clock renders is appended to *tap
// (stereo, interleaved, at MixRateHz()); nullptr stops it.
void SetOutputTap(std::vector<int16_t>* tap);
// Called on the audio thread with every buffer the host output's callback
// hands over (stereo, interleaved, at OutputRateHz()), after it was made;
// nullptr stops it. For benchmarks of what a device hears and when.
using DeviceBufferObserver = void (*)(const int16_t* lr, int frames);
void SetDeviceBufferObserver(DeviceBufferObserver fn);
// While held, machine time does not move the card: only RenderFrames does, so
// a test can count frames exactly around its own port accesses.
void HoldClock(bool hold);

}  // namespace machine::gf1
