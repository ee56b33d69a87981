# Sourced by the install checks: stops with a message naming the Debian package of a missing program.
# Usage: need_tool PROGRAM PACKAGE
need_tool() {
    command -v "$1" > /dev/null || {
        echo "$1 is needed: install the Debian package $2 (scripts/setup installs it)" >&2
        exit 1
    }
}
