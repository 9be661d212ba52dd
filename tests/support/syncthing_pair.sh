# Sourced by end-to-end scripts that need two computers sharing their Pictures folder through
# Syncthing: two real instances, "a" and "b", on this machine. They reach each other on 127.0.0.1
# alone, by static address, and never try anything else: no global or local discovery, relays,
# NAT traversal, usage or crash reports, or upgrades. The shared folder has the id "pictures",
# the file watcher on with a 1 s delay, and a rescan every 30 s as a fallback.
#
#   sync_pair_start ROOT FOLDER_A FOLDER_B
#       Starts both, a sharing FOLDER_A and b sharing FOLDER_B (made when missing). Their homes,
#       databases and logs go in ROOT (ROOT/a, ROOT/a.log, ...), which must exist. Sets
#       sync_pair_id[a|b] (device ids), sync_pair_pid[a|b] and sync_pair_gui[a|b] (REST address).
#   sync_pair_wait_connected [SECONDS]
#       Waits until each is connected to the other.
#   sync_pair_pause / sync_pair_resume
#       Cuts the connection between them and waits until both see it cut, as when the two
#       computers are apart; connects them again and waits until they are (within about 5 s).
#   sync_pair_wait_in_sync [SECONDS]
#       Scans the folder on both sides, then waits until both are idle and each holds everything
#       the other has announced (nothing needed, nothing failed, no index update under way) and
#       a scan after that finds nothing new on either side.
#   sync_pair_scan
#       Has both scan the folder now, and returns once they have.
#   sync_pair_rest SIDE METHOD PATH [JSON]
#       Calls an instance's REST API and prints the answer.
#   sync_pair_wait_until CONDITION SECONDS MESSAGE
#       Waits until the shell code CONDITION succeeds; fails the script with MESSAGE after SECONDS.
#   sync_pair_stop
#       Stops both by their PIDs and waits for them to end.
#
# Both instances are stopped when the shell exits, however it exits: sync_pair_start sets an EXIT
# trap that runs the one the caller had set before (set yours before starting), and makes SIGINT,
# SIGTERM and SIGHUP exit. When the shell exits with a failure, both logs go to stderr. The waits
# give up after generous deadlines (default 60 s) and then fail the script.

declare -A sync_pair_id=() sync_pair_pid=() sync_pair_gui=() sync_pair_key=()
sync_pair_root=
sync_pair_folder_id=pictures

# The names of the tools the harness needs that are not installed, one a line; nothing when all
# are there. A test skips itself when this prints anything.
sync_pair_missing_tools() {
  local tool
  for tool in syncthing curl jq; do
    command -v "$tool" >/dev/null || echo "$tool"
  done
}

# Prints the message to stderr and ends the script with status 1 (the exit trap adds the logs).
sync_pair_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Prints the last lines of both instances' logs to stderr.
sync_pair_print_logs() {
  local side
  for side in a b; do
    [ -f "$sync_pair_root/$side.log" ] || continue
    echo "--- syncthing $side (${sync_pair_id[$side]:-no id yet}), last lines of its log:" >&2
    tail -n 60 "$sync_pair_root/$side.log" >&2
  done
}

# Runs at exit: prints the logs when the script failed, stops both instances, then runs the EXIT
# trap the caller had before the harness started.
sync_pair_previous_exit_trap=
sync_pair_on_exit() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    sync_pair_print_logs
  fi
  sync_pair_stop
  if [ -n "$sync_pair_previous_exit_trap" ]; then
    eval "$sync_pair_previous_exit_trap"
  fi
  exit "$status"
}

# Calls the REST API of SIDE: METHOD PATH, with an optional JSON body, and prints the answer.
# Returns non-zero when the instance does not answer or answers with an error status.
sync_pair_rest() {
  local side=$1 method=$2 path=$3 body=${4-}
  local request=(curl --silent --show-error --fail --max-time 60 -X "$method"
    -H "X-API-Key: ${sync_pair_key[$side]}")
  if [ -n "$body" ]; then
    request+=(-H 'Content-Type: application/json' --data "$body")
  fi
  "${request[@]}" "http://${sync_pair_gui[$side]}$path"
}

