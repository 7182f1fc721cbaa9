#!/usr/bin/env bash
# The cluster stage: a Slurm of our own on this machine (tests/cluster/slurm.sh) runs
# scripts/cluster/submit.sh over a generated network of a few stations, two of whose rows meet in
# one day file. The array's archive and report must be byte for byte those of one process over the
# same cards (sismova-convert --layout sds --jobs 2, then sismova-quality); running it again must
# add nothing; a table with a task that fails must fail the run, with no report, and say which
# row failed; and a table that cannot be run is refused before anything is submitted. Every daemon
# it starts is stopped by its process id, also when a check fails.
#
#   tests/cluster/run.sh NATIVE_BUILD_DIR      (as root)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "$1" && pwd)
convert=$build/cli/sismova-convert
quality=$build/quality/sismova-quality
make_samples=$build/tools/sismova-make-samples
for program in "$convert" "$quality" "$make_samples"; do
  [[ -x $program ]] || { echo "The cluster stage needs $program: build it first." >&2; exit 1; }
done

bash scripts/install-deps.sh cluster
source tests/cluster/slurm.sh

work=$(mktemp -d /tmp/sismova-cluster.XXXXXX)
finish() {
  local status=$?
  # Jobs still queued or running in our own Slurm (after a failed check) go first.
  if [[ -n ${SLURM_CONF:-} ]]; then
    squeue -h -o %A 2>/dev/null | xargs -r scancel 2>/dev/null || true
  fi
  stop_slurm
  if ((status)); then
    echo "The cluster stage failed; its folder is kept: $work" >&2
    tail -n 20 "$work"/slurm/log/*.log >&2 2>/dev/null || true
  else
    rm -rf "$work"
  fi
}
trap finish EXIT

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

# Each file below a folder with its checksum, by path.
digest() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

stop_packaged_daemons
start_slurm "$work/slurm"
echo "Slurm up: $(sinfo -h -N -o '%N %T %c CPUs')"

# The network: AAA's four hours of 15 March 2026 on two cards (two rows, one day file), BBB with
# gaps, CCC over midnight into 16 March.
cards=$work/cards
"$make_samples" "$cards/aaa-1" --station AAA --files 4 --seconds 3600 >/dev/null
mkdir "$cards/aaa-2"
mv "$cards"/aaa-1/F000002.R01 "$cards"/aaa-1/F000003.R01 "$cards/aaa-2/"
"$make_samples" "$cards/bbb" --station BBB --files 3 --seconds 3000 --gap 600 >/dev/null
"$make_samples" "$cards/ccc" --station CCC --files 2 --seconds 12000 --gap 70000 >/dev/null
table=$work/stations.tsv
{
  printf '# network\tstation\tlocation\tchannel\tfolder\n'
  for row in aaa-1:AAA aaa-2:AAA bbb:BBB ccc:CCC; do
    printf 'XY\t%s\t00\tHH\t%s\n' "${row#*:}" "$cards/${row%:*}"
  done
} >"$table"

# One process over the same cards, into the same archive path as the array's later (a report
# that names its archive then names the same one): the reference.
archive=$work/archive
mkdir "$archive"
"$convert" --layout sds --network XY --location 00 --channel HH --jobs 2 "$cards" "$archive" \
  >"$work/reference.out"
"$quality" "$archive" --metrics "$work/reference-metrics.json" \
  --availability "$work/reference-availability.json" --station XY.AAA --station XY.BBB \
  --station XY.CCC --jobs 1 >"$work/reference-quality.out"
mv "$archive" "$work/reference-archive"
mkdir "$archive"

submit() { bash scripts/cluster/submit.sh --convert "$convert" --quality "$quality" "$@"; }

# The array, waited for.
status=0
submit --wait --run "$work/run1" "$table" "$archive" >"$work/run1.out" 2>&1 || status=$?
cat "$work/run1.out"
check "the array and its report succeed" test "$status" = 0
check "the archive is byte for byte one process's" diff -r "$work/reference-archive" "$archive"
check "the metrics are one process's" cmp "$work/reference-metrics.json" "$work/run1/metrics.json"
check "the availability is one process's" \
  cmp "$work/reference-availability.json" "$work/run1/availability.json"
expected_summary=$(printf '%s\n' \
  "1	XY	AAA	00	HH	$cards/aaa-1	0	2	2" \
  "2	XY	AAA	00	HH	$cards/aaa-2	0	2	2" \
  "3	XY	BBB	00	HH	$cards/bbb	0	3	3" \
  "4	XY	CCC	00	HH	$cards/ccc	0	2	2" \
  "report					$work/run1	0		")
check "the summary gives each row's status and counts" \
  test "$(tail -n +2 "$work/run1/summary.tsv" | cut -f 1-9)" = "$expected_summary"
for row in 1 2 3 4; do
  check "task $row's log is kept" grep -q "^Row $row: exit status 0$" "$work/run1/tasks/$row.log"
done

# Again: nothing added, nothing rewritten, the same report.
before=$(digest "$archive")
status=0
submit --wait --run "$work/run2" "$table" "$archive" >"$work/run2.out" 2>&1 || status=$?
check "running again succeeds" test "$status" = 0
check "running again adds nothing" test "$(digest "$archive")" = "$before"
check "running again reports the same" cmp "$work/run1/metrics.json" "$work/run2/metrics.json"

# A fifth row whose card folder holds a file that is no recording: its task fails with the
# converter's status 1, so the run fails, the report is never made, and the summary says which.
mkdir "$cards/ddd"
"$make_samples" "$cards/ddd" --station DDD --files 1 --seconds 600 >/dev/null
echo "not a recording" >"$cards/ddd/broken.r05"
failing=$work/failing.tsv
{ cat "$table"; printf 'XY\tDDD\t00\tHH\t%s\n' "$cards/ddd"; } >"$failing"
for run in run3 run4; do
  status=0
  submit --wait --run "$work/$run" "$failing" "$archive" >"$work/$run.out" 2>&1 || status=$?
  check "$run: a failed task fails the run with its status" test "$status" = 1
  check "$run: the summary names the failed row" grep -qxF "5	XY	DDD	00	HH	$cards/ddd	1	2	1" \
    <(cut -f 1-9 "$work/$run/summary.tsv")
  check "$run: the report is not made" test ! -e "$work/$run/metrics.json"
  check "$run: the report job says none" grep -qxF "report					$work/$run	none		" \
    <(cut -f 1-9 "$work/$run/summary.tsv")
  if [[ $run == run3 ]]; then after_failure=$(digest "$archive"); fi
done
check "a failed run run again adds nothing twice" test "$(digest "$archive")" = "$after_failure"
check "the other stations' day files are untouched by the failed runs" \
  test "$(digest "$archive" | grep -v '/DDD/')" = "$before"

# Tables that cannot be run: refused with status 2, and nothing submitted.
jobs_before=$(squeue -h -t all -o %A | wc -l)
bad_rows=(
  "XY	EEE	00	HH	$cards/missing"  # a folder that does not exist
  "XY	EEE	00	$cards/bbb"          # four fields
  "XY		00	HH	$cards/bbb"          # an empty station
)
for bad in "${bad_rows[@]}"; do
  printf '%s\n' "$bad" >"$work/bad.tsv"
  status=0
  submit --run "$work/bad-run" "$work/bad.tsv" "$archive" >/dev/null 2>"$work/bad.err" || status=$?
  check "refused with status 2: $(<"$work/bad.err")" test "$status" = 2
  check "no run folder for a refused table" test ! -e "$work/bad-run"
done
check "nothing submitted for refused tables" test "$(squeue -h -t all -o %A | wc -l)" = "$jobs_before"
check "no job left in the queue" test -z "$(squeue -h -o %A)"

if ((failures)); then
  echo "$failures cluster check(s) failed" >&2
  exit 1
fi
echo "The cluster stage passed"
