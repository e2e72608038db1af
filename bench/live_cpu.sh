#!/usr/bin/env bash
# The CPU a live editor window costs, case by case: the real binary under
# Xvfb with dummy audio, driven by an input script, its process and its
# editor thread (the main thread: tid = pid) sampled from /proc over a fixed
# interval once the case has settled.
#
#   bash bench/live_cpu.sh [BINARY] [options]
#     --scales "1 2"            window scales to measure (default: 1 2)
#     --renderers "software default"   SDL_RENDER_DRIVER=software, none set (the
#                               editor's own choice), or any other SDL driver name (opengl, ...)
#     --cases "idle all loop all-spectral loop-spectral monitor drag block menu dialog arrow"
#                               the modal cases: the volume slider's thumb dragged to and fro,
#                               a block marked to and fro, the pointer moving over the open
#                               Effects menu and inside the Set volume dialog, the waveform's
#                               scroll arrow held
#     --seconds S               length of each sample window (default 6)
#     --runs N                  samples per case; the median is printed (default 3)
#     --cpu N|none              pin the editor to this core (default: the last one), or
#                               leave it free (a GL driver's own threads then show)
#     --threads                 also print every thread's share
#                               (the resident memory, "rss MB", is printed always)
#     --rate                    also count, through uprobes (root and perf), the pictures
#                               presented and the main-loop passes per second; the probes'
#                               traps cost CPU of their own, so take CPU figures without it
#
# Targets (software renderer, scale 1): playing under 5 % of a core for the
# process and 3 % for the editor thread, monitoring under 10 %, idle under 1 %,
# each modal case under 5 %.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bin=${here}/build/test/tonekiln
if [[ $# -gt 0 && $1 != --* ]]; then bin=$1; shift; fi
scales="1 2"
renderers="software default"
cases="idle all loop all-spectral loop-spectral monitor drag block menu dialog arrow"
seconds=6
runs=3
cpu=$(( $(nproc) - 1 ))
show_threads=0
rate=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --scales) scales=$2; shift 2 ;;
    --renderers) renderers=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --threads) show_threads=1; shift ;;
    --rate) rate=1; shift ;;
    *) echo "live_cpu.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x $bin ]] || { echo "live_cpu.sh: no editor at $bin (build first)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "live_cpu.sh: Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
