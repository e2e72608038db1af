// The installed program: `cmake --install` of this build into a temporary
// DESTDIR, then the tree as a desktop and a user meet it — the binary run
// from an unrelated folder, the desktop entry, metainfo and man page through
// their own checkers, and every icon compared with the logo on the screen.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These sizes drive both the list of files expected in the tree and the pixel comparison, so a
// size added to the install has to be added here or the tree test reports an unexpected file.
const int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
const std::string kId = TK_APP_ID;

struct Outcome {
  // Stays -1 when the shell did not end by a normal exit, so no real exit code (0 to 255) can be
  // mistaken for that case.
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a caller sees a missing file as failed
// content checks, not as an exception.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command in `dir`, stdout and stderr kept apart.
Outcome Shell(const std::string& command, const fs::path& dir) {
  const fs::path out = dir / ".out", err = dir / ".err";
  // The "&&" keeps the command from running in the wrong folder if cd fails. The paths stand in
  // single quotes, so none may contain one. Input from /dev/null gives a command that reads stdin
  // an immediate end instead of a wait.
  const std::string cmd = "cd '" + dir.string() + "' && " + command + " >'" + out.string() + "' 2>'" +
                          err.string() + "' </dev/null";
  const int rc = std::system(cmd.c_str());
  // The braces evaluate from left to right and both files are read here, before they are removed.
  // Removing them matters because `dir` is often the work folder of the program under test.
  Outcome r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(out), ReadFile(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
}

// A decoded PNG as rows of three bytes per pixel, without padding between the rows.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool Load(const fs::path& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // The format has to be set between the two read calls: PNG_IMAGE_SIZE depends on it, and the
    // second call converts whatever the file holds to it.
    img.format = PNG_FORMAT_RGB;
    w = int(img.width);
    h = int(img.height);
    rgb.resize(PNG_IMAGE_SIZE(img));
    const bool ok = png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
  }
  // Gives 0xRRGGBB with the top byte 0. With w = 32, the pixel (1, 2) starts at byte (2 * 32 + 1)
  // * 3 = 195. There is no range check, so the caller keeps x and y inside the picture.
  uint32_t At(int x, int y) const {
    const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
    return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // trees.
    base_ = fs::temp_directory_path() /
            ("tk_install_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    root_ = base_ / "root";
    work_ = base_ / "work";
    fs::create_directories(root_);
    fs::create_directories(work_);
    // DESTDIR goes in front of the prefix, so the files land in root_/usr while the install itself
    // believes in /usr. If this fails, the assertion keeps the test body from running on a missing
    // tree.
    const Outcome r = Shell("DESTDIR='" + root_.string() + "' '" TK_CMAKE "' --install '" TK_BUILD_DIR
                        "' --prefix /usr",
                        base_);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    usr_ = root_ / "usr";
  }
  void TearDown() override { fs::remove_all(base_); }

  std::string Bin() const { return (usr_ / "bin" / "tonekiln").string(); }
  fs::path Icon(int size) const {
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    return usr_ / "share/icons/hicolor" / dim / "apps" / (kId + ".png");
  }
  fs::path ManPage() const { return usr_ / "share/man/man1/tonekiln.1"; }

  // The installed editor, headless, started in work_ (an empty folder far
  // from the build): the main screen's picture, then File, Settings and
  // " SAVE ", then Quit.
  Outcome StartInWork() const {
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before the program starts. The pointer is moved to (636, 392) before the snapshot, far
    // from the logo pixels the icon test reads.
    std::ofstream(work_ / "run.txt") << "wait 500\nmove 636 392\nwait 50\nsnapshot main.png\n"
                                        "key f\nwait 200\nkey e\nwait 500\nclick 113 228\nwait 500\n"
                                        "key f\nwait 200\nkey q\nwait 500\n";
    return Shell("'" + Bin() + "' --headless --time-limit 60 --script run.txt", work_);
  }

  fs::path base_, root_, work_, usr_;
};

TEST_F(Installed, TheTreeHoldsTheProgramAndItRunsFromAnyFolder) {
  // Only non-directories are collected, relative to root_, and the sets are compared whole: a
  // stray extra file fails as surely as a missing one.
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root_))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), root_).string());
  std::set<std::string> expected = {
      "usr/bin/tonekiln",
      "usr/share/man/man1/tonekiln.1",
      "usr/share/applications/" + kId + ".desktop",
      "usr/share/metainfo/" + kId + ".metainfo.xml",
      "usr/share/icons/hicolor/scalable/apps/" + kId + ".svg",
  };
  for (int size : kIconSizes) expected.insert(fs::relative(Icon(size), root_).string());
  EXPECT_EQ(files, expected);

  Outcome r = Shell("'" + Bin() + "' --version", work_);
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, so this is a "begins with" test.
  EXPECT_EQ(r.out.rfind("tonekiln " TK_VERSION, 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
  for (const char* help : {"-h", "--help"}) {
    r = Shell("'" + Bin() + "' " + help, work_);
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out.rfind("usage: tonekiln [options] [FILE | rip]\n", 0), 0u) << help << ": " << r.out;
  }

  // Drive C: is the folder it starts in: the settings land there.
  r = StartInWork();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(work_ / "main.png"));
  const std::string settings = ReadFile(work_ / "tonekiln.set");
  EXPECT_NE(settings.find("smppath="), std::string::npos) << settings;
  EXPECT_FALSE(fs::exists(work_ / "tkl_hold.tmp"));
}

