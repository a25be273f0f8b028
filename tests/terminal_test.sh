#!/bin/sh
# The program at a real terminal: the prompt must be on the screen while it
# waits, and the words must appear once the template is typed.
# Usage: terminal_test.sh PROGRAM
set -eu
program=$1
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

dir=$(mktemp -d)
session="quintaro-test-$$"
cleanup() { tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
printf 'BAT\r\nBIT\nDOG\nBUT\n' > "$dir/X3"

# Waits until the screen holds the line $1, or fails after five seconds.
screen_shows() {
  i=0
  while [ $i -lt 100 ]; do
    if tmux capture-pane -p -t "$session" | grep -qxF -- "$1"; then return 0; fi
    sleep 0.05
    i=$((i + 1))
  done
  echo "the screen never showed: $1"
  tmux capture-pane -p -t "$session"
  return 1
}

tmux -f /dev/null new-session -d -s "$session" -x 100 -y 30 \
  "cd '$dir' && '$program'; echo \"exit status \$?\"; sleep 30"
screen_shows "that is to be matched.  Example: ???A??B?"
tmux send-keys -t "$session" 'b?t' Enter
screen_shows "BUT"
screen_shows "exit status 0"
screen=$(tmux capture-pane -p -t "$session" | sed '/^$/d')
want="QUINTARO Version 3.1
Published by the QUINTARO developers; free to use, copy and share.
Input a word template (consisting of ?'s and actual letters)
that is to be matched.  Example: ???A??B?
b?t
BAT
BIT
BUT
exit status 0"
if [ "$screen" != "$want" ]; then
  echo "the screen held:"
  echo "$screen"
  exit 1
fi
echo "terminal session as expected"
