#!/usr/bin/env bash
# Builds the program and opens its window.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/pacotes.sh
instala_pacotes "${PACOTES_LINUX[@]}"

cmake --preset linux >/dev/null
cmake --build --preset linux --target Atualizador

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Não há tela (DISPLAY vazio) para abrir a janela." >&2
  echo "Para abrir numa tela virtual: xvfb-run -a ./build/Atualizador" >&2
  exit 1
fi
# The sanitizers' leak report at exit speaks of the desktop libraries, not of this program.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} exec ./build/Atualizador
