#!/usr/bin/env bash
# The summary of a run that submit.sh made, once its tasks and report have ended however they
# did: RUN/summary.tsv, one line per row (its codes and folder, exit status, files found and
# converted; a task that never said is "none") and one for the report. Exits with the first failed
# task's status, else the report's: 0 only when the whole run succeeded.
#
#   summary-job.sh RUN         (as a Slurm job)
set -uo pipefail

run=${1:?usage: summary-job.sh RUN}
first_failure=0
row=0
{
  printf 'row\tnetwork\tstation\tlocation\tchannel\tfolder\tstatus\tfound\tconverted\n'
  while IFS= read -r line; do
    row=$((row + 1))
    if [[ -r $run/tasks/$row.status ]]; then
      IFS=$'\t' read -r status found converted <"$run/tasks/$row.status"
    else
      status=none found=none converted=none
    fi
    [[ $status == 0 ]] || ((first_failure)) || first_failure=${status/none/1}
    printf '%s\t%s\t%s\t%s\t%s\n' "$row" "$line" "$status" "$found" "$converted"
  done <"$run/rows.tsv"
  report=none
  [[ -r $run/report.status ]] && report=$(<"$run/report.status")
  printf 'report\t\t\t\t\t%s\t%s\t\t\n' "$run" "$report"
} >"$run/summary.tsv"
((first_failure)) || [[ $report == 0 ]] || first_failure=${report/none/1}
echo "$first_failure" >"$run/status"
exit "$first_failure"
