#!/usr/bin/env bash
# Runs a Windows test program that opens windows, under Wine on a virtual display of its own:
# janela_wine.sh WINE-WRAPPER PREFIX PROGRAM
set -u
wrapper=$1 prefixo=$2 programa=$3

. "$(dirname "$0")/../scripts/tela.sh"
# Wine's desktop process keeps the display it first found: start this prefix afresh on this one,
# and leave none behind on a display that goes away.
termina_wine() { WINEPREFIX=$prefixo /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap 'termina_wine; kill $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
abre_tela || exit 1
termina_wine
DISPLAY=$tela "$wrapper" "$prefixo" "$programa"
