#!/usr/bin/env bash
# Every text quellary-status's code shows is translated in each catalog, and no catalog keeps a
# text the code no longer shows. scripts/update-catalogs brings them up to the code.
set -euo pipefail
root="$1"
template="$(mktemp --suffix=.pot)"
trap 'rm -f "$template"' EXIT
"$root/scripts/extract-texts" "$template"
[ -s "$template" ] || { echo "no texts found in app/status: the extraction is broken"; exit 1; }
failed=0
for po in "$root"/app/status/language/catalogs/*.po; do
    if ! msgcmp "$po" "$template"; then
        echo "$po lacks a translation of the texts above"
        failed=1
    fi
    if ! msgcmp --use-untranslated "$template" "$po"; then
        echo "$po keeps texts the code no longer shows (above)"
        failed=1
    fi
    if grep -q '^#, fuzzy' <(msgattrib --only-fuzzy --no-obsolete "$po"); then
        echo "$po has fuzzy translations: check and unmark them"
        failed=1
    fi
done
exit $failed
