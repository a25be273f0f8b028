# Shared by the terminal tests: a tmux session of 100 by 30 that runs one
# command, and a wait for what the screen shows. Sourced; sets $dir, a
# fresh directory removed at exit with the session.
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
dir=$(mktemp -d)
session="quintaro-test-$$"
cleanup() { tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT

# start COMMAND: runs COMMAND in $dir at the session's terminal, then says
# its exit status.
start() {
  tmux -f /dev/null new-session -d -s "$session" -x 100 -y 30 \
    "cd '$dir' && $1; echo \"exit status \$?\"; sleep 30"
}

# screen: what the terminal shows, without its empty lines.
screen() { tmux capture-pane -p -t "$session" | sed '/^$/d'; }

# screen_shows LINE: waits until the screen holds LINE, or fails after ten
# seconds.
screen_shows() {
  i=0
  while [ $i -lt 200 ]; do
    if tmux capture-pane -p -t "$session" | grep -qxF -- "$1"; then return 0; fi
    sleep 0.05
    i=$((i + 1))
  done
  echo "the screen never showed: $1"
  tmux capture-pane -p -t "$session"
  return 1
}

# screen_is TEXT: the screen holds exactly TEXT.
screen_is() {
  if [ "$(screen)" != "$1" ]; then
    echo "the screen held:"
    screen
    exit 1
  fi
}
