// Runs the real editor headless from a script on a WAV of given bytes: the
// file loaded from the chooser, columns of the view marked, the steps run,
// the sample saved and the editor quit; what the road tests of the effects
// share. The steps may take snapshots of the screen, read back by name.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/editor_run.h"
#include "../support/snapshot.h"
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

// The pointer off a message box's text, before a snapshot of it.
const std::string kPark = "move 180 175\nwait 100\n";

// Whether the snapshot shows a message box with this text (at y 125: the
// text centred at y 145 in colour 5).
inline bool BoxSays(const snap::Image& shot, const std::string& text) {
  return shot.Text(320 - 4 * (int)text.size(), 145, text, 5);
}

class Road {
 public:
  explicit Road(const std::string& name) : dir_("fxroad_" + name) {}

  // Loads SONG.WAV (data at `rate`), marks the columns [100, 100 + width)
  // when width > 0, runs `steps`, saves and quits; gives the saved data
  // (and its rate in savedRate).
  std::vector<uint8_t> Run(const std::vector<uint8_t>& data, uint32_t rate, int width, const std::string& steps,
                           std::string* out) {
    savedRate = 0;
    Execute(Opening(data, rate, width) + steps + "wait 500\n" +
                "key f\nwait 200\nkey s\nwait 500\nkey Enter\nwait 1500\nkey f\nwait 200\nkey q\nwait 500\n",
            out);
    const std::vector<uint8_t> saved = tkrun::ReadBytes(dir_ / "SONG.WAV");
    if (saved.size() < 44) return {};
    for (int i = 0; i < 4; ++i) savedRate |= (uint32_t)saved[24 + i] << (8 * i);
    return std::vector<uint8_t>(saved.begin() + 44, saved.end());
  }

  // As Run, but Quit without saving: whether Quit asked about unsaved data.
  bool QuitAsks(const std::vector<uint8_t>& data, uint32_t rate, int width, const std::string& steps,
                std::string* out) {
    fs::remove(dir_ / "asked.png");
    // The snapshot is taken only while the question holds the editor.
    Execute(Opening(data, rate, width) + steps + "wait 500\n" +
                "key f\nwait 200\nkey q\nwait 500\nsnapshot asked.png\nkey Enter\nwait 500\n",
            out);
    return fs::exists(dir_ / "asked.png");
  }

  // A file in the start folder (and drive C:) for the next run.
  void Put(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  // A snapshot the last run's steps took ("snapshot NAME.png").
  snap::Image Snapshot(const std::string& name) const {
    snap::Image image;
    EXPECT_TRUE(image.Load((dir_ / name).string())) << name;
    return image;
  }

  uint32_t savedRate = 0;

 private:
  // SONG.WAV written and loaded from the chooser, the columns marked.
  std::string Opening(const std::vector<uint8_t>& data, uint32_t rate, int width) {
    tkrun::WriteBytes(dir_ / "SONG.WAV", Wav8Mono(data, rate));
    std::string script =
        "wait 500\nkey f\nwait 200\nkey l\nwait 500\n"
        "move 230 104\nwait 100\nclick 230 104\nwait 150\nkey Enter\nwait 1500\n";
    // The view's 617 columns start at x 11.
    if (width > 0)
      script += "move 111 150\nwait 100\npress left\nwait 100\nmove " + std::to_string(111 + width) +
                " 150\nwait 100\nrelease left\nwait 300\n";
    return script;
  }
  void Execute(const std::string& script, std::string* out) {
    const tkrun::Outcome r = tkrun::RunHeadless(dir_, script, "", 60);
    out->append(r.out);
    EXPECT_EQ(r.status, 0) << *out;
  }

  tkrun::TempDir dir_;
};

}  // namespace fxroad
