// A TCP relay of the tests, between the updater and a web server, that fails as a network does:
//   proxy_falhas PORTA_DO_SERVIDOR para N         a request without a range stops after N bytes of
//                                                  its answer, and one with a range gets nothing;
//                                                  the connection stays open, silent
//   proxy_falhas PORTA_DO_SERVIDOR cai N          a request without a range is cut after N bytes
//                                                  of its answer; one with a range passes
//   proxy_falhas PORTA_DO_SERVIDOR troca N DE PARA  as "cai", renaming DE to PARA (in the
//                                                  server's directory) just before the cut
//   proxy_falhas PORTA_DO_SERVIDOR atrasa N       every request waits N ms before it is passed
//                                                  on, as across a long link; nothing fails
// It listens on a free port of the loopback, prints it on a line and goes on until it is killed.
// One request per connection: the server is asked to close it after its answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int porta_servidor = 0;
std::string modo;
long limite = 0;
std::string de, para;

bool TemFaixa(std::string pedido) {
  for (auto& c : pedido) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return pedido.find("\r\nrange:") != std::string::npos;
}

// The request as the server gets it: "Connection: close" in place of any Connection header, so
// that the server ends the connection after its answer and the client, told so, never sends this
// relay a second request on it (the relay reads one request per connection).
std::string SoUmPedido(const std::string& pedido) {
  const auto fim = pedido.find("\r\n\r\n");
  std::string cabecalho = pedido.substr(0, fim);
  std::string novo;
  std::size_t inicio = 0;
  while (inicio <= cabecalho.size()) {
    auto quebra = cabecalho.find("\r\n", inicio);
    if (quebra == std::string::npos) quebra = cabecalho.size();
    std::string linha = cabecalho.substr(inicio, quebra - inicio);
    std::string minuscula = linha;
    for (auto& c : minuscula) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (minuscula.rfind("connection:", 0) != 0) novo += linha + "\r\n";
    inicio = quebra + 2;
  }
  return novo + "Connection: close\r\n\r\n" + pedido.substr(fim + 4);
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

void Atende(int cliente) {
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
  pedido = SoUmPedido(pedido);
  if (modo == "atrasa") std::this_thread::sleep_for(std::chrono::milliseconds(limite));
  if (modo == "para" && faixa) {
    Silencia(cliente);
    ::close(cliente);
    return;
  }
  const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(porta_servidor));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(servidor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      !EnviaTudo(servidor, pedido.data(), pedido.size())) {
    ::close(servidor);
    ::close(cliente);
    return;
  }
  long enviados = 0;
  for (;;) {
    const ssize_t n = ::recv(servidor, bloco, sizeof bloco, 0);
    if (n <= 0) break;
    std::size_t parte = static_cast<std::size_t>(n);
    const bool falha = modo != "atrasa" && !faixa && enviados + n > limite;
    if (falha) parte = static_cast<std::size_t>(limite - enviados);
    if (!EnviaTudo(cliente, bloco, parte)) break;
    enviados += static_cast<long>(parte);
    if (falha) {
      if (modo == "para") {
        Silencia(cliente);
      } else if (modo == "troca") {
        std::rename(de.c_str(), para.c_str());
      }
      break;
    }
  }
  ::close(servidor);
  ::close(cliente);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "uso: proxy_falhas PORTA para|cai|troca N [DE PARA]\n");
    return 2;
  }
  porta_servidor = std::atoi(argv[1]);
  modo = argv[2];
  limite = std::atol(argv[3]);
  if (modo == "troca") {
    if (argc < 6) return 2;
    de = argv[4];
    para = argv[5];
  }
  const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
  const int sim = 1;
  ::setsockopt(escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof endereco;
  if (::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(escuta, 64) != 0 ||
      ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    std::perror("proxy_falhas");
    return 1;
  }
  std::printf("%d\n", ntohs(endereco.sin_port));
  std::fflush(stdout);
  for (;;) {
    const int cliente = ::accept(escuta, nullptr, nullptr);
    if (cliente < 0) continue;
    std::thread(Atende, cliente).detach();
  }
}
