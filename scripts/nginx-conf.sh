# Sourced by the scripts that serve pages from a private nginx: writes DIR/nginx.conf for nginx in the
# foreground as one process of the calling user, every file of its own under DIR.
# write_nginx_conf DIR ACCESS_LOG SERVERS: ACCESS_LOG is a file or "off"; SERVERS the server blocks.
write_nginx_conf() {
    local dir=$1 access_log=$2 servers=$3
    mkdir -p "$dir"
    cat >"$dir/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
    access_log $access_log;
    client_body_temp_path $dir/body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fastcgi;
    uwsgi_temp_path $dir/uwsgi;
    scgi_temp_path $dir/scgi;
    types { text/html html; }
    charset utf-8;
$servers
}
CONF
}

# start_nginx_site DIR ROOT ACCESS_LOG PAGE: nginx in the background on a free port of 127.0.0.1,
# serving the folder ROOT, its own files under DIR; waits until PAGE (a path below ROOT) is served.
# Sets nginx_port and nginx_pid; returns 1 (and leaves nothing running) when no port would do.
start_nginx_site() {
    local dir=$1 site=$2 access_log=$3 page=$4 candidate end
    nginx_port="" nginx_pid=""
    for _ in $(seq 20); do
        candidate=$((20000 + RANDOM % 40000))
        # Skip a port that something already answers on.
        (exec 4<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null && continue
        write_nginx_conf "$dir" "$access_log" "    server { listen 127.0.0.1:$candidate; root $site; }"
        nginx -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf" &
        nginx_pid=$!
        end=$(($(date +%s) + 5))
        while (($(date +%s) < end)) && kill -0 "$nginx_pid" 2>/dev/null; do
            if curl -fsS -o /dev/null "http://127.0.0.1:$candidate/$page" 2>/dev/null; then
                nginx_port=$candidate
                return 0
            fi
            sleep 0.1
        done
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=""
    done
    return 1
}
