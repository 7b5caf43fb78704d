// A TCP relay of the tests, between the updater and a web server, that fails as a network does:
//   proxy_falhas PORTA_DO_SERVIDOR para N         a request without a range stops after N bytes of
//                                                  its answer, and one with a range gets nothing;
//                                                  the connection stays open, silent
//   proxy_falhas PORTA_DO_SERVIDOR cai N          a request without a range is cut after N bytes
//                                                  of its answer; one with a range passes
//   proxy_falhas PORTA_DO_SERVIDOR troca N DE PARA  as "cai", renaming DE to PARA (in the
//                                                  server's directory) just before the cut, and
//                                                  DE's digest and signed statement (.sha256,
//                                                  .assinatura) to PARA's, where there are any
//   proxy_falhas PORTA_DO_SERVIDOR reinicia N     as "cai", and then, as a server that restarts,
//                                                  refuses every connection for a second and a
//                                                  half
//   proxy_falhas PORTA_DO_SERVIDOR atrasa N       every request waits N ms before it is passed
//                                                  on, as across a long link; nothing fails
//   proxy_falhas PORTA_DO_SERVIDOR sem-if-range N DE PARA  the first request without a range
//                                                  is cut after N bytes; with the first request
//                                                  with a range, PARA (a file or a directory)
//                                                  becomes PARA.antiga and DE takes its name, and
//                                                  the server never sees that request's If-Range:
//                                                  a server that ignores it answers the range
//                                                  from the new file
//   proxy_falhas PORTA_DO_SERVIDOR sem-data N     every answer loses its Last-Modified; nothing
//                                                  fails
//   proxy_falhas PORTA_DO_SERVIDOR cache N        the first request without a range is cut after
//                                                  N bytes; one with a range gets nothing, as a
//                                                  cache that fetches the whole file first; the
//                                                  next requests without a range pass
//   proxy_falhas PORTA_DO_SERVIDOR cai-vezes N K  the first K answers that reach N bytes, with
//                                                  a range or without, are cut there; then every
//                                                  answer passes
//   proxy_falhas PORTA_DO_SERVIDOR etag-fraca N   as "cai", and every answer's ETag is weak (W/),
//                                                  as a server that filters on the fly gives it
//   proxy_falhas PORTA_DO_SERVIDOR faixa-errada N  the first request without a range is cut after
//                                                  N bytes; every range asks from one byte before
//                                                  the one the client asked: a 206 that starts at
//                                                  the wrong byte
//   proxy_falhas PORTA_DO_SERVIDOR sem-faixa N    the first request without a range is cut after
//                                                  N bytes; every request loses its Range and
//                                                  If-Range: a server that answers a range with
//                                                  200 and the whole file
//   proxy_falhas PORTA_DO_SERVIDOR tamanho D      every answer for the program (not for its
//                                                  .sha256 or .assinatura) has a Content-Length of
//                                                  D bytes more (fewer, where D is negative) than
//                                                  the body it comes with, which passes whole
//   proxy_falhas PORTA_DO_SERVIDOR corta N        bytes pass both ways, whatever the protocol
//                                                  (TLS too); the connection that carries the
//                                                  server's Nth byte is closed there, both ways;
//                                                  then every connection passes
//   proxy_falhas PORTA_DO_SERVIDOR congela N      bytes pass both ways, whatever the protocol
//                                                  (TLS too), until N came from the server; from
//                                                  then on every connection, new ones too, stays
//                                                  open and silent, as a server whose process
//                                                  was stopped
// It listens on a free port of the loopback, prints it on a line and goes on until it is killed.
// One request per connection: the server is asked to close it after its answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace {

int porta_servidor = 0;
std::string modo;
long limite = 0;
std::string de, para;
// Whether the file was renamed ("sem-if-range"), the first request cut ("cache"), the server
// frozen ("congela").
std::once_flag renomeado;
std::atomic<bool> cortado{false};
std::atomic<bool> congelado{false};
// Set by the cut in "reinicia": the relay stops listening for a while.
std::atomic<bool> reiniciar{false};
std::atomic<long> vindos{0};
// "cai-vezes": how many answers may still be cut.
std::atomic<long> vezes{0};

