#!/usr/bin/env bash
# Builds the program (optimised, without the tests' sanitizers) and opens its window. Arguments
# are passed to the program: ./run.sh /atualizar, ./run.sh /?
set -euo pipefail
cd "$(dirname "$0")"
. scripts/pacotes.sh
instala_pacotes "${PACOTES_LINUX[@]}"

cmake --preset release >/dev/null
cmake --build --preset release --target Atualizador

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ $# -eq 0 ]; then
  echo "Não há tela (DISPLAY vazio) para abrir a janela." >&2
  echo "Para abrir numa tela virtual: xvfb-run -a ./build-release/Atualizador" >&2
  echo "Sem tela, só a atualização silenciosa: ./build-release/Atualizador /atualizar /silencioso" >&2
  exit 1
fi
exec ./build-release/Atualizador "$@"
