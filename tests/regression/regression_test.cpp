// The whole editor, driven headless through every menu, command and dialog
// by the scripts in scripts.txt: each run's snapshots (their pixels) and the
// files it leaves in its C: drive are reduced to digests and compared, line
// by line, with expected.txt. A change that moves one pixel or one written
// byte shows here by script and file.
//
// After an intended change of pictures or files, rewrite expected.txt with
//   TK_REGRESSION_UPDATE=1 ctest -R Regression
// (or the test binary with the same variable) and review its diff. The runs'
// folders stay in the temporary folder after a failure, or always with
// TK_REGRESSION_KEEP=1, for a look at the snapshots.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/editor_run.h"
#include "../support/wav8.h"

namespace fs = std::filesystem;

namespace {

const fs::path kHere = fs::path(TK_FIXTURES).parent_path() / "regression";

struct Rect {
  int x1, y1, x2, y2;
};

struct Script {
  std::string name;
  std::string options;   // the editor's command line after the host options
  std::string steps;
  std::vector<Rect> ignored;   // "@ignore X1 Y1 X2 Y2": left out of every snapshot's digest
};

// Lines of the form "@name" stand for a few steps every script may want.
std::string Expand(const std::string& line) {
  if (line == "@park") return "move 636 392\nwait 100\n";
  // Drags over the columns 111 ... 211 of the waveform: a block inside the
  // sample. The pointer then goes aside: over an open menu's entry it would
  // choose that one rather than the entry of the key typed.
  if (line == "@mark")
    return "move 111 150\nwait 50\npress left\nwait 50\nmove 211 150\nwait 50\nrelease left\nwait 200\n" +
           Expand("@park");
  // "@pick TX X Y": presses on the menu title at x TX, lets go on the entry at (X, Y).
  if (line.rfind("@pick ", 0) == 0) {
    std::istringstream a(line.substr(6));
    std::string tx, x, y;
    a >> tx >> x >> y;
    return "move " + tx + " 5\nwait 100\npress left\nwait 100\nmove " + x + " " + y + "\nwait 100\nrelease left\nwait 300\n";
  }
  return line + "\n";
}

// "== NAME [editor arguments]" opens a script; its steps follow.
std::vector<Script> LoadScripts() {
  std::vector<Script> all;
  std::ifstream in(kHere / "scripts.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      std::istringstream head(line.substr(3));
      Script s;
      head >> s.name;
      std::getline(head, s.options);
      all.push_back(s);
    } else if (!all.empty() && line.rfind("@ignore ", 0) == 0) {
      std::istringstream a(line.substr(8));
      Rect r{};
      a >> r.x1 >> r.y1 >> r.x2 >> r.y2;
      all.back().ignored.push_back(r);
    } else if (!all.empty() && !line.empty() && line[0] != '#') {
      all.back().steps += Expand(line);
    }
  }
  return all;
}

// 64-bit FNV-1a, as 16 hex digits.
std::string Digest(const unsigned char* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", (unsigned long long)h);
  return out;
}

// A snapshot by its pixels (the encoder's bytes may change without them),
// the ignored rectangles black.
std::string PngDigest(const fs::path& f, const std::vector<Rect>& ignored) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, f.c_str())) return "unreadable-png";
  img.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
  const bool ok = png_image_finish_read(&img, nullptr, px.data(), 0, nullptr) != 0;
  png_image_free(&img);
  const int w = (int)img.width, h = (int)img.height;
  for (const Rect& r : ignored)
    for (int y = std::max(0, r.y1); y <= std::min(h - 1, r.y2); ++y)
      for (int x = std::max(0, r.x1); x <= std::min(w - 1, r.x2); ++x)
        for (int c = 0; c < 3; ++c) px[((size_t)y * w + x) * 3 + c] = 0;
  return ok ? std::to_string(img.width) + "x" + std::to_string(img.height) + ":" + Digest(px.data(), px.size())
            : "unreadable-png";
}

std::string FileDigest(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::to_string(bytes.size()) + ":" + Digest((const unsigned char*)bytes.data(), bytes.size());
}