std::string Minuscula(std::string texto) {
  for (auto& c : texto) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return texto;
}

bool TemFaixa(const std::string& pedido) {
  return Minuscula(pedido).find("\r\nrange:") != std::string::npos;
}

// The header block `cabecalho` (up to its empty line), each line as `muda` gives it from the
// line and its lowercase form: nothing to drop it.
std::string PorLinha(
    const std::string& cabecalho,
    const std::function<std::optional<std::string>(std::string, const std::string&)>& muda) {
  std::string novo;
  std::size_t inicio = 0;
  while (inicio < cabecalho.size()) {
    auto quebra = cabecalho.find("\r\n", inicio);
    if (quebra == std::string::npos) quebra = cabecalho.size();
    std::string linha = cabecalho.substr(inicio, quebra - inicio);
    const std::string minuscula = Minuscula(linha);
    if (auto mudada = muda(std::move(linha), minuscula)) novo += *mudada + "\r\n";
    inicio = quebra + 2;
  }
  return novo;
}

// The header block `cabecalho` without the lines named `nome` (lowercase, with its colon).
std::string SemLinhas(const std::string& cabecalho, const std::string& nome) {
  return PorLinha(
      cabecalho,
      [&](std::string linha, const std::string& minuscula) -> std::optional<std::string> {
        if (minuscula.rfind(nome, 0) == 0) return std::nullopt;
        return linha;
      });
}

// The request as the server gets it: "Connection: close" in place of any Connection header, so
// that the server ends the connection after its answer and the client, told so, never sends this
// relay a second request on it (the relay reads one request per connection).
std::string SoUmPedido(const std::string& pedido) {
  const auto fim = pedido.find("\r\n\r\n");
  return SemLinhas(pedido.substr(0, fim + 2), "connection:") + "Connection: close\r\n\r\n" +
         pedido.substr(fim + 4);
}

bool EnviaTudo(int fd, const char* dados, std::size_t n) {
  while (n > 0) {
    const ssize_t enviados = ::send(fd, dados, n, MSG_NOSIGNAL);
    if (enviados <= 0) return false;
    dados += enviados;
    n -= static_cast<std::size_t>(enviados);
  }
  return true;
}

// Holds the connection open and silent until the client gives up.
void Silencia(int cliente) {
  char lixo[4096];
  for (;;) {
    pollfd p{cliente, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) return;
    if (::recv(cliente, lixo, sizeof lixo, 0) <= 0) return;
  }
}

// A connection to the server on the loopback; -1 when it cannot be had.
int ConectaAoServidor() {
  const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(porta_servidor));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(servidor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
    ::close(servidor);
    return -1;
  }
  return servidor;
}

