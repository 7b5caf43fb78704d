#!/usr/bin/env bash
# Runs a test program with the tests' failing share mounted: a FUSE file system that passes
# through to a directory and fails on request (tests/auxiliares/compartilhamento.cpp).
#   compartilhamento.sh <the share's program> <command> [arguments...]
# The command finds the share through ATUALIZADOR_COMPARTILHAMENTO, a directory holding "fundo"
# (what the share shows, written directly), "ponto" (the share) and "controle" (its order). Where
# the share cannot be mounted, ATUALIZADOR_SEM_COMPARTILHAMENTO says why and the command still runs,
# to skip its cases.
set -u
auxiliar=$1
shift

base=$(mktemp -d)
mkdir "$base/fundo" "$base/ponto"
echo passa >"$base/controle"

pid=
montado=
if [ ! -e /dev/fuse ]; then
  motivo="/dev/fuse não existe nesta máquina"
elif [ ! -x "$auxiliar" ]; then
  motivo="o programa do compartilhamento não foi construído: $auxiliar"
else
  "$auxiliar" "$base/fundo" "$base/controle" "$base/ponto" 2>"$base/erros" &
  pid=$!
  for _ in $(seq 100); do
    if mountpoint -q "$base/ponto"; then
      montado=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  motivo="a montagem FUSE falhou: $(cat "$base/erros" 2>/dev/null)"
fi

if [ -n "$montado" ]; then
  export ATUALIZADOR_COMPARTILHAMENTO="$base"
else
  echo "Sem o compartilhamento de testes: $motivo" >&2
  export ATUALIZADOR_SEM_COMPARTILHAMENTO="$motivo"
fi

"$@"
codigo=$?

# Whatever the command left waiting on the share goes on, and the share goes.
echo passa >"$base/controle"
if [ -n "$montado" ]; then
  fusermount3 -u -z "$base/ponto" 2>/dev/null || umount -l "$base/ponto" 2>/dev/null
fi
if [ -n "$pid" ]; then
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
fi
rm -rf "$base"
exit "$codigo"
