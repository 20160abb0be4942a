#!/usr/bin/env bash
# `make test-windows`: the Windows build under Wine, in a private Wine prefix that is removed at the
# end.
#  1. The engine's test programs, each once with code page 936 (LC_ALL=zh_CN.UTF-8) and once with
#     the UTF-8 code page (a copy beside a manifest that asks for it), as the CTest tests of the
#     Windows build.
#  2. ticketwatch-cli.exe, run from a folder with Chinese characters in its name, against the Linux
#     ticketwatch-cli on the example site: search, blocks and match from files, and search and
#     blocks live from nginx on 127.0.0.1 (by address, and by the address the profile makes). Its
#     output, in the code page, converted to UTF-8, must be the Linux output byte for byte.
set -euo pipefail
# Wine takes the system's roots from the host's certificate bundle, and the https tests need the
# test authority among them. So the whole run, from the prefix's creation on, goes into a private
# mount namespace where the bundle also holds the authority (bound over it below): every Wine
# process of the run, the services the prefix starts included, sees the same roots, and nothing
# outside changes. A Wine process outside that namespace would see and keep the host's roots only.
system_roots=/etc/ssl/certs/ca-certificates.crt
if [ -z "${TW_PRIVATE_ROOTS:-}" ] && [ -f "$system_roots" ] && unshare -m true 2>/dev/null; then
    TW_PRIVATE_ROOTS=1 exec unshare -m "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/nginx-conf.sh"
wbuild=$(cd "${1:-build-windows}" && pwd)
lbuild=$(cd "${2:-build}" && pwd)
examples="$root/examples"
linux_cli="$lbuild/src/ticketwatch-cli"
windows_cli="$wbuild/src/ticketwatch-cli.exe"

work=$(mktemp -d /tmp/tw-windows-XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

started=$(date +%s)
failures=0
check() { # name expected-file actual-file
    if cmp -s "$2" "$3"; then
        echo "test-windows: $1: same as Linux"
    else
        echo "test-windows: $1: DIFFERS from Linux" >&2
        diff -u "$2" "$3" >&2 || true
        failures=$((failures + 1))
    fi
}

# A test authority and server certificates signed by it (valid, for another host, expired), a
# self-signed one and one signed by another authority, for the https tests of the engine: EC keys,
# made afresh for each run.
#
# Wine's crypt32 (8.0) checks an ECDSA signature only when both of its numbers take the curve's
# full 32 bytes: it drops the leading zero bytes of a shorter number (about 1 signature in 128) and
# the check then fails with "certificate signature failure", where Windows takes the signature.
# Each certificate is signed again until its signature is full length, and the run fails when none
# is, so the https tests see exactly the faults their certificates are made to have.
certs="$work/certs"
tls_names=(valid selfsigned wronghost expired untrusted)
full_signature() { # certificate: both numbers of its ECDSA signature are 32 bytes long
    local at
    at=$(openssl asn1parse -in "$1" | awk '/BIT STRING/ { at = $1 } END { sub(/:.*/, "", at); print at }')
    openssl asn1parse -in "$1" -strparse "$at" |
        awk '/INTEGER/ { n++; v = $NF; sub(/^:/, "", v); if (length(v) != 64) short = 1 } END { exit short || n != 2 }'
}
signed_in_full() { # certificate command...: runs the command that signs the certificate until its signature is full length
    local certificate=$1 attempt
    shift
    for attempt in $(seq 64); do
        "$@"
        full_signature "$certificate" && return 0
        echo "test-windows: $certificate signed again: its signature has a short number" >&2
    done
    echo "test-windows: no full-length signature for $certificate" >&2
    return 1
}
make_certificates() {
    mkdir -p "$certs"
    (
        set -e
        cd "$certs"
        local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
        openssl req "${ec[@]}" -keyout ca.key -out ca.csr -subj '/CN=Ticketwatch Test CA'
        signed_in_full ca.crt openssl req -x509 -key ca.key -in ca.csr -out ca.crt -days 3650
        signed() { # name altnames days
            printf 'subjectAltName=%s\n' "$2" >"$1.ext"
            openssl req "${ec[@]}" -keyout "$1.key" -out "$1.csr" -subj "/CN=$1"
            signed_in_full "$1.crt" openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial \
                -days "$3" -extfile "$1.ext" -out "$1.crt"
        }
        signed valid DNS:localhost,IP:127.0.0.1 30
        signed wronghost DNS:other.example 30
        signed expired DNS:localhost,IP:127.0.0.1 -1
        openssl req "${ec[@]}" -keyout selfsigned.key -out selfsigned.csr -subj /CN=localhost
        signed_in_full selfsigned.crt openssl req -x509 -key selfsigned.key -in selfsigned.csr -out selfsigned.crt \
            -days 30 -addext subjectAltName=DNS:localhost,IP:127.0.0.1
        # Signed by an authority that nobody trusts.
        openssl req "${ec[@]}" -keyout other-ca.key -out other-ca.csr -subj '/CN=Other CA'
        signed_in_full other-ca.crt openssl req -x509 -key other-ca.key -in other-ca.csr -out other-ca.crt -days 3650
        printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >untrusted.ext
        openssl req "${ec[@]}" -keyout untrusted.key -out untrusted.csr -subj /CN=untrusted
        signed_in_full untrusted.crt openssl x509 -req -in untrusted.csr -CA other-ca.crt -CAkey other-ca.key \
            -CAcreateserial -days 30 -extfile untrusted.ext -out untrusted.crt
    ) >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; exit 1; }
}
# One TLS server per certificate, on the ports after the first one given.
tls_servers() { # first-tls-port
    local i
    for i in "${!tls_names[@]}"; do
        cat <<SERVER
    server {
        listen 127.0.0.1:$(($1 + i)) ssl;
        ssl_certificate $certs/${tls_names[$i]}.crt;
        ssl_certificate_key $certs/${tls_names[$i]}.key;
        root $work/site;
    }
SERVER
    done
}

