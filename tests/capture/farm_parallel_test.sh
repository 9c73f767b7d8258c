#!/usr/bin/env bash
# scripts/farm-parallel for real: sshd on the loopback (127.0.0.1 and
# 127.0.0.2 as two hosts, a private port, keys made here), GNU parallel
# sending the program out and bringing the parts back, one part made to
# fail once and retried on the other host, the run interrupted while a part
# hangs and resumed drawing only that part, and the joined video checked
# frame by frame against the parts' records.
#
# usage: farm_parallel_test.sh INTRO_CAPTURE FARM_PARALLEL
set -euo pipefail
intro_capture=$1
farm_parallel=$2

skip() {
  echo "SKIPPED: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "sshd on the loopback needs the superuser (its privilege separation)"
for tool in /usr/sbin/sshd ssh ssh-keygen parallel rsync ffmpeg; do
  command -v "$tool" >/dev/null || skip "'$tool' is not installed (scripts/setup installs it)"
done

tmp=$(mktemp -d /tmp/farm-parallel-test-XXXXXX)
sshd_pid="" farm_pid=""
# The hosts' job folders, under the remote user's home: those of a part that
# failed or was interrupted stay, and are removed at the end.
job_folders=$(getent passwd root | cut -d: -f6)/.parallel/tmp
earlier_job_folders=$(ls -A "$job_folders" 2>/dev/null || true)
had_job_folders=0
[ ! -d "$job_folders" ] || had_job_folders=1
cleanup() {
  [ -z "$farm_pid" ] || kill -KILL -- "-$farm_pid" 2>/dev/null || true
  [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null || true
  [ ! -f "$tmp/state/hold.pid" ] || kill "$(cat "$tmp/state/hold.pid")" 2>/dev/null || true
  for folder in "$job_folders"/*-*-*; do
    [ -e "$folder" ] || continue
    grep -qxF "${folder##*/}" <<<"$earlier_job_folders" || rm -rf -- "$folder"
  done
  ((had_job_folders)) || rmdir -p "$job_folders" 2>/dev/null || true
  rm -rf -- "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
cd "$tmp"
mkdir state
# The local side's parallel keeps its own files under HOME.
export HOME=$tmp/home
mkdir "$HOME"

# sshd on the two loopback addresses only, with keys made here.
ssh-keygen -q -t ed25519 -N '' -f host_key
ssh-keygen -q -t ed25519 -N '' -f user_key
cp user_key.pub authorized_keys
port=$((20000 + RANDOM % 20000))
cat >sshd_config <<EOF
Port $port
ListenAddress 127.0.0.1
ListenAddress 127.0.0.2
HostKey $tmp/host_key
AuthorizedKeysFile $tmp/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile $tmp/sshd.pid
EOF
# The hosts are known by the key made here: no peer is taken unchecked.
for address in 127.0.0.1 127.0.0.2; do echo "[$address]:$port $(cat host_key.pub)"; done >known_hosts
cat >ssh_config <<EOF
Host *
  Port $port
  IdentityFile $tmp/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking yes
  UserKnownHostsFile $tmp/known_hosts
  BatchMode yes
  ConnectTimeout 60
  LogLevel ERROR
EOF
mkdir -p /run/sshd
/usr/sbin/sshd -f "$tmp/sshd_config" -E "$tmp/sshd.log" || fail "sshd did not start: $(cat sshd.log)"
for _ in $(seq 100); do [ -s sshd.pid ] && break; sleep 0.1; done
sshd_pid=$(cat sshd.pid)
ssh -F ssh_config 127.0.0.2 true || fail "cannot log in over ssh: $(cat sshd.log)"

# Two slots on each host, so that the hanging part never keeps the retried
# one from the host it has not failed on.
printf '2/127.0.0.1\n2/127.0.0.2\n' >hosts
# What is sent to the hosts instead of intro-capture: it says where and how
# it ran, fails part 2 the first time, and hangs on part 3 while
# state/hold is there; otherwise it is intro-capture.
cat >stand-in <<EOF
#!/bin/sh
echo "\$(pwd) \$(echo \$SSH_CONNECTION | cut -d' ' -f3) \$*" >>$tmp/state/runs
case "\$1 \$2" in
  "video part-2.nut") if [ ! -e $tmp/state/failed ]; then : >$tmp/state/failed; echo "made to fail" >&2; exit 1; fi ;;
  "video part-3.nut") if [ -e $tmp/state/hold ]; then echo \$\$ >$tmp/state/hold.pid; exec sleep 600; fi ;;
