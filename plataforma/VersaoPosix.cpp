// A file's version on POSIX systems: our own reader of the PE headers, over pread.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "plataforma/Posix.h"
#include "plataforma/Versao.h"

namespace plataforma {

using namespace posix;

std::optional<Versao> VersaoDoArquivo(const std::filesystem::path& caminho) {
  Alca fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valida()) return std::nullopt;
  struct stat info {};
  // A directory also opens with O_RDONLY and is turned away here: only a regular file's st_size
  // can bound the offsets that VersaoDePe checks.
  if (::fstat(Fd(fd), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return VersaoDePe(static_cast<std::uint64_t>(info.st_size), [&](std::uint64_t inicio,
                                                                  std::span<std::uint8_t> destino) {
    std::size_t lidos = 0;
    // pread may give fewer bytes than asked: with 4 wanted and 3 given, the next turn asks for 1
    // at inicio + 3.
    while (lidos < destino.size()) {
      const ssize_t n = ::pread(Fd(fd), destino.data() + lidos, destino.size() - lidos,
                                static_cast<off_t>(inicio + lidos));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended early, perhaps cut short since fstat; a half-filled destino
      // counts as a failure.
      if (n <= 0) return false;
      lidos += static_cast<std::size_t>(n);
    }
    return true;
  });
}

}  // namespace plataforma
