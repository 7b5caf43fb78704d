// Files on Linux and other POSIX systems: plain file calls, copy_file_range for the copy, flock for
// the lock.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "Arquivos.h"
#include "Posix.h"
#include "Programa.h"
#include "Texto.h"

namespace plataforma {

using namespace posix;

namespace {

EstadoArquivo Estado(const struct stat& info) {
  return EstadoArquivo{
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace

// ---- Files ------------------------------------------------------------------------------------

bool ArquivoExiste(const std::filesystem::path& caminho) {
  struct stat info {};
  return ::stat(caminho.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DiretorioExiste(const std::filesystem::path& caminho) {
  struct stat info {};
  return ::stat(caminho.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Resultado<void> RenomeiaArquivo(const std::filesystem::path& origem,
                                const std::filesystem::path& destino) {
  if (::renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return UltimoErro();
    // File systems without a no-replace rename: a plain rename, which a crash never leaves half
    // done, after a look for the destination. The two steps are not one, but the run holds the
    // directory's lock, so no run of ours can come between them.
    struct stat info {};
    if (::lstat(destino.c_str(), &info) == 0) return ErroDoSistema(EEXIST);
    if (errno != ENOENT) return UltimoErro();
    if (::rename(origem.c_str(), destino.c_str()) != 0) return UltimoErro();
  }
  // The rename has happened, whatever the flush says: a failure to flush is not the rename's.
  [[maybe_unused]] const auto descarregou = DescarregaDiretorio(destino);
  return {};
}

namespace {

// Large enough for the kernel to copy at full speed, small enough to tell progress often.
constexpr std::size_t kPedacoCopia = std::size_t{16} << 20;

// Each copier answers 0 once the whole file is copied, or the errno of its failure.

// The kernel's own copy. EXDEV when the kernel will not copy between these two files, which it may
// say before copying anything or part way (CIFS, NFS and FUSE mounts), or when it stops before the
// file's end: the copy then goes on with reads and writes from where the kernel left both files.
int CopiaPeloNucleo(int entrada, int saida, std::uint64_t total, std::uint64_t& copiados,
                    const ProgressoCopia& progresso) {
  for (;;) {
    const ssize_t n = ::copy_file_range(entrada, nullptr, saida, nullptr, kPedacoCopia, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      const bool recusa = errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EPERM;
      return recusa ? EXDEV : errno;
    }
    // The end as the kernel sees it; a file that has more than that is read to its own end.
    if (n == 0) return copiados < total ? EXDEV : 0;
    copiados += static_cast<std::uint64_t>(n);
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
                             OrigemLida* lida) {
  Alca entrada(::open(origem.c_str(), O_RDONLY | O_CLOEXEC));
  if (!entrada.Valida()) return UltimoErro();
  struct stat info {};
  if (::fstat(Fd(entrada), &info) != 0) return UltimoErro();
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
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
  int codigo = CopiaPeloNucleo(Fd(entrada), Fd(saida), total, copiados, progresso);
  // Read and write only where the kernel refuses this pair of files, or stops short.
  if (codigo == EXDEV) codigo = CopiaPorBlocos(Fd(entrada), Fd(saida), total, copiados, progresso);
  if (codigo != 0) return falha(codigo);
  // Read whole: where the tests may come in before the source's state is taken.
  PontoDeFalha("copiado");
  if (lida != nullptr) {
    struct stat fim {};
    if (::fstat(Fd(entrada), &fim) != 0) return falha(errno);
    lida->aoAbrir = Estado(info);
    lida->aoFim = Estado(fim);
  }
  // As on Windows, the copy carries the source's permission bits (whatever the umask) and its
  // modification time, so an executable stays executable and keeps its date. Only the permission
  // bits, as cp does when it does not keep the owner: a set-user-id file on the share must not
  // become a set-user-id program of whoever runs the updater.
  const timespec tempos[2] = {info.st_atim, info.st_mtim};
  if (::fchmod(Fd(saida), info.st_mode & 0777) != 0 || ::futimens(Fd(saida), tempos) != 0 ||
      ::fsync(Fd(saida)) != 0 || !saida.Fecha()) {
    return falha(errno);
  }
  if (auto descarregou = DescarregaDiretorio(destino); !descarregou) {
    return falha(static_cast<int>(descarregou.erro().codigo));
  }
  return {};
}

Resultado<void> SubstituiGuardando(const std::filesystem::path& novo,
                                   const std::filesystem::path& atual,
                                   const std::filesystem::path& anterior) {
  if (!ArquivoExiste(atual)) return RenomeiaArquivo(novo, atual);
  // A try that readers held back kept the previous file's copy for this one.
  const bool guardado = ArquivoExiste(anterior);
  if (!guardado && ::link(atual.c_str(), anterior.c_str()) != 0) {
    if (errno != EPERM && errno != EXDEV && errno != EOPNOTSUPP && errno != ENOSYS &&
        errno != EMLINK) {
      return UltimoErro();
    }
    if (auto copiou = CopiaArquivo(atual, anterior); !copiou) return copiou;
  }
  if (::rename(novo.c_str(), atual.c_str()) != 0) {
    const Erro erro = UltimoErro();
    if (!EmUsoPorOutros(erro)) ::unlink(anterior.c_str());
    return erro;
  }
  [[maybe_unused]] const auto descarregou = DescarregaDiretorio(atual);
  return {};
}

bool EmUsoPorOutros(const Erro& erro) { return erro.codigo == EBUSY || erro.codigo == ETXTBSY; }

Resultado<std::uint64_t> TamanhoArquivo(const std::filesystem::path& caminho) {
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valida()) return UltimoErro();
  struct stat info {};
  if (::fstat(Fd(fd), &info) != 0) return UltimoErro();
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
  return static_cast<std::uint64_t>(info.st_size);
}

Resultado<void> DescarregaArquivo(const std::filesystem::path& caminho) {
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valida() || ::fsync(Fd(fd)) != 0) return UltimoErro();
  return {};
}

Resultado<void> ApagaArquivo(const std::filesystem::path& caminho) {
  if (::unlink(caminho.c_str()) != 0) return UltimoErro();
  return {};
}

Resultado<void> AcrescentaComRodizio(const std::filesystem::path& caminho, std::string_view bytes,
                                     std::uint64_t limite, const std::filesystem::path& anterior) {
  for (int tentativa = 0;; ++tentativa) {
    Alca fd(::open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.Valida()) return UltimoErro();
    struct flock trava {};
    trava.l_type = F_WRLCK;
    trava.l_whence = SEEK_SET;
    int travou = 0;
    do {
      travou = ::fcntl(Fd(fd), F_OFD_SETLKW, &trava);
    } while (travou != 0 && errno == EINTR);
    struct stat nosso {};
    struct stat nome {};
    const bool mesmo = ::fstat(Fd(fd), &nosso) == 0 && ::stat(caminho.c_str(), &nome) == 0 &&
                       nosso.st_dev == nome.st_dev && nosso.st_ino == nome.st_ino;
    // The holder before us may have rotated the log while we waited: ours is then the old one.
    if (travou == 0 && !mesmo && tentativa < 100) continue;
    if (travou == 0 && mesmo && static_cast<std::uint64_t>(nosso.st_size) > limite &&
        tentativa < 100) {
      if (::rename(caminho.c_str(), anterior.c_str()) != 0) return UltimoErro();
      continue;
    }
    // One write: with O_APPEND the kernel puts it whole at the end, whoever else appends.
    ssize_t n = 0;
    do {
      n = ::write(Fd(fd), bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return UltimoErro();
    if (static_cast<std::size_t>(n) != bytes.size()) return ErroDoSistema(ENOSPC);
    if (!fd.Fecha()) return UltimoErro();
    return {};
  }
}

Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, std::string_view bytes) {
  Alca fd(::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.Valida()) return UltimoErro();
  if (!EscreveTudo(Fd(fd), bytes) || ::fsync(Fd(fd)) != 0 || !fd.Fecha()) {
    const Erro erro = UltimoErro();
    ::unlink(caminho.c_str());
    return erro;
  }
  if (auto descarregou = DescarregaDiretorio(caminho); !descarregou) {
    ::unlink(caminho.c_str());
    return descarregou;
  }
  return {};
}

Resultado<void> SubstituiArquivo(const std::filesystem::path& caminho, std::string_view bytes) {
  std::filesystem::path novo = caminho;
  novo += ".novo";
  ::unlink(novo.c_str());
  if (auto criou = CriaArquivoDuravel(novo, bytes); !criou) return criou;
  if (::rename(novo.c_str(), caminho.c_str()) != 0) {
    const Erro erro = UltimoErro();
    ::unlink(novo.c_str());
    return erro;
  }
  [[maybe_unused]] const auto descarregou = DescarregaDiretorio(caminho);
  return {};
}

Resultado<std::vector<std::u16string>> ListaDiretorio(const std::filesystem::path& diretorio) {
  DIR* lista = ::opendir(diretorio.c_str());
  if (lista == nullptr) return UltimoErro();
  std::vector<std::u16string> nomes;
  errno = 0;
  while (const dirent* item = ::readdir(lista)) {
    const std::string_view nome(item->d_name);
    if (nome != "." && nome != "..") nomes.push_back(DeUtf8(nome));
  }
  const int codigo = errno;
  ::closedir(lista);
  if (codigo != 0) return ErroDoSistema(codigo);
  return nomes;
}

Resultado<std::string> LeArquivo(const std::filesystem::path& caminho) {
  auto dados = LeTudo(AT_FDCWD, caminho.c_str());
  if (!dados) return UltimoErro();
  return std::move(*dados);
}

Resultado<void> LePorPedacos(const std::filesystem::path& caminho,
                             const std::function<void(std::string_view)>& pedaco) {
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valida()) return UltimoErro();
  std::vector<char> bloco(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(Fd(fd), bloco.data(), bloco.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return UltimoErro();
    if (n == 0) return {};
    pedaco(std::string_view(bloco.data(), static_cast<std::size_t>(n)));
  }
}

Resultado<std::optional<std::string>> LeInicioSeExiste(const std::filesystem::path& caminho,
                                                       std::size_t limite) {
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valida()) {
    if (errno == ENOENT) return std::optional<std::string>();
    return UltimoErro();
  }
  std::string dados(limite, '\0');
  std::size_t total = 0;
  while (total < limite) {
    const ssize_t n = ::read(Fd(fd), dados.data() + total, limite - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return UltimoErro();
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  dados.resize(total);
  return std::optional<std::string>(std::move(dados));
}

Resultado<EstadoArquivo> EstadoDoArquivo(const std::filesystem::path& caminho) {
  struct stat info {};
  if (::stat(caminho.c_str(), &info) != 0) return UltimoErro();
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
  return Estado(info);
}

// ---- The lock -----------------------------------------------------------------------------------

Resultado<std::optional<Trava>> Trava::Tenta(const std::filesystem::path& arquivo) {
  for (;;) {
    // Whoever created the file, every user who may update the directory must be able to lock it:
    // a lock needs no more than reading.
    int aberto = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (aberto < 0 && errno == EACCES) aberto = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (aberto < 0) return UltimoErro();
    Alca fd(aberto);
    if (::flock(Fd(fd), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::optional<Trava>();
      return UltimoErro();
    }
    // The holder before us removes the file as it lets go; a lock taken on the file it removed
    // guards nothing, so it is taken again on the file that now stands under the name.
    struct stat nosso {};
    struct stat nome {};
    if (::fstat(Fd(fd), &nosso) == 0 && ::stat(arquivo.c_str(), &nome) == 0 &&
        nosso.st_dev == nome.st_dev && nosso.st_ino == nome.st_ino) {
      return std::optional<Trava>(Trava(std::move(fd), arquivo));
    }
  }
}

Trava::~Trava() {
  if (!alca_.Valida()) return;
  // Removed while still held, so that no one can have locked the name in between.
  ::unlink(arquivo_.c_str());
}

}  // namespace plataforma
