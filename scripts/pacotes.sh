# Installs the Debian packages a command needs, when they are missing. Sourced by run.sh and
# test.sh.

instala_pacotes() {
  local faltam=()
  local pacote
  for pacote in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pacote" 2>/dev/null | grep -q 'install ok installed'; then
      faltam+=("$pacote")
    fi
  done
  [ ${#faltam[@]} -eq 0 ] && return 0

  echo "Instalando pacotes do Debian: ${faltam[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "Faltam pacotes (${faltam[*]}) e não há como instalá-los: rode como root ou instale o sudo." >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q || return 1
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${faltam[@]}" || return 1
}

# What the Linux build, its tests and its smoke test need.
PACOTES_LINUX=(cmake make g++ pkg-config qt6-base-dev libgl-dev libgtest-dev googletest xvfb xauth
               x11-utils procps clang-format fonts-dejavu-core fuse3 libfuse3-dev libssl-dev
               libcurl4-openssl-dev libxcb1-dev)
# What the Windows cross build and its tests under Wine need.
PACOTES_WINDOWS=(g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine64
                 fonts-wine xvfb x11-utils g++ pkg-config fuse3 libfuse3-dev)
# What only the tests need: a real browser for the page of /relatorio, and a real SMB share (Samba's
# server and a FUSE client of it) for publishing.
PACOTES_TESTES=(chromium samba smbnetfs iproute2 nginx-light openssl ca-certificates curl)
