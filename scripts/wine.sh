#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own: wine.sh PREFIX PROGRAM [ARGS...]
set -euo pipefail
prefixo=$1
shift
export WINEPREFIX=$prefixo
export WINEDEBUG=-all
export WINEARCH=win64
# One locale for every run, so the ANSI code page the tests expect (1252) is the one Wine picks.
export LC_ALL=C.UTF-8
# No browser or .NET engine: they would be offered for download on the first start.
export WINEDLLOVERRIDES="mscoree=;mshtml="
wine=/usr/lib/wine/wine64
fontes=$prefixo/drive_c/windows/Fonts
if [ ! -f "$prefixo/system.reg" ] || { [ -f /usr/share/wine/fonts/tahoma.ttf ] && [ ! -f "$fontes/tahoma.ttf" ]; }; then
  mkdir -p "$prefixo"
  (
    flock 9
    if [ ! -f "$prefixo/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      /usr/lib/wine/wineserver -w || true
    fi
    # Wine finds its own fonts (fonts-wine: Tahoma among them) only in the prefix's Fonts folder;
    # without them it draws Tahoma in whatever face fontconfig offers.
    if [ -d /usr/share/wine/fonts ] && [ -d "$fontes" ]; then
      cp -n /usr/share/wine/fonts/*.ttf "$fontes/" 2>/dev/null || true
    fi
  ) 9>"$prefixo.lock"
fi
exec "$wine" "$@"
