// make_icons OUT_DIR NAME SIZE...: the icon theme's files for the program,
// OUT_DIR/SIZExSIZE/apps/NAME.png for every SIZE and
// OUT_DIR/scalable/apps/NAME.svg, all from the icon the window shows.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/host/frame.h"

// Draws and writes one PNG per requested size in argument order, then the SVG last. The first
// failure ends the run and leaves earlier files in place: exit status 2 means bad arguments, 1 a
// failed write.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icons OUT_DIR NAME SIZE...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string name = argv[2];
  for (int i = 3; i < argc; i++) {
    // Text with no leading number gives 0, which the range check below rejects; "48x" passes as
    // 48.
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 4096) {
      std::fprintf(stderr, "make_icons: bad size %s\n", argv[i]);
      return 2;
    }
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = out / dim / "apps";
    std::filesystem::create_directories(dir);
    std::vector<uint32_t> rgb(size_t(size) * size);
    IconRgb(size, rgb.data());
    std::string why;
    if (!machine::WriteRgbPng((dir / (name + ".png")).string(), rgb.data(), size, size, &why)) {
      std::fprintf(stderr, "make_icons: %s: %s\n", dim.c_str(), why.c_str());
      return 1;
    }
  }
  const std::filesystem::path dir = out / "scalable" / "apps";
  std::filesystem::create_directories(dir);
  std::ofstream svg(dir / (name + ".svg"));
  svg << IconSvg();
  // Flushing first pushes buffered text out, so a late write error counts; a failed open also ends
  // here as 1.
  return svg.flush() ? 0 : 1;
}
