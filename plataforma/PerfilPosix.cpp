// The profile file on Linux and other POSIX systems: our own INI reader and writer (PerfilIni)
// behind the calls the program makes on Windows.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "plataforma/Perfil.h"
#include "plataforma/PerfilIni.h"
#include "plataforma/Posix.h"
#include "plataforma/Texto.h"

namespace plataforma {

using namespace posix;

// ---- Private-profile (INI) files ----------------------------------------------------------------

std::u16string LePerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                        std::u16string_view chave, std::u16string_view padrao) {
  if (const auto bytes = LeTudo(AT_FDCWD, arquivo.c_str())) {
    const ini::Texto texto = ini::Decodifica(*bytes);
    if (auto achado = ini::Procura(texto.conteudo, secao, chave)) {
      return ini::Entrega(*achado, kTamanhoBufferPerfil);
    }
  }
  std::u16string valor(padrao);
  if (valor.size() >= kTamanhoBufferPerfil) valor.resize(kTamanhoBufferPerfil - 1);
  return valor;
}

Resultado<void> GravaPerfil(const std::filesystem::path& arquivo, std::u16string_view secao,
                            std::u16string_view chave, std::u16string_view valor) {
  // A link keeps pointing at the file it named; the file behind it is what gets replaced.
  std::filesystem::path destino = arquivo;
  struct stat link {};
  if (::lstat(arquivo.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    destino = std::filesystem::weakly_canonical(arquivo, ec);
    if (ec) return ErroDoSistema(ec.value());
  }

  ini::Texto texto;
  // A new file gets what the umask leaves of 0666, as the kernel applies it when creating one.
  std::optional<mode_t> modo;
  struct stat info {};
  if (::stat(destino.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return ErroDoSistema(EISDIR);
    const auto bytes = LeTudo(AT_FDCWD, destino.c_str());
    if (!bytes) return UltimoErro();
    texto = ini::Decodifica(*bytes);
    modo = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return UltimoErro();
  }

  const std::u16string novo = ini::Altera(texto.conteudo, secao, chave, valor);
  auto bytes = ini::Codifica(novo, texto.codificacao);
  if (!bytes) bytes = ini::Codifica(novo, ini::Codificacao::Utf8);

  // The new content goes to a file beside the old one, which it then replaces in one step, so a
  // failure at any point leaves the old file whole.
  std::string temporario;
  Alca fd;
  std::random_device aleatorio;
  for (int tentativa = 0; !fd.Valida(); ++tentativa) {
    temporario = destino.string() + "." + std::to_string(aleatorio() % 1000000);
    fd = Alca(::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.Valida() && (errno != EEXIST || tentativa > 100)) return UltimoErro();
  }
  const bool gravou = (!modo || ::fchmod(Fd(fd), *modo) == 0) && EscreveTudo(Fd(fd), *bytes) &&
                      ::fsync(Fd(fd)) == 0 && fd.Fecha() &&
                      ::rename(temporario.c_str(), destino.c_str()) == 0;
  if (!gravou) {
    const int codigo = errno;
    ::unlink(temporario.c_str());
    return ErroDoSistema(codigo);
  }
  // The new file stands whole under its name already; its directory's flush is a bonus.
  [[maybe_unused]] const auto descarregou = DescarregaDiretorio(destino);
  return {};
}

}  // namespace plataforma