TEST_F(Installed, DesktopEntryMetainfoAndManPagePassTheirCheckers) {
  const fs::path desktop = usr_ / "share/applications" / (kId + ".desktop");
  Outcome r = Shell("desktop-file-validate '" + desktop.string() + "'", base_);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // A validator may print a warning and still exit with 0, so the output has to be empty as well.
  EXPECT_EQ(r.out + r.err, "") << "warnings count too";
  const std::string entry = ReadFile(desktop);
  // The newlines on both sides demand the whole line, so a longer value or a key that merely ends
  // the same does not pass.
  for (const std::string& line : std::vector<std::string>{"Exec=tonekiln %f", "Icon=" + kId, "Terminal=false", "StartupWMClass=" + kId,
                                 "GenericName=Sample editor",
                                 "Categories=AudioVideo;Audio;AudioVideoEditing;"})
    EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line;
  for (const char* mime : {"audio/x-wav;", "audio/wav;", "audio/flac;", "audio/x-aiff;", "audio/ogg;",
                           "audio/mpeg;", "audio/basic;"})
    EXPECT_NE(entry.find(mime), std::string::npos) << mime;

  const fs::path metainfo = usr_ / "share/metainfo" / (kId + ".metainfo.xml");
  r = Shell("appstreamcli validate --no-net '" + metainfo.string() + "'", base_);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string meta = ReadFile(metainfo);
  EXPECT_NE(meta.find("<id>" + kId + "</id>"), std::string::npos);
  EXPECT_NE(meta.find("<launchable type=\"desktop-id\">" + kId + ".desktop</launchable>"), std::string::npos);
  EXPECT_NE(meta.find("<release version=\"" TK_VERSION "\" date=\""), std::string::npos);

  // The man page renders without a warning, by groff and by man.
  r = Shell("groff -ww -z -man '" + ManPage().string() + "'", base_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  r = Shell("MANWIDTH=80 man -l '" + ManPage().string() + "'", base_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("tonekiln " TK_VERSION), std::string::npos);

  // It describes every option --help lists, and what a user looks up.
  r = Shell("groff -man -Tascii -P-cbou -rHY=0 -rLL=300n '" + ManPage().string() + "'", base_);
  // The page was set with 300-column lines, no hyphenation and no overstriking, so a term searched
  // for below is not split by a line break or mixed with control characters.
  const std::string page = r.out;
  const std::string help = Shell("'" + Bin() + "' --help", base_).out;
  // Exactly two spaces, then the option, so deeper indented continuation lines are passed over. "
  // -h, --help" gives "--help" in group 2.
  const std::regex option(R"(^  (-h, )?(--[a-z-]+))");
  int options = 0;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, option)) continue;
    options++;
    // The option must open an indented line and end at a space or newline. A mention within a
    // sentence does not count, nor does a longer option that begins with the same letters.
    const std::regex heading("\n +(-h, )?" + m[2].str() + "[ \n]");
    EXPECT_TRUE(std::regex_search(page, heading)) << m[2] << " has no entry of its own";
  }
  // Without a minimum, a change in the layout of --help could leave the loop with no matches and
  // the test passing with nothing checked.
  EXPECT_GE(options, 20) << help;
  for (const char* term : {"SYNOPSIS", "tonekiln [options] [FILE | rip]", "-h, --help", "KEYS AND MOUSE", "wheel",
                           "Ctrl+Z", "FILES", "tonekiln.set", "tkl_hold.tmp", "TKL_UNDO.$$$", "TKL_RESC.WAV",
                           "EXIT STATUS", "255", "ENVIRONMENT", "ULTRASND"})
    EXPECT_NE(page.find(term), std::string::npos) << term;
}

