// Any bytes as "tonekiln.set": read by the key reader from an exact copy on
// the host heap (so a read past the text is reported), then through
// LoadSettings from a file on drive C:. Every setting must stay inside its
// buffer, the neighbours of the settings must stay untouched, and the text
// buffer must go back to the heap.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/screen.h"
#include "app/settings.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "workspace/workspace.h"

namespace {

std::string drivePath;

bool Ended(const char* buffer, size_t size) { return std::memchr(buffer, 0, size) != nullptr; }

void CheckSettings() {
  if (!Ended(ws.smppath, sizeof ws.smppath) || !Ended(ws.exppath, sizeof ws.exppath)) std::abort();
  for (int n = 0; n < 10; ++n) {
    if (!Ended(ws.expfile[n], sizeof ws.expfile[n]) || !Ended(ws.expfreq[n], sizeof ws.expfreq[n])) std::abort();
    if (!Ended(ExpressionLabels[n], EXPR_LABEL_BYTES)) std::abort();
  }
  // A value that ran over its buffer would run into the next one and show as
  // a longer string there.
  if (std::strlen(ws.smppath) > 32 || std::strlen(ws.exppath) > 32) std::abort();
  for (int n = 0; n < 10; ++n)
    if (std::strlen(ws.expfile[n]) > 8 || std::strlen(ws.expfreq[n]) > 8) std::abort();
  if (std::strcmp(ws.fileFilter, "WAV") != 0 || std::strcmp(ws.startDir, "C:\\") != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/tk_fuzz_settings_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  drivePath = pattern;
  std::atexit([] { std::filesystem::remove_all(drivePath); });
  MachineOptions o;
  o.headless = true;
  o.card = false;
  o.mouse = false;
  o.drive_c = drivePath;
  machine::Start(o);
  std::strcpy(ws.startDir, "C:\\");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* text = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = 0;
  ReadSettingsText(text);
  std::free(text);
  CheckSettings();

  FILE* f = std::fopen((drivePath + "/tonekiln.set").c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const unsigned long before = coreleft();
  if (LoadSettings() != 1) std::abort();
  if (coreleft() != before) std::abort();
  CheckSettings();
  return 0;
}
