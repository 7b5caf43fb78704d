// The program among others on Linux and other POSIX systems: its own path, its output streams,
// the names of the machine and the user, starting another program, and ending at once.

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "plataforma/Interno.h"
#include "plataforma/Posix.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"

namespace plataforma {

using namespace posix;

Resultado<std::filesystem::path> CaminhoExecutavel() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return UltimoErro();
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

void EscreveBytes(int fd, std::string_view bytes) {
  // A reader that went away must not end the program.
  static const bool semSinal = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)semSinal;
  EscreveTudo(fd, bytes);
}

void EscreveLinha(int fd, std::u16string_view linha) { EscreveBytes(fd, ParaUtf8(linha) + "\n"); }

}  // namespace

void EscreveNaSaida(std::u16string_view linha) { EscreveLinha(STDOUT_FILENO, linha); }

void EscreveLinhasNaSaida(std::string_view linhas) { EscreveBytes(STDOUT_FILENO, linhas); }

void EscreveNoErro(std::u16string_view linha) { EscreveLinha(STDERR_FILENO, linha); }

namespace {

std::string_view Ambiente(const char* nome) {
  const char* valor = std::getenv(nome);
  return valor != nullptr ? valor : "";
}

// Whether a server listens on the socket `caminho` (with '@' first: in the abstract namespace).
bool Atende(std::string_view caminho) {
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  if (caminho.empty() || caminho.size() >= sizeof endereco.sun_path) return false;
  caminho.copy(endereco.sun_path, caminho.size());
  if (endereco.sun_path[0] == '@') endereco.sun_path[0] = '\0';
  const Alca fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valida()) return false;
  const auto tamanho = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + caminho.size());
  return ::connect(Fd(fd), reinterpret_cast<const sockaddr*>(&endereco), tamanho) == 0;
}

// Whether `host` answers on TCP `porta` within two seconds (an X display forwarded by SSH).
bool AtendeNaRede(const std::string& host, int porta) {
  addrinfo pedido{};
  pedido.ai_socktype = SOCK_STREAM;
  addrinfo* achados = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(porta).c_str(), &pedido, &achados) != 0) {
    return false;
  }
  bool atende = false;
  for (const addrinfo* a = achados; a != nullptr && !atende; a = a->ai_next) {
    const Alca fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valida()) continue;
    if (::connect(Fd(fd), a->ai_addr, a->ai_addrlen) == 0) {
      atende = true;
    } else if (errno == EINPROGRESS) {
      pollfd espera{Fd(fd), POLLOUT, 0};
      int erro = 0;
      socklen_t n = sizeof erro;
      atende = ::poll(&espera, 1, 2000) == 1 &&
               ::getsockopt(Fd(fd), SOL_SOCKET, SO_ERROR, &erro, &n) == 0 && erro == 0;
    }
  }
  ::freeaddrinfo(achados);
  return atende;
}

}  // namespace

bool HaTela() {
  const std::string_view qpa = Ambiente("QT_QPA_PLATFORM");
  if (!qpa.empty() && !qpa.starts_with("xcb") && !qpa.starts_with("wayland")) return true;
  if (const std::string_view wayland = Ambiente("WAYLAND_DISPLAY"); !wayland.empty()) {
    const std::string caminho =
        wayland.starts_with('/')
            ? std::string(wayland)
            : std::string(Ambiente("XDG_RUNTIME_DIR")) + "/" + std::string(wayland);
    if (Atende(caminho)) return true;
  }
  // X: [host]:display[.screen]; no host, or "unix", is this machine's socket.
  const std::string_view x = Ambiente("DISPLAY");
  const std::size_t doisPontos = x.rfind(':');
  if (doisPontos == std::string_view::npos) return false;
  const std::string host(x.substr(0, doisPontos));
  const std::string_view resto = x.substr(doisPontos + 1);
  int numero = 0;
  std::size_t i = 0;
  for (; i < resto.size() && resto[i] >= '0' && resto[i] <= '9' && i < 6; ++i) {
    numero = numero * 10 + (resto[i] - '0');
  }
  if (i == 0) return false;
  if (host.empty() || host == "unix") {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(numero);
    return Atende(socket) || Atende("@" + socket);
  }
  return AtendeNaRede(host, 6000 + numero);
}