esac
exec $intro_capture "\$@"
EOF
chmod +x stand-in
: >state/hold
farm=("$farm_parallel" --hosts hosts --parts 4 --retries 2 --program "$tmp/stand-in" --ssh "ssh -F $tmp/ssh_config")
video=(joined.mkv -- --to 2 --size 64x36 --codec ffv1)

# The first run, interrupted (as Ctrl-C does, the whole group) once every
# part but the hanging one is back.
set -m
"${farm[@]}" "${video[@]}" >first.out 2>&1 &
farm_pid=$!
set +m
work=$tmp/joined.mkv.parts
for _ in $(seq 1200); do
  [ -f "$work/part-1.nut.sidecar" ] && [ -f "$work/part-2.nut.sidecar" ] && [ -f "$work/part-4.nut.sidecar" ] &&
    [ -s state/hold.pid ] && break
  kill -0 "$farm_pid" 2>/dev/null || break
  sleep 0.5
done
[ -f "$work/part-4.nut.sidecar" ] || fail "parts 1, 2 and 4 did not come back: $(cat first.out)"
kill -INT -- "-$farm_pid"
status=0
wait "$farm_pid" || status=$?
farm_pid=""
[ "$status" -eq 130 ] || fail "the interrupted run ended with $status, not 130: $(cat first.out)"
grep -q "interrupted; the parts done are in" first.out || fail "no word of the interruption: $(cat first.out)"
[ ! -e "$work/part-3.nut" ] && [ ! -e joined.mkv ] || fail "an interrupted run left part 3 or the video"
# Files travelled: every part ran in a job folder of parallel's on its
# host, part 2 twice, on both hosts.
! grep ' video part-' state/runs | grep -v '^/[^ ]*/\.parallel/tmp/' ||
  fail "the parts did not all run in job folders of their own on the hosts: $(cat state/runs)"
[ "$(grep -c ' video part-2.nut' state/runs)" -eq 2 ] || fail "part 2 was not retried once: $(cat state/runs)"
[ "$(grep ' video part-2.nut' state/runs | cut -d' ' -f2 | sort -u | wc -l)" -eq 2 ] ||
  fail "part 2 was not retried on the other host: $(cat state/runs)"
[ "$(grep ' canary' state/runs | cut -d' ' -f2 | sort -u | tr '\n' ' ')" = "127.0.0.1 127.0.0.2 " ] ||
  fail "not every host was asked for its canary: $(cat state/runs)"

# Resumed: only part 3 is drawn, then the parts are joined.
rm state/hold
[ ! -f state/hold.pid ] || kill "$(cat state/hold.pid)" 2>/dev/null || true
rm -f state/hold.pid
echo "resumed" >>state/runs
timeout 600 "${farm[@]}" --resume "${video[@]}" >second.out 2>&1 || fail "the resumed run failed: $(cat second.out)"
[ "$(sed -n '/^resumed$/,$p' state/runs | grep -c ' video ')" -eq 1 ] &&
  sed -n '/^resumed$/,$p' state/runs | grep -q ' video part-3.nut --part 3/4 ' ||
  fail "the resumed run drew more than part 3: $(cat state/runs)"

# The joined video: every frame as its part's record says it was drawn, in
# order, and the sound.
recorded=$(for k in 1 2 3 4; do sed -n 's/^frame [0-9]*: //p' "$work/part-$k.nut.sidecar"; done)
decoded=$(ffmpeg -v error -nostdin -i joined.mkv -map 0:v -f framemd5 -pix_fmt rgba - | grep -v '^#' | sed 's/.* //')
[ "$(echo "$decoded" | wc -l)" -eq 120 ] || fail "the joined video does not hold 120 frames"
[ "$decoded" = "$recorded" ] || fail "the joined frames are not the parts' frames as drawn"
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 joined.mkv | tr '\n' ' ')" = "ffv1 flac " ] ||
  fail "the joined video is not FFV1 with FLAC"
echo "farm-parallel: 4 parts over ssh on two loopback hosts, one retried, resumed after an interruption, joined"
