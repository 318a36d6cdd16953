#!/usr/bin/env bash
# Gathers the texts of every floor (src/: the window's forms and code, the
# model, the board, the tool link, the records and the command line) into
# translations/*.ts with lupdate. Each floor marks its texts where they are
# made, Tr::tr("…") with its own context (text/translated.h), which lupdate
# reads as Q_DECLARE_TR_FUNCTIONS (the window's is ui::Tr, ui/language/tr.h).
# New texts come in unfinished;
# translate them with Qt Linguist (or any editor) and commit the .ts file.
# The build turns each .ts into a .qm.
# Usage: scripts/update-translations.sh [LANG...]   (default: every .ts file, or en)
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=$(command -v lupdate || true)
[[ -z $lupdate && -x /usr/lib/qt6/bin/lupdate ]] && lupdate=/usr/lib/qt6/bin/lupdate
if [[ -z $lupdate ]]; then
    echo "lupdate not found: install qt6-l10n-tools (scripts/install-deps.sh)" >&2
    exit 1
fi

files=()
if [[ $# -gt 0 ]]; then
    for lang in "$@"; do files+=("translations/vm8kp_$lang.ts"); done
else
    shopt -s nullglob
    files=(translations/*.ts)
    [[ ${#files[@]} -eq 0 ]] && files=(translations/vm8kp_en.ts)
fi
# No source locations: they would change with every edit elsewhere and make
# the files conflict on every merge.
for ts in "${files[@]}"; do
    lang=$(basename "$ts" .ts); lang=${lang#vm8kp_}
    "$lupdate" -silent -locations none -no-obsolete -source-language zh_CN -target-language "$lang" \
        -tr-function-alias Q_DECLARE_TR_FUNCTIONS+=VM8KP_DECLARE_TR_FUNCTIONS -I src \
        -extensions cpp,h,ui src -ts "$ts"
done
