#!/usr/bin/env bash
# The window program ends as the quit question ends it when Ctrl-C in its terminal, SIGTERM or
# SIGHUP (the session ending) asks it to: exit status 0, not killed by the signal.
# Usage: ends_on_signal.sh PROGRAM (with a display, or QT_QPA_PLATFORM=offscreen)
set -euo pipefail
program=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_CONFIG_HOME=$folder/config XDG_CACHE_HOME=$folder/cache
status=0
for signal in INT TERM HUP; do
  "$program" "$folder" >"$folder/log" 2>&1 &
  pid=$!
  # Sent once the program catches all three: before, the signal would end it as any program.
  caught=0
  for _ in $(seq 1 500); do
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    if [[ -n "$mask" ]] && (((16#$mask & 16#4003) == 16#4003)); then caught=1; break; fi
    sleep 0.02
  done
  if ((!caught)); then
    echo "SIG$signal: the program never caught the stop signals"; kill -KILL "$pid"; status=1; continue
  fi
  kill -"$signal" "$pid"
  ended=0
  for _ in $(seq 1 500); do
    # Ended: a zombie until it is waited for.
    state=$(awk '/^State:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [[ -z "$state" || "$state" == Z ]] && { ended=1; break; }
    sleep 0.02
  done
  if ((!ended)); then
    echo "SIG$signal: the program did not end within 10 s"; kill -KILL "$pid"; status=1; continue
  fi
  code=0
  wait "$pid" || code=$?
  if ((code != 0)); then
    echo "SIG$signal: exit status $code"; cat "$folder/log"; status=1
  else
    echo "SIG$signal: ended with exit status 0"
  fi
done
exit "$status"
