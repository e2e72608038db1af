// DOS file services over a host folder: the name rules, the listing, the
// confinement to C:'s folder, handles and their error codes, drives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"
#include "platform/dosfs.h"
#include "platform/machine/machine.h"

namespace fs = std::filesystem;

namespace {

class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tk_dos_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    c_ = base_ / "c";
    fs::create_directory(c_);
    Restart();
  }
  void TearDown() override {
    machine::Stop();
    fs::remove_all(base_);
  }
  void Restart() {
    MachineOptions o;
    o.headless = true;
    o.card = false;
    o.mouse = false;
    o.drive_c = c_.string();
    machine::Start(o);
  }
  void Put(const std::string& rel, const std::string& text) {
    fs::create_directories((c_ / rel).parent_path());
    std::ofstream(c_ / rel, std::ios::binary) << text;
  }
  std::string Host(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The whole listing of a search, "NAME" for files and "NAME/" for folders.
  std::vector<std::string> List(const char* pattern, unsigned attrib) {
    std::vector<std::string> names;
    find_t f;
    for (unsigned r = _dos_findfirst(pattern, attrib, &f); r == 0; r = _dos_findnext(&f))
      names.push_back(std::string(f.name) + ((f.attrib & _A_SUBDIR) ? "/" : ""));
    return names;
  }
  // Contents through DOS, or "!<code>" when the open fails.
  std::string Read(const char* path) {
    int h;
    if (unsigned r = _dos_open(path, O_RDONLY_DOS, &h)) return "!" + std::to_string(r);
    char buf[256];
    unsigned done = 0;
    EXPECT_EQ(_dos_read(h, buf, sizeof buf, &done), 0u);
    EXPECT_EQ(_dos_close(h), 0u);
    return std::string(buf, done);
  }

  fs::path base_, c_;
};

using Names = std::vector<std::string>;

TEST_F(DosFiles, NamesAreListedUpperCaseAndFoundWithoutRegardToCase) {
  Put("readme.txt", "r");
  Put("Song.Wav", "song");
  fs::create_directory(c_ / "samples");
  Put("samples/kick.snd", "kick");

  EXPECT_EQ(List("*.*", 0), (Names{"README.TXT", "SONG.WAV"}));
  for (const char* path : {"song.wav", "SONG.WAV", "sOnG.wAv", "C:\\Song.wav", "c:/song.wav",
                           "\\SONG.WAV", "SAMPLES\\..\\SONG.WAV", "samples/../song.wav"})
    EXPECT_EQ(Read(path), "song") << path;
  EXPECT_EQ(Read("Samples\\KICK.SND"), "kick");
  EXPECT_EQ(Read("C:\\SAMPLES/kick.snd"), "kick");
}

TEST_F(DosFiles, NamesThatDoNotFitGetUniqueAliasesThatStayForTheRun) {
  Put("longname_one.wav", "one");
  Put("longname_two.wav", "two");
  Put("FOO.WAV", "upper");
  Put("foo.wav", "lower");
  Put("my song.wav", "space");
  Put("a.b.c", "dots");
  Put("sample.wave", "wave");
  Put("LONGNA~1.WAV", "real");   // a real 8.3 name that an alias must not take

  EXPECT_EQ(List("*.*", 0), (Names{"AB~1.C", "FOO.WAV", "FOO~1.WAV", "LONGNA~1.WAV",
                                   "LONGNA~2.WAV", "LONGNA~3.WAV", "MYSONG~1.WAV",
                                   "SAMPLE~1.WAV"}));
  EXPECT_EQ(Read("LONGNA~1.WAV"), "real");
  EXPECT_EQ(Read("longna~2.wav"), "one");
  EXPECT_EQ(Read("LONGNA~3.WAV"), "two");
  EXPECT_EQ(Read("FOO.WAV"), "upper");
  EXPECT_EQ(Read("FOO~1.WAV"), "lower");
  EXPECT_EQ(Read("MYSONG~1.WAV"), "space");
  EXPECT_EQ(Read("SAMPLE~1.WAV"), "wave");

  // A new long name sorting first takes the next free number; the old ones stay.
  Put("longname_aaa.wav", "aaa");
  EXPECT_EQ(Read("LONGNA~2.WAV"), "one");
  EXPECT_EQ(Read("LONGNA~4.WAV"), "aaa");

  // Writing through an alias writes the long-named host file.
  int h;
  ASSERT_EQ(_dos_creat("LONGNA~3.WAV", _A_NORMAL, &h), 0u);
  unsigned done;
  ASSERT_EQ(_dos_write(h, "new", 3, &done), 0u);
  ASSERT_EQ(_dos_close(h), 0u);
  EXPECT_EQ(Host(c_ / "longname_two.wav"), "new");
}

