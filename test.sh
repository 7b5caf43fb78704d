#!/usr/bin/env bash
# Builds and runs every test: the Linux build (with the sanitizers), then the Windows build, whose
# tests run under Wine.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/pacotes.sh
instala_pacotes "${PACOTES_LINUX[@]}" "${PACOTES_WINDOWS[@]}" "${PACOTES_TESTES[@]}"

echo "== Formatting =="
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h')

# Configures, builds and tests one preset, and says how long it took.
faixa() {
  local preset=$1 nome=$2 inicio=$SECONDS
  echo "== $nome =="
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
  echo "== $nome: $((SECONDS - inicio)) s =="
}

faixa linux "Linux"
faixa windows "Windows (Wine)"
