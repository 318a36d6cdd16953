#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a folder the
# way dpkg lays it out, and runs what it unpacked: the window once, offscreen,
# through the operator's first steps on the built-in simulator with a skin
# chosen, the command-line client and the simulator's help. Nothing of the
# build tree is on the programs' way: they find Qt on the system and their
# skins from their own directory.
#
# Usage: tests/package/package_test.sh BUILD_DIR [CPACK]
set -euo pipefail

build=$(cd "$1" && pwd)
cpack=${2:-cpack}
# A folder of its own, so that a package the developer made in the build
# tree stays as it is.
work=$build/package-test
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Without Debian's packaging tools there is nothing to test: ctest shows the
# test as skipped (exit 77) rather than failed.
for tool in dpkg-deb dpkg-shlibdeps readelf; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (scripts/install-deps.sh test installs it)"
        exit 77
    fi
done

echo "== cpack -G DEB"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack did not make the package"
fi
shopt -s nullglob
debs=("$work"/out/vm8kp_*.deb)
[[ ${#debs[@]} -eq 1 ]] || fail "expected one vm8kp_*.deb in $work/out, found ${#debs[@]}"
deb=${debs[0]}
echo "$(basename "$deb"): $(du -h "$deb" | cut -f1)"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends

# The package names of a Depends-like field, one a line, without versions.
names() {
    tr ',|' '\n\n' <<<"$1" | sed -E 's/\(.*\)//; s/^[[:space:]]+//; s/[[:space:]]+$//' | sed '/^$/d'
}
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
# What dpkg-shlibdeps finds, and the run-time plugins and fonts it cannot
# see (the SQLite driver brings Qt's SQL library along).
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 \
         libqt6sql6-sqlite fonts-noto-cjk; do
    names "$depends" | grep -qxF "$p" || fail "Depends lacks $p: $depends"
done
names "$recommends" | grep -qxF libqt6sql6-psql || fail "Recommends lacks libqt6sql6-psql: $recommends"
if names "$depends" | grep -q -- '-dev$'; then
    fail "Depends names a development package: $depends"
fi

echo "== contents"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/contents"
expect=(usr/bin/vm8kp usr/bin/vm8kp-cli usr/bin/kr21-sim
        usr/share/applications/vm8kp.desktop
        usr/share/icons/hicolor/scalable/apps/vm8kp.svg
        usr/share/icons/hicolor/48x48/apps/vm8kp.png
        usr/share/icons/hicolor/256x256/apps/vm8kp.png
        usr/share/vm8kp/factory.conf)
for skin in china.she vista.she qq2009.she 0020.she aero.she; do
    expect+=("usr/share/vm8kp/skins/$skin")
done
# Whatever translations the build made.
for qm in "$build"/translations/*.qm "$build"/*.qm; do
    expect+=("usr/share/vm8kp/translations/$(basename "$qm")")
done
for f in "${expect[@]}"; do
    grep -qxF "$f" "$work/contents" || fail "the package lacks $f"
done
if grep -q '^usr/bin/.*\.she$\|pifu\.csv' "$work/contents"; then
    fail "the package carries a skin beside the program or a skin choice"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
for program in vm8kp vm8kp-cli kr21-sim; do
    if readelf -d "$root/usr/bin/$program" | grep -qE 'R(UN)?PATH'; then
        fail "$program keeps a library search path: $(readelf -d "$root/usr/bin/$program" | grep -E 'R(UN)?PATH')"
    fi
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/vm8kp.desktop" || fail "the launcher entry is not valid"
fi

# A user of its own: the skin choice from the last run (aero.she) lies in
# the user's configuration folder, as an installed program keeps it.
home=$work/home
config=$home/.config/vm8kp/vm8kp
mkdir -p "$config"
printf '"aero.she"\r\n' >"$config/pifu.csv"
run() {
    env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH -u XDG_DATA_HOME -u XDG_CACHE_HOME \
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$work/runtime" \
        QT_QPA_PLATFORM=offscreen timeout 120 "$@"
}
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"

echo "== vm8kp --help"
run "$root/usr/bin/vm8kp" --help >"$work/help.log" 2>&1 || {
    cat "$work/help.log"
    fail "the installed vm8kp --help failed"
}
grep -qF -- "--simulator" "$work/help.log" || fail "vm8kp --help does not list --simulator: $(cat "$work/help.log")"

echo "== vm8kp --simulator --demo --screenshot"
shot=$work/screenshot.png
status=0
run env QT_LOGGING_RULES="vm8kp.skins.info=true" \
    "$root/usr/bin/vm8kp" --simulator --demo --screenshot "$shot" >"$work/vm8kp.log" 2>&1 || status=$?
cat "$work/vm8kp.log"
[[ $status -eq 0 ]] || fail "the installed vm8kp ended with $status"
[[ $(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "no PNG screenshot at $shot"
grep -F "skin applied:" "$work/vm8kp.log" | grep -qF "$root/usr/share/vm8kp/skins/aero.she" \
    || fail "the installed vm8kp did not apply aero.she from usr/share/vm8kp/skins"
[[ ! -e $root/usr/bin/pifu.csv ]] || fail "the installed vm8kp wrote its skin choice into usr/bin"
[[ $(cat "$config/pifu.csv") == $'"aero.she"\r' ]] || fail "the skin choice in $config changed: $(od -c "$config/pifu.csv")"

echo "== vm8kp-cli --simulator version"
version=$(run "$root/usr/bin/vm8kp-cli" --simulator version 2>"$work/cli.log") || {
    cat "$work/cli.log"
    fail "the installed vm8kp-cli failed"
}
echo "$version"
[[ $version == KR21* ]] || fail "vm8kp-cli version printed \"$version\""

echo "== kr21-sim --help"
run "$root/usr/bin/kr21-sim" --help >"$work/sim.log" 2>&1 || {
    cat "$work/sim.log"
    fail "the installed kr21-sim --help failed"
}

echo "package test passed"
