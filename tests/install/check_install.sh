#!/usr/bin/env bash
# Installs the build into a fresh folder and checks that it is a complete program folder with valid
# desktop integration. Usage: check_install.sh BUILD_DIR
set -euo pipefail
build="$1"
. "$(dirname "$0")/need_tool.sh"
need_tool desktop-file-validate desktop-file-utils
need_tool appstreamcli appstream
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT

cmake --install "$build" --prefix "$dest" > /dev/null

for f in vitacard-app vitacard-pageview.so vitacard-cli vitacard.ini img100.gif vitacard/trans.gif \
         share/applications/example.tavrel.Vitacard.desktop \
         share/metainfo/example.tavrel.Vitacard.metainfo.xml \
         share/icons/hicolor/scalable/apps/example.tavrel.Vitacard.svg \
         share/icons/hicolor/48x48/apps/example.tavrel.Vitacard.png \
         share/icons/hicolor/256x256/apps/example.tavrel.Vitacard.png \
         share/man/man1/vitacard-cli.1 share/man/man1/vitacard-app.1 \
         share/bash-completion/completions/vitacard-cli; do
    [ -e "$dest/$f" ] || { echo "missing from the installed folder: $f"; exit 1; }
done
[ -x "$dest/vitacard-app" ] || { echo "the program is not executable"; exit 1; }
# The web engine (and Qt Quick and QML under it) is the page-view library's, loaded when a page is first
# shown: the program itself does not link it, or every start would load it.
needed="$(readelf -d "$dest/vitacard-app" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')"
if grep -E 'WebEngine|Quick|Qml' <<< "$needed"; then echo "the program links the web engine at start-up"; exit 1; fi
readelf -d "$dest/vitacard-pageview.so" | grep -q 'WebEngineWidgets' \
    || { echo "the page-view library does not link the web engine"; exit 1; }
grep -q '^password=' "$dest/vitacard.ini" || { echo "vitacard.ini holds no password"; exit 1; }
[ "$(stat -c %a "$dest/vitacard.ini")" = 600 ] \
    || { echo "vitacard.ini (the database password) is readable by others: mode $(stat -c %a "$dest/vitacard.ini")"; exit 1; }
[ "$(stat -c %a "$dest/vitacard")" = 700 ] \
    || { echo "the page folder (the names of saved people) is open to others: mode $(stat -c %a "$dest/vitacard")"; exit 1; }
[ ! -e "$dest/vitacard.db" ] || { echo "a database was installed"; exit 1; }
grep -qF "Exec=\"$dest/vitacard-app\"" "$dest/share/applications/example.tavrel.Vitacard.desktop" \
    || { echo "the desktop entry does not start the installed program"; exit 1; }

# Installing again (an update) keeps the folder's own password.
printf '[database]\npassword=this folder'"'"'s own\n' > "$dest/vitacard.ini"
cmake --install "$build" --prefix "$dest" > /dev/null
grep -qx "password=this folder's own" "$dest/vitacard.ini" \
    || { echo "installing again replaced vitacard.ini and its password"; exit 1; }

desktop-file-validate "$dest/share/applications/example.tavrel.Vitacard.desktop"
metainfo="$dest/share/metainfo/example.tavrel.Vitacard.metainfo.xml"
report="$(appstreamcli validate --no-net "$metainfo")" || { echo "$report"; exit 1; }
echo "$report"
# A tag this AppStream does not know is only a remark to the validator, but the software centre skips it.
if grep -q 'unknown-tag' <<< "$report"; then echo "the metainfo uses a tag AppStream does not know"; exit 1; fi

# What the description names must be there: each program it provides in the installed folder, each
# screenshot among the pictures of the user guide.
binaries="$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")"
[ -n "$binaries" ] || { echo "the metainfo provides no program"; exit 1; }
for b in $binaries; do
    [ -x "$dest/$b" ] || { echo "the metainfo provides $b, which is not installed"; exit 1; }
done
guide="$(cd "$(dirname "$0")/../.." && pwd)/docs/screenshots"
shots="$(sed -n 's|.*<image>.*/\([^/]*\)</image>.*|\1|p' "$metainfo")"
[ -n "$shots" ] || { echo "the metainfo shows no screenshot"; exit 1; }
for s in $shots; do
    [ -e "$guide/$s" ] || { echo "the metainfo shows $s, which is not in docs/screenshots"; exit 1; }
done
# The manual pages render without a warning and tell every command; the completion completes.
for page in vitacard-cli vitacard-app; do
    warnings="$(MANWIDTH=80 man --warnings -l "$dest/share/man/man1/$page.1" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || { echo "the manual page $page.1 has warnings: $warnings"; exit 1; }
done
shown="$(MANWIDTH=80 man -l "$dest/share/man/man1/vitacard-cli.1" 2>/dev/null)"
for word in check export import backup rekey copy "EXIT STATUS"; do
    grep -q "^ *$word" <<< "$shown" || { echo "the manual page of vitacard-cli does not tell $word"; exit 1; }
done
complete_line() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); _vitacard_cli; printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$dest/share/bash-completion/completions/vitacard-cli" "$@"
}
[ "$(complete_line vitacard-cli ex)" = export ] || { echo "completion of a command failed"; exit 1; }
grep -qx -- --format <<< "$(complete_line vitacard-cli import --f)" \
    || { echo "completion of an import option failed"; exit 1; }
[ "$(complete_line vitacard-cli export --format c)" = csv ] || { echo "completion of a format failed"; exit 1; }
echo "installed folder complete and valid"