# Writes the configuration SIDE starts with: itself, its REST API and the options that keep it off
# the internet. Its ports are left to the system (port 0) and read back once it listens, so runs
# side by side never collide. The peer and the folder are added later through the REST API, which
# fills in Syncthing's own defaults (as for a user adding them), where a folder written here would
# get no conflict copies, no Unicode normalisation and no free-space check. Peers are dialled
# again every 5 s, the shortest Syncthing allows, so a resumed peer is back within seconds.
sync_pair_write_config() {
  local side=$1
  cat >"$sync_pair_root/$side/config.xml" <<EOF
<configuration version="36">
    <device id="${sync_pair_id[$side]}" name="$side"><address>dynamic</address></device>
    <gui enabled="true" tls="false">
        <address>127.0.0.1:0</address>
        <apikey>${sync_pair_key[$side]}</apikey>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:0</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <announceLANAddresses>false</announceLANAddresses>
        <urAccepted>-1</urAccepted>
        <crashReportingEnabled>false</crashReportingEnabled>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <startBrowser>false</startBrowser>
        <setLowPriority>false</setLowPriority>
        <reconnectionIntervalS>5</reconnectionIntervalS>
    </options>
</configuration>
EOF
}

# Waits until CONDITION (evaluated) holds, for at most SECONDS, checking every tenth of a second;
# fails the script with MESSAGE otherwise.
sync_pair_wait_until() {
  local condition=$1 seconds=$2 message=$3
  local deadline=$((SECONDS + seconds))
  until eval "$condition"; do
    [ "$SECONDS" -lt "$deadline" ] || sync_pair_fail "$message (waited $seconds s)"
    sleep 0.1
  done
}

# The address (127.0.0.1:PORT) the GUI and REST API of SIDE listen on, once its log says so.
sync_pair_logged_gui_address() {
  sed -n 's/.*GUI and API listening on \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$sync_pair_root/$1.log"
}

# The address (tcp://127.0.0.1:PORT) SIDE listens on for its peer; nothing before it listens.
sync_pair_listen_address() {
  sync_pair_rest "$1" GET /rest/system/status |
    jq -r '.connectionServiceStatus[].lanAddresses[0] // empty'
}

# The other side than SIDE.
sync_pair_peer() {
  if [ "$1" = a ]; then echo b; else echo a; fi
}

# Whether SIDE still runs; fails the script when it ended.
sync_pair_alive() {
  kill -0 "${sync_pair_pid[$1]}" 2>/dev/null || sync_pair_fail "syncthing $1 ended while starting"
}