TEST_F(Installed, EveryIconSizeIsTheLogoAsTheScreenShowsIt) {
  const Outcome r = StartInWork();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Picture screen;
  ASSERT_TRUE(screen.Load(work_ / "main.png"));
  // The main screen draws the logo at (245, 425); the icon is its columns
  // 8 .. 39 (the first letter) with the logo's grey above and below.
  const int logo_x = 245, logo_y = 425, crop_x = 8, square = 32, top = 6;
  const uint32_t grey = screen.At(logo_x, logo_y);
  // Takes a place in the 32 x 32 square. Rows 0 .. 5 and 26 .. 31 are grey, rows 6 .. 25 are the
  // logo's rows 0 .. 19. So (0, 6) is screen pixel (253, 425) and (31, 25) is (284, 444).
  auto expected = [&](int x, int y) {
    return y < top || y >= top + 20 ? grey : screen.At(logo_x + crop_x + x, logo_y + y - top);
  };
  for (int size : kIconSizes) {
    SCOPED_TRACE(size);
    Picture icon;
    ASSERT_TRUE(icon.Load(Icon(size)));
    // The size is settled before any pixel is read, since At would read outside a smaller picture.
    ASSERT_EQ(icon.w, size);
    ASSERT_EQ(icon.h, size);
    int wrong = 0;
    // Each icon pixel is compared with the square's pixel under its centre, in whole numbers. At
    // size 16, x = 0 gives 1 * 32 / 32 = 1 and x = 15 gives 31; at 32 each x gives itself; at 512,
    // x = 0 .. 15 all give 0 and x = 16 gives 1.
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++)
        wrong += icon.At(x, y) != expected((2 * x + 1) * square / (2 * size), (2 * y + 1) * square / (2 * size));
    EXPECT_EQ(wrong, 0);
  }

  // The SVG paints the same square: its rectangles, filled in order.
  const std::string svg = ReadFile(usr_ / "share/icons/hicolor/scalable/apps" / (kId + ".svg"));
  EXPECT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
  // The starting value has its top byte set, which no colour from At has, so a pixel that no
  // rectangle covers counts as wrong.
  std::vector<uint32_t> painted(square * square, 0xFFFFFFFF);
  // x and y are optional only as a pair, and count as 0 when left out. The attribute order and the
  // capital hex digits are fixed: a rectangle written in another way is not painted here.
  const std::regex rect(R"re(<rect (?:x="(\d+)" y="(\d+)" )?width="(\d+)" height="(\d+)" fill="#([0-9A-F]{6})"/>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const int x0 = m[1].matched ? std::stoi(m[1]) : 0, y0 = m[2].matched ? std::stoi(m[2]) : 0;
    // Cut to the square so that a rectangle reaching past it cannot write outside `painted`. Later
    // rectangles overwrite earlier ones, as SVG paints them.
    for (int y = y0; y < y0 + std::stoi(m[4]) && y < square; y++)
      for (int x = x0; x < x0 + std::stoi(m[3]) && x < square; x++)
        painted[y * square + x] = uint32_t(std::stoul(m[5].str(), nullptr, 16));
  }
  int wrong = 0;
  for (int y = 0; y < square; y++)
    for (int x = 0; x < square; x++) wrong += painted[y * square + x] != expected(x, y);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
