#!/usr/bin/env bash
# One task of a run that submit.sh made: converts the card folder of one row of RUN/rows.tsv (the
# row that wave WAVE gives the stream numbered SLURM_ARRAY_TASK_ID) into the shared archive with sismova-convert --layout sds, and keeps its exit status
# and counts in RUN/tasks/ROW.status (status, files found, files converted, seconds taken, bytes of
# recorder files in the folder); its output goes to
# RUN/tasks/ROW.log. Exits with sismova-convert's status, so that a failed task fails the array.
#
#   convert-task.sh RUN WAVE   (as an array task)
set -uo pipefail

run=${1:?usage: convert-task.sh RUN WAVE}
wave=${2:?usage: convert-task.sh RUN WAVE}
stream=${SLURM_ARRAY_TASK_ID:?convert-task.sh runs as a Slurm array task}
row=$(awk -v stream="$stream" '$1 == stream { print $2 }' "$run/waves/$wave.tsv")
[[ -n $row ]] || { echo "No row for stream $stream in wave $wave of $run" >&2; exit 1; }
exec >"$run/tasks/$row.log" 2>&1
# shellcheck source=/dev/null
source "$run/run.conf"

IFS=$'\t' read -r network station location channel folder < <(sed -n "${row}p" "$run/rows.tsv")
[[ $location == -- ]] && location=""

echo "Row $row: $network.$station.${location:---}.$channel from $folder into $archive on $(hostname)"
started=$(date +%s.%N)
"$convert" --layout sds --network "$network" --station "$station" --location "$location" \
  --channel "$channel" --jobs "${SLURM_CPUS_PER_TASK:-1}" "${convert_options[@]+"${convert_options[@]}"}" "$folder" "$archive" \
  >"$run/tasks/$row.out" 2>&1
status=$?
seconds=$(awk -v from="$started" -v to="$(date +%s.%N)" 'BEGIN { print to - from }')
cat "$run/tasks/$row.out"

# The converter's own count lines: "N file(s) found!" and "C of N file(s) converted".
found=$(sed -n 's/^\([0-9]*\) file(s) found!$/\1/p' "$run/tasks/$row.out" | tail -n 1)
converted=$(sed -n 's/^\([0-9]*\) of [0-9]* file(s) converted$/\1/p' "$run/tasks/$row.out" | tail -n 1)
bytes=$(find "$folder" -type f -regex '.*\.[rR][0-9][0-9]' -printf '%s\n' 2>/dev/null |
  awk '{ sum += $1 } END { print sum + 0 }')
printf '%s\t%s\t%s\t%.3f\t%s\n' "$status" "${found:-0}" "${converted:-0}" "$seconds" "$bytes" \
  >"$run/tasks/$row.status"
rm -f "$run/tasks/$row.out"
echo "Row $row: exit status $status"
exit "$status"
