// Processes on Linux: the /proc walk, and pidfds, which hold one process and no later one that
// reuses its id.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "plataforma/Posix.h"
#include "plataforma/Processos.h"
#include "plataforma/Texto.h"

namespace plataforma {

using namespace posix;

namespace {

// The kernel keeps at most this many bytes of a program's name in /proc/PID/stat.
constexpr std::size_t kNomeCortado = 15;
constexpr unsigned long kThreadDoKernel = 0x00200000;  // PF_KTHREAD

struct Estado {
  std::string comm;
  char estado = '?';
  unsigned long flags = 0;
  std::uint64_t inicio = 0;
};

std::optional<Estado> LeEstado(int proc, const char* pid) {
  char caminho[64];
  std::snprintf(caminho, sizeof caminho, "%s/stat", pid);
  Alca fd(::openat(proc, caminho, O_RDONLY | O_CLOEXEC));
  if (!fd.Valida()) return std::nullopt;
  char dados[1024];
  const ssize_t n = ::read(Fd(fd), dados, sizeof dados - 1);
  if (n <= 0) return std::nullopt;
  const std::string_view texto(dados, static_cast<std::size_t>(n));
  // The name stands between the first "(" and the last ")", and may itself hold either.
  const auto abre = texto.find('(');
  const auto fecha = texto.rfind(')');
  if (abre == std::string_view::npos || fecha == std::string_view::npos || fecha < abre) {
    return std::nullopt;
  }
  Estado e;
  e.comm.assign(texto.substr(abre + 1, fecha - abre - 1));
  // After the name: state (field 3), ..., flags (9), ..., starttime (22).
  std::string_view resto = texto.substr(fecha + 1);
  for (int campo = 3; campo <= 22; ++campo) {
    while (!resto.empty() && resto.front() == ' ') resto.remove_prefix(1);
    const auto fim = std::min(resto.find(' '), resto.size());
    const std::string_view valor = resto.substr(0, fim);
    if (valor.empty()) return std::nullopt;
    if (campo == 3) e.estado = valor.front();
    if (campo == 9 || campo == 22) {
      std::uint64_t numero = 0;
      for (const char c : valor) numero = numero * 10 + static_cast<std::uint64_t>(c - '0');
      if (campo == 9)
        e.flags = static_cast<unsigned long>(numero);
      else
        e.inicio = numero;
    }
    resto.remove_prefix(fim);
  }
  return e;
}

std::string_view NomeDoArquivo(std::string_view caminho) {
  const auto barra = caminho.find_last_of("/\\");
  return barra == std::string_view::npos ? caminho : caminho.substr(barra + 1);
}

// The file name the process runs, as killall sees it: the kernel's name when it is whole, and for
// a name the kernel cut, the file name of argv[0] or of the executable that it begins.
std::string NomeDaImagem(int proc, const char* pid, const std::string& comm) {
  if (comm.size() < kNomeCortado) return comm;
  char caminho[64];
  std::snprintf(caminho, sizeof caminho, "%s/cmdline", pid);
  if (const auto linha = LeTudo(proc, caminho)) {
    const std::string_view argv0(linha->c_str());
    const auto nome = NomeDoArquivo(argv0);
    if (nome.starts_with(comm)) return std::string(nome);
  }
  std::snprintf(caminho, sizeof caminho, "%s/exe", pid);
  char alvo[4096];
  const ssize_t n = ::readlinkat(proc, caminho, alvo, sizeof alvo);
  if (n > 0) {
    const auto nome = NomeDoArquivo(std::string_view(alvo, static_cast<std::size_t>(n)));
    if (nome.starts_with(comm)) return std::string(nome);
  }
  return comm;
}

bool EhNumero(const char* texto) {
  if (*texto == '\0') return false;
  for (; *texto != '\0'; ++texto) {
    if (*texto < '0' || *texto > '9') return false;
  }
  return true;
}

}  // namespace

Resultado<std::vector<EntradaProcesso>> ListaProcessos() {
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return UltimoErro();
  const int fd = ::dirfd(proc.get());
  std::vector<EntradaProcesso> processos;
  while (const dirent* item = ::readdir(proc.get())) {
    if (!EhNumero(item->d_name)) continue;
    const auto estado = LeEstado(fd, item->d_name);
    // Gone since the listing, a kernel thread, or ended and not yet collected: not running.
    if (!estado || (estado->flags & kThreadDoKernel) != 0 || estado->estado == 'Z' ||
        estado->estado == 'X') {
      continue;
    }
    processos.push_back({static_cast<std::uint32_t>(std::strtoul(item->d_name, nullptr, 10)),
                         DeUtf8(NomeDaImagem(fd, item->d_name, estado->comm)), estado->inicio});
  }
  return processos;
}

std::optional<Processo> Processo::Abre(const EntradaProcesso& entrada) {
  const auto pid = static_cast<pid_t>(entrada.id);
  Alca fd(static_cast<Alca::Valor>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!fd.Valida()) return std::nullopt;
  // The id may have passed to another process since the entry was read. The pidfd holds whatever
  // process had the id when it was opened; if that one still carries the entry's start time, the
  // pidfd is the entry's process and no other.
  char nome[32];
  std::snprintf(nome, sizeof nome, "%u", entrada.id);
  const auto estado = LeEstado(AT_FDCWD, (std::string("/proc/") + nome).c_str());
  if (!estado || estado->inicio != entrada.marca) return std::nullopt;
  return Processo(std::move(fd), entrada.id);
}

bool Processo::Termina() {
  return ::syscall(SYS_pidfd_send_signal, Fd(alca_), SIGKILL, nullptr, 0) == 0;
}

std::vector<std::uint32_t> EsperaTermino(std::span<const Processo> processos,
                                         std::chrono::milliseconds limite) {
  std::vector<pollfd> vigiados;
  vigiados.reserve(processos.size());
  for (const Processo& p : processos) {
    vigiados.push_back({Fd(p.alca_), POLLIN, 0});
  }
  const auto prazo = std::chrono::steady_clock::now() + limite;
  for (;;) {
    std::size_t vivos = 0;
    for (pollfd& v : vigiados) {
      if (v.fd >= 0) {
        v.revents = 0;
        ++vivos;
      }
    }
    if (vivos == 0) break;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        prazo - std::chrono::steady_clock::now());
    const int n = ::poll(vigiados.data(), vigiados.size(),
                         static_cast<int>(std::max<std::int64_t>(resta.count(), 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A pidfd becomes readable once its process has ended; stop watching those.
    for (pollfd& v : vigiados) {
      if (v.fd >= 0 && v.revents != 0) v.fd = -1;
    }
  }
  std::vector<std::uint32_t> restantes;
  for (std::size_t i = 0; i < vigiados.size(); ++i) {
    if (vigiados[i].fd >= 0) restantes.push_back(processos[i].Id());
  }
  return restantes;
}

}  // namespace plataforma
