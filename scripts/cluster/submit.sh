#!/usr/bin/env bash
# Fills one SDS archive from many card folders with Slurm job arrays: one task per row of a
# station table, each running `sismova-convert --layout sds` into the shared archive (the rows of
# one stream one after the other, in the table's order, which must be their time order), then one
# job that reports on the stations the table names with `sismova-quality`, and one that writes
# the run's summary. docs/cluster.md walks through it.
#
#   submit.sh [OPTIONS] TABLE ARCHIVE [-- SBATCH OPTIONS...]
#
# TABLE: one row per card folder, tab-separated: network, station, location (`--` for none),
# channel (band and instrument, as --channel takes it), folder (relative to the table's folder, or
# absolute). Blank lines and lines starting with `#` are passed over. A stream's rows (same codes)
# are listed in the time order of their cards.
#
#   --run DIR            the run's folder: its table, task logs, statuses, report and summary
#                        (default ./sismova-run-DATE-TIME); made, and must be empty if it exists
#   --convert PATH       sismova-convert as the compute nodes find it (default: the one on PATH)
#   --quality PATH       sismova-quality likewise
#   --convert-option OPT an option given to every task's sismova-convert, such as --encoding
#                        steim1 or --overlaps trim (once per word, as often as needed)
#   --from DAY, --to DAY the days the report covers (YYYY-MM-DD); default every day archived
#   --format json|csv    the report's files (default json)
#   --max-tasks N        at most N tasks of a wave at once (sbatch --array=...%N), to spare the
#                        file system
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
  for option in "${convert_options[@]+"${convert_options[@]}"}"; do printf '%q ' "$option"; done
  printf ')\n'
} >"$run/run.conf"

# Rows of one stream (network, station, location, channel) meet in its day files, and a day file's
# records are numbered by their place when added after the records it holds but keep their
# numbers when added before them: the same bytes as one process's run need the rows of a stream
# added in time order, one after the other. So the array goes in waves: wave W holds each stream's
# W-th row as the task numbered by the stream, and waits for the same task of wave W-1
# (aftercorr); rows of different streams run side by side.
declare -A stream_of=() rows_of=()
streams=0 waves=0
for index in "${!rows[@]}"; do
  IFS=$'\t' read -r network station location channel _ <<<"${rows[index]}"
  key="$network.$station.$location.$channel"
  [[ -n ${stream_of[$key]:-} ]] || stream_of[$key]=$((++streams))
  rows_of[$key]=$((${rows_of[$key]:-0} + 1))
  wave=${rows_of[$key]}
  ((wave <= waves)) || waves=$wave
  mkdir -p "$run/waves"
  printf '%s\t%s\n' "${stream_of[$key]}" "$((index + 1))" >>"$run/waves/$wave.tsv"
done
mkdir "$run/slurm"

wave_ids=()
for ((wave = 1; wave <= waves; wave++)); do
  tasks=$(cut -f1 "$run/waves/$wave.tsv" | paste -sd,)
  after=()
  ((wave == 1)) || after=(--dependency="aftercorr:${wave_ids[wave - 2]}" --kill-on-invalid-dep=yes)
  id=$(sbatch --parsable --job-name=sismova-convert --array="$tasks${max_tasks:+%$max_tasks}" \
    --output="$run/slurm/convert-$wave-%a.log" "${after[@]+"${after[@]}"}" \
    "${sbatch_options[@]+"${sbatch_options[@]}"}" --cpus-per-task="$task_cpus" \
    "$here/convert-task.sh" "$run" "$wave")
  wave_ids+=("${id%%;*}")
done
all_waves=$(
  IFS=:
  echo "${wave_ids[*]}"
)
# Runs only when every task succeeded, and is cancelled when one failed.
report_id=$(sbatch --parsable --job-name=sismova-quality --dependency="afterok:$all_waves" \
  --kill-on-invalid-dep=yes --output="$run/report.log" \
  "${sbatch_options[@]+"${sbatch_options[@]}"}" --cpus-per-task="$report_cpus" \
  "$here/report-job.sh" "$run")
report_id=${report_id%%;*}
printf '%s\n' "${wave_ids[@]}" >"$run/convert.jobs"
echo "$report_id" >"$run/report.job"
echo "Submitted ${#rows[@]} task(s) in $waves wave(s) as job(s) ${wave_ids[*]}, the report as" \
  "job $report_id; run folder $run"

# The summary, whatever the tasks and the report did; with --wait, its status is the run's.
summary_options=(--parsable --job-name=sismova-summary --dependency="afterany:$all_waves:$report_id"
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
