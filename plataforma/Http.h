#pragma once

// A request to a web server over HTTP or HTTPS, through the system's own client: the proxy its
// users set, the certificates the system trusts, redirects followed (at most kRedirecionamentos,
// and never from https to http). One request, as the server answered it; what to make of it is
// the caller's.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/Resultado.h"

namespace plataforma {

inline constexpr int kRedirecionamentos = 5;

struct PedidoHttp {
  // The absolute address, http:// or https://, in UTF-8, already escaped where it must be.
  std::string endereco;
  // HEAD: the headers alone.
  bool soCabecalho = false;
  // From which byte on the body is asked for (a range), when more than zero; with `seIgual`, only
  // while the file is still the one that validator names (If-Range), the whole of it otherwise.
  std::uint64_t desde = 0;
  std::string seIgual;
  // How long the connection may take, and how long the server may stay silent afterwards.
  std::chrono::seconds prazo{30};
};

struct RespostaHttp {
  int status = 0;
  // The body's size as the server gave it (Content-Length).
  std::optional<std::uint64_t> tamanho;
  // Of a partial answer (206): the first byte it holds, and the whole file's size; of a range
  // refused (416), the whole file's size alone, where the server says it.
  std::optional<std::uint64_t> inicio;
  std::optional<std::uint64_t> total;
  // Last-Modified, in nanoseconds since 1970-01-01 UTC, and as the server wrote it.
  std::optional<std::int64_t> modificado;
  std::string dataModificacao;
  std::string etag;
  // Content-Encoding, when the server sent one: the body is then not the file's own bytes (the
  // request asks for identity; the body is never decoded).
  std::string codificacao;
};

enum class FalhaHttp {
  Nenhuma,
  // Nothing within the deadline: the connection, or the next bytes.
  Prazo,
  // A certificate the system does not accept; the error says why.
  Certificado,
  // More redirects than allowed, or one from https to http.
  Redirecionamentos,
  ParaHttp,
  // No connection (no such host, refused), or one that broke.
  Conexao,
  // Stopped by the caller.
  Parada,
};

struct TrocaHttp {
  FalhaHttp falha = FalhaHttp::Nenhuma;
  Erro erro;
  // The final answer's headers, once they came (also when the body then failed).
  std::optional<RespostaHttp> resposta;
  // The host asked, as the address names it.
  std::u16string host;
};

struct Recebedor {
  // The final answer's headers, once; false: no body is wanted.
  std::function<bool(const RespostaHttp&)> cabecalho;
  // Each piece of the body; false stops.
  std::function<bool(std::string_view)> corpo;
  // Asked now and then while the request waits (at least once a second): false stops it.
  std::function<bool()> continua;
};

TrocaHttp PedeHttp(const PedidoHttp& pedido, const Recebedor& recebedor);

// As the process ends: every request still under way (one whose caller stopped waiting for it)
// stops at its next callback, and no new one starts. False when one is still inside the library
// after `espera`: the libraries' exit handlers must then not run under it.
bool EncerraPedidos(std::chrono::milliseconds espera);

}  // namespace plataforma
