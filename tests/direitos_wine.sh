#!/usr/bin/env bash
# Runs the Windows test program of an ordinary user's rights under Wine as an unprivileged user, as
# workstations are used: direitos_wine.sh WINE-WRAPPER PREFIX PROGRAM ATUALIZADOR. Wine run by root writes
# anything, read-only files and other users' directories included, so the program runs as "nobody"
# (or, started by an ordinary user, as that user), in a Wine prefix of its own that this user owns,
# with a local directory beside it that this user may not write.
set -eu
# The lane's own PREFIX is root's: this user gets one of its own.
wrapper=$1 programa=$3 atualizador=$4

base=$(mktemp -d /tmp/atualizador-direitos.XXXXXX)
chmod 755 "$base"
termina() {
  if [ -n "${como:-}" ]; then "${como[@]}" env WINEPREFIX="$base/prefixo" /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  rm -rf "$base"
}
trap termina EXIT

# The test program finds the program in the directory above its own. All of it is copied, the
# Wine wrapper too: the user may not even reach the build (a clone in a directory of mode 0700).
mkdir "$base/testes" "$base/casa"
cp "$programa" "$base/testes/"
cp "$atualizador" "$base/"
cp "$wrapper" "$base/wine.sh"
wrapper=$base/wine.sh
# A local directory with the program in it, that the user may not write.
mkdir "$base/trancado"
printf 'versao instalada' >"$base/trancado/Calvorina.exe"
chmod 555 "$base/trancado"

como=(env)
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$base" "$base/testes" "$base/casa" "$base/testes/$(basename "$programa")" \
    "$base/$(basename "$atualizador")" "$base/wine.sh"
  como=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
trancado="Z:$(printf '%s' "$base/trancado" | tr / '\\')"
"${como[@]}" env HOME="$base/casa" XDG_CACHE_HOME="$base/casa" ATUALIZADOR_DIRETORIO_TRANCADO="$trancado" \
  "$wrapper" "$base/prefixo" "$base/testes/$(basename "$programa")"
