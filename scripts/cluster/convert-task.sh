#!/usr/bin/env bash
# One task of a run that submit.sh made: converts the card folder of row SLURM_ARRAY_TASK_ID of
# RUN/rows.tsv into the shared archive with sismova-convert --layout sds, and keeps its exit status
# and counts in RUN/tasks/ROW.status (status, files found, files converted); its output goes to
# RUN/tasks/ROW.log. Exits with sismova-convert's status, so that a failed task fails the array.
#
#   convert-task.sh RUN        (as an array task)
set -uo pipefail

run=${1:?usage: convert-task.sh RUN}
row=${SLURM_ARRAY_TASK_ID:?convert-task.sh runs as a Slurm array task}
# shellcheck source=/dev/null
source "$run/run.conf"

IFS=$'\t' read -r network station location channel folder < <(sed -n "${row}p" "$run/rows.tsv")
[[ $location == -- ]] && location=""

echo "Row $row: $network.$station.${location:---}.$channel from $folder into $archive on $(hostname)"
"$convert" --layout sds --network "$network" --station "$station" --location "$location" \
  --channel "$channel" --jobs "${SLURM_CPUS_PER_TASK:-1}" "${convert_options[@]+"${convert_options[@]}"}" "$folder" "$archive" \
  >"$run/tasks/$row.out" 2>&1
status=$?
cat "$run/tasks/$row.out"

# The converter's own count lines: "N file(s) found!" and "C of N file(s) converted".
found=$(sed -n 's/^\([0-9]*\) file(s) found!$/\1/p' "$run/tasks/$row.out" | tail -n 1)
converted=$(sed -n 's/^\([0-9]*\) of [0-9]* file(s) converted$/\1/p' "$run/tasks/$row.out" | tail -n 1)
printf '%s\t%s\t%s\n' "$status" "${found:-0}" "${converted:-0}" >"$run/tasks/$row.status"
rm -f "$run/tasks/$row.out"
echo "Row $row: exit status $status"
exit "$status"
