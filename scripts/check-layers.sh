#!/usr/bin/env bash
# Every include points down: a room under src/ includes only itself and the rooms beneath it.
# base < engine < platform < backend < content < bootstrap < login < game_services
set -euo pipefail
cd "$(dirname "$0")/.."
rooms=(base engine platform backend content bootstrap login game_services)
status=0
for ((i = 0; i < ${#rooms[@]}; i++)); do
  higher=("${rooms[@]:i+1}")
  ((${#higher[@]})) || continue
  pattern="#include \"($(IFS='|'; echo "${higher[*]}"))/"
  if hits=$(grep -rnE "$pattern" "src/${rooms[i]}"); then
    echo "check-layers: src/${rooms[i]} includes a room above it:"
    echo "$hits"
    status=1
  fi
done
# The platform's fakes and the development backend are for tests and tools only.
if hits=$(grep -rnE '#include "(devserver/|(base|platform)/fake/)' src --exclude-dir=fake); then
  echo "check-layers: src/ includes a fake or the development backend:"
  echo "$hits"
  status=1
fi
((status)) || echo "check-layers: every include points down"
exit "$status"
