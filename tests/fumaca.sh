#!/usr/bin/env bash
# Starts the real program on a virtual display, waits for its window by its exact title, ends it.
set -u
programa=$1
titulo='"Atualização de Sistema"'

. "$(dirname "$0")/../scripts/tela.sh"
aberto=
trap 'kill $aberto $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
abre_tela || exit 1

cd /tmp || exit 1
DISPLAY=$tela QT_QPA_PLATFORM=xcb "$programa" &
aberto=$!
for _ in $(seq 300); do
  if DISPLAY=$tela xwininfo -root -tree 2>/dev/null | grep -qF "$titulo"; then
    echo "window $titulo is up"
    kill "$aberto"
    wait "$aberto" 2>/dev/null
    aberto=
    exit 0
  fi
  kill -0 "$aberto" 2>/dev/null || { echo "the program ended before its window showed"; exit 1; }
  sleep 0.1
done
echo "no window titled $titulo within 30 s"
DISPLAY=$tela xwininfo -root -tree 2>/dev/null | head -40
exit 1
