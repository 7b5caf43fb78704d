#!/usr/bin/env bash
# Runs a Windows test program that opens windows, under Wine on a virtual display of its own:
# janela_wine.sh WINE-WRAPPER PREFIX PROGRAM
set -u
wrapper=$1 prefixo=$2 programa=$3

tela=
for n in $(seq 150 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then tela=":$n"; break; fi
done
[ -n "$tela" ] || { echo "no free display number"; exit 1; }
Xvfb "$tela" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# Wine's desktop process keeps the display it first found: start this prefix afresh on this one,
# and leave none behind on a display that goes away.
termina_wine() { WINEPREFIX=$prefixo /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap 'termina_wine; kill $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 100); do
  DISPLAY=$tela xwininfo -root >/dev/null 2>&1 && break
  sleep 0.1
done
termina_wine
DISPLAY=$tela "$wrapper" "$prefixo" "$programa"