sync_pair_start() {
  sync_pair_root=$(realpath "$1")
  local folder_a=$2 folder_b=$3 side
  mkdir -p "$folder_a" "$folder_b"
  eval "set -- $(trap -p EXIT)"
  if [ "${3-}" != sync_pair_on_exit ]; then
    sync_pair_previous_exit_trap=${3-}
  fi
  trap sync_pair_on_exit EXIT
  # A killed test (a CTest timeout sends SIGTERM first) would otherwise leave both running.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP

  for side in a b; do
    mkdir "$sync_pair_root/$side"
    syncthing generate --home="$sync_pair_root/$side" --no-default-folder --skip-port-probing \
      >"$sync_pair_root/$side.log" 2>&1 || sync_pair_fail "syncthing generate failed for $side"
    sync_pair_id[$side]=$(syncthing serve --home="$sync_pair_root/$side" --device-id)
    sync_pair_key[$side]=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  done
  sync_pair_write_config a
  sync_pair_write_config b

  for side in a b; do
    # STMONITORED makes serve run as the one process that syncs, rather than a monitor that
    # restarts it: the PID below is then the instance itself, and stopping it stops everything.
    # Hashing is fixed to one implementation so that start-up does not spend a second comparing.
    STMONITORED=yes STHASHING=minio STNOUPGRADE=1 \
      syncthing serve --home="$sync_pair_root/$side" --no-browser --no-restart --no-upgrade \
      --logflags=7 >>"$sync_pair_root/$side.log" 2>&1 &
    sync_pair_pid[$side]=$!
  done
  for side in a b; do
    sync_pair_wait_until \
      "sync_pair_alive $side && [ -n \"\$(sync_pair_logged_gui_address $side)\" ]" 60 \
      "syncthing $side does not listen for its REST API"
    sync_pair_gui[$side]=$(sync_pair_logged_gui_address "$side")
  done

  # Each knows the other by the address it listens on now, and shares its folder with it.
  declare -A listen_address=() folder=([a]=$(realpath "$folder_a") [b]=$(realpath "$folder_b"))
  for side in a b; do
    sync_pair_wait_until "[ -n \"\$(sync_pair_listen_address $side)\" ]" 60 \
      "syncthing $side does not listen for its peer"
    listen_address[$side]=$(sync_pair_listen_address "$side")
  done
  local peer device shared
  for side in a b; do
    peer=$(sync_pair_peer "$side")
    device=$(jq -n --arg id "${sync_pair_id[$peer]}" --arg name "$peer" \
      --arg address "${listen_address[$peer]}" \
      '{deviceID: $id, name: $name, addresses: [$address]}')
    sync_pair_rest "$side" POST /rest/config/devices "$device" >/dev/null ||
      sync_pair_fail "syncthing $side refused its peer"
    shared=$(jq -n --arg id "$sync_pair_folder_id" --arg path "${folder[$side]}" \
      --arg own "${sync_pair_id[$side]}" --arg peer "${sync_pair_id[$peer]}" '{
        id: $id, label: "Pictures", path: $path, type: "sendreceive",
        devices: [{deviceID: $own}, {deviceID: $peer}],
        fsWatcherEnabled: true, fsWatcherDelayS: 1, rescanIntervalS: 30}')
    sync_pair_rest "$side" POST /rest/config/folders "$shared" >/dev/null ||
      sync_pair_fail "syncthing $side refused the folder"
  done
}

# Whether SIDE has a connection to the other: "true" or "false" (nothing when it does not answer).
sync_pair_connection() {
  sync_pair_rest "$1" GET /rest/system/connections |
    jq --arg peer "${sync_pair_id[$(sync_pair_peer "$1")]}" '.connections[$peer].connected'
}

sync_pair_wait_connected() {
  sync_pair_wait_until \
    '[ "$(sync_pair_connection a)" = true ] && [ "$(sync_pair_connection b)" = true ]' \
    "${1:-60}" "syncthing a and b did not connect"
}

sync_pair_pause() {
  local side peer
  for side in a b; do
    peer=$(sync_pair_peer "$side")
    sync_pair_rest "$side" POST "/rest/system/pause?device=${sync_pair_id[$peer]}" >/dev/null ||
      sync_pair_fail "syncthing $side did not pause its peer"
  done
  sync_pair_wait_until \
    '[ "$(sync_pair_connection a)" = false ] && [ "$(sync_pair_connection b)" = false ]' 60 \
    "syncthing a and b stayed connected"
}

sync_pair_resume() {
  local side peer
  for side in a b; do
    peer=$(sync_pair_peer "$side")
    sync_pair_rest "$side" POST "/rest/system/resume?device=${sync_pair_id[$peer]}" >/dev/null ||
      sync_pair_fail "syncthing $side did not resume its peer"
  done
  sync_pair_wait_connected
}

