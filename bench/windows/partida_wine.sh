#!/usr/bin/env bash
# Runs bench_partida under Wine on a virtual display of its own. From the repository root, after
# `cmake --build --preset windows`: bench/windows/partida_wine.sh
set -eu
cd "$(dirname "$0")/../.."
build=$PWD/build-windows
. scripts/tela.sh
trap 'WINEPREFIX=$build/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
abre_tela
WINEPREFIX=$build/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null || true
DISPLAY=$tela scripts/wine.sh "$build/wineprefix" "$build/bench/windows/bench_partida.exe"