# nginx in the foreground as one process of the calling user, serving the example site over http
# and over https.
start_nginx() { # port first-tls-port
    write_nginx_conf "$work/nginx" off "    server {
        listen 127.0.0.1:$1;
        root $work/site;
    }
$(tls_servers "$2")"
    nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 50); do
        curl -fsS -o /dev/null "http://127.0.0.1:$1/index.html" 2>/dev/null && return 0
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
    return 1
}
# The example site, each page also under its name in GBK bytes: the Windows program under code page
# 936 asks for the address as its GBK bytes, as the Linux program does under a GBK locale.
cp -r "$examples/site" "$work/site"
for page in "$examples/site/piao/"*.html; do
    name=$(basename "$page")
    cp "$page" "$work/site/piao/$(printf '%s' "$name" | iconv -f UTF-8 -t GBK)"
done
make_certificates
if [ -n "${TW_PRIVATE_ROOTS:-}" ]; then
    cat "$system_roots" "$certs/ca.crt" >"$certs/roots.crt"
    mount --bind "$certs/roots.crt" "$system_roots"
fi

# The first start creates the prefix (wineboot); the wine server then stays up for the run.
timeout 600 wine wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
wineserver -p 2>/dev/null || true
echo "test-windows: Wine prefix ready in $(($(date +%s) - started)) s"

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
site_port=""
tls_port=""
for _ in $(seq 20); do
    # Six ports in a row: the site, then one per certificate.
    candidate=$((20000 + RANDOM % 40000))
    busy=false
    for offset in 0 1 2 3 4 5; do port_in_use $((candidate + offset)) && busy=true; done
    $busy && continue
    if start_nginx "$candidate" $((candidate + 1)); then
        site_port=$candidate
        tls_port=$((candidate + 1))
        break
    fi
done
[ -n "$site_port" ] || { echo "test-windows: could not start nginx on 127.0.0.1" >&2; exit 1; }

# 1. The engine tests, with the https tests where the test authority is one of the system's roots.
if [ -n "${TW_PRIVATE_ROOTS:-}" ]; then
    export TW_TLS_TEST_PORTS="$tls_port $((tls_port + 1)) $((tls_port + 2)) $((tls_port + 3)) $((tls_port + 4))"
    ctest --test-dir "$wbuild" --output-on-failure -j 2 || failures=$((failures + 1))
    unset TW_TLS_TEST_PORTS
else
    echo "test-windows: no private mount namespace (needs root): the https tests are skipped" >&2
    ctest --test-dir "$wbuild" --output-on-failure -j 2 || failures=$((failures + 1))
fi

# 2. The command-line tool against the Linux one.
live_ini="$work/live-function.ini"
sed "s/127\.0\.0\.1:8080/127.0.0.1:$site_port/" "$examples/function.ini" >"$live_ini"

