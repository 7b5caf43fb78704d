// Files on Linux and other POSIX systems: plain file calls, copy_file_range for the copy, flock for
// the lock.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Interno.h"
#include "plataforma/Posix.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"

namespace plataforma {

using namespace posix;

// ---- Files ------------------------------------------------------------------------------------

bool ArquivoExiste(const std::filesystem::path& caminho) {
  struct stat info {};
  // stat follows links: a link to a file counts, a dangling one does not. Pipes and devices count
  // too, and any failure to look reads as absent.
  return ::stat(caminho.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DiretorioExiste(const std::filesystem::path& caminho) {
  struct stat info {};
  return ::stat(caminho.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MesmoLugar(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat x {};
  struct stat y {};
  // Inode numbers are unique only within one device, so both must match.
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

Resultado<void> RenomeiaArquivo(const std::filesystem::path& origem,
                                const std::filesystem::path& destino) {
  // With RENAME_NOREPLACE the kernel checks the destination and renames in a single step. EINVAL
  // (flag not supported by the file system) and ENOSYS (no such call) lead to the fallback;
  // anything else, EEXIST included, is the answer.
  if (::renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return UltimoErro();
    // File systems without a no-replace rename: a plain rename, which a crash never leaves half
    // done, after a look for the destination. The two steps are not one, but the run holds the
    // directory's lock, so no run of ours can come between them.
    struct stat info {};
    // lstat rather than stat: a dangling link also occupies the name, and the plain rename below
    // would replace it.
    if (::lstat(destino.c_str(), &info) == 0) return ErroDoSistema(EEXIST);
    // Only ENOENT shows that the name is free; after any other failure the rename could overwrite
    // something unseen.
    if (errno != ENOENT) return UltimoErro();
    if (::rename(origem.c_str(), destino.c_str()) != 0) return UltimoErro();
  }
  // The rename has happened, whatever the flush says: a failure to flush is not the rename's.
  [[maybe_unused]] const auto descarregou = DescarregaDiretorio(destino);
  return {};
}

Resultado<void> SubstituiGuardando(const std::filesystem::path& novo,
                                   const std::filesystem::path& atual,
                                   const std::filesystem::path& anterior,
                                   const std::function<bool()>& vivo) {
  // With no previous version there is nothing to keep, so `anterior` is not made.
  if (!ArquivoExiste(atual)) return RenomeiaArquivo(novo, atual);
  // A try that readers held back kept the previous file's copy for this one.
  const bool guardado = ArquivoExiste(anterior);
  // The link gives the current file a second name, so the rename below takes away only the first
  // and the old content stays under `anterior`. The errors listed mean that a link cannot be made
  // here, and a copy serves instead; others end the call with `atual` untouched.
  if (!guardado && ::link(atual.c_str(), anterior.c_str()) != 0) {
    if (errno != EPERM && errno != EXDEV && errno != EOPNOTSUPP && errno != ENOSYS &&
        errno != EMLINK) {
      return UltimoErro();
    }
    // An empty `vivo` means that the copy is never stopped.
    const ProgressoCopia progresso = [&](std::uint64_t, std::uint64_t) { return !vivo || vivo(); };
    if (auto copiou = CopiaArquivo(atual, anterior, progresso); !copiou) return copiou;
  }
  if (::rename(novo.c_str(), atual.c_str()) != 0) {
    const Erro erro = UltimoErro();
    // When the file is busy, `anterior` stays, and the next try finds it through `guardado` and
    // skips the link or copy. The error is taken before the unlink, which may overwrite errno.
    if (!EmUsoPorOutros(erro)) ::unlink(anterior.c_str());
    return erro;
  }
  [[maybe_unused]] const auto descarregou = DescarregaDiretorio(atual);
  return {};
}

// Compares errno values, so an error built with code 0 never counts as in use.
bool EmUsoPorOutros(const Erro& erro) { return erro.codigo == EBUSY || erro.codigo == ETXTBSY; }

Resultado<std::uint64_t> TamanhoArquivo(const std::filesystem::path& caminho) {
  // Never blocked by a pipe under the name.
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valida()) return UltimoErro();
  struct stat info {};
  if (::fstat(Fd(fd), &info) != 0) return UltimoErro();
  // POSIX lets a directory be opened for reading, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
  return static_cast<std::uint64_t>(info.st_size);
}

Resultado<void> DescarregaArquivo(const std::filesystem::path& caminho) {
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valida() || ::fsync(Fd(fd)) != 0) return UltimoErro();
  return {};
}

Resultado<void> CriaDiretorio(const std::filesystem::path& caminho) {
  if (::mkdir(caminho.c_str(), 0755) == 0) return {};
  const Erro erro = UltimoErro();
  // EEXIST is also what mkdir gives when a plain file has the name; that case remains an error.
  if (errno == EEXIST && DiretorioExiste(caminho)) return {};
  return erro;
}

Resultado<void> ApagaArquivo(const std::filesystem::path& caminho) {
  if (::unlink(caminho.c_str()) != 0) return UltimoErro();
  return {};
}

namespace {

// Shared by the functions that create or replace a file. A failure once the file exists removes
// it, so an error leaves nothing under `caminho`.
Resultado<void> CriaDuravel(const std::filesystem::path& caminho, const Escritor& escritor,
                            bool privado = false, bool duravel = true) {
  // O_EXCL refuses an existing name, so the unlinks below can only concern a file created by this
  // call. The mode is given at creation, which leaves no moment when a private file is open to
  // others.
  Alca fd(::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privado ? 0600 : 0644));
  if (!fd.Valida()) return UltimoErro();
  const auto escreve = [&](std::string_view bytes) { return EscreveTudo(Fd(fd), bytes); };
  // The order matters: write, flush, then close, each only if the one before succeeded. The close
  // is checked too, because some file systems, such as NFS, report a failed write only then.
  if (!escritor(escreve) || (duravel && ::fsync(Fd(fd)) != 0) || !fd.Fecha()) {
    const Erro erro = UltimoErro();
    ::unlink(caminho.c_str());
    return erro;
  }
  if (!duravel) return {};
  // fsync on the file does not cover its directory entry: without this flush a crash could lose
  // the name although the content reached the disk.
  if (auto descarregou = DescarregaDiretorio(caminho); !descarregou) {
    ::unlink(caminho.c_str());
    return descarregou;
  }
  return {};
}

}  // namespace

Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, std::string_view bytes) {
  return CriaDuravel(caminho, [&](const auto& escreve) { return escreve(bytes); });
}

Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, const Escritor& escritor) {
  return CriaDuravel(caminho, escritor);
}

Resultado<void> CriaArquivoPrivado(const std::filesystem::path& caminho, std::string_view bytes) {
  return CriaDuravel(
      caminho, [&](const auto& escreve) { return escreve(bytes); }, true);
}

Resultado<void> SubstituiArquivo(const std::filesystem::path& caminho, std::string_view bytes) {
  return SubstituiArquivo(caminho, [&](const auto& escreve) { return escreve(bytes); });
}

Resultado<void> SubstituiArquivo(const std::filesystem::path& caminho, const Escritor& escritor,
                                 bool duravel) {
  std::filesystem::path novo = caminho;
  // Appends to the name itself, so "a.txt" becomes "a.txt.novo" in the same directory, where the
  // rename does not cross file systems. A leftover from an interrupted run is deleted next, or the
  // exclusive creation would refuse it.
  novo += ".novo";
  ::unlink(novo.c_str());
  // The content is complete, and flushed when `duravel`, before the rename below, so `caminho`
  // never points to a half-written file.
  if (auto criou = CriaDuravel(novo, escritor, false, duravel); !criou) return criou;
  if (::rename(novo.c_str(), caminho.c_str()) != 0) {
    const Erro erro = UltimoErro();
    ::unlink(novo.c_str());
    return erro;
  }
  if (duravel) {
    [[maybe_unused]] const auto descarregou = DescarregaDiretorio(caminho);
  }
  return {};
}

Resultado<void> PoeModificacao(const std::filesystem::path& caminho, std::int64_t modificado) {
  timespec tempos[2]{};
  // Leaves the access time as it is; only the second entry, the modification time, is set.
  tempos[0].tv_nsec = UTIME_OMIT;
  // Splits nanoseconds into seconds and remainder: 1'500'000'000 becomes 1 s and 500'000'000 ns.
  tempos[1].tv_sec = static_cast<time_t>(modificado / 1'000'000'000);
  tempos[1].tv_nsec = static_cast<long>(modificado % 1'000'000'000);
  if (::utimensat(AT_FDCWD, caminho.c_str(), tempos, 0) != 0) return UltimoErro();
  return {};
}

Resultado<std::vector<std::u16string>> ListaDiretorio(const std::filesystem::path& diretorio) {
  DIR* lista = ::opendir(diretorio.c_str());
  if (lista == nullptr) return UltimoErro();
  std::vector<std::u16string> nomes;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it is
  // cleared first.
  errno = 0;
  while (const dirent* item = ::readdir(lista)) {
    const std::string_view nome(item->d_name);
    if (nome != "." && nome != "..") nomes.push_back(DeUtf8(nome));
  }
  // Saved before closedir, which may change errno.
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

namespace interno {

Alca AbreParaLer(const std::filesystem::path& caminho) {
  return Alca(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
}

Resultado<void> PoeEm(const Alca& arquivo, std::uint64_t posicao) {
  if (::lseek(Fd(arquivo), static_cast<off_t>(posicao), SEEK_SET) < 0) return UltimoErro();
  return {};
}

// Reads from the descriptor's own position, the one PoeEm sets, and advances it, so threads
// sharing a descriptor would disturb each other. It may give fewer than `n` bytes; 0 means the end
// of the file. A read interrupted by a signal is repeated.
Resultado<std::size_t> LeAte(const Alca& arquivo, char* destino, std::size_t n) {
  for (;;) {
    const ssize_t lidos = ::read(Fd(arquivo), destino, n);
    if (lidos >= 0) return static_cast<std::size_t>(lidos);
    if (errno != EINTR) return UltimoErro();
  }
}

Resultado<std::size_t> LeEm(const Alca& arquivo, std::uint64_t posicao, char* destino,
                            std::size_t n) {
  for (;;) {
    // pread takes its offset as an argument and leaves the descriptor's position alone, which is
    // what lets ArquivoLido::Le run in several threads over one descriptor.
    const ssize_t lidos = ::pread(Fd(arquivo), destino, n, static_cast<off_t>(posicao));
    if (lidos >= 0) return static_cast<std::size_t>(lidos);
    if (errno != EINTR) return UltimoErro();
  }
}

}  // namespace interno

Resultado<std::optional<std::string>> LeInicioSeExiste(const std::filesystem::path& caminho,
                                                       std::size_t limite) {
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valida()) {
    // Only a missing file gives the empty optional; an existing empty file gives an empty string.
    if (errno == ENOENT) return std::optional<std::string>();
    return UltimoErro();
  }
  std::string dados(limite, '\0');
  std::size_t total = 0;
  while (total < limite) {
    // One read may return less than asked, so the loop goes on until `limite` or the end. With a
    // limit of 4096 and a 100-byte file, it reads 100, then 0, and the string is cut to 100.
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
  // stat succeeds on a directory, so the error has to be made here.
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
  return Estado(info);
}

}  // namespace plataforma
