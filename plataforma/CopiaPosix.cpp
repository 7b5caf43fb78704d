// The copy on Linux and other POSIX systems: copy_file_range, with reads and writes where the
// kernel refuses it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "plataforma/Copia.h"
#include "plataforma/Posix.h"
#include "plataforma/Programa.h"

namespace plataforma {

using namespace posix;

namespace {

// The rights of an installed program: 0755 less what the process's umask takes away. The umask is
// read where the system tells it without changing it (umask() would, for every thread at once).
mode_t ModoDoPrograma() {
  mode_t mascara = 022;
  if (const auto status = LeTudo(AT_FDCWD, "/proc/self/status")) {
    const auto onde = status->find("\nUmask:");
    if (onde != std::string::npos) {
      mascara = static_cast<mode_t>(std::strtoul(status->c_str() + onde + 7, nullptr, 8));
    }
  }
  return 0755 & ~mascara;
}

// The kernel's pieces start small and grow while each is quick, up to one large enough to copy
// at full speed: a slow share still shows a sign of life several times a second.
constexpr std::size_t kPrimeiroPedaco = std::size_t{1} << 20;
constexpr std::size_t kMaiorPedaco = std::size_t{16} << 20;
constexpr auto kPedacoRapido = std::chrono::milliseconds(100);

// Each copier answers 0 once the whole file is copied, or the errno of its failure.

// The kernel's own copy. EXDEV when the kernel will not copy between these two files, which it may
// say before copying anything or part way (CIFS, NFS and FUSE mounts), or when it stops before the
// file's end: the copy then goes on with reads and writes from where the kernel left both files.
int CopiaPeloNucleo(int entrada, int saida, std::uint64_t total, std::uint64_t& copiados,
                    const ProgressoCopia& progresso) {
  std::size_t pedaco = kPrimeiroPedaco;
  for (;;) {
    const auto inicio = std::chrono::steady_clock::now();
    const ssize_t n = ::copy_file_range(entrada, nullptr, saida, nullptr, pedaco, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      const bool recusa = errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EPERM;
      return recusa ? EXDEV : errno;
    }
    // The end as the kernel sees it; a file that has more than that is read to its own end.
    if (n == 0) return copiados < total ? EXDEV : 0;
    copiados += static_cast<std::uint64_t>(n);
    if (pedaco < kMaiorPedaco && std::chrono::steady_clock::now() - inicio < kPedacoRapido) {
      pedaco *= 2;
    }
    if (progresso && !progresso(copiados, std::max(total, copiados))) return ECANCELED;
  }
}

int CopiaPorBlocos(int entrada, int saida, std::uint64_t total, std::uint64_t& copiados,
                   const ProgressoCopia& progresso) {
  std::vector<char> bloco(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(entrada, bloco.data(), bloco.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (!EscreveTudo(saida, std::string_view(bloco.data(), static_cast<std::size_t>(n)))) {
      return errno;
    }
    copiados += static_cast<std::uint64_t>(n);
    // Every block: a share that answers slowly still shows a sign of life several times a second.
    if (progresso && !progresso(copiados, std::max(total, copiados))) return ECANCELED;
  }
}

}  // namespace

Resultado<void> CopiaArquivo(const std::filesystem::path& origem,
                             const std::filesystem::path& destino, const ProgressoCopia& progresso,
                             OrigemLida* lida, const LimiteDaCopia& limite) {
  // Never blocked by a pipe or a device under the name: opened without waiting, then looked at.
  Alca entrada(::open(origem.c_str(),
                      O_RDONLY | O_CLOEXEC | O_NONBLOCK | (limite.semLigacao ? O_NOFOLLOW : 0)));
  if (!entrada.Valida()) return errno == ELOOP && limite.semLigacao ? EhLigacao() : UltimoErro();
  struct stat info {};
  if (::fstat(Fd(entrada), &info) != 0) return UltimoErro();
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
  if (!S_ISREG(info.st_mode)) return NaoEhArquivoComum();
  if (static_cast<std::uint64_t>(info.st_size) > limite.maximo) return PassaDoLimite(limite.maximo);
  const int modo = ::fcntl(Fd(entrada), F_GETFL);
  if (modo < 0 || ::fcntl(Fd(entrada), F_SETFL, modo & ~O_NONBLOCK) != 0) return UltimoErro();
  Alca saida(::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!saida.Valida()) return UltimoErro();
  struct stat criada {};
  const bool conhecida = ::fstat(Fd(saida), &criada) == 0;

  auto falha = [&](int codigo) -> Resultado<void> {
    // Never leave half a file under the destination's name; but only ours: a copy that was given
    // up may end long after the name was removed and taken again.
    struct stat agora {};
    if (conhecida && ::lstat(destino.c_str(), &agora) == 0 && agora.st_dev == criada.st_dev &&
        agora.st_ino == criada.st_ino) {
      ::unlink(destino.c_str());
    }
    return ErroDoSistema(codigo);
  };
  const auto total = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t copiados = 0;
  // A file that grows during the copy is read no further than its limit.
  bool passou = false;
  const ProgressoCopia limitado = [&](std::uint64_t feitos, std::uint64_t de) {
    if (feitos > limite.maximo) {
      passou = true;
      return false;
    }
    return !progresso || progresso(feitos, de);
  };
  int codigo = CopiaPeloNucleo(Fd(entrada), Fd(saida), total, copiados, limitado);
  // Read and write only where the kernel refuses this pair of files, or stops short.
  if (codigo == EXDEV) codigo = CopiaPorBlocos(Fd(entrada), Fd(saida), total, copiados, limitado);
  if (passou) {
    [[maybe_unused]] const auto apagou = falha(ECANCELED);
    return PassaDoLimite(limite.maximo);
  }
  if (codigo != 0) return falha(codigo);
  // Read whole: where the tests may come in before the source's state is taken.
  PontoDeFalha("copiado");
  if (lida != nullptr) {
    struct stat fim {};
    if (::fstat(Fd(entrada), &fim) != 0) return falha(errno);
    lida->aoAbrir = Estado(info);
    lida->aoFim = Estado(fim);
  }
  // The copy keeps the source's modification time, as on Windows, but takes the workstation's
  // rights, never the share's: whoever writes the share must not make the installed program
  // writable by every local user, or a set-user-id program of whoever runs the updater.
  const timespec tempos[2] = {info.st_atim, info.st_mtim};
  if (::fchmod(Fd(saida), ModoDoPrograma()) != 0 || ::futimens(Fd(saida), tempos) != 0 ||
      ::fsync(Fd(saida)) != 0 || !saida.Fecha()) {
    return falha(errno);
  }
  if (auto descarregou = DescarregaDiretorio(destino); !descarregou) {
    return falha(static_cast<int>(descarregou.erro().codigo));
  }
  return {};
}

Resultado<void> ArquivoComum(const std::filesystem::path& caminho) {
  struct stat info {};
  if (::lstat(caminho.c_str(), &info) != 0) return UltimoErro();
  if (S_ISLNK(info.st_mode)) return EhLigacao();
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
  if (!S_ISREG(info.st_mode)) return NaoEhArquivoComum();
  return {};
}

Resultado<void> PoeComoPrograma(const std::filesystem::path& caminho) {
  // Through the file itself, never a link put in its place.
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valida() || ::fchmod(Fd(fd), ModoDoPrograma()) != 0) return UltimoErro();
  return {};
}

Resultado<std::uint64_t> EspacoLivre(const std::filesystem::path& diretorio) {
  struct statvfs info {};
  if (::statvfs(diretorio.c_str(), &info) != 0) return UltimoErro();
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace plataforma
