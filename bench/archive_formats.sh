#!/usr/bin/env bash
# The archive's record formats, whole processes, processor time (user + system) and wall time,
# medians of 11 runs, the kinds in turn: a day of 144 recorder files of 10 minutes at 100 samples
# per second into an empty SDS archive in the default format (4096-byte big-endian Steim-2), in
# 0.2.0's format (4096-byte little-endian Steim-1, --encoding steim1 --byte-order little) and, when
# BEFORE (an earlier build's sismova-convert, 0.2.0's say) is given, by that build in its own
# default. Then a real-time archive of 512-byte big-endian Steim-2 records that lacks every third
# hour: its gaps filled from the same cards, beside the same cards into an empty archive of that
# format and a run over the complete archive, where every day file is read and nothing is added.
# Usage: bash bench/archive_formats.sh BUILD_DIR [BEFORE]
set -euo pipefail

build="$1"
before="${2:-}"
convert="$build/cli/sismova-convert"
files=144
runs=11
work="$(mktemp -d "${TMPDIR:-/tmp}/sismova-formats-XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$build/bench/sismova-bench-make-day" "$work/in" --files "$files"
cat "$work"/in/* >/dev/null  # the input in the page cache for every run alike

once() {  # once PROGRAM ARCHIVE_START ARGS...: "wall cpu" of one run into a copy of ARCHIVE_START
  local program="$1" start="$2"
  shift 2
  rm -rf "$work/out"
  if [[ -n $start ]]; then cp -r "$start" "$work/out"; else mkdir "$work/out"; fi
  local TIMEFORMAT='%R %U %S'
  { time "$program" "$@" --layout sds --location 00 --network XY --channel HH "$work/in" \
    "$work/out" >/dev/null; } 2>&1 | awk '{print $1, $2 + $3}'
}
median() {  # median FILE: "wall cpu", each the median of the lines of FILE
  echo "$(cut -d' ' -f1 "$1" | sort -g | sed -n "$(((runs + 1) / 2))p")" \
    "$(cut -d' ' -f2 "$1" | sort -g | sed -n "$(((runs + 1) / 2))p")"
}
show() {  # show LABEL "WALL CPU"
  echo "$2" | awk -v l="$1" '{printf "%-52s processor %.3f s, wall %.3f s\n", l, $2, $1}'
}

echo "== SDS archive formats: $files files of 10 minutes at 100 samples per second, one day"
for _ in $(seq "$runs"); do
  once "$convert" "" >>"$work/default"
  once "$convert" "" --encoding steim1 --byte-order little >>"$work/steim1"
  [[ -n $before ]] && once "$before" "" >>"$work/before"
done
default=$(median "$work/default")
steim1=$(median "$work/steim1")
show "empty archive, default (4096 big-endian Steim-2)" "$default"
show "empty archive, 4096 little-endian Steim-1" "$steim1"
echo "$default $steim1" | awk '{printf "default / Steim-1 of this build, processor: %.2fx\n", $2 / $4}'
if [[ -n $before ]]; then
  was=$(median "$work/before")
  show "empty archive, the earlier build's default" "$was"
  echo "$default $was" | awk '{printf "default / the earlier build, processor: %.2fx\n", $2 / $4}'
fi

echo "== A real-time archive of 512-byte big-endian Steim-2 records, every third hour missing"
realtime=(--encoding steim2 --byte-order big --record-length 512)
mkdir "$work/link" "$work/gappy" "$work/complete"
i=0
for file in $(ls "$work/in" | sort); do
  # Hours 0, 3, 6 ...: the link was down.
  if (((i / 6) % 3 != 0)); then ln -s "$work/in/$file" "$work/link/$file"; fi
  i=$((i + 1))
done
"$convert" "${realtime[@]}" --layout sds --location 00 --network XY --channel HH "$work/link" \
  "$work/gappy" >/dev/null
"$convert" "${realtime[@]}" --layout sds --location 00 --network XY --channel HH "$work/in" \
  "$work/complete" >/dev/null
: >"$work/fill" && : >"$work/empty512" && : >"$work/nothing"
for _ in $(seq "$runs"); do
  once "$convert" "$work/gappy" >>"$work/fill"
  once "$convert" "" "${realtime[@]}" >>"$work/empty512"
  once "$convert" "$work/complete" >>"$work/nothing"
done
fill=$(median "$work/fill")
empty512=$(median "$work/empty512")
nothing=$(median "$work/nothing")
show "filling the gaps (a third of the day added)" "$fill"
show "the same cards into an empty 512-byte archive" "$empty512"
show "over the complete archive (all read, nothing added)" "$nothing"
echo "$fill $empty512 $nothing" | awk '{
  printf "filling / writing the whole day: %.2fx processor; a run with nothing to add: %.2fx\n",
    $2 / $4, $6 / $4 }'
