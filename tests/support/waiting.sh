# Sourced by the end-to-end scripts: waiting for what a step is expected to bring about, never for
# a fixed time, and holding a process at a step to look at it.

# Runs CMD... every tenth of a second until it succeeds, and succeeds with it; fails once SECONDS
# have passed without. The deadlines are generous: they only bound how long a failure takes to
# show, on a machine as busy as it may be.
wait_until() {  # SECONDS CMD...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The process PID has ended (a child of this shell, reaped or not).
has_ended() {  # PID
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  # The state follows the command name, which is in parentheses and may hold anything.
  stat=${stat##*) }
  [[ $stat == [ZX]* ]]
}

# Every thread of the process PID is stopped. Read with the shell's own `read`, so looking costs
# no process of its own.
threads_stopped() {  # PID
  local task stat
  for task in /proc/"$1"/task/*/stat; do
    read -r stat 2>/dev/null <"$task" || continue
    stat=${stat##*) }
    [[ $stat == [tT]* ]] || return 1
  done
}

# Holds the process PID with SIGSTOP and returns once every thread of it has stopped (a thread in
# the middle of a write to disk stops when the write returns), or once it has ended.
hold() {  # PID
  kill -STOP "$1" 2>/dev/null
  until threads_stopped "$1" || has_ended "$1"; do :; done
}
