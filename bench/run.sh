#!/usr/bin/env bash
# Runs the benchmarks against a private nginx on 127.0.0.1 and writes bench/RESULTS.md.
#   bench/run.sh BUILD_DIR [bench.py options...]
# The nginx instance, its configuration and every generated file live in one
# temporary folder, which is removed at the end, also after a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
shift

NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$NGINX" ] || { echo "bench: nginx is missing" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/veltoweb-bench.XXXXXX")
NGINX_PID=""
cleanup() {
  if [ -n "$NGINX_PID" ] && kill -0 "$NGINX_PID" 2>/dev/null; then
    kill -TERM "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
. "$ROOT/bench/nginx.sh"
nginx_config "$WORK" "127.0.0.1:$PORT"

"$NGINX" -e "$WORK/nginx/logs/error.log" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" &
NGINX_PID=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break
  kill -0 "$NGINX_PID" 2>/dev/null || { cat "$WORK/nginx/logs/error.log" >&2; exit 1; }
  sleep 0.1
done

python3 "$ROOT/bench/bench.py" --build "$BUILD" --work "$WORK" --www "$WORK/www" \
  --url "http://127.0.0.1:$PORT" --results "$ROOT/bench/RESULTS.md" "$@"
