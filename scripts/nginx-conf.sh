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
