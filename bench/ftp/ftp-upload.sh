#!/usr/bin/env bash
# Uploads 200 small files in one FTP session, each under a temporary name and then renamed to
# its own, first with our FTP session as the send cycle uses it (ftp_upload_bench: the folder
# listed once, then upload and rename, as for names the listing did not show) and then with
# lftp (which uploads to a temporary name and renames too), against a local pyftpdlib server.
# Prints both times and the ratio ours/lftp; the goal is at most 0.9. lftp runs with FEAT
# off, so that it sends no time-stamp command (MFMT) after each upload and both send the same
# commands per file. Each side runs ROUNDS times (default 7), each round into a fresh folder,
# and its median time counts: the typical round, not a lucky one.
# Usage: bench/ftp/ftp-upload.sh [BUILD_DIR]   (build the project first)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${BUILD_DIR:-"$root/build"}}
ours="$build/bench/ftp_upload_bench"
count=200
rounds=${ROUNDS:-7}
[ -x "$ours" ] || { echo "build first: $ours is missing" >&2; exit 1; }
command -v lftp >/dev/null || { echo "lftp is missing (apt-get install lftp)" >&2; exit 1; }

work=$(mktemp -d)
server_pid=""
# wait reports the killed server's status, which must not end the cleanup under set -e.
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root" "$work/files"
for i in $(seq 1 "$count"); do
  head -c $((1000 + i * 10)) /dev/urandom >"$work/files/$(printf 'E0001R0002T0001N%012d.plw' "$i")"
done

password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p 0 -w -d "$work/root" -u bench -P "$password" \
  >"$work/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 1 150); do
  port=$(sed -n 's/.*>>> starting FTP server on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the FTP server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

now_ms() { date +%s%3N; }

run_ours() {
  FTP_BENCH_PASSWORD="$password" "$ours" "127.0.0.1:$port" bench "$1" "$work"/files/*.plw >/dev/null
}

run_lftp() {
  cat >"$work/lftp.cmd" <<LFTP
set ftp:use-feat no
set ftp:ssl-allow no
set ftp:use-site-utime no
set ftp:use-site-utime2 no
set cmd:fail-exit yes
set net:max-retries 1
set ftp:passive-mode yes
set xfer:use-temp-file yes
open -u bench,$password ftp://127.0.0.1:$port
cd $1
lcd $work/files
mput *.plw
LFTP
  lftp -f "$work/lftp.cmd" >/dev/null
}

# One timed upload of every file into a fresh folder, checked to leave exactly the files under
# their own names and nothing else; prints the milliseconds.
timed_run() {
  local side=$1 folder=$1$2 start elapsed got left
  mkdir -p "$work/root/$folder"
  start=$(now_ms)
  "run_$side" "$folder"
  elapsed=$(( $(now_ms) - start ))
  got=$(find "$work/root/$folder" -type f -name 'E*.plw' | wc -l)
  left=$(find "$work/root/$folder" -type f ! -name 'E*.plw' | wc -l)
  if [ "$got" -ne "$count" ] || [ "$left" -ne 0 ]; then
    echo "$side: $got of $count files under their own names, $left other files" >&2
    exit 1
  fi
  echo "$elapsed"
}

# The middle value of the given numbers (the mean of the two middle ones for an even count).
median() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The two sides take turns, so a busy moment of the machine falls on both alike.
ours_times=()
lftp_times=()
for round in $(seq 1 "$rounds"); do
  ours_times+=("$(timed_run ours "$round")")
  lftp_times+=("$(timed_run lftp "$round")")
done
ours_ms=$(median "${ours_times[@]}")
lftp_ms=$(median "${lftp_times[@]}")

echo "files:  $count, median of $rounds rounds"
echo "ours:   ${ours_ms} ms"
echo "lftp:   ${lftp_ms} ms"
awk -v a="$ours_ms" -v b="$lftp_ms" 'BEGIN { printf "ratio:  %.2f (goal <= 0.90)\n", a / b }'
