#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; with the argument "windows"
# also the MinGW cross compiler and Wine for the Windows build, with "fuzz" clang and its sanitizer
# runtime for the fuzz programs. Idempotent: does nothing when every package is already there.
set -euo pipefail
packages=(
  cmake ninja-build ccache g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev libpcre2-dev libssl-dev openssl zlib1g-dev
  nlohmann-json3-dev publicsuffix
  qt6-base-dev qt6-svg-dev
  dpkg-dev file desktop-file-utils appstream lintian
  nginx-light curl python3 time strace
  xvfb trayer xdotool x11-utils fonts-wqy-microhei qt6-translations-l10n openbox
  chromium
)
windows=false
# The fuzz programs are built with clang and its sanitizer runtime.
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = windows ]; then
  windows=true
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 locales ca-certificates util-linux openbox python3 nsis)
fi
# Wine takes its code page from the locale (zh_CN.UTF-8 gives 936) and converts the command line
# correctly only when the machine has that locale.
have_zh_locale() { locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; }
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if $windows; then
  have_zh_locale || $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