# The Linux outputs, under UTF-8.
linux() { # name args...
    local name=$1
    shift
    (cd "$examples" && LC_ALL=C.UTF-8 "$linux_cli" "$@" <"$work/stdin" >"$work/$name.linux.out" 2>"$work/$name.linux.err") ||
        echo "$?" >"$work/$name.linux.status"
}
# The Windows outputs: texts converted to the code page on the way in, back to UTF-8 on the way out.
windows() { # charset name args...
    local charset=$1 name=$2
    shift 2
    (cd "$folder" && "$wine" ticketwatch-cli.exe "$@" <"$work/stdin.$charset" >"$work/$name.raw.out" \
        2>"$work/$name.raw.err") || echo "$?" >"$work/$name.windows.status"
    iconv -f "$charset" -t UTF-8 "$work/$name.raw.out" >"$work/$name.windows.out"
    iconv -f "$charset" -t UTF-8 "$work/$name.raw.err" >"$work/$name.windows.err"
}
wine=$(command -v wine)

search_args=(--from 北京 --to "上海|广州" --date "2-5|2-6" --keywords keywords.txt)
pages=(--page "site/piao/上海.html" --page "site/piao/广州.html")
blocks_args=(--from 北京 --to 广州 --date 2-6)
subst_args=(--subst '$2<-$1' '(北京)到(上海)')
replace_args=(--replace-all 东京 北京)
printf '%s\n' '从北京到上海' >"$work/stdin"

linux search search "${search_args[@]}" --profile function.ini "${pages[@]}"
linux search-live search "${search_args[@]}" --profile "$live_ini"
linux blocks blocks --profile function.ini --page site/piao/广州.html "${blocks_args[@]}"
linux blocks-live blocks --profile "$live_ini" --url "http://127.0.0.1:$site_port/piao/广州.html" "${blocks_args[@]}"
linux blocks-profile blocks --profile "$live_ini" "${blocks_args[@]}"
linux match-subst match "${subst_args[@]}"
linux match-replace match "${replace_args[@]}"

for setting in "C.UTF-8 UTF-8" "zh_CN.UTF-8 GBK"; do
    read -r locale charset <<<"$setting"
    export LC_ALL=$locale
    # The program folder: a Chinese name, the profile, keywords and pages in the code page.
    folder="$work/车票-$charset"
    mkdir -p "$folder/site/piao"
    cp "$windows_cli" "$folder/"
    # Wine's code page under C.UTF-8 is 1252; a program gets UTF-8 when its manifest asks for it.
    [ "$charset" = GBK ] || cp "$root/cmake/utf8-code-page.manifest" "$folder/ticketwatch-cli.exe.manifest"
    for f in function.ini keywords.txt; do iconv -f UTF-8 -t "$charset" "$examples/$f" >"$folder/$f"; done
    iconv -f UTF-8 -t "$charset" "$live_ini" >"$folder/live.ini"
    # Page bodies stay UTF-8, as a web server sends them; their names are the system's.
    cp "$examples/site/piao/"*.html "$folder/site/piao/"
    iconv -f UTF-8 -t "$charset" "$work/stdin" >"$work/stdin.$charset"

    windows "$charset" search.$charset search "${search_args[@]}" --profile function.ini "${pages[@]}"
    windows "$charset" search-live.$charset search "${search_args[@]}" --profile live.ini
    windows "$charset" blocks.$charset blocks --profile function.ini --page site/piao/广州.html "${blocks_args[@]}"
    windows "$charset" blocks-live.$charset blocks --profile live.ini \
        --url "http://127.0.0.1:$site_port/piao/广州.html" "${blocks_args[@]}"
    windows "$charset" blocks-profile.$charset blocks --profile live.ini "${blocks_args[@]}"
    windows "$charset" match-subst.$charset match "${subst_args[@]}"
    windows "$charset" match-replace.$charset match "${replace_args[@]}"
    # Without --profile the tool reads the function.ini beside its own program file, from any folder.
    (cd "$folder/site" && "$wine" ../ticketwatch-cli.exe search --from 北京 --to "上海|广州" --date "2-5|2-6" \
        --keywords ../keywords.txt --page "piao/上海.html" --page "piao/广州.html" \
        <"$work/stdin.$charset" >"$work/default.$charset.out" 2>"$work/default.$charset.err") || true
    check "search without --profile ($charset, out)" "$work/search.$charset.raw.out" "$work/default.$charset.out"
    check "search without --profile ($charset, err)" "$work/search.$charset.raw.err" "$work/default.$charset.err"
    for name in search search-live blocks blocks-live blocks-profile match-subst match-replace; do
        for stream in out err status; do
            touch "$work/$name.linux.$stream" "$work/$name.$charset.windows.$stream"
            check "$name ($stream, $locale, $charset)" "$work/$name.linux.$stream" "$work/$name.$charset.windows.$stream"
        done
    done
done
unset LC_ALL

echo "test-windows: finished in $(($(date +%s) - started)) s"
[ "$failures" -eq 0 ] || { echo "test-windows: $failures differences" >&2; exit 1; }
