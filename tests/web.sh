#!/usr/bin/env bash
# Runs a test program with real web servers: Debian's nginx, with a configuration of its own on
# free loopback ports, serving a temporary directory over HTTP, over HTTPS with a certificate of a
# test authority made here (trusted the way an administrator trusts one: in the system's store, put
# back as it was afterwards), and over HTTPS with a certificate for another name and with one of an
# authority nobody trusts; and the tests' relay that fails as a network does, in front of it.
#   web.sh PROXY_FALHAS PROGRAM [ARGS...]
# The program finds them in ATUALIZADOR_WEB_* variables; without nginx it runs without them, and
# the cases that need them are skipped.
set -uo pipefail
proxy=$1
shift
# Every request of the tests goes straight to the loopback, whatever proxy this machine's user set.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
  echo "web.sh: nginx não encontrado; os casos do servidor da web serão pulados" >&2
  exec "$@"
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

dir=$(mktemp -d /tmp/atualizador-web.XXXXXX)
chmod 755 "$dir"
confianca=/usr/local/share/ca-certificates/atualizador-testes-$$.crt
# The system's store only: the hooks that copy it elsewhere (Java's keystore) are given none of
# the test authority, which their removal would never reach.
mkdir -p "$dir/sem-ganchos"
atualiza_confianca() { update-ca-certificates --hooksdir "$dir/sem-ganchos" "$@" >/dev/null 2>&1; }
# What every trust store holds before the run, to be held again after it.
lojas() {
  sha256sum /etc/ssl/certs/ca-certificates.crt /etc/ssl/certs/java/cacerts 2>/dev/null
  ls /etc/ssl/certs 2>/dev/null | sha256sum
}
antes=$(lojas)
pids=()
limpa() {
  local codigo=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -f "$dir/nginx.pid" ] && kill "$(cat "$dir/nginx.pid")" 2>/dev/null
  if [ -f "$confianca" ]; then
    rm -f "$confianca"
    atualiza_confianca --fresh
  fi
  rm -rf "$dir"
  if [ "$(lojas)" != "$antes" ]; then
    echo "web.sh: os repositórios de certificados não ficaram como estavam antes dos testes" >&2
    exit 1
  fi
  exit "$codigo"
}
trap limpa EXIT

porta_livre() {
  local porta
  while :; do
    porta=$((20000 + RANDOM % 40000))
    if ! ss -Hltn "sport = :$porta" 2>/dev/null | grep -q .; then
      echo "$porta"
      return
    fi
  done
}

# The authorities and certificates, made now: one authority the system is told to trust, one it
# is not.
certificados() {
  cd "$dir" || return 1
  local ca
  for ca in confiavel estranha; do
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$ca.key" -out "$ca.pem" -days 2 \
      -subj "/CN=Autoridade $ca dos testes do Atualizador" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
      2>/dev/null || return 1
  done
  local nome ca_do nomes cn
  for nome in local outro estranho; do
    case $nome in
      local) ca_do=confiavel; cn=localhost; nomes="DNS:localhost,IP:127.0.0.1" ;;
      outro) ca_do=confiavel; cn=outro.exemplo; nomes="DNS:outro.exemplo" ;;
      estranho) ca_do=estranha; cn=localhost; nomes="DNS:localhost,IP:127.0.0.1" ;;
    esac
    openssl req -newkey rsa:2048 -nodes -keyout "$nome.key" -out "$nome.csr" -subj "/CN=$cn" \
      2>/dev/null || return 1
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$nomes" \
      >"$nome.ext"
    openssl x509 -req -in "$nome.csr" -CA "$ca_do.pem" -CAkey "$ca_do.key" -CAcreateserial \
      -out "$nome.pem" -days 2 -extfile "$nome.ext" 2>/dev/null || return 1
  done
  cd - >/dev/null || return 1
}

if ! certificados; then
  echo "web.sh: os certificados dos testes não puderam ser feitos" >&2
  exit 1
fi

