// Files on Linux and other POSIX systems: the small files the program keeps beside the one it
// updates (its log, its record of a run in progress, its lock), and what it asks of a file's state.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Plataforma.h"
#include "Posix.h"

namespace plataforma {

using namespace posix;

Resultado<void> SubstituiArquivo(const std::filesystem::path& origem,
                                 const std::filesystem::path& destino) {
  if (::rename(origem.c_str(), destino.c_str()) != 0) return UltimoErro();
  return {};
}

Resultado<void> AcrescentaAoArquivo(const std::filesystem::path& caminho, std::string_view bytes) {
  Descritor fd(::open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) return UltimoErro();
  // One write: with O_APPEND the kernel puts it whole at the end, whoever else appends.
  ssize_t n = 0;
  do {
    n = ::write(fd.get(), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return UltimoErro();
  if (static_cast<std::size_t>(n) != bytes.size()) return ErroDoSistema(ENOSPC);
  if (::close(fd.solta()) != 0) return UltimoErro();
  return {};
}

Resultado<void> CriaArquivoDuravel(const std::filesystem::path& caminho, std::string_view bytes) {
  Descritor fd(::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) return UltimoErro();
  if (!EscreveTudo(fd.get(), bytes) || ::fsync(fd.get()) != 0 || ::close(fd.solta()) != 0) {
    const Erro erro = UltimoErro();
    ::unlink(caminho.c_str());
    return erro;
  }
  DescarregaDiretorio(caminho);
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

std::filesystem::path CaminhoCompleto(const std::filesystem::path& caminho) {
  std::error_code ec;
  auto completo = std::filesystem::absolute(caminho, ec);
  return ec ? caminho : completo;
}

Resultado<std::string> LeArquivo(const std::filesystem::path& caminho) {
  auto dados = LeTudo(AT_FDCWD, caminho.c_str());
  if (!dados) return UltimoErro();
  return std::move(*dados);
}

Resultado<EstadoArquivo> EstadoDoArquivo(const std::filesystem::path& caminho) {
  struct stat info {};
  if (::stat(caminho.c_str(), &info) != 0) return UltimoErro();
  if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
  return EstadoArquivo{
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// ---- The lock -----------------------------------------------------------------------------------

Resultado<std::optional<Trava>> Trava::Tenta(const std::filesystem::path& arquivo) {
  for (;;) {
    // Whoever created the file, every user who may update the directory must be able to lock it:
    // a lock needs no more than reading.
    int aberto = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (aberto < 0 && errno == EACCES) aberto = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (aberto < 0) return UltimoErro();
    Descritor fd(aberto);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::optional<Trava>();
      return UltimoErro();
    }
    // The holder before us removes the file as it lets go; a lock taken on the file it removed
    // guards nothing, so it is taken again on the file that now stands under the name.
    struct stat nosso {};
    struct stat nome {};
    if (::fstat(fd.get(), &nosso) == 0 && ::stat(arquivo.c_str(), &nome) == 0 &&
        nosso.st_dev == nome.st_dev && nosso.st_ino == nome.st_ino) {
      return std::optional<Trava>(Trava(fd.solta(), arquivo));
    }
  }
}

Trava::~Trava() {
  if (alca_ < 0) return;
  // Removed while still held, so that no one can have locked the name in between.
  ::unlink(arquivo_.c_str());
  ::close(static_cast<int>(alca_));
}

}  // namespace plataforma
