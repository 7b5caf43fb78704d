#!/usr/bin/env bash
# Runs a test program with a real SMB share mounted: Debian's smbd, of these tests alone (its own
# configuration and state in a temporary directory, listening on 127.0.0.2:445), sharing a
# temporary directory to guests, and that share mounted through smbnetfs, a FUSE client over
# libsmbclient, as a Linux workstation reaches a file server.
#   smb.sh <command> [arguments...]
# The command finds the share through ATUALIZADOR_SMB, a directory holding "fundo" (the directory
# the server shares, written directly) and "ponto" (the share as the client shows it). Where the
# share cannot be had, ATUALIZADOR_SEM_SMB says why and the command still runs, to skip its cases.
set -u

base=$(mktemp -d)
chmod 755 "$base"
mkdir -p "$base"/{fundo,estado,cliente/.smb,montagem} "$base"/estado/{privado,trava,cache,pid,rpc}
chmod 777 "$base/fundo"
endereco=127.0.0.2

smbd_pid=
montado=
motivo=
if [ "$(id -u)" -ne 0 ]; then
  motivo="o smbd dos testes escuta a porta 445 e precisa de root"
elif ! command -v smbd >/dev/null || ! command -v smbnetfs >/dev/null; then
  motivo="faltam o smbd (pacote samba) ou o smbnetfs"
elif [ ! -e /dev/fuse ]; then
  motivo="/dev/fuse não existe nesta máquina"
fi

if [ -z "$motivo" ]; then
  cat >"$base/smb.conf" <<EOF
[global]
  server role = standalone server
  workgroup = TESTES
  netbios name = ATUALIZADOR
  interfaces = $endereco/8
  bind interfaces only = yes
  smb ports = 445
  server min protocol = SMB2
  disable netbios = yes
  private dir = $base/estado/privado
  lock directory = $base/estado/trava
  state directory = $base/estado
  cache directory = $base/estado/cache
  pid directory = $base/estado/pid
  ncalrpc dir = $base/estado/rpc
  log file = $base/estado/smbd.log
  map to guest = Bad User
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[sistema]
  path = $base/fundo
  read only = no
  guest ok = yes
  force user = root
EOF
  smbd --foreground --configfile="$base/smb.conf" >"$base/estado/saida" 2>&1 &
  smbd_pid=$!
  for _ in $(seq 100); do
    ss -ltn 2>/dev/null | grep -q "$endereco:445 " && break
    kill -0 "$smbd_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! ss -ltn 2>/dev/null | grep -q "$endereco:445 "; then
    motivo="o smbd dos testes não escutou em $endereco:445: $(tail -n 3 "$base/estado/saida" "$base/estado/smbd.log" 2>/dev/null | tr '\n' ' ')"
  fi
fi

if [ -z "$motivo" ]; then
  # The client's settings: a guest, and no browsing of the network.
  printf '[global]\n  client min protocol = SMB2\n' >"$base/cliente/.smb/smb.conf"
  printf 'auth "guest" ""\nsmb_query_browsers "false"\n' >"$base/cliente/.smb/smbnetfs.conf"
  : >"$base/cliente/.smb/smbnetfs.auth"
  : >"$base/cliente/.smb/smbnetfs.host"
  chmod 600 "$base"/cliente/.smb/*
  HOME="$base/cliente" smbnetfs "$base/montagem" \
    -o "config=$base/cliente/.smb/smbnetfs.conf,log_file=$base/estado/smbnetfs.log" \
    2>"$base/estado/smbnetfs.erros"
  ln -s "$base/montagem/$endereco/sistema" "$base/ponto"
  for _ in $(seq 100); do
    if [ -d "$base/ponto" ] && : >"$base/ponto/.teste" 2>/dev/null && [ -e "$base/fundo/.teste" ]; then
      rm -f "$base/ponto/.teste"
      montado=1
      break
    fi
    sleep 0.1
  done
  [ -n "$montado" ] ||
    motivo="a montagem do smbnetfs não mostrou o compartilhamento: $(cat "$base/estado/smbnetfs.erros" 2>/dev/null)"
fi

if [ -n "$montado" ]; then
  export ATUALIZADOR_SMB="$base"
else
  echo "Sem o compartilhamento SMB: $motivo" >&2
  export ATUALIZADOR_SEM_SMB="$motivo"
fi

"$@"
codigo=$?

if mountpoint -q "$base/montagem"; then
  fusermount3 -u -z "$base/montagem" 2>/dev/null || umount -l "$base/montagem" 2>/dev/null
fi
if [ -n "$smbd_pid" ]; then
  kill "$smbd_pid" 2>/dev/null
  wait "$smbd_pid" 2>/dev/null
fi
rm -rf "$base"
exit "$codigo"
