#!/usr/bin/env bash
# Pictures the Windows build's window, running under Wine on a virtual display, in
# docs/janela-windows.png (tab "Atualização") and docs/janela-windows-parametros.png (tab
# "Parâmetros", reached by a click on it). Run it from the repository root after the Windows and
# Linux builds (./test.sh makes both).
set -euo pipefail
. scripts/pacotes.sh
instala_pacotes xdotool
cmake --build --preset linux --target captura_x11 >/dev/null
dir=$(mktemp -d)
trap 'WINEPREFIX=$PWD/build-windows/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null || true;
      kill $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
cp build-windows/Atualizador.exe "$dir/"
printf '[Parametro]\r\nServidor=\\\\servidor\\Sistema\r\nLocal=C:\\Sistema\r\nArquivo=Calvorina.exe\r\n' \
  >"$dir/Dorvantel.ini"
. scripts/tela.sh
abre_tela
export DISPLAY=$tela
WINEPREFIX=$PWD/build-windows/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null || true
scripts/wine.sh "$PWD/build-windows/wineprefix" "$dir/Atualizador.exe" &
for _ in $(seq 100); do
  janela=$(xwininfo -root -tree | awk '/"Atualização de Sistema"/ {print $1; exit}')
  [ -n "$janela" ] && break
  sleep 0.2
done
sleep 1
ASAN_OPTIONS=detect_leaks=0 ./build/captura_x11 "$janela" docs/janela-windows.png 2>/dev/null
echo "docs/janela-windows.png"
# The second tab's caption, in the window's client area.
xdotool mousemove --window "$janela" 118 10 click 1
sleep 1
ASAN_OPTIONS=detect_leaks=0 ./build/captura_x11 "$janela" docs/janela-windows-parametros.png 2>/dev/null
echo "docs/janela-windows-parametros.png"
