#!/usr/bin/env bash
# scripts/farm-slurm for real: a one-node Slurm cluster (munged, slurmctld,
# slurmd; no cgroups, no accounting) started in a network namespace of its
# own, so that its daemons reach nothing but each other; a small capture
# drawn by a job array and joined by a job that depends on it, checked
# frame by frame against the parts' records; then a part removed and the
# same command run again, drawing only that part.
#
# usage: farm_slurm_test.sh INTRO_CAPTURE FARM_SLURM
set -euo pipefail
intro_capture=$1
farm_slurm=$2

skip() {
  echo "SKIPPED: $*"
  exit 77
}
if [ "${FARM_SLURM_NAMESPACE:-}" != inside ]; then
  [ "$(id -u)" -eq 0 ] || skip "a Slurm cluster of the test's own needs the superuser (its daemons run as root)"
  for tool in munged slurmctld slurmd sbatch sinfo scontrol unshare ip ffmpeg; do
    command -v "$tool" >/dev/null || skip "'$tool' is not installed (scripts/setup installs it)"
  done
  getent passwd munge >/dev/null || skip "there is no 'munge' user (the munge package makes it)"
  why=$(unshare --net true 2>&1) || skip "cannot make a network namespace for the cluster: $why"
  FARM_SLURM_NAMESPACE=inside exec unshare --net -- "$0" "$@"
fi
ip link set lo up
# Slurm looks names up only for the address families the machine has an
# address of besides 127.0.0.1 (AI_ADDRCONFIG): a second loopback address
# gives it IPv4.
ip addr add 127.0.0.2/8 dev lo

tmp=$(mktemp -d /tmp/farm-slurm-test-XXXXXX)
chmod 755 "$tmp"
pids=()
cleanup() {
  if [ -f "$tmp/slurm.conf" ]; then scancel --quiet --full --user=root 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf -- "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  for log in slurmctld.log slurmd.log munge/munged.log; do
    [ ! -f "$tmp/$log" ] || { echo "--- $log" >&2; tail -20 "$tmp/$log" >&2; }
  done
  exit 1
}
cd "$tmp"

# munged, as its own user, with a key and a socket of its own.
mkdir munge
dd if=/dev/urandom of=munge/munge.key bs=1024 count=1 status=none
chmod 755 munge
chmod 400 munge/munge.key
chown -R munge: munge
runuser -u munge -- munged --socket="$tmp/munge/socket" --key-file="$tmp/munge/munge.key" \
  --pid-file="$tmp/munge/pid" --log-file="$tmp/munge/munged.log" --seed-file="$tmp/munge/seed" ||
  fail "munged did not start"
for _ in $(seq 100); do [ -s munge/pid ] && break; sleep 0.1; done
pids+=("$(cat munge/pid)")

# One node of this machine's processors, its state under the test's folder.
host=$(hostname)
mkdir state spool shared
cat >slurm.conf <<EOF
ClusterName=farmtest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=6817
SlurmdPort=6818
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/munge/socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
NodeName=farmnode NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=farm Nodes=farmnode Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$tmp/slurm.conf
slurmctld -D >/dev/null 2>&1 &
pids+=($!)
slurmd -D -N farmnode >/dev/null 2>&1 &
pids+=($!)
state=""
for _ in $(seq 120); do
  state=$(sinfo -h -n farmnode -o %T 2>/dev/null || true)
  [ "$state" = idle ] && break
  case $state in down* | drain*) scontrol update nodename=farmnode state=resume 2>/dev/null || true ;; esac
  sleep 0.5
done
[ "$state" = idle ] || fail "the node did not come up idle (it is '$state')"

# Four parts, two at once, and the join after them.
farm=("$farm_slurm" --parts 4 --at-once 2 --wait --program "$intro_capture" "$tmp/shared/joined.mkv" --
      --to 2 --size 64x36 --codec ffv1)
timeout 600 "${farm[@]}" >first.out 2>&1 || fail "the capture failed: $(cat first.out)"
work=$tmp/shared/joined.mkv.parts
check_joined() {
  local recorded decoded
  recorded=$(for k in 1 2 3 4; do sed -n 's/^frame [0-9]*: //p' "$work/part-$k.nut.sidecar"; done)
  decoded=$(ffmpeg -v error -nostdin -i shared/joined.mkv -map 0:v -f framemd5 -pix_fmt rgba - | grep -v '^#' |
    sed 's/.* //')
  [ "$(echo "$decoded" | wc -l)" -eq 120 ] || fail "the joined video does not hold 120 frames"
  [ "$decoded" = "$recorded" ] || fail "the joined frames are not the parts' frames as drawn"
  [ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 shared/joined.mkv | tr '\n' ' ')" = "ffv1 flac " ] ||
    fail "the joined video is not FFV1 with FLAC"
}
check_joined
grep -q "parts 1-4 of 4: job array" first.out || fail "the parts were not one job array: $(cat first.out)"

# Run again without part 3: only it is drawn, then all are joined again.
rm "$work/part-3.nut" "$work/part-3.nut.sidecar" shared/joined.mkv
timeout 600 "${farm[@]}" >second.out 2>&1 || fail "the second capture failed: $(cat second.out)"
grep -q "parts 3 of 4: job array" second.out || fail "the second run did not draw part 3 alone: $(cat second.out)"
check_joined
echo "farm-slurm: 4 parts as a job array on a one-node cluster, joined after them; a missing part drawn again alone"
