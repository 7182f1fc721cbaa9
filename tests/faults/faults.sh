#!/usr/bin/env bash
# File-system faults made real, each through sismova-convert run with --jobs 1 (the window's batch
# driver) and with --jobs 2 (the parallel batch). For each case: the message, the exit status, the
# "k of n file(s) converted" count, and every file that should convert decoded with libmseed.
#
# Root ignores permission bits, so as root the cases use chattr +i and a small tmpfs, and run the
# permission cases as nobody (setpriv); as another user, the root cases are skipped and the
# permission cases run as that user.
#
#   faults.sh SISMOVA_CONVERT SISMOVA_MAKE_SAMPLES SISMOVA_FAULT_CHECK
set -uo pipefail

convert=$1 make_samples=$2 check=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/sismova-faults-XXXXXX")
chmod 755 "$work"
failures=0
mounts=()

cleanup() {
  chattr -R -i "$work" 2>/dev/null
  for mount in "${mounts[@]}"; do umount "$mount" 2>/dev/null; done
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

is_root() { [[ $(id -u) == 0 ]]; }

# Runs a command as an unprivileged user: nobody when we are root, else ourselves.
as_user() {
  if is_root; then setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; else "$@"; fi
}
give_to_user() { if is_root; then chown -R nobody:nogroup "$@"; fi; }

fail() {
  echo "FAIL [$name]: $*" >&2
  failures=$((failures + 1))
}

# A fresh case folder with a source of `count` recorder files of `seconds` at 100 samples/s.
new_case() {
  dir="$work/$name-jobs${mode#--jobs }"
  mkdir -p "$dir/out"
  "$make_samples" "$dir/src" --files "$1" --seconds "$2" --rate 100 || fail "cannot make samples"
}

# Runs sismova-convert on $dir/src into $dir/out; sets status, and $dir/stdout, $dir/stderr.
run() {
  "$@" "$convert" $mode --network XY --channel HH "$dir/src" "$dir/out" \
    >"$dir/stdout" 2>"$dir/stderr"
  status=$?
}

# The same into $dir/out as an SDS archive.
sds=(--layout sds --location 00 --network XY --channel HH)
run_sds() {
  "$@" "$convert" $mode "${sds[@]}" "$dir/src" "$dir/out" >"$dir/stdout" 2>"$dir/stderr"
  status=$?
}

expect_status() { [[ $status == "$1" ]] || fail "exit status $status, expected $1: $(head -c 2000 "$dir/stderr")"; }
expect_line() { grep -qxF -- "$2" "$dir/$1" || fail "no line '$2' in $1"; }
expect_count() { expect_line stdout "$1 of $2 file(s) converted"; }
converted_count() { sed -n 's/^\([0-9]*\) of [0-9]* file(s) converted$/\1/p' "$dir/stdout"; }

# Every recorder file given decodes from its outputs, intact.
expect_intact() {
  local outputs
  outputs=$("$check" "$dir/out" "$@") || fail "outputs not intact (see above)"
  last_outputs=$outputs
}

# After a run that was stopped or abandoned: whatever output is there is whole and belongs to a
# source file, and no temporary file is left.
expect_only_whole_outputs() {
  local files
  mapfile -t files < <(listed)
  last_outputs=$("$check" --present "$dir/out" "${files[@]}") || fail "outputs not whole (see above)"
  expect_no_parts
}
expect_no_parts() {
  local parts
  parts=$(find "$dir/out" -name '*.part' | head -3)
  [[ -z $parts ]] || fail "temporary files left: $parts"
}

# Waits until a thread of process $1 is blocked writing into a full pipe.
wait_for_blocked_write() {
  local tries=0
  until cat /proc/"$1"/task/*/wchan 2>/dev/null | grep -q pipe_write; do
    ((++tries < 30000)) || { fail "the run never filled its pipe"; return; }
    sleep 0.01
  done
}
# Waits until $dir/$1 holds the line $2.
wait_for_line() {
  local tries=0
  until grep -qxF -- "$2" "$dir/$1"; do
    ((++tries < 30000)) || { fail "no line '$2' in $1"; return; }
    sleep 0.01
  done
}

# The source files in the folder's own listing order, as the search takes them.
listed() { ls -U "$dir/src" | grep -v '^\.' | sed "s|^|$dir/src/|"; }

# Starts sismova-convert with stdout into a pipe and reads up to its line `$1`; the pipe's
# capacity, far smaller than all the lines of the batch, keeps it from finishing before the
# caller has done its part between stop_midway and resume.
start_midway() {
  mkfifo "$dir/pipe"
  "$convert" $mode --network XY --channel HH "$dir/src" "$dir/out" >"$dir/pipe" \
    2>"$dir/stderr" &
  pid=$!
  exec 3<"$dir/pipe"
  local line
  while IFS= read -r line <&3; do
    echo "$line" >>"$dir/stdout"
    [[ $line == $1 ]] && break
  done
  kill -STOP "$pid"
  # A thread stops when it next enters the kernel, which may be after kill returns: wait until
  # every thread of the run has, so that nothing it writes races the case's next step.
  local task state
  for task in /proc/"$pid"/task/*; do
    while state=$(cut -d' ' -f3 "$task/stat" 2>/dev/null) && [[ $state != [Tt] ]]; do
      sleep 0.01
    done
  done
}
resume() {
  kill -CONT "$pid"
  cat <&3 >>"$dir/stdout"
  exec 3<&-
  wait "$pid"
  status=$?
}

case_read_only_old_output() {
  is_root || { echo "SKIP [$name]: chattr +i needs root"; return; }
  new_case 3 60
  run
  expect_status 0
  local victim before
  victim=$(find "$dir/out" -name 'BAT_XY_260315_000100.HHN.mseed')
  before=$(md5sum <"$victim")
  chattr +i "$victim"
  run
  chattr -i "$victim"
  expect_status 1
  expect_count 2 3
  expect_line stderr "$dir/src/F000001.R01: Cannot replace $victim: Operation not permitted."
  [[ $(md5sum <"$victim") == "$before" ]] || fail "the immutable file changed"
  expect_intact "$dir/src/F000000.R01" "$dir/src/F000002.R01"
  expect_no_parts
}

# As an unprivileged user a read-only file in a writable folder can still be unlinked, so it is
# replaced; only a read-only day folder keeps the old files.
case_read_only_as_user() {
  new_case 3 60
  give_to_user "$dir/out"
  run as_user
  expect_status 0
  local day
  day=$(find "$dir/out" -mindepth 1 -maxdepth 1 -type d)
  # Never act on an empty name: "$day"/* would then be every entry of the root folder.
  [[ -n $day && -d $day ]] || { fail "no day folder in $dir/out after the first run"; return; }
  chmod 444 "$day"/*
  run as_user
  expect_status 0
  expect_count 3 3
  expect_intact "$dir"/src/*.R01
  chmod 555 "$day"
  run as_user
  chmod 755 "$day"
  expect_status 1
  expect_count 0 3
  expect_line stderr "$dir/src/F000000.R01: File cannot be opened! $day/BAT_XY_260315_000000.HHZ.mseed: Permission denied."
  expect_intact "$dir"/src/*.R01
}

case_destination_removed_midway() {
  new_case 3000 1
  start_midway "$dir/src/*"
  rm -rf "$dir/out"
  resume
  expect_status 1
  local converted failed
  converted=$(converted_count)
  # Each file that did not convert is one message naming the output and the system's reason: its
  # output could not be opened, or (when the folder went while it was written) not renamed.
  local opened=': (File cannot be opened! |Cannot replace ).*: No such file or directory\.$'
  failed=$(grep -cE "$opened" "$dir/stderr")
  [[ -n $converted && $converted -lt 3000 && $((converted + failed)) == 3000 ]] ||
    fail "$converted converted and $failed failed of 3000"
  [[ $(grep -vcE "$opened" "$dir/stderr") == 0 ]] || fail "other messages: $(grep -vE "$opened" "$dir/stderr" | head -3)"
  [[ ! -e $dir/out ]] || fail "the destination came back"
}

case_disk_full() {
  is_root || { echo "SKIP [$name]: mounting a tmpfs needs root"; return; }
  new_case 8 600
  mount -t tmpfs -o size=512k sismova-full "$dir/out" || { fail "cannot mount a tmpfs"; return; }
  mounts+=("$dir/out")
  run
  expect_status 1
  local converted failed
  converted=$(converted_count)
  failed=$(grep -c ': No space left on device\.$' "$dir/stderr")
  # One after the other, the first file fits; two at once may share out the space so that neither
  # does. Either way every file is converted or named.
  local least=1
  [[ $mode == "--jobs 1" ]] || least=0
  [[ -n $converted && $converted -ge $least && $((converted + failed)) == 8 ]] ||
    fail "$converted converted and $failed failed of 8"
  grep -q "^$dir/src/F00000[0-7].R01: Cannot write $dir/out/.*: No space left on device\.$" \
    "$dir/stderr" || fail "no 'Cannot write' message"
  # The files not named on stderr are whole.
  local good=()
  for file in "$dir"/src/*.R01; do
    grep -qF "$file: " "$dir/stderr" || good+=("$file")
  done
  [[ ${#good[@]} == "$converted" ]] || fail "${#good[@]} files without a message, $converted counted"
  expect_intact "${good[@]}"
  # No zero-byte or cut output of the files that failed, no temporary file.
  [[ $last_outputs == $((3 * converted)) ]] || fail "$last_outputs outputs for $converted files"
  expect_no_parts
  umount "$dir/out" && unset 'mounts[-1]'
}

# The archive on a full disk: the day files that cannot be written take their recorder files
# back from the count, and the count printed is the number of recorder files the archive holds
# whole. A second run into a copy of the archive with room adds nothing for exactly those files.
case_disk_full_archive() {
  is_root || { echo "SKIP [$name]: mounting a tmpfs needs root"; return; }
  # Sixteen recordings of ten minutes over two days: the archive takes 5.7 MB, so some day
  # files are written and others are not.
  dir="$work/$name-jobs${mode#--jobs }"
  mkdir -p "$dir/out"
  "$make_samples" "$dir/src" --files 16 --seconds 600 --rate 100 --gap 6000 >/dev/null ||
    fail "cannot make samples"
  mount -t tmpfs -o size=4m sismova-full "$dir/out" || { fail "cannot mount a tmpfs"; return; }
  mounts+=("$dir/out")
  run_sds
  expect_status 1
  local converted
  converted=$(converted_count)
  grep -q ': No space left on device\.' "$dir/stderr" || fail "no 'No space left' message"
  expect_no_parts
  cp -a "$dir/out" "$dir/room"
  umount "$dir/out" && unset 'mounts[-1]'
  "$convert" "${sds[@]}" --report "$dir/again.csv" "$dir/src" "$dir/room" >/dev/null 2>&1 ||
    fail "the run with room failed"
  # Columns 12, 15 and 18 of the report: each component's records the run with room added.
  local whole
  whole=$(awk -F, 'NR > 1 && $12 + $15 + $18 == 0' "$dir/again.csv" | wc -l)
  [[ -n $converted && $converted == "$whole" ]] ||
    fail "$converted counted, $whole recorder files whole in the archive"
}

case_locked_input() {
  new_case 3 60
  run flock -o "$dir/src/F000001.R01"
  expect_status 1
  expect_count 2 3
  expect_line stderr "$dir/src/F000001.R01: File cannot be opened! In use by another program."
  [[ $(wc -l <"$dir/stderr") == 1 ]] || fail "other messages"
  expect_intact "$dir/src/F000000.R01" "$dir/src/F000002.R01"
}

case_input_removed_or_cut_after_search() {
  new_case 3000 1
  local files removed cut short
  mapfile -t files < <(listed)
  removed=${files[-1]} cut=${files[-2]} short=${files[-3]}
  start_midway "3000 file(s) found!"
  rm "$removed"
  truncate -s 100 "$cut"
  truncate -s $((128 + 9 * 7 + 4)) "$short"
  resume
  expect_status 1
  expect_count 2998 3000
  expect_line stderr "$removed: File cannot be opened! No such file or directory."
  expect_line stderr "$cut: Invalid Format!"
  # A copy cut inside a sample group converts its whole groups and says what was left out.
  expect_line stderr "$short: The last 4 byte(s), an incomplete sample group, are left out."
  [[ $(wc -l <"$dir/stderr") == 3 ]] || fail "other messages: $(cat "$dir/stderr")"
  expect_intact "${files[@]:0:2997}"
}

# A subfolder the user may not list, in each layout: said, counted as the search's gap, and the
# run is no success; the file beside it converts.
case_unlistable_folder() {
  local layout
  for layout in run run_sds; do
    new_case 2 60
    mkdir "$dir/src/locked"
    mv "$dir/src/F000001.R01" "$dir/src/locked/"
    chmod 000 "$dir/src/locked"
    give_to_user "$dir/out"
    $layout as_user
    chmod 755 "$dir/src/locked"
    # Its recordings were never seen: said, and not a success.
    expect_status 1
    expect_line stdout "1 file(s) found!"
    expect_count 1 1
    expect_line stderr "Cannot list $dir/src/locked: Permission denied."
    [[ $(wc -l <"$dir/stderr") == 1 ]] || fail "$layout: other messages: $(cat "$dir/stderr")"
    if [[ $layout == run ]]; then
      expect_intact "$dir/src/F000000.R01"
    else
      [[ -n $(find "$dir/out" -type f -name 'XY.*.HHZ.D.*') ]] || fail "no day file"
    fi
    rm -rf "$dir"
  done
}

# Two runs into one destination at once: each output is whole (the later rename wins), and no
# temporary file of either is left.
case_two_runs_at_once() {
  new_case 100 60
  # The other run reads a copy of the recordings: each run holds a file it reads exclusively, so
  # two runs over the very same files may find one locked, which is reported, not a fault.
  cp -r "$dir/src" "$dir/src2"
  "$convert" $mode --network XY --channel HH "$dir/src2" "$dir/out" >"$dir/stdout2" 2>"$dir/stderr2" &
  local other=$! other_status
  run
  wait "$other"
  other_status=$?
  expect_status 0
  [[ $other_status == 0 ]] || fail "the other run's exit status $other_status"
  [[ ! -s $dir/stderr && ! -s $dir/stderr2 ]] || fail "messages: $(cat "$dir/stderr" "$dir/stderr2")"
  expect_intact "$dir"/src/*.R01
  [[ $last_outputs == 300 ]] || fail "$last_outputs outputs, expected 300"
  expect_no_parts
}

# Two runs into one SDS archive at once: a run holds each day file locked while it adds to it, so
# the archive is the one a run alone makes, byte for byte, whichever run wrote which day file.
case_two_archive_runs_at_once() {
  # Recordings of one second each, one after the other: none overlaps another.
  new_case 300 1
  cp -r "$dir/src" "$dir/src2"
  local sds=(--layout sds --location 00 --network XY --channel HH)
  "$convert" $mode "${sds[@]}" "$dir/src2" "$dir/out" >"$dir/stdout2" 2>"$dir/stderr2" &
  local other=$! other_status
  "$convert" $mode "${sds[@]}" "$dir/src" "$dir/out" >"$dir/stdout" 2>"$dir/stderr"
  status=$?
  wait "$other"
  other_status=$?
  expect_status 0
  [[ $other_status == 0 ]] || fail "the other run's exit status $other_status"
  [[ ! -s $dir/stderr && ! -s $dir/stderr2 ]] || fail "messages: $(cat "$dir/stderr" "$dir/stderr2")"
  mkdir "$dir/alone"
  "$convert" "${sds[@]}" "$dir/src" "$dir/alone" >/dev/null 2>&1 || fail "a run alone failed"
  diff -r "$dir/alone" "$dir/out" >/dev/null || fail "the archive differs from a run alone's"
  local hidden
  hidden=$(find "$dir/out" -name '.*' | head -3)
  [[ -z $hidden ]] || fail "lock or temporary files left: $hidden"
}

# SIGTERM and SIGHUP act as Ctrl-C: the files being converted finish, no other starts, and every
# output there is whole.
stop_by_signal() {
  new_case 3000 1
  start_midway "$dir/src/*"
  kill "-$1" "$pid"
  resume
  expect_status 1
  expect_line stderr "Stopping after the files being converted; a second Ctrl-C abandons them."
  local converted
  converted=$(converted_count)
  [[ -n $converted && $converted -lt 3000 ]] || fail "$converted converted of 3000"
  expect_only_whole_outputs
  [[ $last_outputs == $((3 * converted)) ]] || fail "$last_outputs outputs for $converted files"
}
case_sigterm_midway() { stop_by_signal TERM; }
case_sighup_midway() { stop_by_signal HUP; }

# Runs sismova-convert with the options given on $dir/src into $dir/out and interrupts it twice.
# The run is held on a full stdout pipe, so both interrupts arrive while it runs; sets status.
interrupt_twice() {
  mkfifo "$dir/pipe"
  "$convert" $mode "$@" "$dir/src" "$dir/out" >"$dir/pipe" 2>"$dir/stderr" &
  pid=$!
  exec 3<"$dir/pipe"
  wait_for_blocked_write "$pid"
  kill -INT "$pid"
  wait_for_line stderr "Stopping after the files being converted; a second Ctrl-C abandons them."
  kill -INT "$pid"
  wait_for_line stderr "Abandoning the files being converted."
  cat <&3 >"$dir/stdout"
  exec 3<&-
  wait "$pid"
  status=$?
}

# A second SIGINT abandons the files being converted: exit 130, no temporary file left, every
# output there whole.
case_second_sigint() {
  new_case 3000 1
  interrupt_twice --network XY --channel HH
  expect_status 130
  expect_only_whole_outputs
}

# Every path below $dir/out, hidden ones too, and the bytes of each file.
archive_state() {
  (cd "$dir/out" && find . | sort && find . -type f -exec md5sum {} + | sort)
}

# In the archive layout the day files still held when a second SIGINT comes keep their old content:
# nothing the run added is written, no lock or temporary file is left, and only the recordings
# that were in the archive already count as converted.
case_second_sigint_archive() {
  new_case 3000 1
  local files
  mapfile -t files < <(listed | sort)
  mkdir "$dir/old"
  cp "${files[@]:0:10}" "$dir/old/"
  "$convert" $mode "${sds[@]}" "$dir/old" "$dir/out" >/dev/null 2>&1 || fail "the first run failed"
  local before
  before=$(archive_state)
  interrupt_twice "${sds[@]}"
  expect_status 130
  expect_count 10 3000
  [[ $(archive_state) == "$before" ]] || fail "the archive changed: $(diff <(echo "$before") <(archive_state) | head -5)"
}

# An archive the user may not write: each file is refused, naming the folder or the day file and
# the system's reason, and the archive stays as it was. Where a channel's folder is read-only its
# day file cannot be locked; where the archive itself is, its first level cannot be made.
case_archive_not_writable() {
  # Recordings of one second each, one after the other: none overlaps another.
  new_case 3 1
  give_to_user "$dir/out"
  run_sds as_user
  expect_status 0
  local day_folder=$dir/out/2026/XY/BAT/HHZ.D
  local day_file
  day_file=$(find "$day_folder" -type f -name 'XY.BAT.00.HHZ.D.*')
  [[ -n $day_file ]] || fail "no day file in $day_folder"
  local cases=(
    "$day_folder|Cannot lock $day_file: Permission denied."
    "$dir/out|Cannot create the folder $day_folder: Permission denied."
  )
  local entry folder message before
  for entry in "${cases[@]}"; do
    folder=${entry%%|*} message=${entry#*|}
    # The archive's first level made anew, or the day folder as the first run left it.
    [[ $folder == "$dir/out" ]] && rm -rf "$dir/out/2026"
    before=$(archive_state)
    chmod 555 "$folder"
    run_sds as_user
    chmod 755 "$folder"
    expect_status 1
    expect_count 0 3
    local file
    for file in "$dir"/src/*.R01; do expect_line stderr "$file: $message"; done
    [[ $(wc -l <"$dir/stderr") == 3 ]] || fail "other messages: $(cat "$dir/stderr")"
    [[ $(archive_state) == "$before" ]] || fail "the archive changed"
  done
}

# What the field tools write is tried before the first file: a place the user may not write ends
# the run with status 2 and its line, before anything is searched or converted, in both layouts.
case_field_tool_places_not_writable() {
  new_case 2 1
  mkdir -p "$dir/closed"
  give_to_user "$dir/out" "$dir/closed"
  chmod 555 "$dir/out" "$dir/closed"
  local cases=(
    "--plot|$dir/out: Quick look cannot be written: Permission denied"
    "--layout sds --plot-folder $dir/closed/pictures|$dir/closed/pictures: Quick look cannot be written: Permission denied"
    "--report $dir/closed/run.json|$dir/closed/run.json: Report cannot be written: Permission denied"
    "--layout sds --availability $dir/closed/a.csv|$dir/closed/a.csv: Availability cannot be written: Permission denied"
  )
  local entry options message
  for entry in "${cases[@]}"; do
    options=${entry%%|*} message=${entry#*|}
    # shellcheck disable=SC2086  # the options are words; $work holds no space
    as_user "$convert" $mode $options --network XY --channel HH "$dir/src" "$dir/out" \
      >"$dir/stdout" 2>"$dir/stderr"
    status=$?
    expect_status 2
    expect_line stderr "$message"
    [[ $(wc -l <"$dir/stderr") == 1 ]] || fail "other messages: $(cat "$dir/stderr")"
    [[ ! -s $dir/stdout ]] || fail "something was searched or converted: $(head -3 "$dir/stdout")"
  done
  local left
  left=$(find "$dir/out" "$dir/closed" -mindepth 1)
  [[ -z $left ]] || fail "something was left: $left"
  chmod 755 "$dir/out" "$dir/closed"
}

# A reader that goes away (| head -1) stops the run as Stop does: what was converted is whole,
# nothing is half-written, and the run says why.
case_closed_pipe() {
  new_case 3000 1
  mkfifo "$dir/pipe"
  "$convert" $mode --network XY --channel HH "$dir/src" "$dir/out" >"$dir/pipe" \
    2>"$dir/stderr" &
  pid=$!
  local line
  exec 3<"$dir/pipe"
  IFS= read -r line <&3
  exec 3<&-
  wait "$pid"
  status=$?
  expect_status 1
  expect_line stderr \
    "The standard output cannot be written (Broken pipe): stopping after the files being converted."
  expect_only_whole_outputs
  [[ $last_outputs -lt 9000 ]] || fail "the run did not stop"
}

case_symbolic_link_loop() {
  new_case 3 60
  mkdir "$dir/src/sub"
  mv "$dir/src/F000002.R01" "$dir/src/sub/"
  ln -s .. "$dir/src/sub/up"
  ln -s . "$dir/src/self"
  ln -s loop-b "$dir/src/loop-a"
  ln -s loop-a "$dir/src/loop-b"
  run
  expect_status 0
  expect_line stdout "3 file(s) found!"
  expect_count 3 3
  expect_intact "$dir/src/F000000.R01" "$dir/src/F000001.R01" "$dir/src/sub/F000002.R01"
}

case_ten_thousand_files() {
  new_case 10000 1
  run
  expect_status 0
  expect_count 10000 10000
  [[ ! -s $dir/stderr ]] || fail "messages: $(head -5 "$dir/stderr")"
  expect_intact "$dir"/src/*.R01
  [[ $last_outputs == 30000 ]] || fail "$last_outputs outputs, expected 30000"
}

case_names_with_spaces_and_other_bytes() {
  new_case 3 60
  local names=("with space.R01" $'caf\xc3\xa9 \xe6\xb8\xac.r02' $'bytes \xff\xfe\x01.R03')
  for i in 0 1 2; do mv "$dir/src/F00000$i.R01" "$dir/src/${names[i]}"; done
  run
  expect_status 0
  expect_count 3 3
  for n in "${names[@]}"; do expect_line stdout "$dir/src/$n"; done
  expect_intact "${names[@]/#/$dir/src/}"
}

for mode in "--jobs 1" "--jobs 2"; do
  for name in read_only_old_output read_only_as_user destination_removed_midway disk_full disk_full_archive \
    locked_input input_removed_or_cut_after_search unlistable_folder symbolic_link_loop \
    ten_thousand_files names_with_spaces_and_other_bytes two_runs_at_once two_archive_runs_at_once sigterm_midway \
    sighup_midway second_sigint second_sigint_archive archive_not_writable \
    field_tool_places_not_writable closed_pipe; do
    echo "[$name${mode:+ $mode}]"
    "case_$name"
  done
done

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "All file-system fault cases passed"
