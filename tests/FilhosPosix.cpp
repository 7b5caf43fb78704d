/*
 * Starts the tests' child processes with fork and exec, and collects them with waitpid. A Filho
 * lives on beside the test and is killed at the latest by its destructor, while Roda follows one
 * program to its end, reading its output first and its exit status after, both under a single
 * deadline. Pipes are opened close-on-exec, so a started program holds no end of them beyond the
 * output it is given.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "plataforma/Plataforma.h"

#include "Filhos.h"

Filho::Filho(const std::filesystem::path& programa, std::optional<unsigned> usuario,
             const char* argv0) {
  int canal[2];
  if (::pipe2(canal, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  const std::string caminho = programa.string();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(canal[0]);
    // The group changes before the user: once the user id has been given up, the process may no
    // longer change its group.
    if (usuario && (::setgid(*usuario) != 0 || ::setuid(*usuario) != 0)) ::_exit(126);
    char* const argv[] = {const_cast<char*>(argv0 != nullptr ? argv0 : caminho.c_str()), nullptr};
    ::execv(caminho.c_str(), argv);
    const char falha = 1;
    [[maybe_unused]] const auto n = ::write(canal[1], &falha, 1);
    ::_exit(127);
  }
  ::close(canal[1]);
  // The write end closes when the child's exec succeeds; a byte means it failed.
  char resposta = 0;
  ssize_t lidos = 0;
  do {
    lidos = ::read(canal[0], &resposta, 1);
  } while (lidos < 0 && errno == EINTR);
  ::close(canal[0]);
  id_ = static_cast<std::uint32_t>(pid);
  // Zero bytes read means the pipe closed without a word. Otherwise the child is collected here,
  // because a constructor that throws gets no destructor call.
  if (lidos != 0) {
    ::waitpid(pid, nullptr, 0);
    coletado_ = true;
    throw std::runtime_error("exec " + caminho);
  }
}

Filho::~Filho() {
  if (coletado_) return;
  ::kill(static_cast<pid_t>(id_), SIGKILL);
  ::waitpid(static_cast<pid_t>(id_), nullptr, 0);
}

bool Filho::Terminou(std::chrono::milliseconds limite) {
  if (coletado_) return true;
  const auto prazo = std::chrono::steady_clock::now() + limite;
  for (;;) {
    // WNOHANG makes this return 0 while the child runs. Once it is collected the system may give
    // its id to another process, so coletado_ keeps later calls from waiting on or killing that
    // id.
    if (::waitpid(static_cast<pid_t>(id_), nullptr, WNOHANG) == static_cast<pid_t>(id_)) {
      coletado_ = true;
      return true;
    }
    // Tested after the look at the child, so a limit of zero still checks once.
    if (std::chrono::steady_clock::now() >= prazo) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::size_t DescritoresAbertos() {
  std::size_t n = 0;
  // The descriptor that the iterator itself opens is counted too; it is there in every call, so
  // comparing two counts still works.
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

std::filesystem::path CopiaAuxiliar(const std::filesystem::path& diretorio,
                                    const std::filesystem::path& nome) {
  // Other users must reach the copy too.
  std::filesystem::permissions(diretorio, std::filesystem::perms(0755));
  const auto destino = diretorio / nome;
  std::filesystem::copy_file(CaminhoDoAuxiliar(), destino);
  std::filesystem::permissions(destino, std::filesystem::perms(0755));
  return destino;
}

Rodada Roda(const std::filesystem::path& programa, const std::vector<std::u16string>& argumentos,
            const std::vector<Variavel>& ambiente, std::chrono::milliseconds limite,
            std::optional<unsigned> usuario, const std::filesystem::path& onde) {
  std::vector<std::string> textos{programa.string()};
  for (const auto& a : argumentos) textos.push_back(plataforma::ParaUtf8(a));
  std::vector<char*> argv;
  // The pointers are taken only once textos is complete, since a growing vector moves its strings
  // and would leave them dangling.
  for (auto& t : textos) argv.push_back(t.data());
  argv.push_back(nullptr);
  int canal[2];
  if (::pipe2(canal, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    for (const auto& [nome, valor] : ambiente) {
      if (valor.empty()) {
        ::unsetenv(nome.c_str());
      } else {
        ::setenv(nome.c_str(), valor.c_str(), 1);
      }
    }
    ::dup2(canal[1], STDOUT_FILENO);
    // The extra groups go first, while the process still has the right to drop them; the user goes
    // last.
    if (usuario &&
        (::setgroups(0, nullptr) != 0 || ::setgid(*usuario) != 0 || ::setuid(*usuario) != 0)) {
      ::_exit(126);
    }
    // Entered after the change of user, so that user needs access to the directory.
    if (::chdir((onde.empty() ? programa.parent_path() : onde).c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(canal[1]);
  Rodada rodada;
  const auto prazo = std::chrono::steady_clock::now() + limite;
  for (;;) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        prazo - std::chrono::steady_clock::now());
    pollfd vigia{canal[0], POLLIN, 0};
    // Each wait gets only what is left of the limit: with 120 s given and 50 s gone, poll waits 70
    // s at most.
    if (resta.count() <= 0 || ::poll(&vigia, 1, static_cast<int>(resta.count())) == 0) break;
    char bloco[4096];
    const ssize_t n = ::read(canal[0], bloco, sizeof bloco);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the output, which comes only when every holder of the write end has
    // closed it. A process the program left behind can therefore keep this loop going until the
    // deadline.
    rodada.saidaFechada = n == 0;
    if (n <= 0) break;
    rodada.saida.append(bloco, static_cast<std::size_t>(n));
  }
  ::close(canal[0]);
  int estado = 0;
  for (;;) {
    if (::waitpid(pid, &estado, WNOHANG) == pid) {
      if (WIFEXITED(estado)) rodada.codigo = WEXITSTATUS(estado);
      // A death by signal is told apart as the shell does it: SIGKILL, 9, gives 137.
      if (WIFSIGNALED(estado)) rodada.codigo = 128 + WTERMSIG(estado);
      return rodada;
    }
    if (std::chrono::steady_clock::now() >= prazo) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // The code stays empty here, which tells the caller that the program had to be killed.
  return rodada;
}