std::u16string NomeDaMaquina() {
  char nome[HOST_NAME_MAX + 1] = {};
  if (::gethostname(nome, sizeof nome - 1) != 0) return u"?";
  return DeUtf8(nome);
}

std::u16string NomeDoUsuario() {
  std::vector<char> buffer(16384);
  passwd registro{};
  passwd* achado = nullptr;
  if (::getpwuid_r(::geteuid(), &registro, buffer.data(), buffer.size(), &achado) == 0 &&
      achado != nullptr) {
    return DeUtf8(achado->pw_name);
  }
  const char* usuario = std::getenv("USER");
  return usuario != nullptr ? DeUtf8(usuario) : DeUtf8(std::to_string(::geteuid()));
}

namespace interno {

Resultado<void> IniciaUmaVez(const std::filesystem::path& programa,
                             std::span<const std::u16string> argumentos,
                             const std::filesystem::path& diretorio) {
  // Everything the child needs is made before the fork: after it, only plain system calls.
  std::vector<std::string> textos{programa.string()};
  for (const auto& argumento : argumentos) textos.push_back(ParaUtf8(argumento));
  std::vector<char*> argv;
  for (auto& texto : textos) argv.push_back(texto.data());
  argv.push_back(nullptr);
  const std::string caminho = programa.string();
  const std::string onde = diretorio.string();

  int canal[2];
  if (::pipe2(canal, O_CLOEXEC) != 0) return UltimoErro();
  const pid_t intermediario = ::fork();
  if (intermediario < 0) {
    const Erro erro = UltimoErro();
    ::close(canal[0]);
    ::close(canal[1]);
    return erro;
  }
  if (intermediario == 0) {
    // The program gets a session of its own and, through a second fork, a parent that is not us:
    // it outlives the updater and never stays behind as our zombie.
    const auto conta = [&](int codigo) {
      [[maybe_unused]] const auto n = ::write(canal[1], &codigo, sizeof codigo);
      ::_exit(127);
    };
    ::close(canal[0]);
    ::setsid();
    const pid_t programaId = ::fork();
    if (programaId < 0) conta(errno);
    if (programaId > 0) ::_exit(0);
    if (::chdir(onde.c_str()) != 0) conta(errno);
    // It starts as from a desktop. Its standard streams are the null device: a caller that reads
    // ours to their end (a script's pipe, a deployment tool) is not kept waiting until it ends.
    const int nulo = ::open("/dev/null", O_RDWR);
    if (nulo < 0) conta(errno);
    for (int fd = 0; fd <= 2; ++fd) {
      if (::dup2(nulo, fd) < 0) conta(errno);
    }
    if (nulo > 2) ::close(nulo);
    // Nothing of ours reaches it: not the lock, not a window system's connection.
    ::syscall(SYS_close_range, 3U, static_cast<unsigned>(canal[1]) - 1U, 0U);
    ::syscall(SYS_close_range, static_cast<unsigned>(canal[1]) + 1U, ~0U, 0U);
    // Every signal at its default (exec keeps the ones we ignore, SIGPIPE among them), none
    // blocked.
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    for (int sinal = 1; sinal < NSIG; ++sinal) ::sigaction(sinal, &padrao, nullptr);
    sigset_t nenhum;
    ::sigemptyset(&nenhum);
    ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
    ::execv(caminho.c_str(), argv.data());
    conta(errno);
  }
  ::close(canal[1]);
  int estado = 0;
  while (::waitpid(intermediario, &estado, 0) < 0 && errno == EINTR) {
  }
  // The write end closes when the program's exec succeeds; a number is the errno of a failure.
  int codigo = 0;
  ssize_t lidos = 0;
  do {
    lidos = ::read(canal[0], &codigo, sizeof codigo);
  } while (lidos < 0 && errno == EINTR);
  ::close(canal[0]);
  if (lidos == static_cast<ssize_t>(sizeof codigo)) return ErroDoSistema(codigo);
  return {};
}

bool FalhaPassageira(const Erro& erro) {
  // ETXTBSY: someone still has the file open for writing.
  return erro.codigo == ETXTBSY || erro.codigo == EAGAIN || erro.codigo == ENOMEM;
}

void TerminaJa(int codigo) { ::_exit(codigo); }

}  // namespace interno

}  // namespace plataforma
