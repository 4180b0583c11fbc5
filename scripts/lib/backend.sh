# Sourced by the scripts that run the development backend. Needs $work, a temporary folder.
#   start_backend DEVSERVER [ARGS...]  starts it in the background with --key-file "$work/key.json",
#                                      waits for its ready line and exports what the shell needs
#                                      (CA file, host mapping, backend address, manifest key file);
#                                      its output is in "$work/backend.txt"
#   stop_backend                       ends it (call it from the script's exit trap)
backend_pid=""

start_backend() {
  local program="$1"
  shift
  "$program" "$@" --key-file "$work/key.json" >"$work/backend.txt" 2>&1 &
  backend_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^manifest public key: ' "$work/backend.txt" 2>/dev/null && break
    kill -0 "$backend_pid" 2>/dev/null || { cat "$work/backend.txt"; return 1; }
    sleep 0.1
  done
  grep -q '^manifest public key: ' "$work/backend.txt" || {
    cat "$work/backend.txt"; echo "the development backend did not start"; return 1; }
  eval "$(grep '^export ' "$work/backend.txt")"
}

stop_backend() {
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null
  backend_pid=""
}