# The id of the newest event SIDE has, 0 when none.
sync_pair_last_event() {
  sync_pair_rest "$1" GET "/rest/events?since=0&limit=1&timeout=0" | jq '.[-1].id // 0'
}

# Whether SIDE holds everything of the folder it knows of and has announced all of it: idle,
# nothing needed or failed, and the peer's copy of its index as new as its own.
sync_pair_side_in_sync() {
  local side=$1 peer
  peer=$(sync_pair_peer "$side")
  local folder=$sync_pair_folder_id status peer_status completion
  status=$(sync_pair_rest "$side" GET "/rest/db/status?folder=$folder") || return 1
  peer_status=$(sync_pair_rest "$peer" GET "/rest/db/status?folder=$folder") || return 1
  completion=$(sync_pair_rest "$peer" GET \
    "/rest/db/completion?folder=$folder&device=${sync_pair_id[$side]}") || return 1
  jq -e -n --argjson status "$status" --argjson peer_status "$peer_status" \
    --argjson completion "$completion" '
    $status.state == "idle" and $status.needTotalItems == 0 and $status.pullErrors == 0 and
    $completion.completion == 100 and $completion.needItems == 0 and
    $completion.needDeletes == 0 and $completion.sequence == $status.sequence and
    $status.globalTotalItems == $peer_status.globalTotalItems' >/dev/null
}

# Whether both sides are in sync, seen in one quiet moment: neither logged an event while the
# states were read.
sync_pair_in_sync() {
  local before_a before_b
  before_a=$(sync_pair_last_event a)
  before_b=$(sync_pair_last_event b)
  sync_pair_side_in_sync a && sync_pair_side_in_sync b &&
    [ "$(sync_pair_last_event a)" = "$before_a" ] && [ "$(sync_pair_last_event b)" = "$before_b" ]
}

# Scans the folder on both sides; each answer comes once its scan is done, so whatever was on
# disk before is announced.
sync_pair_scan() {
  local side
  for side in a b; do
    sync_pair_rest "$side" POST "/rest/db/scan?folder=$sync_pair_folder_id" >/dev/null ||
      sync_pair_fail "syncthing $side did not scan"
  done
}

# The local index sequence of a and b, as "A B".
sync_pair_sequences() {
  local side sequences=()
  for side in a b; do
    sequences+=("$(sync_pair_rest "$side" GET "/rest/db/status?folder=$sync_pair_folder_id" |
      jq .sequence)")
  done
  echo "${sequences[*]}"
}

sync_pair_wait_in_sync() {
  local seconds=${1:-60}
  local deadline=$((SECONDS + seconds)) settled
  while :; do
    sync_pair_scan
    sync_pair_wait_until sync_pair_in_sync $((deadline > SECONDS ? deadline - SECONDS : 1)) \
      "the folder is not in sync on a and b"
    # Pulling can leave files that no scan has seen yet (a conflict copy is made by renaming the
    # losing file): only a scan that then finds nothing new settles it.
    settled=$(sync_pair_sequences)
    sync_pair_scan
    [ "$(sync_pair_sequences)" != "$settled" ] || return 0
    [ "$SECONDS" -lt "$deadline" ] ||
      sync_pair_fail "the folder is not in sync on a and b (waited $seconds s)"
  done
}

sync_pair_stop() {
  local side
  for side in a b; do
    [ -n "${sync_pair_pid[$side]:-}" ] && kill -TERM "${sync_pair_pid[$side]}" 2>/dev/null || true
  done
  for side in a b; do
    [ -n "${sync_pair_pid[$side]:-}" ] || continue
    # An instance that does not end on SIGTERM within half a minute is killed.
    if ! timeout 30 tail --pid="${sync_pair_pid[$side]}" -f /dev/null; then
      kill -KILL "${sync_pair_pid[$side]}" 2>/dev/null || true
    fi
    wait "${sync_pair_pid[$side]}" 2>/dev/null || true
    unset "sync_pair_pid[$side]"
  done
}
