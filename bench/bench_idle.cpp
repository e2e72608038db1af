// The CPU an idle live editor uses on its main screen: the real binary in a
// live window (under Xvfb when it is installed, else SDL's dummy video
// driver), left alone for 10 s after start-up. The child's user + system time
// over that window comes from /proc/<pid>/stat; wait4's rusage gives the whole
// run, start-up included.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// user + system seconds of a process (its /proc/<pid>/stat) or, with a
// thread id, of that thread alone (/proc/<pid>/task/<tid>/stat).
static double CpuSeconds(pid_t pid, pid_t tid = 0) {
  std::string path = "/proc/" + std::to_string(pid) + (tid ? "/task/" + std::to_string(tid) : "") + "/stat";
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

static pid_t Spawn(const char* path, char* const argv[]) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", 1);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execv(path, argv);
    _exit(127);
  }
  return pid;
}

static void BM_IdleEditor(benchmark::State& state) {
  const bool xvfb = access("/usr/bin/Xvfb", X_OK) == 0 && getenv("TK_IDLE_DUMMY") == nullptr;
  pid_t server = -1;
  if (xvfb) {
    static char a0[] = "Xvfb", a1[] = ":97", a2[] = "-screen", a3[] = "0", a4[] = "1280x1024x24", a5[] = "-nolisten", a6[] = "tcp";
    char* args[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
    server = Spawn("/usr/bin/Xvfb", args);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    setenv("DISPLAY", ":97", 1);
    unsetenv("SDL_VIDEODRIVER");
  } else {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  double idle_cpu = 0, editor_cpu = 0, total_cpu = 0;
  for (auto _ : state) {
    static char b0[] = TK_TONEKILN_BIN;
    char* args[] = {b0, nullptr};
    pid_t pid = Spawn(TK_TONEKILN_BIN, args);
    std::this_thread::sleep_for(std::chrono::seconds(3));   // start-up and the first frames
    double before = CpuSeconds(pid), editorBefore = CpuSeconds(pid, pid);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    double after = CpuSeconds(pid), editorAfter = CpuSeconds(pid, pid);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kill(pid, SIGKILL);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    idle_cpu = before >= 0 && after >= 0 ? (after - before) / wall : -1;
    editor_cpu = editorBefore >= 0 && editorAfter >= 0 ? (editorAfter - editorBefore) / wall : -1;
    total_cpu = (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
                ru.ru_stime.tv_usec / 1e6;
  }
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  state.counters["idle_cpu_percent_of_one_core"] = idle_cpu * 100;
  // The editor's own thread (main loop, drawing, idle sleep); the rest is the
  // audio thread rendering the card.
  state.counters["editor_thread_cpu_percent"] = editor_cpu * 100;
  state.counters["run_cpu_s_incl_startup"] = total_cpu;
  state.SetLabel(xvfb ? "live window under Xvfb" : "live, SDL dummy video driver");
}
BENCHMARK(BM_IdleEditor)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
