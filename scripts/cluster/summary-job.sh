#!/usr/bin/env bash
# The summary of a run that submit.sh made, once its tasks and report have ended however they
# did: RUN/summary.tsv, one line per row (its codes and folder, exit status, files found and
# converted, seconds taken, bytes of recorder files; a task that never said is "none") and one for
# the report. Exits with the first failed
# task's status, else the report's: 0 only when the whole run succeeded.
#
#   summary-job.sh RUN         (as a Slurm job)
set -uo pipefail

run=${1:?usage: summary-job.sh RUN}
first_failure=0 never_ran=false
row=0
{
  printf 'row\tnetwork\tstation\tlocation\tchannel\tfolder\tstatus\tfound\tconverted\tseconds\tbytes\n'
  while IFS= read -r line; do
    row=$((row + 1))
    if [[ -r $run/tasks/$row.status ]]; then
      IFS=$'\t' read -r status found converted seconds bytes <"$run/tasks/$row.status"
    else
      status=none found=none converted=none seconds=none bytes=none
    fi
    if [[ $status == none ]]; then
      never_ran=true
    elif [[ $status != 0 ]] && ((!first_failure)); then
      first_failure=$status
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$row" "$line" "$status" "$found" "$converted" \
      "$seconds" "$bytes"
  done <"$run/rows.tsv"
  report=none
  [[ -r $run/report.status ]] && report=$(<"$run/report.status")
  printf 'report\t\t\t\t\t%s\t%s\t\t\t\t\n' "$run" "$report"
} >"$run/summary.tsv"
# A task that never ran (cancelled after another failed, or ended by Slurm) fails the run too.
if ((!first_failure)) && $never_ran; then first_failure=1; fi
((first_failure)) || [[ $report == 0 ]] || first_failure=${report/none/1}
echo "$first_failure" >"$run/status"
exit "$first_failure"
