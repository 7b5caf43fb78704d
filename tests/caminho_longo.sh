#!/usr/bin/env bash
# The executable's own path when it is longer than MAX_PATH: a copy of the platform tests, started
# from a directory that deep, checks that its path comes whole. (Windows refuses such a path to
# CreateProcessW without long-path support, so the copy is started from here, through Wine.)
# caminho_longo.sh EMULATOR... PROGRAM
set -euo pipefail
programa=${*: -1}
emulador=("${@:1:$#-1}")

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
longo=$dir/$(printf 'a%.0s' {1..100})/$(printf 'b%.0s' {1..100})/$(printf 'c%.0s' {1..100})
mkdir -p "$longo"
cp "$programa" "$longo/"
"${emulador[@]}" "$longo/$(basename "$programa")" \
  --gtest_filter=Executavel.CaminhoCompletoDoProprioPrograma
