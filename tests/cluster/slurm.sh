# A Slurm of our own on this machine, for the cluster stage: munged, slurmctld and slurmd with
# their key, configuration, ports, state, spool, logs and pid files in one temporary folder, and
# nothing of the system's touched. Sourced; start_slurm FOLDER sets SLURM_CONF, stop_slurm stops
# every daemon it started by its process id (also when start_slurm failed half way).

slurm_pids=()

# A TCP port nothing listens on, from a range of our own.
free_port() {
  local port
  for ((port = $1; port < $1 + 200; port++)); do
    if ! ss -Htln "sport = :$port" | grep -q .; then
      echo "$port"
      return 0
    fi
  done
  echo "no free port from $1" >&2
  return 1
}

# Waits up to 30 s for a command to succeed.
wait_for() {
  local tries
  for ((tries = 0; tries < 150; tries++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  echo "timed out waiting for: $*" >&2
  return 1
}

# Debian's packages may start daemons of their own on installing (on a machine with an init
# system): stop those by their pid files, so that only ours run.
stop_packaged_daemons() {
  local pidfile pid
  for pidfile in /run/munge/munged.pid /run/slurmctld.pid /run/slurmd.pid \
    /run/slurm/slurmctld.pid /run/slurm/slurmd.pid; do
    [[ -r $pidfile ]] || continue
    pid=$(<"$pidfile")
    if [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
      echo "Stopping the packaged daemon of $pidfile ($pid)"
      kill "$pid" 2>/dev/null || true
    fi
  done
}

start_slurm() {
  local folder=$1 host cpus memory ctld_port slurmd_port
  mkdir -p "$folder"/{munge,state,spool,log}
  chmod 700 "$folder/munge"
  host=$(hostname -s)

  # munged with its own key and socket; it insists on a key readable by its user alone.
  dd if=/dev/urandom of="$folder/munge/munge.key" bs=1024 count=1 status=none
  chmod 400 "$folder/munge/munge.key"
  munged --foreground --force --key-file="$folder/munge/munge.key" \
    --socket="$folder/munge/munge.socket" --pid-file="$folder/munge/munged.pid" \
    --seed-file="$folder/munge/munged.seed" --log-file="$folder/log/munged.log" \
    >>"$folder/log/munged.out" 2>&1 &
  slurm_pids+=($!)
  wait_for munge --socket="$folder/munge/munge.socket" -n

  # The node's line as slurmd finds it (CPUs and memory), and ports nothing else uses.
  cpus=$(slurmd -C | sed -n 's/.*CPUs=\([0-9]*\).*/\1/p')
  memory=$(slurmd -C | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p')
  ctld_port=$(free_port 16817)
  slurmd_port=$(free_port $((ctld_port + 1)))
  cat >"$folder/slurm.conf" <<CONF
ClusterName=sismova
SlurmctldHost=$host
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$folder/munge/munge.socket
StateSaveLocation=$folder/state
SlurmdSpoolDir=$folder/spool
SlurmctldPidFile=$folder/slurmctld.pid
SlurmdPidFile=$folder/slurmd.pid
SlurmctldLogFile=$folder/log/slurmctld.log
SlurmdLogFile=$folder/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
SchedulerType=sched/backfill
# Dependencies are met in the scheduler's passes: frequent ones, so that a small run is not
# paced by the defaults meant for a large cluster.
SchedulerParameters=sched_interval=1,bf_interval=1
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$host CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=sismova Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$folder/slurm.conf"

  slurmctld -D -i -f "$SLURM_CONF" >>"$folder/log/slurmctld.out" 2>&1 &
  slurm_pids+=($!)
  wait_for scontrol ping
  slurmd -D -f "$SLURM_CONF" >>"$folder/log/slurmd.out" 2>&1 &
  slurm_pids+=($!)
  # Ready once the node is idle.
  wait_for bash -c "sinfo -h -N -o %T | grep -qx idle"
}

# Stops what start_slurm started, newest first, by process id, and waits for each to end.
stop_slurm() {
  local index pid
  for ((index = ${#slurm_pids[@]} - 1; index >= 0; index--)); do
    pid=${slurm_pids[index]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_pids=()
}
