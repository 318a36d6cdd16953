#!/usr/bin/env bash
# Regenerates the README's pictures of the window: the operator's first steps
# ("找端口", "连接KR21", "全部读取更新") on the built-in simulator, under a
# virtual display of a common laptop's size, one picture per language.
#
# Usage: scripts/screenshots.sh [LANG]...
#   LANG: zh (the Chinese window) or en (the English one); without LANG,
#   every language the program offers. Writes docs/screenshot-LANG.png.
#
# The program is installed into a scratch folder and run there as a new
# user, so no skin choice or setting of the developer's shows in the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vm8kp vm8kp-cli kr21-sim
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install build --prefix "$scratch/prefix" >/dev/null
program=$scratch/prefix/bin/vm8kp

# The window speaks Chinese unless the program can be told otherwise.
offers_lang=false
if [[ $("$program" --help) == *--lang* ]]; then
    offers_lang=true
fi
langs=("$@")
if [[ ${#langs[@]} -eq 0 ]]; then
    langs=(zh)
    if $offers_lang; then
        langs+=(en)
    fi
fi

for lang in "${langs[@]}"; do
    case $lang in
        zh | en) ;;
        *)
            echo "unknown language \"$lang\": zh or en" >&2
            exit 2
            ;;
    esac
    options=()
    if $offers_lang; then
        options=(--lang "$lang")
    elif [[ $lang != zh ]]; then
        echo "this vm8kp has no --lang option: only the Chinese window (zh) can be shown" >&2
        exit 2
    fi
    out=$PWD/docs/screenshot-$lang.png
    home=$scratch/home-$lang
    mkdir -p "$home"
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u QT_QPA_PLATFORM HOME="$home" \
        xvfb-run -a -s "-screen 0 1366x768x24" \
        "$program" --simulator --demo --screenshot "$out" "${options[@]}"
done