TEST_F(DosFiles, AttributesChooseFoldersAndDotEntriesAppearBelowTheRootOnly) {
  Put("b.wav", "b");
  Put("sub/inner/x.snd", "x");
  Put("sub/a.wav", "a");
  Put(".hidden", "h");
  fs::create_directory(c_ / ".git");

  EXPECT_EQ(List("*.*", _A_SUBDIR), (Names{"B.WAV", "SUB/"}));
  EXPECT_EQ(List("*.*", 0), (Names{"B.WAV"}));
  EXPECT_EQ(List("SUB\\*.*", _A_SUBDIR), (Names{"./", "../", "A.WAV", "INNER/"}));
  EXPECT_EQ(List("SUB\\*.*", 0), (Names{"A.WAV"}));
  EXPECT_EQ(List("*.*", _A_SUBDIR | _A_HIDDEN), (Names{"B.WAV", "GIT~1/", "HIDDEN~1", "SUB/"}));

  find_t f;
  ASSERT_EQ(_dos_findfirst("SUB", _A_SUBDIR, &f), 0u);
  EXPECT_EQ(f.attrib, _A_SUBDIR);   // exactly 16: the file chooser's test for a folder
  EXPECT_EQ(f.size, 0);
  ASSERT_EQ(_dos_findfirst("b.wav", 0, &f), 0u);
  EXPECT_EQ(f.size, 1);
  EXPECT_FALSE(f.attrib & _A_SUBDIR);
  EXPECT_EQ(_dos_findnext(&f), unsigned{DOS_ENMFILE});
  EXPECT_EQ(_dos_findfirst("*.XYZ", 0, &f), unsigned{DOS_ENOFILE});
  EXPECT_EQ(_dos_findfirst("NOPE\\*.*", 0, &f), unsigned{DOS_ENOPATH});
}

TEST_F(DosFiles, PatternsFollowTheEightDotThreeFields) {
  for (const char* n : {"A.SND", "AB.SND", "ABC.SND", "B.WAV", "NOEXT", "ABCDEFGH.WAV"}) Put(n, n);
  struct Case {
    const char* pattern;
    Names want;
  } cases[] = {
      {"*.WAV", {"ABCDEFGH.WAV", "B.WAV"}},
      {"*.snd", {"A.SND", "AB.SND", "ABC.SND"}},
      {"A?.SND", {"A.SND", "AB.SND"}},   // ? also matches the blank after a short name
      {"A*.*", {"A.SND", "AB.SND", "ABC.SND", "ABCDEFGH.WAV"}},
      {"*.", {"NOEXT"}},
      {"*", {"A.SND", "AB.SND", "ABC.SND", "ABCDEFGH.WAV", "B.WAV", "NOEXT"}},
      {"ABCDEFGHIJ.WAV", {"ABCDEFGH.WAV"}},   // cut to 8.3 as DOS cuts it
      {"?.*", {"A.SND", "B.WAV"}},
  };
  for (const Case& c : cases) EXPECT_EQ(List(c.pattern, 0), c.want) << c.pattern;
}

