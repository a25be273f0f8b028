#!/bin/sh
# The program at a real terminal: the prompt must be on the screen while it
# waits, and the words must appear once the template is typed.
# Usage: terminal_test.sh PROGRAM VERSION
set -eu
program=$1
version=$2
. "$(dirname "$0")/tmux.sh"
printf 'BAT\r\nBIT\nDOG\nBUT\n' > "$dir/X3"

start "'$program'"
screen_shows "that is to be matched.  Example: ???A??B?"
tmux send-keys -t "$session" 'b?t' Enter
screen_shows "BUT"
screen_shows "exit status 0"
screen_is "QUINTARO Version $version
Published by the QUINTARO developers; free to use, copy and share.
Input a word template (consisting of ?'s and actual letters)
that is to be matched.  Example: ???A??B?
b?t
BAT
BIT
BUT
exit status 0"
echo "terminal session as expected"
