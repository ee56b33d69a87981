#!/usr/bin/env bash
# Installs the build into a fresh folder and runs the installed program there on a virtual X display, as
# a user would, with a fresh empty home directory:
#   1. first run: the splash, the first-account window (account "alice"), the sign-in, the message about
#      fewer than two cards, the main window; F1 shows the About window; Ctrl+W and Escape quit;
#   2. two cards are added to the database with the sqlcipher shell while the program is closed;
#   3. second run: sign in, Ctrl+S, search for a card (the page view starts and shows the page); quit.
# Then the program folder holds the database and the view page, and nothing appeared in the home directory
# the temporary folder or the session's runtime folder; under the usual umask (022) every file the program
# created there, vitacard.ini with its new password included, is readable by its owner only, and the
# running program may write no core file. The program runs without a session bus, as from a bare X
# session: where dbus-launch is installed (dbus-x11, as on most desktops) it would autolaunch a bus and
# write ~/.dbus unless the program keeps it from doing so; the check says whether that case was covered.
# Usage: check_first_run.sh BUILD_DIR [KEEP_DIR]
# (with KEEP_DIR the installed folder, the home and the screenshots of each step stay there).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ "${1:-}" = "--drive" ]; then
    # Inside the virtual display: the steps of one run. $2 = the run (first, second), $3 = the folder,
    # $4 = the home directory, $5 = the temporary folder, $6 = the runtime folder, $7 = the screenshots.
    run="$2" dest="$3" home="$4" tmp="$5" runtime="$6" shots="$7"
    password=secret
    window() { # waits for the visible window titled exactly $1 and prints its id
        local id
        id="$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)" \
            || { echo "no window \"$1\" appeared" >&2; exit 1; }
        echo "$id"
    }
    focus() { xdotool windowfocus --sync "$1"; sleep 0.3; }
    shot() { import -window root "$shots/$run-$1.png"; }
    gone() { # waits until the program has ended
        for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done
        echo "the program did not end" >&2; kill "$1"; exit 1
    }

    # Only what a desktop session hands the program: a fresh home, no XDG_* variables but the session's
    # runtime folder (without one, Qt makes an empty runtime-$USER folder in the temporary folder).
    # The sanitizers' settings of a sanitizer build go through too.
    sanitizers=()
    for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
        if [ -n "${!name:-}" ]; then sanitizers+=("$name=${!name}"); fi
    done
    # On a real X display the keyboard library (libxkbcommon-x11) hands strndup() names that end at their
    # length, not at a NUL, which strndup allows; AddressSanitizer's strict string checks report that as an
    # overflow, so here they are off. Every other check stays on.
    if [ -n "${ASAN_OPTIONS:-}" ]; then
        sanitizers=("${sanitizers[@]/#ASAN_OPTIONS=*/ASAN_OPTIONS=$ASAN_OPTIONS:strict_string_checks=0}")
    fi
    env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$home" TMPDIR="$tmp" \
        XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 "${sanitizers[@]}" "$dest/vitacard-app" \
        > "$shots/$run-program.log" 2>&1 &
    program=$!
    only_for_owner() { # every file named is mode 0600
        local f
        for f in "$@"; do
            [ "$(stat -c %a "$f")" = 600 ] || { echo "$f is mode $(stat -c %a "$f"), not 600" >&2; exit 1; }
        done
    }

    if [ "$run" = first ]; then
        w="$(window "Welcome to Vitacard")"
        focus "$w"
        shot first-account
        xdotool type --delay 30 "alice"
        xdotool key Tab
        xdotool type --delay 30 "$password"
        xdotool key Tab
        xdotool type --delay 30 "$password"
        xdotool key Return
        w="$(window Login)"
        focus "$w"
        # The name box has the focus with the new name in it: Tab, then the password.
        xdotool key Tab
        xdotool type --delay 30 "$password"
        xdotool key Return
        # Fewer than two cards: the sign-in says so, then the main window opens all the same.
        w="$(window Vitacard)"
        focus "$w"
        shot message
        xdotool key Return
        w="$(window Tavrel)"
        focus "$w"
        # While it runs: the database with its journal files, and the settings with the new password.
        only_for_owner "$dest"/vitacard.db* "$dest/vitacard.ini"
        grep -Eq '^Max core file size +0 +0 ' "/proc/$program/limits" \
            || { echo "the running program may write a core file:" >&2; cat "/proc/$program/limits" >&2; exit 1; }
        xdotool key F1
        a="$(window "About Vitacard")"
        shot about
        focus "$a"
        xdotool key Escape
        focus "$w"
    else
        w="$(window Login)"
        focus "$w"
        xdotool key ctrl+a
        xdotool type --delay 30 "alice"
        xdotool key Tab
        xdotool type --delay 30 "$password"
        xdotool key Return
        w="$(window Tavrel)"
        focus "$w"
        xdotool key ctrl+s
        sleep 1
        xdotool type --delay 30 "Ada Lovelace"
        xdotool key Return
        # The progress animation, then the page view shows the page.
        sleep 4
        shot search
        # The page view, starting, makes the main window anew (an OpenGL one, titled after the maximised
        # search window) and may have taken the display's input focus: no window manager runs here.
        w="$(window "Tavrel - \\[Search Vitacard\\]")"
        focus "$w"
    fi
    shot main
    # S&witch User, then Cancel in the sign-in window: the program ends through its own way out.
    xdotool key ctrl+w
    w="$(window Login)"
    focus "$w"
    xdotool key Escape
    gone "$program"
    exit 0
