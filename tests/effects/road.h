// Runs the real editor headless from a script on a WAV of given bytes: the
// file loaded from the chooser, columns of the view marked, the steps run,
// the sample saved and the editor quit; what the road tests of the effects
// share.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/editor_run.h"
#include "../support/wav8.h"

namespace fxroad {

namespace fs = std::filesystem;

// Signed samples as a WAV file's unsigned bytes.
inline std::vector<uint8_t> Unsigned(const std::vector<int>& v) {
  std::vector<uint8_t> u;
  for (int s : v) u.push_back((uint8_t)(s ^ 0x80));
  return u;
}

// 617 bytes, one per column of the view, that no effect leaves alone and
// that a filter or a mean reading outside a block would pick up.
inline std::vector<uint8_t> Around() {
  std::vector<uint8_t> around(617);
  for (size_t i = 0; i < around.size(); ++i) around[i] = (uint8_t)(i * 37 + 200);
  return around;
}

class Road {
 public:
  explicit Road(const std::string& name) : dir_("fxroad_" + name) {}

  // Loads SONG.WAV (data at `rate`), marks the columns [100, 100 + width)
  // when width > 0, runs `steps`, saves and quits; gives the saved data.
  std::vector<uint8_t> Run(const std::vector<uint8_t>& data, uint32_t rate, int width, const std::string& steps,
                           std::string* out) {
    tkrun::WriteBytes(dir_ / "SONG.WAV", Wav8Mono(data, rate));
    std::string script =
        "wait 500\nkey f\nwait 200\nkey l\nwait 500\n"
        "move 230 104\nwait 100\nclick 230 104\nwait 150\nkey Enter\nwait 1500\n";
    // The view's 617 columns start at x 11.
    if (width > 0)
      script += "move 111 150\nwait 100\npress left\nwait 100\nmove " + std::to_string(111 + width) +
                " 150\nwait 100\nrelease left\nwait 300\n";
    script += steps + "wait 500\n";
    script += "key f\nwait 200\nkey s\nwait 500\nkey Enter\nwait 1500\nkey f\nwait 200\nkey q\nwait 500\n";
    const tkrun::Outcome r = tkrun::RunHeadless(dir_, script, "", 60);
    out->append(r.out);
    EXPECT_EQ(r.status, 0) << *out;
    const std::vector<uint8_t> saved = tkrun::ReadBytes(dir_ / "SONG.WAV");
    if (saved.size() < 44) return {};
    return std::vector<uint8_t>(saved.begin() + 44, saved.end());
  }

 private:
  tkrun::TempDir dir_;
};

}  // namespace fxroad