// Relays bytes both ways, whatever they are, until `limite` came from the server; then this
// connection and every other stays silent ("congela"), or this one is closed and every other
// passes ("corta").
void Congela(int cliente) {
  const bool corta = modo == "corta";
  if (congelado && !corta) {
    Silencia(cliente);
    ::close(cliente);
    return;
  }
  const int servidor = ConectaAoServidor();
  if (servidor < 0) {
    ::close(cliente);
    return;
  }
  char bloco[16384];
  // Whether this connection is the one cut; once one is, the others are relayed whole.
  bool cortada = false;
  while (corta || !congelado) {
    pollfd p[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
    if (::poll(p, 2, 100) < 0) break;
    if (congelado && !corta) break;
    if (p[0].revents != 0) {
      const ssize_t n = ::recv(cliente, bloco, sizeof bloco, 0);
      if (n <= 0 || !EnviaTudo(servidor, bloco, static_cast<std::size_t>(n))) break;
    }
    if (p[1].revents != 0) {
      const std::size_t falta =
          congelado ? sizeof bloco : std::min<std::size_t>(sizeof bloco, limite - vindos);
      const ssize_t n = ::recv(servidor, bloco, falta, 0);
      if (n <= 0 || !EnviaTudo(cliente, bloco, static_cast<std::size_t>(n))) break;
      if (!congelado && (vindos += n) >= limite) {
        congelado = true;
        cortada = corta;
        if (cortada) break;
      }
    }
  }
  if (congelado && !corta) Silencia(cliente);
  if (cortada) ::shutdown(cliente, SHUT_RDWR);
  ::close(servidor);
  ::close(cliente);
}

// The answer's header block (up to its empty line) as the mode gives it to the client.
std::string Reescreve(const std::string& cabecalho, bool programa) {
  if (modo == "sem-data") return SemLinhas(cabecalho, "last-modified:");
  return PorLinha(cabecalho, [&](std::string linha, const std::string& minuscula) {
    if (modo == "etag-fraca" && minuscula.rfind("etag:", 0) == 0) {
      const auto aspas = linha.find('"');
      if (aspas != std::string::npos && linha.rfind("W/", aspas) == std::string::npos) {
        linha.insert(aspas, "W/");
      }
    } else if (modo == "tamanho" && programa && minuscula.rfind("content-length:", 0) == 0) {
      linha = "Content-Length: " + std::to_string(std::atol(linha.c_str() + 15) + limite);
    }
    return std::optional<std::string>(std::move(linha));
  });
}

// The request with its range asked one byte earlier ("faixa-errada"), or without Range and
// If-Range ("sem-faixa").
std::string MudaFaixa(const std::string& pedido) {
  const auto fim = pedido.find("\r\n\r\n");
  std::string cabecalho = pedido.substr(0, fim + 2);
  if (modo == "sem-faixa") {
    return SemLinhas(SemLinhas(cabecalho, "range:"), "if-range:") + "\r\n";
  }
  const auto faixa = Minuscula(cabecalho).find("\r\nrange: bytes=");
  if (faixa == std::string::npos) return pedido;
  const std::size_t numero = faixa + 15;
  std::size_t depois = numero;
  while (depois < cabecalho.size() && std::isdigit(static_cast<unsigned char>(cabecalho[depois]))) {
    ++depois;
  }
  const long desde = std::atol(cabecalho.c_str() + numero);
  if (desde > 0) cabecalho.replace(numero, depois - numero, std::to_string(desde - 1));
  return cabecalho + "\r\n";
}

void Atende(int cliente) {
  if (modo == "congela" || modo == "corta") {
    Congela(cliente);
    return;
  }
  std::string pedido;
  char bloco[65536];
  while (pedido.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(cliente, bloco, sizeof bloco, 0);
    if (n <= 0) {
      ::close(cliente);
      return;
    }
    pedido.append(bloco, static_cast<std::size_t>(n));
  }
  const bool faixa = TemFaixa(pedido);
  // Whether it asks for the program, not for what is published beside it.
  const std::string caminho = pedido.substr(0, pedido.find(" HTTP/"));
  const bool programa = !caminho.ends_with(".sha256") && !caminho.ends_with(".assinatura");
  pedido = SoUmPedido(pedido);
  if (modo == "atrasa") std::this_thread::sleep_for(std::chrono::milliseconds(limite));
  if (modo == "sem-if-range" && faixa) {
    std::call_once(renomeado, [] {
      std::rename(para.c_str(), (para + ".antiga").c_str());
      std::rename(de.c_str(), para.c_str());
    });
    const auto fim = pedido.find("\r\n\r\n");
    pedido = SemLinhas(pedido.substr(0, fim + 2), "if-range:") + "\r\n";
  }
  if ((modo == "faixa-errada" || modo == "sem-faixa") && faixa) pedido = MudaFaixa(pedido);
  // In "cache", "sem-if-range", "faixa-errada" and "sem-faixa", only the first answer that
  // reaches the cut is cut; in "cai-vezes", the first K, with a range or without.
  const bool corta = modo != "atrasa" && modo != "sem-data" && modo != "tamanho" &&
                     (!faixa || modo == "cai-vezes");
  const bool umaVez =
      modo == "cache" || modo == "sem-if-range" || modo == "faixa-errada" || modo == "sem-faixa";
  if ((modo == "para" || modo == "cache") && faixa) {
    Silencia(cliente);
    ::close(cliente);
    return;
  }
  const int servidor = ConectaAoServidor();
  if (servidor < 0 || !EnviaTudo(servidor, pedido.data(), pedido.size())) {
    if (servidor >= 0) ::close(servidor);
    ::close(cliente);
    return;
  }
  long enviados = 0;
  std::string cabecalho;
  bool semCabecalho = modo == "sem-data" || modo == "etag-fraca" || modo == "tamanho";
  for (;;) {
    const ssize_t n = ::recv(servidor, bloco, sizeof bloco, 0);
    if (n <= 0) break;
    if (semCabecalho) {
      // The answer's headers, whole, as the mode gives them; then the body as it comes.
      cabecalho.append(bloco, static_cast<std::size_t>(n));
      const auto fim = cabecalho.find("\r\n\r\n");
      if (fim == std::string::npos) continue;
      const std::string novo =
          Reescreve(cabecalho.substr(0, fim + 2), programa) + "\r\n" + cabecalho.substr(fim + 4);
      if (!EnviaTudo(cliente, novo.data(), novo.size())) break;
      semCabecalho = false;
      continue;
    }
    std::size_t parte = static_cast<std::size_t>(n);
    bool falha = corta && enviados + n > limite && !(umaVez && cortado.exchange(true));
    if (falha && modo == "cai-vezes") falha = vezes-- > 0;
    if (falha) parte = static_cast<std::size_t>(limite - enviados);
    if (!EnviaTudo(cliente, bloco, parte)) break;
    enviados += static_cast<long>(parte);
    if (falha) {
      if (modo == "para") {
        Silencia(cliente);
      } else if (modo == "reinicia") {
        reiniciar = true;
      } else if (modo == "troca") {
        for (const char* ao : {".sha256", ".assinatura"}) {
          std::rename((de + ao).c_str(), (para + ao).c_str());
        }
        std::rename(de.c_str(), para.c_str());
      }
      break;
    }
  }
  ::close(servidor);
  ::close(cliente);
}

// A socket listening on `endereco` (port 0: a free one); negative when it cannot be.
int Escuta(const sockaddr_in& endereco) {
  const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
  const int sim = 1;
  ::setsockopt(escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
  if (::bind(escuta, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(escuta, 64) != 0) {
    ::close(escuta);
    return -1;
  }
  return escuta;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "uso: proxy_falhas PORTA MODO N [K | DE PARA]\n");
    return 2;
  }
  porta_servidor = std::atoi(argv[1]);
  modo = argv[2];
  limite = std::atol(argv[3]);
  if (modo == "cai-vezes") {
    if (argc < 5) return 2;
    vezes = std::atol(argv[4]);
  }
  if (modo == "troca" || modo == "sem-if-range") {
    if (argc < 6) return 2;
    de = argv[4];
    para = argv[5];
  }
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int escuta = Escuta(endereco);
  socklen_t tamanho = sizeof endereco;
  if (escuta < 0 || ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    std::perror("proxy_falhas");
    return 1;
  }
  std::printf("%d\n", ntohs(endereco.sin_port));
  std::fflush(stdout);
  for (;;) {
    if (reiniciar.exchange(false)) {
      // Nothing listens on the port meanwhile: a connection is refused.
      ::close(escuta);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      while ((escuta = Escuta(endereco)) < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    pollfd espera{escuta, POLLIN, 0};
    if (::poll(&espera, 1, 50) <= 0) continue;
    const int cliente = ::accept(escuta, nullptr, nullptr);
    if (cliente < 0) continue;
    std::thread(Atende, cliente).detach();
  }
}
