#!/usr/bin/env bash
# Runs the whole-process start-up benchmark on a virtual display of its own (no window manager, so that
# nothing but the programs draws). Usage: bench/run_startup.sh BUILD_DIR [bench_startup's options]
set -euo pipefail
build="$1"
shift
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_startup" "$@"
