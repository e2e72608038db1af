// tonekiln [machine options] [editor arguments]
//
// The machine's options configure the emulated PC and never reach the
// editor; the rest of the line is the editor's own, behind argv[0]
// "TONEKILN.EXE" as DOS would have started it.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/dos/dos_internal.h"
#include "platform/host/launch_options.h"
#include "platform/host/script.h"
#include "platform/machine/machine.h"

namespace {

// The host file a FILE argument names: the path itself, or in its folder
// the one name that differs only in case (a DOS user types names in any
// case). "" when there is no such file.
std::string HostFileNamed(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return path;
  const fs::path p(path);
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (strcasecmp(e.path().filename().c_str(), p.filename().c_str()) == 0 && e.is_regular_file(ec))
      return e.path().string();
  }
  return "";
}

}  // namespace

// The project's version with the git revision, written at build time.
const char* TonekilnVersion();

int main(int argc, char** argv) {
  MachineOptions options;
  std::vector<std::string> editor_args;
  std::string error;
  switch (machine::ParseLaunchOptions(argc, argv, &options, &editor_args, &error)) {
    case machine::LaunchParse::Help:
      std::fputs(machine::LaunchUsage(), stdout);
      return 0;
    case machine::LaunchParse::Version:
      std::printf("tonekiln %s\n", TonekilnVersion());
      return 0;
    case machine::LaunchParse::Error:
      std::fprintf(stderr, "tonekiln: %s\n", error.c_str());
      return 2;
    case machine::LaunchParse::Run:
      break;
  }
  // A bad script is found before the machine powers on, so that a test's
  // typo never turns into a run that waits for input that will not come.
  if (!options.script.empty()) {
    std::vector<machine::ScriptStep> steps;
    if (!machine::LoadScriptFile(options.script, &steps, &error)) {
      std::fprintf(stderr, "tonekiln: %s\n", error.c_str());
      return 2;
    }
  }

  // A file to load must be there before the machine starts.
  std::string file;
  if (!editor_args.empty() && editor_args[0] != "rip") {
    file = HostFileNamed(editor_args[0]);
    if (file.empty()) {
      std::fprintf(stderr, "tonekiln: %s: no such file\n", editor_args[0].c_str());
      return 2;
    }
  }

  options.window_icon_size = 64;
  options.window_icon.resize(64 * 64);
  IconRgb(64, options.window_icon.data());
  machine::Start(options);
  // A file named on the host's command line reaches the editor under the
  // DOS path it lists by, so that a long or lower-case host name opens as
  // the chooser would show it; a file outside C: is on the drive its folder
  // is mapped as (D:).
  if (!file.empty()) {
    const std::string dos = machine::DosPathOfHostFile(file);
    if (!dos.empty()) editor_args[0] = dos;
  }

  static char program[] = "TONEKILN.EXE";
  std::vector<char*> args;
  args.push_back(program);
  for (std::string& a : editor_args) args.push_back(a.data());
  args.push_back(nullptr);
  const int status = EditorMain(static_cast<int>(args.size()) - 1, args.data());
  // exit(), not return: the machine stops from its atexit handler, after
  // anything the editor registered itself.
  std::exit(status);
}
