#!/usr/bin/env bash
# Builds the Debian package, unpacks it with dpkg -x into a temporary root (never installs it),
# checks its file list and validates its desktop entry and AppStream metadata, then runs the unpacked
# programs with HOME set to a temporary folder:
#   - ticketwatch-cli search without --profile finds ~/.config/ticketwatch/function.ini;
#   - the window (offscreen) finds the profile and settings there and saves its settings there;
#   - a program folder that holds function.ini still wins, for both programs.
# Usage: package-test.sh BUILD_DIR SOURCE_DIR BUILT_CLI PROBE_PLUGIN_DIR
set -euo pipefail
build=$1 source=$2 built_cli=$3 plugins=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

step "cpack -G DEB"
cpack -G DEB -B "$tmp/cpack" --config "$build/CPackConfig.cmake" > "$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/cpack/ticketwatch_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no package built"
deb=${debs[0]}
echo "$(basename "$deb")"

step "package contents"
dpkg-deb -f "$deb" Package Version Depends
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries (dpkg-shlibdeps)"
dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $6}' | sort > "$tmp/files"
sort > "$tmp/expected" <<'LIST'
./usr/bin/ticketwatch
./usr/bin/ticketwatch-cli
./usr/share/applications/ticketwatch.desktop
./usr/share/doc/ticketwatch/README.md
./usr/share/doc/ticketwatch/changelog.gz
./usr/share/doc/ticketwatch/copyright
./usr/share/doc/ticketwatch/docs/adapting-a-site.md
./usr/share/doc/ticketwatch/docs/profile-guide.md
./usr/share/doc/ticketwatch/examples/function.ini
./usr/share/icons/hicolor/128x128/apps/ticketwatch.png
./usr/share/icons/hicolor/16x16/apps/ticketwatch.png
./usr/share/icons/hicolor/22x22/apps/ticketwatch.png
./usr/share/icons/hicolor/24x24/apps/ticketwatch.png
./usr/share/icons/hicolor/256x256/apps/ticketwatch.png
./usr/share/icons/hicolor/32x32/apps/ticketwatch.png
./usr/share/icons/hicolor/48x48/apps/ticketwatch.png
./usr/share/icons/hicolor/64x64/apps/ticketwatch.png
./usr/share/icons/hicolor/scalable/apps/ticketwatch.svg
./usr/share/man/man1/ticketwatch-cli.1.gz
./usr/share/man/man1/ticketwatch.1.gz
./usr/share/metainfo/ticketwatch.metainfo.xml
LIST
diff -u "$tmp/expected" "$tmp/files" || fail "the package's files differ from the expected list"

root=$tmp/root
dpkg -x "$deb" "$root"
for size in 16 22 24 32 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/ticketwatch.png" | grep -q "PNG image data, $size x $size" ||
        fail "icon ${size}x${size} is not a PNG of that size"
done

step "desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/ticketwatch.desktop" || fail "desktop-file-validate"
step "appstreamcli validate"
# Exit status 3 also stands for warnings alone (the component id is not a reverse domain name, as the
# project has no domain); errors are what fail here.
status=0
appstreamcli validate --no-net --no-color "$root/usr/share/metainfo/ticketwatch.metainfo.xml" > "$tmp/appstream.log" 2>&1 ||
    status=$?
cat "$tmp/appstream.log"
{ [ $status -eq 0 ] || [ $status -eq 3 ]; } && ! grep -q '^E:' "$tmp/appstream.log" || fail "appstreamcli validate"

# A home folder of its own; nothing from the caller's configuration.
export HOME=$tmp/home
unset XDG_CONFIG_HOME
mkdir -p "$HOME" "$tmp/runtime"
chmod 700 "$tmp/runtime"
config=$HOME/.config/ticketwatch
cli=$root/usr/bin/ticketwatch-cli
window=$root/usr/bin/ticketwatch
pages=("--page" "$source/examples/site/piao/上海.html" "--page" "$source/examples/site/piao/广州.html")
journey=("--from" "北京" "--to" "上海|广州" "--date" "2-5|2-6")

