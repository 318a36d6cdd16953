#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Usage: scripts/install-deps.sh [run|test]
set -euo pipefail

# The SQLite driver keeps the calibration records on the bench; the
# PostgreSQL driver sends them to a factory database.
# lrelease (qt6-l10n-tools, found through qt6-tools-dev) builds the window's
# translations; qt6-translations-l10n gives Qt's own buttons and dialogs
# the window's language. libsodium signs the records and hashes passwords;
# libqrencode draws the QR code on a board's label.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev fonts-noto-cjk
          libqt6sql6-sqlite libqt6sql6-psql qt6-l10n-tools qt6-tools-dev qt6-translations-l10n libsodium-dev
          libqrencode-dev)
if [[ "${1:-}" == "run" ]]; then
    packages+=(xvfb xauth)
fi
if [[ "${1:-}" == "test" ]]; then
    # The fuzz targets: clang with libFuzzer and the sanitizers' runtimes,
    # llvm-symbolizer for readable crash reports.
    packages+=(clang libclang-rt-14-dev llvm-14)
    # lld links the test programs several times faster than ld (used where
    # installed); clang-format checks the source format.
    packages+=(lld clang-format)
    # The records tests start a throw-away PostgreSQL server of their own.
    packages+=(postgresql)
    # The package test: cpack's Debian generator asks dpkg-shlibdeps for the
    # libraries' packages, and the launcher entry is checked.
    packages+=(dpkg-dev desktop-file-utils)
    # The certificate tests read the PDF's text back (pdftotext).
    packages+=(poppler-utils)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
    sudo=()
else
    sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
# Installing the PostgreSQL server would also start the system's own cluster
# as a service; the tests do not use it, so no service is started meanwhile.
policy=/usr/sbin/policy-rc.d
made_policy=false
if [[ " ${missing[*]} " == *" postgresql "* && ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    made_policy=true
fi
status=0
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
if $made_policy; then
    "${sudo[@]}" rm -f "$policy"
fi
exit $status
