#!/usr/bin/env bash
# Starts the real program on a virtual display, waits for its window by its exact title, ends it.
set -u
programa=$1
titulo='"Atualização de Sistema"'

tela=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then tela=":$n"; break; fi
done
[ -n "$tela" ] || { echo "no free display number"; exit 1; }

Xvfb "$tela" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
aberto=
trap 'kill $aberto $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 100); do
  DISPLAY=$tela xwininfo -root >/dev/null 2>&1 && break
  sleep 0.1
done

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
