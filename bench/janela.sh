#!/bin/sh
# Runs bench_janela on a private Xvfb display, with no window manager: bench/janela.sh BUILD_DIR
set -eu
build=${1:-build-bench}
exec xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/bench_janela"
