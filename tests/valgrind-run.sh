#!/usr/bin/env bash
# valgrind-run.sh REVEAL: runs the program under valgrind memcheck in Xvfb for a few
# seconds with the pointer moving over it, closes it with F12 and fails on any leak or
# memory error outside what SDL and Xlib keep for the life of the process
# (tests/valgrind.supp says which and why). The error box process it forks is not checked.
set -euo pipefail
exe=$(realpath "$1")
supp=$(dirname "$(realpath "$0")")/valgrind.supp
log=$(mktemp)
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash -c '
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible --child-silent-after-fork=yes \
    --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=9 \
    --suppressions="$2" --log-file="$3" "$1" & pid=$!
  xdotool search --sync --onlyvisible --class reveal >/dev/null
  w=$(xdotool search --onlyvisible --class reveal | head -n 1)
  for i in $(seq 60); do xdotool mousemove $((300 + i * 10)) $((300 + (i % 7) * 20)); sleep 0.1; done
  xdotool key --window "$w" F12
  wait $pid' _ "$exe" "$supp" "$log" && status=0 || status=$?
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable" "$log" || true
if [ "$status" -ne 0 ]; then
  echo "valgrind found errors (exit $status); full log: $log"
  exit 1
fi
rm -f "$log"
