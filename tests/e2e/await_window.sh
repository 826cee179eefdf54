#!/usr/bin/env bash
# Starts a command on the X display of this session (the test runs it under
# xvfb-run), waits until a window whose caption contains TEXT is listed by
# `xwininfo -root -tree`, prints that line and ends the command it started.
#
# Usage: await_window.sh TEXT SECONDS COMMAND [ARGUMENTS...]
# Exit status: 0 when the window appeared in time, 1 when it did not (or the
# command ended first), 2 on wrong usage.
set -u
if [ $# -lt 3 ]; then
  echo "usage: await_window.sh TEXT SECONDS COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
text=$1
seconds=$2
shift 2

"$@" &
pid=$!
deadline=$((SECONDS + seconds))
status=1
while [ "$SECONDS" -lt "$deadline" ]; do
  if line=$(xwininfo -root -tree 2>/dev/null | grep -F -- "$text"); then
    printf '%s\n' "$line"
    status=0
    break
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "await_window.sh: the command ended before its window appeared" >&2
    break
  fi
  sleep 0.2
done
[ $status -ne 0 ] && [ "$SECONDS" -ge "$deadline" ] &&
  echo "await_window.sh: no window with \"$text\" within $seconds s" >&2
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
