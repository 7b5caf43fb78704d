// What the POSIX halves of the platform layer share: errors, whole reads and writes, handles.

#include "Posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "Texto.h"

namespace plataforma {

bool Alca::Fecha() noexcept {
  if (!Valida()) return true;
  return ::close(static_cast<int>(Solta())) == 0;
}

namespace posix {

Erro ErroDoSistema(int codigo) {
  char buffer[256] = {};
  // The GNU variant may return a static string instead of filling the buffer.
  const char* texto = strerror_r(codigo, buffer, sizeof buffer);
  return Erro{DeUtf8(texto), codigo};
}

bool EscreveTudo(int fd, std::string_view dados) {
  while (!dados.empty()) {
    const ssize_t n = ::write(fd, dados.data(), dados.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    dados.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Resultado<void> DescarregaDiretorio(const std::filesystem::path& arquivo) {
  const auto pai = arquivo.parent_path();
  Alca fd(::open(pai.empty() ? "." : pai.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valida() || ::fsync(Fd(fd)) != 0) return UltimoErro();
  return {};
}

std::optional<std::string> LeTudo(int diretorio, const char* caminho) {
  Alca fd(::openat(diretorio, caminho, O_RDONLY | O_CLOEXEC));
  if (!fd.Valida()) return std::nullopt;
  std::string dados;
  char bloco[16384];
  for (;;) {
    const ssize_t n = ::read(Fd(fd), bloco, sizeof bloco);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return dados;
    dados.append(bloco, static_cast<std::size_t>(n));
  }
}

}  // namespace posix
}  // namespace plataforma
