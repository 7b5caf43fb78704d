#!/bin/sh
# The arrows the house allows between its layers and folders, checked over every include:
#   - nucleo's folders, lowest first: an include points to its own folder or one listed before it;
#   - nucleo includes plataforma's public headers only, and no Qt, no windows.h;
#   - plataforma includes nothing of nucleo;
#   - no loop of includes inside nucleo (a header and its .cpp are one room).
# scripts/dependencias.sh [REPOSITORY]: prints each forbidden include and exits 1, or exits 0.
set -eu
raiz=${1:-$(dirname "$0")/..}
cd "$raiz"

# The order of nucleo's folders, lowest first.
PASTAS="comum configuracoes diretorio servidor atualizacao publicacao relatorio comandos"
# plataforma's headers for its own halves only.
INTERNOS="Interno.h Posix.h Win.h WinHttp.h Libcurl.h PerfilIni.h Adiadas.h"
# Headers the build makes (in its gerado/ directory).
GERADOS="VersaoDoAtualizador.h"

find nucleo plataforma -name '*.h' -o -name '*.cpp' | sort | while read -r arquivo; do
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$arquivo" |
    while read -r alvo; do printf '%s %s\n' "$arquivo" "$alvo"; done
done | awk -v pastas="$PASTAS" -v internos="$INTERNOS" -v gerados="$GERADOS" '
  BEGIN {
    n = split(pastas, p, " "); for (i = 1; i <= n; i++) nivel[p[i]] = i
    m = split(internos, q, " "); for (i = 1; i <= m; i++) interno["plataforma/" q[i]] = 1
    m = split(gerados, q, " "); for (i = 1; i <= m; i++) gerado[q[i]] = 1
    erros = 0
  }
  function erro(texto) { print texto; erros++ }
  function sala(caminho) { sub(/\.(h|cpp)$/, "", caminho); return caminho }
  {
    de = $1; alvo = $2
    citado = (substr(alvo, 1, 1) == "\"")
    gsub(/[<>"]/, "", alvo)
    split(de, partes, "/")
    if (partes[1] == "nucleo") {
      if (!citado && (alvo ~ /^Q/ || alvo ~ /^windows\.h$/ || alvo ~ /^(unistd|fcntl|dlfcn)\.h$/ || alvo ~ /^sys\//)) {
        erro(de ": " alvo ": nucleo não conhece o sistema nem a janela")
      }
      if (!citado || alvo in gerado) next
      if (alvo in interno) erro(de ": " alvo ": é de dentro da plataforma")
      if (alvo ~ /^nucleo\//) {
        split(alvo, a, "/")
        if (!(partes[2] in nivel)) erro(de ": a pasta " partes[2] " não está na ordem das pastas")
        else if (!(a[2] in nivel)) erro(de ": " alvo ": a pasta " a[2] " não está na ordem das pastas")
        else if (nivel[a[2]] > nivel[partes[2]]) erro(de ": " alvo ": aponta para cima (" partes[2] " -> " a[2] ")")
        origem = sala(de); destino = sala(alvo)
        if (origem != destino) { arestas[origem] = arestas[origem] " " destino; salas[origem] = 1; salas[destino] = 1 }
      } else if (alvo !~ /^plataforma\//) {
        erro(de ": " alvo ": um include de nucleo diz a camada e a pasta")
      }
    } else if (partes[1] == "plataforma" && citado && alvo ~ /^nucleo\//) {
      erro(de ": " alvo ": a plataforma não conhece nucleo")
    }
  }
  # A loop: a room reached again while its own includes are being followed.
  function visita(s,    k, lista, t) {
    cor[s] = 1
    k = split(arestas[s], lista, " ")
    for (t = 1; t <= k; t++) {
      if (cor[lista[t]] == 1) erro("laço de includes: " s " -> " lista[t])
      else if (cor[lista[t]] == 0) visita(lista[t])
    }
    cor[s] = 2
  }
  END {
    for (s in salas) cor[s] = 0
    for (s in salas) if (cor[s] == 0) visita(s)
    if (erros > 0) { print erros " include(s) fora das setas permitidas"; exit 1 }
  }'