editor_pid=
cleanup() {
  [[ $rate == 1 ]] && perf probe -q -d 'tklive:*' 2>/dev/null || true
  [[ -n $editor_pid ]] && kill -KILL "$editor_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, large enough for scale 2.
display=
for n in $(seq 140 180); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  if kill -0 "$xvfb_pid" 2>/dev/null; then display=":$n"; break; fi
  xvfb_pid=
done
[[ -n $display ]] || { echo "live_cpu.sh: could not start Xvfb" >&2; exit 2; }

# The sample: the card's whole 1 MB, a tone with some noise (about 47 s at
# the editor's default rate, longer than any case), taken with "rip"; and
# the line input's tape for the sampling window.
python3 - "$work" <<'EOF'
import math, random, sys, struct, wave
d = sys.argv[1]
random.seed(1)
n = 1024 * 1024
data = bytes((int(90 * math.sin(2 * math.pi * 440 * i / 22050) + random.randint(-20, 20)) & 0xFF) for i in range(n))
open(d + "/card.img", "wb").write(data)
w = wave.open(d + "/line.wav", "wb")
w.setnchannels(1); w.setsampwidth(1); w.setframerate(22050)
# The line input rises and falls twice a second, so that the level meter moves.
w.writeframes(bytes((128 + int(60 * (0.55 + 0.45 * math.sin(2 * math.pi * 2 * i / 22050)) * math.sin(2 * math.pi * 300 * i / 22050))) & 0xFF
                    for i in range(22050 * 60)))
w.close()
EOF

# The pointer to and fro along a line from (x0, y0) to (x1, y1), a move a
# refresh, for longer than start-up and a sample window take.
to_and_fro() {
  local x0=$1 y0=$2 x1=$3 y1=$4 i t
  for i in $(seq 0 719); do
    t=$(( i % 60 )); (( t > 30 )) && t=$(( 60 - t ))
    printf 'move %d %d\nwait 16\n' $(( x0 + (x1 - x0) * t / 30 )) $(( y0 + (y1 - y0) * t / 30 ))
  done
}

script_for() {
  case $1 in
    idle) printf 'wait 500\n' ;;
    all|all-spectral) printf 'wait 1000\nkey a\n' ;;
    # Loop on, the loop's end handle dragged to about 2 s into the sample, Loop.
    loop|loop-spectral)
      printf 'wait 1000\nclick 445 384\nwait 300\nmove 13 287\nwait 50\npress left\nwait 100\n'
      printf 'move 40 287\nwait 100\nrelease left\nwait 200\nkey o\n' ;;
    monitor) printf 'wait 1000\nkey p\n' ;;
    drag) printf 'wait 1000\nmove 575 335\nwait 50\npress left\nwait 50\n'; to_and_fro 575 335 495 335 ;;
    block) printf 'wait 1000\nmove 100 150\nwait 50\npress left\nwait 50\n'; to_and_fro 100 150 500 150 ;;
    # Opened with a click on its title, the menu stays open while the pointer moves over it.
    menu) printf 'wait 1000\nmove 140 5\nwait 50\nclick 140 5\nwait 200\n'; to_and_fro 180 20 180 200 ;;
    dialog) printf 'wait 1000\nmove 140 5\nwait 50\nclick 140 5\nwait 200\nclick 160 71\nwait 300\n'
      to_and_fro 230 160 410 160 ;;
    # Zoomed in twice, so that the view can scroll; the right arrow held.
    arrow) printf 'wait 1000\nkey +\nwait 300\nkey +\nwait 300\nmove 622 296\nwait 50\npress left\n' ;;
  esac
}

cpu_ticks() {  # user + system ticks of /proc/$1/stat or /proc/$1/task/$2/stat
  local f=/proc/$1/stat
  [[ -n ${2:-} ]] && f=/proc/$1/task/$2/stat
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$f" 2>/dev/null || echo 0
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

hz=$(getconf CLK_TCK)

# Pictures: the presenter's whole and partial presents; passes: the main
# loop's time-slice hint (absent from builds before it).
probes=()
if [[ $rate == 1 ]]; then
  [[ $(id -u) == 0 ]] && command -v perf >/dev/null || { echo "live_cpu.sh: --rate needs root and perf" >&2; exit 2; }
  perf probe -q -d 'tklive:*' 2>/dev/null || true
  for want in whole:Presenter7Present pieces:Presenter14PresentChanges passes:ReleaseTimeSlice; do
    sym=$(nm "$bin" | awk -v p="${want#*:}" '$2 == "T" && index($3, p) && !s { s = $3 } END { print s }')
    [[ -n $sym ]] && perf probe -q -x "$bin" -a "tklive:${want%%:*}=$sym" 2>/dev/null && probes+=(-e "tklive:${want%%:*}")
  done
fi
count_of() {  # the count of event $1 in perf stat's CSV output $2
  awk -F, -v e="tklive:$1" '$3 == e { print $1 + 0; found = 1 } END { if (!found) print "" }' "$2"
}
target() {  # the target for a case at scale 1 with the software renderer
  case $1 in
    idle) echo "1 -" ;;
    monitor) echo "10 -" ;;
    drag|block|menu|dialog|arrow) echo "5 -" ;;
    *) echo "5 3" ;;
  esac
}

printf '%-9s %-6s %-14s %9s %9s %7s %s  %s\n' renderer scale case process editor "rss MB" "$([[ $rate == 1 ]] && echo ' pictures/s passes/s')" \
  "target (process/editor, %)"