TEST_F(DosFiles, NothingAboveOrOutsideDriveCIsReachable) {
  std::ofstream(base_ / "secret.txt") << "secret";
  fs::create_directory(base_ / "outside");
  std::ofstream(base_ / "outside" / "o.txt") << "o";
  Put("sub/in.txt", "in");
  fs::create_directory_symlink(base_ / "outside", c_ / "out");
  fs::create_symlink(base_ / "secret.txt", c_ / "leak.txt");
  fs::create_directory_symlink(c_ / "sub", c_ / "alias");

  EXPECT_EQ(Read("..\\secret.txt"), "!2");
  EXPECT_EQ(Read("\\..\\..\\secret.txt"), "!2");
  EXPECT_EQ(Read("LEAK.TXT"), "!2");
  EXPECT_EQ(Read("OUT\\O.TXT"), "!3");
  EXPECT_EQ(Read("ALIAS\\IN.TXT"), "in");   // a link that stays inside is followed
  EXPECT_EQ(List("*.*", _A_SUBDIR), (Names{"ALIAS/", "SUB/"}));

  EXPECT_EQ(_dos_chdir(".."), 0u);           // '..' at the root stays at the root
  EXPECT_EQ(_dos_chdir("..\\.."), 0u);
  char dir[80] = "x";
  EXPECT_EQ(getcurdir(0, dir), 0);
  EXPECT_STREQ(dir, "");
  EXPECT_EQ(_dos_chdir("OUT"), unsigned{DOS_ENOPATH});

  // Neither creating nor deleting nor renaming reaches through the outside link,
  // even under its exact host name.
  int h;
  EXPECT_EQ(_dos_creat("leak.txt", _A_NORMAL, &h), unsigned{DOS_EACCES});
  EXPECT_EQ(_dos_delete("leak.txt"), unsigned{DOS_ENOFILE});
  EXPECT_EQ(_dos_rename("leak.txt", "MINE.TXT"), unsigned{DOS_ENOFILE});
  EXPECT_EQ(Host(base_ / "secret.txt"), "secret");
  EXPECT_TRUE(fs::is_symlink(c_ / "leak.txt"));
}