fi

build="$1"
keep="${2:-}"
umask 022
if [ -n "$keep" ]; then
    root="$(realpath -m "$keep")"
    rm -rf "$root"
    mkdir -p "$root"
else
    root="$(mktemp -d)"
    trap 'rm -rf "$root"' EXIT
fi
dest="$root/Vitacard" home="$root/home" tmp="$root/tmp" runtime="$root/runtime" shots="$root/shots"
mkdir -p "$home" "$tmp" "$runtime" "$shots"
chmod 700 "$runtime"
. "$here/need_tool.sh"
need_tool xdotool xdotool
need_tool xvfb-run xvfb
need_tool xauth xauth
need_tool import imagemagick
need_tool sqlcipher sqlcipher

cmake --install "$build" --prefix "$dest" > /dev/null
before="$(cd "$dest" && find . | sort)"

drive() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$here/check_first_run.sh" --drive "$1" "$dest" "$home" "$tmp" \
        "$runtime" "$shots" || { echo "the $1 run failed; the program said:"; cat "$shots/$1-program.log"; exit 1; }
}

drive first
[ -s "$dest/vitacard.db" ] || { echo "no database in the program folder after the first run"; exit 1; }

# Two cards, added with the sqlcipher shell the way the README's re-keying steps open the database.
key="$(sed -n 's/^password=//p' "$dest/vitacard.ini")"
sqlcipher "$dest/vitacard.db" > /dev/null <<EOF
PRAGMA key = '$key';
PRAGMA cipher_page_size = 4096;
PRAGMA kdf_iter = 256000;
INSERT INTO vitacard (Name, age, address, phone, email, sex, Who)
    VALUES ('Ada Lovelace', '36', '12 St James''s Square, London', '555-0100', 'ada@example.org', 'Female', 'alice'),
           ('Alan Turing', '41', 'Hollymeade, Wilmslow', '555-0101', 'alan@example.org', 'Male', 'alice');
EOF

drive second
grep -q "Ada Lovelace" "$dest/vitacard/VitacardFile.htm" \
    || { echo "the search wrote no view page for the card"; exit 1; }

after="$(cd "$dest" && find . | sort)"
echo "new in the program folder:"
comm -13 <(echo "$before") <(echo "$after") | sed 's/^/  /'
status=0
if grep -qx 'password=DawnletRoz' "$dest/vitacard.ini"; then
    echo "the first run kept the shipped password"
    status=1
fi
while read -r f; do
    [ -f "$dest/$f" ] || continue
    mode="$(stat -c %a "$dest/$f")"
    [ "$mode" = 600 ] || { echo "$f was created with mode $mode, not 600"; status=1; }
done < <(comm -13 <(echo "$before") <(echo "$after"); echo ./vitacard.ini)
for place in home tmp runtime; do
    found="$(cd "$root/$place" && find . -mindepth 1 | sort)"
    if [ -n "$found" ]; then
        echo "written outside the program folder, in the $place directory:"
        echo "$found" | sed 's/^/  /'
        status=1
    fi
done
# Both runs ended in order: the folder's lock went with them.
if [ -e "$dest/vitacard.lock" ]; then
    echo "the lock file vitacard.lock is left after the program ended"
    status=1
fi
if command -v dbus-launch > /dev/null; then
    echo "(dbus-launch is installed: a session bus could have been autolaunched)"
fi
[ "$status" = 0 ] && echo "nothing was written outside the program folder"
exit "$status"
