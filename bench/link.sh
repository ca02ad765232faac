#!/usr/bin/env bash
# The real-link cases of the benchmarks: VeltoWeb, curl, wget and aria2 in a
# client network namespace fetch from nginx in a server namespace over an
# emulated link (50 ms round trip, 20 Mbit/s, 0.5 % of the frames lost), and
# bench/link.py writes the section "Real links" of bench/RESULTS.md.
#   bench/link.sh BUILD_DIR [link.py options...]
#
# The link: three namespaces made here, client -- relay -- server, joined by
# two veth pairs. Only the client and server ends carry addresses (10.199.0.1
# and 10.199.0.2, inside the namespaces alone). The relay namespace runs
# bench_linkrelay, which forwards every frame between its two ends after 25 ms
# each way and drops 0.5 % of them at random; tbf on both of its ends limits
# the rate to 20 Mbit/s. Offloads are off on every end so frames stay MTU-sized.
# Everything (namespaces, relay, nginx, files) is removed at the end, also
# after a failure. Where namespaces cannot be made the cases are skipped with
# a message (and the section says so).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:?usage: bench/link.sh BUILD_DIR}" && pwd)
shift
OPTS=("$@")
RESULTS=$ROOT/bench/RESULTS.md

DELAY_MS=25            # each way: 50 ms round trip
LOSS=0.005
RATE=20mbit
SEED=20240601
CLIENT_IP=10.199.0.1
SERVER_IP=10.199.0.2
PORT=8080

skip() {
  echo "bench: real-link cases skipped: $*" >&2
  python3 "$ROOT/bench/link.py" --skipped "$*" --results "$RESULTS"
  exit 0
}

[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
for tool in ip tc ethtool ping nginx curl wget aria2c; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || skip "$tool is missing"
done
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
RELAY=$BUILD/bin/bench_linkrelay
[ -x "$RELAY" ] || { echo "bench: $RELAY is missing (build first)" >&2; exit 1; }

ID=$$
NS_C=vwlink-c-$ID
NS_R=vwlink-r-$ID
NS_S=vwlink-s-$ID
WORK=$(mktemp -d "${TMPDIR:-/tmp}/veltoweb-link.XXXXXX")
RELAY_PID=""
NGINX_PID=""
cleanup() {
  for pid in "$NGINX_PID" "$RELAY_PID"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  for ns in "$NS_C" "$NS_R" "$NS_S"; do
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$NS_C" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns add "$NS_R"
ip netns add "$NS_S"
in_ns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }

# client c0 -- r0 relay r1 -- s0 server
ip -n "$NS_C" link add c0 type veth peer name r0 netns "$NS_R" || skip "veth pairs cannot be made here"
ip -n "$NS_S" link add s0 type veth peer name r1 netns "$NS_R"
ip -n "$NS_C" addr add "$CLIENT_IP/24" dev c0
ip -n "$NS_S" addr add "$SERVER_IP/24" dev s0
for pair in "$NS_C:c0" "$NS_R:r0" "$NS_R:r1" "$NS_S:s0"; do
  ns=${pair%%:*} dev=${pair##*:}
  # No segmentation or checksum offloads: the relay sees and sends whole, checked frames.
  in_ns "$ns" ethtool -K "$dev" tso off gso off gro off tx off >/dev/null 2>&1 || true
  in_ns "$ns" sysctl -qw "net.ipv6.conf.$dev.disable_ipv6=1" || true
  ip -n "$ns" link set "$dev" up
done
for ns in "$NS_C" "$NS_R" "$NS_S"; do
  ip -n "$ns" link set lo up
done
for dev in r0 r1; do
  tc -n "$NS_R" qdisc add dev "$dev" root tbf rate "$RATE" burst 16kb latency 50ms \
    || skip "tbf is not available"
done

# At a real-time priority where allowed: on a busy machine the relay's own
# scheduling would otherwise add tens of milliseconds to some frames' delay.
SCHED=(chrt -f 50)
SCHED_TEXT="relay at real-time priority (SCHED_FIFO 50)"
chrt -f 50 true 2>/dev/null || { SCHED=(); SCHED_TEXT="relay at normal priority"; }
ip netns exec "$NS_R" "${SCHED[@]}" "$RELAY" r0 r1 "$DELAY_MS" "$LOSS" "$SEED" "$WORK/relay.stats" &
RELAY_PID=$!
# The relay needs raw packet sockets that ignore their own frames (Linux 4.20 and later).
if ! in_ns "$NS_C" ping -q -c 3 -W 2 "$SERVER_IP" >/dev/null 2>&1; then
  kill -0 "$RELAY_PID" 2>/dev/null || skip "the relay cannot run here"
  skip "the emulated link carries nothing"
fi

# nginx in the server namespace; the access log records the bytes sent per request.
. "$ROOT/bench/nginx.sh"
nginx_config "$WORK" "$SERVER_IP:$PORT" "log_format sent '\$request_uri \$status \$bytes_sent \$body_bytes_sent \"\$http_range\" \$connection';
  access_log $WORK/nginx/logs/access.log sent;"
ip netns exec "$NS_S" "$NGINX" -e "$WORK/nginx/logs/error.log" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" &
NGINX_PID=$!
for _ in $(seq 100); do
  in_ns "$NS_C" curl -s -m 5 -o /dev/null "http://$SERVER_IP:$PORT/" && break
  kill -0 "$NGINX_PID" 2>/dev/null || { cat "$WORK/nginx/logs/error.log" >&2; exit 1; }
  sleep 0.2
done

python3 "$ROOT/bench/link.py" --build "$BUILD" --work "$WORK" --www "$WORK/www" \
  --netns "$NS_C" --url "http://$SERVER_IP:$PORT" --server-ip "$SERVER_IP" \
  --relay-pid "$RELAY_PID" --relay-stats "$WORK/relay.stats" --access-log "$WORK/nginx/logs/access.log" \
  --link "${DELAY_MS} ms each way (round trip $((2 * DELAY_MS)) ms), $RATE (tbf, burst 16 KiB, latency 50 ms), loss $LOSS each way; $SCHED_TEXT" --results "$RESULTS" "${OPTS[@]}"