TEST_F(DosFiles, HandlesReadWriteSeekAndReportErrorsAsCodes) {
  int h;
  ASSERT_EQ(_dos_creat("data.bin", _A_NORMAL, &h), 0u);
  unsigned done = 99;
  ASSERT_EQ(_dos_write(h, "0123456789", 10, &done), 0u);
  EXPECT_EQ(done, 10u);
  long pos = -1;
  ASSERT_EQ(_dos_seek(h, 4, DOS_SEEK_SET, &pos), 0u);
  EXPECT_EQ(pos, 4);
  char buf[16] = {};
  ASSERT_EQ(_dos_read(h, buf, 16, &done), 0u);   // a read past the end is short, not an error
  EXPECT_EQ(std::string(buf, done), "456789");
  ASSERT_EQ(_dos_seek(h, -3, DOS_SEEK_END, &pos), 0u);
  EXPECT_EQ(pos, 7);
  ASSERT_EQ(_dos_write(h, "", 0, &done), 0u);      // no bytes: the file ends here
  long length = 0;
  ASSERT_EQ(_dos_filelength(h, &length), 0u);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(_dos_commit(h), 0u);
  EXPECT_EQ(_dos_close(h), 0u);
  EXPECT_EQ(Host(c_ / "data.bin"), "0123456");    // created with the name as written

  // creat truncates; creatnew refuses an existing file.
  ASSERT_EQ(_dos_creat("DATA.BIN", _A_NORMAL, &h), 0u);
  EXPECT_EQ(_dos_close(h), 0u);
  EXPECT_EQ(Host(c_ / "data.bin"), "");
  EXPECT_EQ(_dos_creatnew("Data.Bin", _A_NORMAL, &h), unsigned{DOS_EFILEEXISTS});

  // Access modes hold.
  ASSERT_EQ(_dos_open("DATA.BIN", O_RDONLY_DOS, &h), 0u);
  EXPECT_EQ(_dos_write(h, "x", 1, &done), unsigned{DOS_EACCES});
  EXPECT_EQ(_dos_close(h), 0u);
  ASSERT_EQ(_dos_open("DATA.BIN", O_WRONLY_DOS, &h), 0u);
  EXPECT_EQ(_dos_read(h, buf, 1, &done), unsigned{DOS_EACCES});
  EXPECT_EQ(_dos_close(h), 0u);

  struct Case {
    unsigned got, want;
    const char* what;
  } cases[] = {
      {_dos_open("MISSING.WAV", O_RDONLY_DOS, &h), DOS_ENOFILE, "missing file"},
      {_dos_open("NODIR\\A.WAV", O_RDONLY_DOS, &h), DOS_ENOPATH, "missing folder"},
      {_dos_open("A:\\A.WAV", O_RDONLY_DOS, &h), DOS_ENOPATH, "absent drive"},
      {_dos_open("DATA.BIN", 7, &h), DOS_EACCES, "bad access code"},
      {_dos_creat("BAD|NAME.WAV", _A_NORMAL, &h), DOS_EACCES, "character DOS refuses"},
      {_dos_read(42, buf, 1, &done), DOS_EBADF, "read, bad handle"},
      {_dos_write(1, buf, 1, &done), DOS_EBADF, "write, device handle"},
      {_dos_close(h + 1000), DOS_EBADF, "close, bad handle"},
      {_dos_delete("MISSING.WAV"), DOS_ENOFILE, "delete missing"},
      {_dos_rename("MISSING.WAV", "X.WAV"), DOS_ENOFILE, "rename missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(DosFiles, AFullDiskShowsAsAShortWrite) {
  // A file-size limit stands in for the full disk: the host's write stops
  // short, then fails, as it does on a disk that fills up.
  int h;
  ASSERT_EQ(_dos_creat("BIG.BIN", _A_NORMAL, &h), 0u);
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  char buf[300] = {};
  unsigned done = 0, more = 99;
  const unsigned r1 = _dos_write(h, buf, sizeof buf, &done);
  const unsigned r2 = _dos_write(h, buf, sizeof buf, &more);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r1, 0u);
  EXPECT_EQ(done, 100u);
  EXPECT_EQ(r2, 0u);
  EXPECT_EQ(more, 0u);
  EXPECT_EQ(_dos_close(h), 0u);
  EXPECT_EQ(fs::file_size(c_ / "BIG.BIN"), 100u);
}

TEST_F(DosFiles, RenameReplacesTheTargetAndDeleteRemoves) {
  Put("song.wav", "old");
  Put("song.tmp", "new");
  EXPECT_EQ(_dos_rename("SONG.TMP", "SONG.WAV"), 0u);   // the safe save's last step
  EXPECT_EQ(Read("SONG.WAV"), "new");
  EXPECT_FALSE(fs::exists(c_ / "song.tmp"));
  EXPECT_EQ(List("*.*", 0), (Names{"SONG.WAV"}));

  fs::create_directory(c_ / "sub");
  EXPECT_EQ(_dos_rename("SONG.WAV", "SUB\\MOVED.WAV"), 0u);
  EXPECT_EQ(Read("SUB\\MOVED.WAV"), "new");
  EXPECT_EQ(_dos_delete("sub\\moved.wav"), 0u);
  EXPECT_EQ(_dos_delete("SUB"), unsigned{DOS_EACCES});
  EXPECT_TRUE(fs::is_empty(c_ / "sub"));
}

TEST_F(DosFiles, HandlesRunOutAndComeBack) {
  Put("a.wav", "a");
  std::vector<int> open;
  int h;
  unsigned r;
  while ((r = _dos_open("A.WAV", O_RDONLY_DOS, &h)) == 0) open.push_back(h);
  EXPECT_EQ(r, unsigned{DOS_EMFILE});
  EXPECT_GE(open.size(), 10u);
  EXPECT_EQ(std::set<int>(open.begin(), open.end()).size(), open.size());
  EXPECT_EQ(_dos_close(open.back()), 0u);
  EXPECT_EQ(_dos_open("A.WAV", O_RDONLY_DOS, &h), 0u);
  EXPECT_EQ(h, open.back());
  // A restart gives every handle back.
  Restart();
  EXPECT_EQ(_dos_open("A.WAV", O_RDONLY_DOS, &h), 0u);
}

TEST_F(DosFiles, DrivesAndTheCurrentDirectory) {
  Put("music/loops/x.wav", "x");
  EXPECT_EQ(getdisk(), 2);
  // A: is a floppy drive with no disk: it can be current, nothing on it can be read.
  EXPECT_EQ(setdisk(0), 26);
  EXPECT_EQ(getdisk(), 0);
  int fd;
  EXPECT_NE(_dos_open("X.WAV", O_RDONLY_DOS, &fd), 0u);
  char none[24];
  EXPECT_NE(_dos_getcwd(none, sizeof none), 0u);
  find_t f;
  EXPECT_NE(_dos_findfirst("*.*", _A_SUBDIR, &f), 0u);
  // Drives that do not exist leave the current one.
  setdisk(7);
  EXPECT_EQ(getdisk(), 0);
  setdisk(2);
  EXPECT_EQ(getdisk(), 2);

  char dir[80];
  EXPECT_EQ(_dos_chdir("MUSIC\\LOOPS"), 0u);
  EXPECT_EQ(getcurdir(0, dir), 0);
  EXPECT_STREQ(dir, "MUSIC\\LOOPS");
  EXPECT_EQ(getcurdir(3, dir), 0);
  EXPECT_STREQ(dir, "MUSIC\\LOOPS");
  EXPECT_EQ(getcurdir(1, dir), -1);
  EXPECT_EQ(Read("X.WAV"), "x");
  EXPECT_EQ(List("..\\*.*", _A_SUBDIR), (Names{"./", "../", "LOOPS/"}));

  char cwd[24];
  ASSERT_EQ(_dos_getcwd(cwd, sizeof cwd), 0u);
  EXPECT_STREQ(cwd, "C:\\MUSIC\\LOOPS");
  char tiny[8] = "keep";
  EXPECT_NE(_dos_getcwd(tiny, sizeof tiny), 0u);
  EXPECT_STREQ(tiny, "keep");   // too small: left as it was

  EXPECT_EQ(_dos_chdir("..\\.."), 0u);
  ASSERT_EQ(_dos_getcwd(cwd, sizeof cwd), 0u);
  EXPECT_STREQ(cwd, "C:\\");
  EXPECT_EQ(_dos_chdir("C:\\MUSIC"), 0u);
  EXPECT_EQ(_dos_chdir("\\"), 0u);
  EXPECT_EQ(getcurdir(0, dir), 0);
  EXPECT_STREQ(dir, "");

  const unsigned bad_drive = _dos_chdir("A:\\");
  EXPECT_TRUE(bad_drive == DOS_ENOPATH || bad_drive == DOS_EINVDRV);
  EXPECT_EQ(_dos_chdir("NOWHERE"), unsigned{DOS_ENOPATH});
  EXPECT_EQ(_dos_chdir("MUSIC\\LOOPS\\X.WAV"), unsigned{DOS_ENOPATH});
}

// Aliases take the lowest free number for their shape: past ~9 the base
// gives up a letter, names already there are stepped over, and bases that
// differ only beyond the letters an alias keeps share its numbers.
TEST(DosNames, AliasesTakeTheLowestFreeNumber) {
  machine::DosNameTable t;
  ASSERT_TRUE(t.Take("LONGN~11.WAV"));
  ASSERT_TRUE(t.Take("LONGNA~3.WAV"));
  EXPECT_FALSE(t.Take("LONGNA~3.WAV"));
  std::vector<std::string> got;
  for (int i = 0; i < 12; ++i) got.push_back(t.Alias("longname_" + std::to_string(i) + ".wav"));
  EXPECT_EQ(got, (std::vector<std::string>{"LONGNA~1.WAV", "LONGNA~2.WAV", "LONGNA~4.WAV", "LONGNA~5.WAV",
                                           "LONGNA~6.WAV", "LONGNA~7.WAV", "LONGNA~8.WAV", "LONGNA~9.WAV",
                                           "LONGN~10.WAV", "LONGN~12.WAV", "LONGN~13.WAV", "LONGN~14.WAV"}));
  EXPECT_EQ(t.Alias("longnamed.aiff"), "LONGNA~1.AIF") << "another extension, other numbers";
  EXPECT_EQ(t.Alias("LONGNAXY_other.wav"), "LONGN~15.WAV") << "another base with the same first letters";
  EXPECT_EQ(t.Alias(".profile"), "PROFIL~1");
  EXPECT_EQ(t.Alias("..."), "_~1");
}

TEST(DosEnvironment, UltrasndNamesTheCardUnlessSetOrUnset) {
  MachineOptions o;
  o.headless = true;
  o.card = false;
  o.mouse = false;
  unsetenv("ULTRASND");
  o.card_port = 0x240;
  machine::Start(o);
  ASSERT_NE(getenv("ULTRASND"), nullptr);
  EXPECT_STREQ(getenv("ULTRASND"), "240,1,1,11,5");

  o.card_port = 0x220;   // our own value follows the machine
  machine::Start(o);
  EXPECT_STREQ(getenv("ULTRASND"), "220,1,1,11,5");

  o.unset_ultrasnd = true;
  machine::Start(o);
  EXPECT_EQ(getenv("ULTRASND"), nullptr);

  setenv("ULTRASND", "260,3,3,7,7", 1);   // the user's value stays
  o.unset_ultrasnd = false;
  machine::Start(o);
  EXPECT_STREQ(getenv("ULTRASND"), "260,3,3,7,7");
  unsetenv("ULTRASND");
  machine::Stop();
}

}  // namespace

