#!/usr/bin/env bash
# Builds and runs every test: the Linux build (with the sanitizers), then the Windows build, whose
# tests run under Wine.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/pacotes.sh
instala_pacotes "${PACOTES_LINUX[@]}" "${PACOTES_WINDOWS[@]}"

echo "== Formatting =="
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h')

inicio=$SECONDS
echo "== Linux =="
cmake --preset linux
cmake --build --preset linux
ctest --preset linux
echo "== Linux: $((SECONDS - inicio)) s =="

inicio=$SECONDS
echo "== Windows (Wine) =="
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
echo "== Windows (Wine): $((SECONDS - inicio)) s =="
