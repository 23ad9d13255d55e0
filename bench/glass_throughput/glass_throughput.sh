#!/usr/bin/env bash
# Wall time of a terminal emulator showing a large file until `cat` ends and
# the window closes, under a private Xvfb: hy-glass against xterm, kitty and
# foot when they are installed (benchmark-only packages). Prints each time
# and the ratio of each peer's time to ours, all from one run.
#
#   bench/glass_throughput/glass_throughput.sh [build/bin/hy-glass] [size-in-MB]
set -euo pipefail

GLASS=${1:-build/bin/hy-glass}
SIZE_MB=${2:-64}
WORK=$(mktemp -d /tmp/glass-throughput-XXXXXX)
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# The input: plain text, SGR colours and CJK, repeated to the size asked for.
python3 - "$WORK/input.txt" "$SIZE_MB" <<'PY'
import sys, random
random.seed(7)
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
words = ["alpha", "beta", "gamma", "delta", "\u6f22\u5b57", "\u3053\u3093\u306b\u3061\u306f", "epsilon", "zeta"]
chunk = []
for i in range(4000):
    line = []
    for j in range(random.randint(4, 14)):
        w = random.choice(words)
        if random.random() < 0.3:
            w = "\x1b[%d;%dm%s\x1b[0m" % (random.randint(30, 37), random.randint(40, 47), w)
        line.append(w)
    chunk.append(" ".join(line))
block = ("\n".join(chunk) + "\n").encode()
with open(path, "wb") as f:
    written = 0
    while written < size:
        f.write(block)
        written += len(block)
PY

for n in $(seq 200 400); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY_NUM=$n; break; fi
done
Xvfb ":$DISPLAY_NUM" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] && break; sleep 0.05; done

time_of() {
  local start end
  start=$(date +%s.%N)
  timeout 600 "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

ours=$(time_of "$GLASS" -e cat "$WORK/input.txt")
printf '%-10s %8.3f s\n' hy-glass "$ours"
for peer in xterm kitty foot; do
  if ! command -v "$peer" >/dev/null; then
    printf '%-10s (not installed)\n' "$peer"
    continue
  fi
  case $peer in
    xterm) t=$(time_of xterm -e cat "$WORK/input.txt") ;;
    kitty) t=$(time_of kitty cat "$WORK/input.txt") ;;
    foot) t=$(time_of foot cat "$WORK/input.txt") ;;
  esac
  printf '%-10s %8.3f s   %s / hy-glass = %.2f\n' "$peer" "$t" "$peer" "$(echo "$t / $ours" | bc -l)"
done
