#!/usr/bin/env bash
# Runs a program on a private D-Bus session whose accessibility bus says a screen reader is running, as a
# desktop with Orca has it: Qt then serves its accessibility tree and events over AT-SPI. Nothing of the
# user's own session is touched.
# Usage: with_screen_reader.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup installs it)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "pyatspi is needed (scripts/setup installs it)" >&2; exit 1; }

if [ -z "${VITACARD_PRIVATE_SESSION:-}" ]; then
    export VITACARD_PRIVATE_SESSION=1
    unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
    # The accessibility bus's launcher reads the desktop settings: from memory, not the user's dconf.
    export GSETTINGS_BACKEND=memory
    exec dbus-run-session -- "$0" "$@"
fi

# Starts the accessibility bus (its launcher is activated by the session bus) and sets the flag a screen
# reader sets; Qt reads it when it connects.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null
"$@"