for renderer in $renderers; do
  for scale in $scales; do
    for c in $cases; do
      run_dir=$work/$c
      mkdir -p "$run_dir"
      # The spectral scope where the case says so; the sampling window listens to the line input.
      case $c in *spectral) printf 'scope=1\n' ;; monitor) printf 'scope=0\niput=1\n' ;; *) printf 'scope=0\n' ;; esac \
        >"$run_dir/tonekiln.set"
      script_for "$c" >"$run_dir/case.txt"
      procs=() editors=() rss=() threads_out= rate_out=
      for _ in $(seq "$runs"); do
        env_args=(DISPLAY="$display" SDL_AUDIODRIVER=dummy)
        [[ $renderer != default ]] && env_args+=(SDL_RENDER_DRIVER="$renderer")
        pin=(taskset -c "$cpu")
        [[ $cpu == none ]] && pin=()
        env -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER "${env_args[@]}" "${pin[@]}" "$bin" --scale "$scale" --card-kb 1024 \
          --card-image "$work/card.img" --line-in "$work/line.wav" --drive-c "$run_dir" \
          --script "$run_dir/case.txt" rip >/dev/null 2>&1 &
        editor_pid=$!
        sleep 3.5   # start-up, the script's steps, the case settling
        p0=$(cpu_ticks "$editor_pid"); e0=$(cpu_ticks "$editor_pid" "$editor_pid")
        declare -A t0=()
        for t in /proc/$editor_pid/task/*; do t0[${t##*/}]=$(cpu_ticks "$editor_pid" "${t##*/}"); done
        s0=$(date +%s.%N)
        if [[ ${#probes[@]} -gt 0 ]]; then
          perf stat -x, "${probes[@]}" -p "$editor_pid" -o "$work/rate.csv" -- sleep "$seconds" 2>/dev/null
          whole=$(count_of whole "$work/rate.csv"); pieces=$(count_of pieces "$work/rate.csv")
          passes=$(count_of passes "$work/rate.csv")
          rate_out=$(awk -v a="${whole:-0}" -v b="${pieces:-0}" -v p="$passes" -v s="$seconds" \
            'BEGIN { printf " %10.1f %8s", (a + b) / s, p == "" ? "-" : sprintf("%.1f", p / s) }')
        else
          sleep "$seconds"
        fi
        p1=$(cpu_ticks "$editor_pid"); e1=$(cpu_ticks "$editor_pid" "$editor_pid")
        rss+=("$(awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$editor_pid/status" 2>/dev/null || echo 0)")
        s1=$(date +%s.%N)
        if [[ $show_threads == 1 ]]; then
          # Threads by name, numbered ones (a GL driver's workers) together.
          threads_out=$(for t in /proc/$editor_pid/task/*; do
            id=${t##*/}
            echo "$(tr ' ' '_' <"$t/comm" 2>/dev/null | sed 's/[-_]*[0-9]*$//') ${t0[$id]:-0} $(cpu_ticks "$editor_pid" "$id")"
          done | awk -v hz="$hz" -v w="$(awk -v a="$s0" -v b="$s1" 'BEGIN { print b - a }')" '
            { n[$1]++; d[$1] += $3 - $2 }
            END { for (k in n) { v = 100 * d[k] / hz / w; if (v > 0) printf " %s%s=%.1f", k, (n[k] > 1 ? "x" n[k] : ""), v } }')
        fi
        unset t0
        kill -KILL "$editor_pid" 2>/dev/null || true
        wait "$editor_pid" 2>/dev/null || true
        editor_pid=
        wall=$(awk -v a="$s0" -v b="$s1" 'BEGIN { print b - a }')
        procs+=("$(awk -v a="$p0" -v b="$p1" -v hz="$hz" -v w="$wall" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / w }')")
        editors+=("$(awk -v a="$e0" -v b="$e1" -v hz="$hz" -v w="$wall" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / w }')")
      done
      read -r tp te <<<"$(target "$c")"
      printf '%-9s %-6s %-14s %8s%% %8s%% %7s %s  %s/%s%s\n' "$renderer" "$scale" "$c" \
        "$(echo "${procs[*]}" | median)" "$(echo "${editors[*]}" | median)" "$(echo "${rss[*]}" | median)" "$rate_out" "$tp" "$te" \
        "$([[ $show_threads == 1 ]] && echo "  last run:$threads_out")"
    done
  done
done
