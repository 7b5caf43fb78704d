// What the POSIX halves of the platform layer share: errors, whole reads and writes, handles.

#include "plataforma/Posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plataforma/Texto.h"

namespace plataforma {

bool Alca::Fecha() noexcept {
  if (!Valida()) return true;
  return ::close(static_cast<int>(Solta())) == 0;
}

namespace posix {

// The reasons a user of this program meets, in the program's language; the system's own text (in
// whatever language the C library speaks) only for the others.
const char16_t* EmPortugues(int codigo) {
  switch (codigo) {
    case ENOSPC:
      return u"não há espaço no disco";
    case EDQUOT:
      return u"a cota de disco do usuário acabou";
    case EACCES:
    case EPERM:
      return u"acesso negado";
    case EROFS:
      return u"o sistema de arquivos só permite leitura";
    case ENOENT:
      return u"o arquivo ou diretório não existe";
    case ENOTDIR:
      return u"uma parte do caminho não é um diretório";
    case EISDIR:
      return u"é um diretório";
    case EEXIST:
      return u"o arquivo já existe";
    case ENOTEMPTY:
      return u"o diretório não está vazio";
    case EBUSY:
    case ETXTBSY:
      return u"o arquivo está em uso";
    case ENAMETOOLONG:
      return u"o nome é longo demais";
    case EFBIG:
      return u"o arquivo passa do tamanho permitido";
    case EIO:
      return u"erro de leitura ou gravação no dispositivo";
    case ETIMEDOUT:
      return u"o prazo de espera acabou";
    case ECONNREFUSED:
      return u"a conexão foi recusada";
    case EHOSTUNREACH:
    case ENETUNREACH:
      return u"o servidor não pode ser alcançado pela rede";
    case ENOTCONN:
    case ESTALE:
      return u"o compartilhamento não está mais disponível";
    case ENOMEM:
      return u"memória insuficiente";
    case EMFILE:
    case ENFILE:
      return u"há arquivos abertos demais";
    case EXDEV:
      return u"os dois caminhos estão em sistemas de arquivos diferentes";
    case ELOOP:
      return u"há links simbólicos demais no caminho";
    default:
      return nullptr;
  }
}

Erro ErroDoSistema(int codigo) {
  if (const char16_t* texto = EmPortugues(codigo)) return Erro{texto, codigo};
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
