#!/usr/bin/env bash
# Fills one SDS archive from many card folders with a Slurm job array: one task per row of a
# station table, each running `sismova-convert --layout sds` into the shared archive, then one
# job that reports on the stations the table names with `sismova-quality`, and one that writes
# the run's summary. docs/cluster.md walks through it.
#
#   submit.sh [OPTIONS] TABLE ARCHIVE [-- SBATCH OPTIONS...]
#
# TABLE: one row per card folder, tab-separated: network, station, location (`--` for none),
# channel (band and instrument, as --channel takes it), folder. Blank lines and lines starting
# with `#` are passed over.
#
#   --run DIR            the run's folder: its table, task logs, statuses, report and summary
#                        (default ./sismova-run-DATE-TIME); made, and must be empty if it exists
#   --convert PATH       sismova-convert as the compute nodes find it (default: the one on PATH)
#   --quality PATH       sismova-quality likewise
#   --convert-option OPT an option given to every task's sismova-convert, such as --encoding
#                        steim1 or --overlaps trim (once per word, as often as needed)
#   --from DAY, --to DAY the days the report covers (YYYY-MM-DD); default every day archived
#   --format json|csv    the report's files (default json)
#   --max-tasks N        at most N tasks at once (sbatch --array=...%N), to spare the file system
#   --task-cpus N        CPUs of each task, its sismova-convert --jobs (default 1)
#   --report-cpus N      CPUs of the report job, its sismova-quality --jobs (default 1)
#   --wait               wait for the whole run and exit with its status (sbatch --wait)
# After `--`, options for every job of the run (partition, account, time limit...).
#
# Exit status: 0 when submitted (with --wait: when every task and the report succeeded), the
# first failed task's status (or the report's) with --wait, 2 for a bad table or bad usage:
# nothing is submitted then.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

usage() {
  echo "usage: $0 [--run DIR] [--convert PATH] [--quality PATH] [--convert-option OPT]..." \
    "[--from DAY] [--to DAY] [--format json|csv] [--max-tasks N] [--task-cpus N] [--report-cpus N] [--wait]" \
    "TABLE ARCHIVE [-- SBATCH OPTIONS...]" >&2
  exit 2
}

fail() {
  echo "submit.sh: $*" >&2
  exit 2
}

run="" convert="" quality="" from="" to="" format=json max_tasks="" task_cpus=1 report_cpus=1 wait=false
convert_options=() sbatch_options=() positional=()
while (($#)); do
  case "$1" in
    --run) run=${2:?}; shift 2 ;;
    --convert) convert=${2:?}; shift 2 ;;
    --quality) quality=${2:?}; shift 2 ;;
    --convert-option) convert_options+=("${2:?}"); shift 2 ;;
    --from) from=${2:?}; shift 2 ;;
    --to) to=${2:?}; shift 2 ;;
    --format) format=${2:?}; shift 2 ;;
    --max-tasks) max_tasks=${2:?}; shift 2 ;;
    --task-cpus) task_cpus=${2:?}; shift 2 ;;
    --report-cpus) report_cpus=${2:?}; shift 2 ;;
    --wait) wait=true; shift ;;
    --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    --) shift; sbatch_options=("$@"); break ;;
    -*) usage ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} == 2)) || usage
table=${positional[0]}
archive=${positional[1]}

