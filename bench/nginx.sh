# The benchmarks' private nginx, sourced by bench/run.sh and bench/link.sh.
#   nginx_config WORK LISTEN [LOGGING]
# writes WORK/nginx/nginx.conf: one worker, sendfile, keep-alive long enough
# for a whole update on one connection, WORK/www served at LISTEN (address:port),
# every file of nginx's own under WORK/nginx; LOGGING holds the access-log
# directives (default: none).
nginx_config() {
  local work=$1 listen=$2 logging=${3:-"access_log off;"}
  # nginx's workers may run as another user: the served tree must be readable by all.
  chmod 755 "$work"
  mkdir -p "$work/www" "$work/nginx/logs" "$work/nginx/tmp"
  cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process on;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 256; }
http {
  $logging
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  # One connection must carry a whole update of 1000 files and more.
  keepalive_requests 100000;
  keepalive_timeout 120s;
  server {
    listen $listen;
    root $work/www;
  }
}
EOF
}
