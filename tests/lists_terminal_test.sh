#!/bin/sh
# The list builder at a real terminal: it says where it reads from when
# that is the terminal, and its progress line leaves nothing behind.
# Usage: lists_terminal_test.sh QUINTARO_LISTS
set -eu
program=$1
. "$(dirname "$0")/tmux.sh"

# Standard input at the terminal, ended by Ctrl-D.
start "'$program' -o typed"
screen_shows "quintaro-lists: reading the dictionary from standard input; Ctrl-D ends it"
tmux send-keys -t "$session" 'cat' Enter C-d
screen_shows "exit status 0"
[ "$(cat "$dir/typed/X3")" = "$(printf 'CAT\r')" ] || { echo "typed/X3 is not CAT"; exit 1; }
tmux kill-session -t "$session"

# More than 4 MB under a long name: the progress line, as long as the
# name makes it, is blanked before the summary's first line.
name=a-dictionary-under-a-name-long-enough-to-outlast-the-summary-line.txt
yes abcdefgh | head -c 5000000 > "$dir/$name"
start "'$program' -o long '$name'"
screen_shows "exit status 0"
first=$(screen | head -n 1)
[ "$first" = "length  words" ] || { echo "the summary began: $first"; exit 1; }
echo "terminal sessions as expected"