namespace {

// Folders outside C: mapped as drives from D: on: the same rules there, a
// folder mapped once keeps its letter, C: keeps its own current directory,
// and nothing moves from one drive to another.
TEST_F(DosFiles, MappedFoldersAreDrivesOfTheirOwn) {
  const fs::path far = base_ / "far away", other = base_ / "other";
  fs::create_directories(far / "sub");
  fs::create_directories(other);
  std::ofstream(far / "my song.flac", std::ios::binary) << "flac";
  std::ofstream(far / "sub" / "x.wav", std::ios::binary) << "x";
  std::ofstream(other / "b.wav", std::ios::binary) << "b";
  Put("a.wav", "a");
  ASSERT_EQ(_dos_chdir("\\"), 0u);

  EXPECT_EQ(machine::DosPathOfHostFile((c_ / "a.wav").string()), "C:\\A.WAV");
  EXPECT_EQ(machine::DosPathOfHostFile((far / "my song.flac").string()), "D:\\MYSONG~1.FLA");
  EXPECT_EQ(machine::DosPathOfHostFile((far / "sub" / "x.wav").string()), "D:\\SUB\\X.WAV") << "inside D: already";
  EXPECT_EQ(machine::DosPathOfHostFile((other / "b.wav").string()), "E:\\B.WAV");
  EXPECT_EQ(machine::MapHostFolder(far.string()), "D:\\");
  EXPECT_EQ(machine::DosPathOfHostFile((base_ / "nothing.wav").string()), "");

  EXPECT_EQ(Read("D:\\mysong~1.fla"), "flac");
  EXPECT_EQ(Read("e:b.wav"), "b");
  EXPECT_EQ(Read("F:\\B.WAV"), "!3");
  EXPECT_EQ(List("D:\\*.*", _A_SUBDIR), (Names{"MYSONG~1.FLA", "SUB/"}));
  setdisk(3);
  EXPECT_EQ(getdisk(), 3);
  ASSERT_EQ(_dos_chdir("SUB"), 0u);
  char cwd[80];
  ASSERT_EQ(_dos_getcwd(cwd, sizeof cwd), 0u);
  EXPECT_STREQ(cwd, "D:\\SUB");
  EXPECT_EQ(Read("x.wav"), "x");
  EXPECT_EQ(Read("C:a.wav"), "a") << "C: keeps its own current directory";
  int h;
  ASSERT_EQ(_dos_creatnew("NEW.WAV", _A_NORMAL, &h), 0u);
  EXPECT_EQ(_dos_close(h), 0u);
  EXPECT_TRUE(fs::exists(far / "sub" / "NEW.WAV"));
  EXPECT_EQ(_dos_rename("NEW.WAV", "C:\\NEW.WAV"), (unsigned)DOS_ENOTSAMEDEVICE);
  EXPECT_EQ(_dos_rename("NEW.WAV", "D:\\MOVED.WAV"), 0u);
  EXPECT_TRUE(fs::exists(far / "MOVED.WAV"));
  EXPECT_EQ(_dos_chdir("D:\\..\\.."), 0u);
  ASSERT_EQ(_dos_getcwd(cwd, sizeof cwd), 0u);
  EXPECT_STREQ(cwd, "D:\\") << "'..' stops at D:'s root";
  setdisk(6);
  EXPECT_EQ(getdisk(), 3) << "an unmapped drive leaves the current one";
  setdisk(2);
  ASSERT_EQ(_dos_getcwd(cwd, sizeof cwd), 0u);
  EXPECT_STREQ(cwd, "C:\\");
}

}  // namespace