# Runs the unpacked window offscreen with the probe plugin; the probe types $1 into the departure box
# before it closes the window. Sets 'status' and leaves what the probe saw in $tmp/report.
run_window() {
    rm -f "$tmp/report"
    status=0
    env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$tmp/runtime" QT_PLUGIN_PATH="$plugins" \
        QT_QPA_GENERIC_PLUGINS=twprobe TW_PROBE_REPORT="$tmp/report" TW_PROBE_DEPARTURE="$1" \
        TW_PROBE_REMOVE="${TW_PROBE_REMOVE:-}" \
        QT_LOGGING_RULES="qt.qpa.*=false;qt.core.qobject.connect.warning=false" \
        timeout 60 "$window" > "$tmp/window.log" 2>&1 || status=$?
    touch "$tmp/report"
}
expect_report() {
    [ "$(cat "$tmp/report")" = "$1" ] || { cat "$tmp/window.log"; fail "the window showed '$(cat "$tmp/report")', expected '$1'"; }
}

step "no profile anywhere"
status=0
"$cli" search "${journey[@]}" "${pages[@]}" > "$tmp/out" 2> "$tmp/err" || status=$?
[ $status -eq 1 ] || fail "ticketwatch-cli search without a profile ended with $status"
grep -qF "Cannot open file \"$config/function.ini\"" "$tmp/err" || { cat "$tmp/err"; fail "the CLI did not look in $config"; }
run_window 上海
[ $status -eq 1 ] || fail "the window without a profile ended with $status"
expect_report "box 核心文件(function.ini)没有找到！程序退出！"
[ ! -e "$config" ] || fail "$config was created although no settings were saved"

step "profile and settings in ~/.config/ticketwatch"
mkdir -p "$config"
cp "$source/examples/function.ini" "$config/"
"$built_cli" search --profile "$source/examples/function.ini" "${journey[@]}" "${pages[@]}" > "$tmp/expected-out" 2>/dev/null
[ -s "$tmp/expected-out" ] || fail "the reference search printed nothing"
"$cli" search "${journey[@]}" "${pages[@]}" > "$tmp/out" 2>/dev/null || fail "ticketwatch-cli search with ~/.config's profile"
diff -u "$tmp/expected-out" "$tmp/out" || fail "ticketwatch-cli search without --profile printed another result"
printf '北京\r\n上海|广州\r\n2-5|2-6\r\n0\r\n60\r\n1380000\r\n' > "$config/config.dat"
run_window 天津
[ $status -eq 0 ] || { cat "$tmp/window.log"; fail "the window ended with $status"; }
expect_report "window 北京"
[ "$(cat "$config/config.dat")" = "$(printf '天津\r\n上海|广州\r\n2-5|2-6\r\n0\r\n60\r\n1380000\r\n')" ] ||
    fail "the settings were not saved to $config/config.dat: $(od -c "$config/config.dat" | head -5)"

step "the folder is created when the settings are saved"
# The probe removes ~/.config/ticketwatch while the window is open; the close makes it anew.
TW_PROBE_REMOVE="$HOME/.config" run_window 南京
[ $status -eq 0 ] || { cat "$tmp/window.log"; fail "the window ended with $status"; }
[ "$(cat "$config/config.dat")" = "$(printf '南京\r\n上海|广州\r\n2-5|2-6\r\n0\r\n60\r\n1380000\r\n')" ] ||
    fail "the settings were not saved to a new $config"
[ "$(stat -c %a "$HOME/.config") $(stat -c %a "$config")" = "700 700" ] || fail "the new folders are open to others"
cp "$source/examples/function.ini" "$config/"

step "a program folder holding function.ini wins"
sed 's/^3=4|\$1|/3=4|note: $1|/' "$source/examples/function.ini" > "$root/usr/bin/function.ini"
cp "$config/config.dat" "$tmp/home-settings"
"$built_cli" search --profile "$root/usr/bin/function.ini" "${journey[@]}" "${pages[@]}" > "$tmp/expected-out" 2>/dev/null
grep -q '^note: ' "$tmp/expected-out" || fail "the program folder's profile gives no distinct result"
"$cli" search "${journey[@]}" "${pages[@]}" > "$tmp/out" 2>/dev/null || fail "ticketwatch-cli search with the program folder's profile"
diff -u "$tmp/expected-out" "$tmp/out" || fail "ticketwatch-cli search did not take the program folder's profile"
run_window 广州
[ $status -eq 0 ] || { cat "$tmp/window.log"; fail "the window ended with $status"; }
expect_report "window "
[ "$(cat "$root/usr/bin/config.dat")" = "$(printf '广州\r\n\r\n\r\n0\r\n\r\n')" ] ||
    fail "the settings were not saved beside the program"
cmp -s "$tmp/home-settings" "$config/config.dat" || fail "the settings in $config changed"

echo "package test passed"
