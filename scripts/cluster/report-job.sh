#!/usr/bin/env bash
# The report of a run that submit.sh made, once every task succeeded: sismova-quality over the
# archive for each station the table names (and the days given), into RUN/metrics.FORMAT and
# RUN/availability.FORMAT; its status goes to RUN/report.status.
#
#   report-job.sh RUN          (as a Slurm job)
set -uo pipefail

run=${1:?usage: report-job.sh RUN}
# shellcheck source=/dev/null
source "$run/run.conf"

stations=()
while read -r station; do stations+=(--station "$station"); done < <(cut -f1,2 "$run/rows.tsv" |
  tr '\t' . | sort -u)
days=()
[[ -n $from ]] && days+=(--from "$from")
[[ -n $to ]] && days+=(--to "$to")

echo "Report on $((${#stations[@]} / 2)) station(s) of $archive on $(hostname)"
"$quality" "$archive" --metrics "$run/metrics.$format" --availability "$run/availability.$format" \
  "${stations[@]}" "${days[@]+"${days[@]}"}" --jobs "${SLURM_CPUS_PER_TASK:-1}"
status=$?
echo "$status" >"$run/report.status"
echo "Report: exit status $status"
exit "$status"
