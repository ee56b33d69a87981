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

for f in vitacard-app vitacard-cli vitacard.ini img100.gif vitacard/trans.gif \
         share/applications/example.tavrel.Vitacard.desktop \
         share/metainfo/example.tavrel.Vitacard.metainfo.xml \
         share/icons/hicolor/scalable/apps/example.tavrel.Vitacard.svg \
         share/icons/hicolor/48x48/apps/example.tavrel.Vitacard.png \
         share/icons/hicolor/256x256/apps/example.tavrel.Vitacard.png; do
    [ -e "$dest/$f" ] || { echo "missing from the installed folder: $f"; exit 1; }
done
[ -x "$dest/vitacard-app" ] || { echo "the program is not executable"; exit 1; }
grep -q '^password=' "$dest/vitacard.ini" || { echo "vitacard.ini holds no password"; exit 1; }
[ ! -e "$dest/vitacard.db" ] || { echo "a database was installed"; exit 1; }
grep -qF "Exec=\"$dest/vitacard-app\"" "$dest/share/applications/example.tavrel.Vitacard.desktop" \
    || { echo "the desktop entry does not start the installed program"; exit 1; }

desktop-file-validate "$dest/share/applications/example.tavrel.Vitacard.desktop"
appstreamcli validate --no-net "$dest/share/metainfo/example.tavrel.Vitacard.metainfo.xml"
echo "installed folder complete and valid"
