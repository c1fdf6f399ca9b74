# Shell helpers for driving a program in a tmux pane of 80 x 25.
# Each run gets a tmux server of its own (-L), so tests can run side by side
# and a second run never reaches a server that is still shutting down.
runs=0
socket="varmix-pkg-$$-0"
tm() { tmux -L "$socket" "$@"; }

# start COMMAND...: a detached session named "t" running the command.
start() {
  runs=$((runs + 1))
  socket="varmix-pkg-$$-$runs"
  tm new-session -d -s t -x 80 -y 25 "$*; echo EXITED:\$?; sleep 60"
}

screen_text() { tm capture-pane -p -t t; }

# wait_for TEXT [SECONDS]: until the pane shows TEXT, looking every tenth of
# a second; fails after SECONDS (30 by default, so that a busy machine does
# not fail a run that is only slow).
wait_for() {
  n=0
  limit=$(( ${2:-30} * 10 ))
  while ! screen_text | grep -qF -- "$1"; do
    n=$((n + 1))
    if [ "$n" -ge "$limit" ]; then
      echo "timed out waiting for: $1"; screen_text; return 1
    fi
    sleep 0.1
  done
}

keys() { tm send-keys -t t "$@"; }

stop_tmux() { tm kill-server 2>/dev/null || true; }
