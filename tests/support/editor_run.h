// The real editor run as a program in a folder of its own, the way the tests
// that drive it from outside start it: the folder is the current directory
// (and, headless, drive C: and the snapshots' place), a script is written
// into it as run.txt, and what the program printed comes back with its exit
// status.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace tkrun {

namespace fs = std::filesystem;

// A path as one shell word.
inline std::string Quote(const fs::path& p) {
  std::string q = "'";
  for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A folder under the temporary one, named for this process and `name`,
// empty when made and removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& name)
      : path_(fs::temp_directory_path() / ("tk_" + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  operator const fs::path&() const { return path_; }
  fs::path operator/(const fs::path& p) const { return path_ / p; }

 private:
  fs::path path_;
};

struct Outcome {
  bool started = false;   // whether the shell that runs it could be started
  int status = -1;        // the exit status; -1 when it did not exit (killed) or never started
  std::string out;        // standard output and error, in the order printed
};

struct Call {
  std::string args;     // the editor's options and arguments, as shell words
  std::string script;   // not empty: written to <dir>/run.txt and passed as --script
  std::string env;      // shell assignments for this run only ("SDL_AUDIODRIVER=disk ...")
  int killAfterS = 0;   // > 0: killed after this many seconds of real time
  // Standard output and input to /dev/null, `out` standard error alone.
  bool errorsOnly = false;
};

inline std::string EditorBinary() {
#ifdef TK_TONEKILN_BIN
  return TK_TONEKILN_BIN;
#else
  return "";
#endif
}

// The shell words that start the call's program, its script in dir.
inline std::string ProgramLine(const fs::path& dir, const Call& c) {
  std::string cmd;
  if (!c.env.empty()) cmd += c.env + " ";
  if (c.killAfterS > 0) cmd += "timeout -s KILL " + std::to_string(c.killAfterS) + " ";
  cmd += Quote(EditorBinary()) + " " + c.args;
  if (!c.script.empty()) cmd += " --script " + Quote(dir / "run.txt");
  return cmd;
}

inline std::string HeadlessArgs(const fs::path& dir, double limitS, const std::string& options) {
  return "--headless --drive-c " + Quote(dir) + " --snapshots " + Quote(dir) + " --time-limit " +
         std::to_string(limitS) + (options.empty() ? "" : " " + options);
}

// Runs a shell command and gives its standard output; *status is its wait
// status (-1 when it could not be started).
inline std::string ShellOutput(const std::string& cmd, int* status = nullptr) {
  std::string out;
  if (status) *status = -1;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  if (status) *status = st;
  return out;
}

// Runs the call with dir as the current directory.
inline Outcome Run(const fs::path& dir, const Call& c) {
  Outcome r;
  if (EditorBinary().empty()) {
    r.out = "no editor binary in this build";
    return r;
  }
  if (!c.script.empty()) std::ofstream(dir / "run.txt") << c.script;
  std::string cmd = "cd " + Quote(dir) + " && " + ProgramLine(dir, c);
  cmd += c.errorsOnly ? " 2>&1 >/dev/null </dev/null" : " 2>&1";
  int st;
  r.out = ShellOutput(cmd, &st);
  r.started = st != -1;
  r.status = r.started && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The usual run: headless, dir drive C: and the snapshots' folder, the
// script, stopped with status 3 after limitS of machine time.
inline Outcome RunHeadless(const fs::path& dir, const std::string& script, const std::string& options = "",
                           double limitS = 120) {
  Call c;
  c.args = HeadlessArgs(dir, limitS, options);
  c.script = script;
  return Run(dir, c);
}

// Starts the headless run in the background, its output going to
// <dir>/out.txt; the process id is the editor's own, for signals. The caller
// waits for it.
inline pid_t SpawnHeadless(const fs::path& dir, const std::string& script, const std::string& options = "",
                           double limitS = 100000) {
  std::ofstream(dir / "run.txt") << script;
  Call c;
  c.args = HeadlessArgs(dir, limitS, options);
  c.script = script;
  const std::string cmd = "exec " + ProgramLine(dir, c) + " >out.txt 2>&1";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(99);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
    _exit(98);
  }
  return pid;
}

// A file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

}  // namespace tkrun