mkdir -p "$dir/servido" "$dir/tmp"
chmod 777 "$dir/servido"
http=$(porta_livre)
https=$(porta_livre)
outro=$(porta_livre)
estranho=$(porta_livre)
cache=$(porta_livre)
# Every location the tests need: the file, the refusals, a redirect loop, a redirect to http.
locais="
    root $dir/servido;
    location /proibido/ { return 403; }
    location /senha/ { return 401; }
    location /falha/ { return 503; }
    location /laco/ { return 302 /laco/; }
    # Chains of redirects to the file: five (followed), six (one too many); a Location with no
    # scheme and host, and one with no scheme, each resolved by the client against the address.
    location ~ ^/s6/(.*)\$ { return 302 /s5/\$1; }
    location ~ ^/s5/(.*)\$ { return 302 /s4/\$1; }
    location ~ ^/s4/(.*)\$ { return 302 /s3/\$1; }
    location ~ ^/s3/(.*)\$ { return 302 /s2/\$1; }
    location ~ ^/s2/(.*)\$ { return 302 /s1/\$1; }
    location ~ ^/s1/(.*)\$ { return 302 /\$1; }
    location ~ ^/relativo/(.*)\$ { absolute_redirect off; return 302 /\$1; }
    location ~ ^/sem-esquema/(.*)\$ { absolute_redirect off; return 302 //127.0.0.1:$http/\$1; }
    location /para-http/ { return 302 http://127.0.0.1:$http/; }
    location /lento/ { limit_rate 1; alias $dir/servido/; }
    location /sumido/ { return 410; }
    # The files served, but for their digest or their signed statement: refused, or not to be had.
    location ~ ^/resumo-proibido/.*\\.sha256\$ { return 403; }
    location /resumo-proibido/ { alias $dir/servido/; }
    location ~ ^/resumo-indisponivel/.*\\.sha256\$ { return 503; }
    location /resumo-indisponivel/ { alias $dir/servido/; }
    location ~ ^/declaracao-proibida/.*\\.assinatura\$ { return 403; }
    location /declaracao-proibida/ { alias $dir/servido/; }
    location ~ ^/declaracao-indisponivel/.*\\.assinatura\$ { return 503; }
    location /declaracao-indisponivel/ { alias $dir/servido/; }
    # Servers that are not nginx as it comes: one that sends a file's .gz beside it compressed
    # whoever asks, one that filters the body on its way (chunked, with no length, and a weak
    # entity tag).
    location /comprimido/ { gzip_static always; alias $dir/servido/; }
    location /pedacos/ { sub_filter_types *; sub_filter 'nunca-nos-bytes' ''; sub_filter_last_modified on;
                         alias $dir/servido/; }
"
cat >"$dir/nginx.conf" <<EOF
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 256; }
http {
  access_log $dir/access.log;
  client_body_temp_path $dir/tmp; proxy_temp_path $dir/tmp; fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp; scgi_temp_path $dir/tmp;
  types { application/octet-stream exe; }
  default_type application/octet-stream;
  sendfile on;
  server { listen 127.0.0.1:$http; $locais }
  # A cache in front of nginx, as an administrator would set it for the updater: a short validity,
  # then revalidation with the origin's validators.
  proxy_cache_path $dir/cache keys_zone=atualizador:1m;
  server { listen 127.0.0.1:$cache; access_log $dir/cache.log;
           location / { proxy_pass http://127.0.0.1:$http; proxy_cache atualizador;
                        proxy_cache_valid 200 1s; proxy_cache_revalidate on;
                        add_header X-Cache \$upstream_cache_status; } }
  server { listen 127.0.0.1:$https ssl; ssl_certificate $dir/local.pem;
           ssl_certificate_key $dir/local.key; $locais }
  server { listen 127.0.0.1:$outro ssl; ssl_certificate $dir/outro.pem;
           ssl_certificate_key $dir/outro.key; $locais }
  server { listen 127.0.0.1:$estranho ssl; ssl_certificate $dir/estranho.pem;
           ssl_certificate_key $dir/estranho.key; $locais }
}
EOF
if ! "$NGINX" -c "$dir/nginx.conf" -p "$dir" -g "user $(id -un);" 2>"$dir/inicio.log"; then
  cat "$dir/inicio.log" >&2
  exit 1
fi

# The test authority, trusted in the system's store (the tests run as root; otherwise the HTTPS
# cases that need it are skipped).
# The reason goes to the tests, which say it as they skip.
if [ "$(id -u)" -ne 0 ]; then
  export ATUALIZADOR_WEB_SEM_HTTPS="only root can trust the test authority in the system's store"
elif cp "$dir/confiavel.pem" "$confianca" && atualiza_confianca; then
  export ATUALIZADOR_WEB_HTTPS="https://localhost:$https/"
else
  export ATUALIZADOR_WEB_SEM_HTTPS="the test authority could not be trusted in the system's store"
fi
if [ -n "${ATUALIZADOR_WEB_SEM_HTTPS:-}" ]; then
  echo "web.sh: the https rows are skipped: $ATUALIZADOR_WEB_SEM_HTTPS" >&2
fi

# Starts a relay in front of the server on port $para (http's, by default); its address, with
# the scheme and host $como, goes to the variable named first.
relay() {
  local variavel=$1 saida="$dir/relay.$1"
  shift
  "$proxy" "${para:-$http}" "$@" >"$saida" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$saida" ] && break
    sleep 0.05
  done
  export "$variavel=${como:-http://127.0.0.1}:$(head -1 "$saida")/"
}
# The faults cut the answer 256 KiB in.
corte=$((256 * 1024))
export ATUALIZADOR_WEB_HTTP="http://127.0.0.1:$http/"
export ATUALIZADOR_WEB_OUTRO_NOME="https://localhost:$outro/"
export ATUALIZADOR_WEB_SEM_CONFIANCA="https://localhost:$estranho/"
relay ATUALIZADOR_WEB_PARA para $corte
# One that takes the connection and never answers a byte.
relay ATUALIZADOR_WEB_MUDO para 0
relay ATUALIZADOR_WEB_CAI cai $corte
relay ATUALIZADOR_WEB_REINICIA reinicia $corte
relay ATUALIZADOR_WEB_ATRASA atrasa 50
relay ATUALIZADOR_WEB_TROCA troca $corte "$dir/servido/Calvorina.exe.novo" "$dir/servido/Calvorina.exe"
# Past the tests' helper program at the head of the files they publish (2.6 MB under Wine), so that
# what came before the cut is not the same in both versions.
relay ATUALIZADOR_WEB_SEM_IF_RANGE sem-if-range $((3584 * 1024)) "$dir/servido/proxima" \
  "$dir/servido/versao"
relay ATUALIZADOR_WEB_SEM_DATA sem-data 0
# The limit of resumes: six drops taken up, a seventh not.
relay ATUALIZADOR_WEB_CAI_6 cai-vezes $corte 6
relay ATUALIZADOR_WEB_CAI_7 cai-vezes $corte 7
relay ATUALIZADOR_WEB_ETAG_FRACA etag-fraca $corte
relay ATUALIZADOR_WEB_FAIXA_ERRADA faixa-errada $corte
relay ATUALIZADOR_WEB_SEM_FAIXA sem-faixa $corte
relay ATUALIZADOR_WEB_MAIS_CURTO tamanho -1000
relay ATUALIZADOR_WEB_MAIS_LONGO tamanho 1000
relay ATUALIZADOR_WEB_CACHE_LENTO cache $corte
export ATUALIZADOR_WEB_CACHE="http://127.0.0.1:$cache/"
export ATUALIZADOR_WEB_ACESSOS_CACHE="$dir/cache.log"
export ATUALIZADOR_WEB_GUARDADOS_CACHE="$dir/cache"
if [ -n "${ATUALIZADOR_WEB_HTTPS:-}" ]; then
  para=$https como=https://localhost relay ATUALIZADOR_WEB_CONGELA congela $corte
  # Past the first blocks the Windows build reads whole (256 KiB each), so that some came.
  para=$https como=https://localhost relay ATUALIZADOR_WEB_CORTA_TLS corta $((1024 * 1024))
fi
export ATUALIZADOR_WEB_DIR="$dir/servido"
export ATUALIZADOR_WEB_ACESSOS="$dir/access.log"
"$@"