[[ $format == json || $format == csv ]] || fail "--format is json or csv, not \"$format\"."
[[ -z $max_tasks || $max_tasks =~ ^[1-9][0-9]*$ ]] || fail "--max-tasks takes a count, not \"$max_tasks\"."
[[ $task_cpus =~ ^[1-9][0-9]*$ ]] || fail "--task-cpus takes a count, not \"$task_cpus\"."
[[ $report_cpus =~ ^[1-9][0-9]*$ ]] || fail "--report-cpus takes a count, not \"$report_cpus\"."
for day in "$from" "$to"; do
  [[ -z $day || $day =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || fail "a day is YYYY-MM-DD, not \"$day\"."
done
[[ -r $table ]] || fail "cannot read the table $table."
[[ -d $archive ]] || fail "the archive $archive is not an existing folder."
archive=$(cd "$archive" && pwd)

# The programs as the compute nodes will run them: absolute paths, fixed now.
find_program() {
  local given=$1 name=$2 found
  found=${given:-$(command -v "$name" || true)}
  [[ -n $found && -x $found ]] || fail "cannot find $name (give it with --${name#sismova-})."
  echo "$(cd "$(dirname "$found")" && pwd)/$(basename "$found")"
}
convert=$(find_program "$convert" sismova-convert)
quality=$(find_program "$quality" sismova-quality)

# The table, checked whole before anything is submitted: five fields a row, each folder there.
rows=()
line_number=0
while IFS= read -r line || [[ -n $line ]]; do
  line_number=$((line_number + 1))
  line=${line%$'\r'}
  [[ -z ${line//[[:space:]]/} || $line == \#* ]] && continue
  IFS=$'\x1f' read -r -a fields <<<"${line//$'\t'/$'\x1f'}"
  ((${#fields[@]} == 5)) ||
    fail "$table:$line_number: a row holds network, station, location, channel and folder," \
      "tab-separated; this one has ${#fields[@]} field(s)."
  for index in 0 1 2 3 4; do
    [[ -n ${fields[index]} ]] || fail "$table:$line_number: field $((index + 1)) is empty (location: --)."
  done
  folder=${fields[4]}
  [[ $folder == /* ]] || folder="$(cd "$(dirname "$table")" && pwd)/$folder"
  [[ -d $folder ]] || fail "$table:$line_number: the folder $folder does not exist."
  rows+=("${fields[0]}"$'\t'"${fields[1]}"$'\t'"${fields[2]}"$'\t'"${fields[3]}"$'\t'"$folder")
done <"$table"
((${#rows[@]})) || fail "$table holds no row."

if [[ -z $run ]]; then run="sismova-run-$(date +%Y%m%d-%H%M%S)"; fi
mkdir -p "$run"
[[ -z $(ls -A "$run") ]] || fail "the run folder $run is not empty: each run keeps its own."
run=$(cd "$run" && pwd)
mkdir "$run/tasks"
printf '%s\n' "${rows[@]}" >"$run/rows.tsv"
cp "$table" "$run/table.tsv"
{
  printf 'convert=%q\n' "$convert"
  printf 'quality=%q\n' "$quality"
  printf 'archive=%q\n' "$archive"
  printf 'format=%q\n' "$format"
  printf 'from=%q\n' "$from"
  printf 'to=%q\n' "$to"
  printf 'convert_options=('
  printf '%q ' "${convert_options[@]+"${convert_options[@]}"}"
  printf ')\n'
} >"$run/run.conf"

count=${#rows[@]}
array="1-$count${max_tasks:+%$max_tasks}"
array_id=$(sbatch --parsable --job-name=sismova-convert --array="$array" \
  --output="$run/tasks/%a.log" "${sbatch_options[@]+"${sbatch_options[@]}"}" \
  --cpus-per-task="$task_cpus" "$here/convert-task.sh" "$run")
array_id=${array_id%%;*}
# Runs only when every task succeeded, and is cancelled when one failed.
report_id=$(sbatch --parsable --job-name=sismova-quality --dependency="afterok:$array_id" \
  --kill-on-invalid-dep=yes --output="$run/report.log" \
  "${sbatch_options[@]+"${sbatch_options[@]}"}" --cpus-per-task="$report_cpus" \
  "$here/report-job.sh" "$run")
report_id=${report_id%%;*}
echo "$array_id" >"$run/array.job"
echo "$report_id" >"$run/report.job"
echo "Submitted $count task(s) as job $array_id, the report as job $report_id; run folder $run"

# The summary, whatever the tasks and the report did; with --wait, its status is the run's.
summary_options=(--parsable --job-name=sismova-summary --dependency="afterany:$array_id:$report_id"
  --output="$run/summary.log")
if $wait; then
  set +e
  sbatch "${summary_options[@]}" --wait "${sbatch_options[@]+"${sbatch_options[@]}"}" \
    "$here/summary-job.sh" "$run" >"$run/summary.job"
  status=$?
  set -e
  cat "$run/summary.tsv" 2>/dev/null || true
  echo "Run $run ended with status $status"
  exit "$status"
fi
sbatch "${summary_options[@]}" "${sbatch_options[@]+"${sbatch_options[@]}"}" \
  "$here/summary-job.sh" "$run" >"$run/summary.job"
echo "Summary job $(<"$run/summary.job"): $run/summary.tsv when the run has ended"