// The sample every script starts with: 20000 samples at 22050 Hz, a sine
// whose loudness changes every 2500 samples, so that blocks, zooms and
// effects all show.
std::vector<uint8_t> StartSample() {
  std::vector<uint8_t> d(20000);
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = (uint8_t)(int)(128 + 90 * std::sin((double)i / 23.0) * ((i / 2500) % 2 ? 1.0 : 0.5));
  return d;
}

// Runs one script in a folder of its own and gives its digest lines.
std::vector<std::string> RunScript(const Script& s, const fs::path& root) {
  const fs::path dir = root / s.name;
  fs::create_directories(dir);
  const std::vector<uint8_t> wav = Wav8Mono(StartSample(), 22050);
  tkrun::WriteBytes(dir / "S.WAV", wav);
  // Every script ends on the main screen: saved over S.WAV (the overwrite
  // question answered), then quit (an unsaved-data question answered).
  const std::string steps = "wait 300\n" + s.steps + Expand("@park") +
                            "snapshot end.png\nkey f\nwait 200\nkey s\nwait 300\nkey Enter\nwait 500\n"
                            "key f\nwait 200\nkey q\nwait 300\nkey Enter\nwait 300\n";
  const tkrun::Outcome r = tkrun::RunHeadless(dir, steps, s.options, 60);
  std::ofstream(dir / "out.txt") << r.out;
  std::vector<std::string> lines;
  lines.push_back(s.name + " status " + std::to_string(r.status));
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    const std::string name = f.filename().string();
    if (name == "run.txt" || name == "out.txt") continue;
    lines.push_back(s.name + " " + name + " " + (f.extension() == ".png" ? PngDigest(f, s.ignored) : FileDigest(f)));
  }
  return lines;
}

std::vector<std::string> ReadLines(const fs::path& f) {
  std::vector<std::string> v;
  std::ifstream in(f);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) v.push_back(line);
  return v;
}

TEST(Regression, EveryScriptGivesItsRecordedPicturesAndFiles) {
  const std::vector<Script> scripts = LoadScripts();
  ASSERT_GE(scripts.size(), 40u);
  const fs::path root = fs::temp_directory_path() / ("tk_regression_" + std::to_string(getpid()));
  fs::remove_all(root);

  // The runs are independent processes: a few at a time.
  std::vector<std::vector<std::string>> results(scripts.size());
  std::atomic<size_t> next{0};
  const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency() / 2));
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < scripts.size();) results[i] = RunScript(scripts[i], root);
    });
  for (std::thread& t : pool) t.join();

  std::vector<std::string> got;
  for (const auto& r : results) got.insert(got.end(), r.begin(), r.end());

  const fs::path expectedFile = kHere / "expected.txt";
  const char* update = std::getenv("TK_REGRESSION_UPDATE");
  if (update && *update && std::string(update) != "0") {
    std::ofstream out(expectedFile);
    for (const std::string& l : got) out << l << "\n";
    if (!std::getenv("TK_REGRESSION_KEEP")) fs::remove_all(root);
    GTEST_SKIP() << "rewrote " << expectedFile;
  }

  const std::vector<std::string> want = ReadLines(expectedFile);
  std::map<std::string, std::string> wantBy, gotBy;
  auto key = [](const std::string& l) { return l.substr(0, l.rfind(' ')); };
  for (const std::string& l : want) wantBy[key(l)] = l;
  for (const std::string& l : got) gotBy[key(l)] = l;
  for (const auto& [k, l] : wantBy) {
    auto it = gotBy.find(k);
    EXPECT_TRUE(it != gotBy.end()) << "missing: " << l;
    if (it != gotBy.end()) {
      EXPECT_EQ(it->second, l);
    }
  }
  for (const auto& [k, l] : gotBy) EXPECT_TRUE(wantBy.count(k)) << "not recorded: " << l;
  // Kept for a look when something differs.
  if (::testing::Test::HasFailure() || std::getenv("TK_REGRESSION_KEEP")) {
    std::printf("the runs are in %s\n", root.c_str());
  } else {
    fs::remove_all(root);
  }
}

}  // namespace
