// Locks on Linux and other POSIX systems: flock for a directory's lock, an open file description's
// byte-range lock for the log (the kind SMB and NFS clients pass on to the server).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "plataforma/Interno.h"
#include "plataforma/Posix.h"
#include "plataforma/Relogio.h"
#include "plataforma/Trava.h"

namespace plataforma {

using namespace posix;

Resultado<void> AcrescentaComRodizio(const std::filesystem::path& caminho, std::string_view bytes,
                                     std::uint64_t limite, const std::filesystem::path& anterior) {
  for (int tentativa = 0;; ++tentativa) {
    // Never through a link: whoever may write the log's directory must not choose what is appended
    // to.
    Alca fd(::open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.Valida()) return UltimoErro();
    struct stat aberto {};
    if (::fstat(Fd(fd), &aberto) != 0) return UltimoErro();
    if (!S_ISREG(aberto.st_mode)) return ErroDoSistema(EINVAL);
    struct flock trava {};
    trava.l_type = F_WRLCK;
    trava.l_whence = SEEK_SET;
    // Anyone who can open the log can hold its lock: the wait for it is bounded.
    const auto ate = std::chrono::steady_clock::now() + interno::kEsperaDoLog;
    int travou = 0;
    for (;;) {
      travou = ::fcntl(Fd(fd), F_OFD_SETLK, &trava);
      if (travou == 0 || (errno != EINTR && errno != EAGAIN && errno != EACCES)) break;
      if (errno != EINTR && std::chrono::steady_clock::now() >= ate) return interno::LogTravado();
      if (errno != EINTR) Pausa(std::chrono::milliseconds(20));
    }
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

Resultado<std::optional<Trava>> Trava::Tenta(const std::filesystem::path& arquivo) {
  for (;;) {
    // Whoever created the file, every user who may update the directory must be able to lock it:
    // a lock needs no more than reading.
    // Never through a link: whoever may write the directory must not choose the file created.
    int aberto = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (aberto < 0 && errno == EACCES) {
      aberto = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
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
