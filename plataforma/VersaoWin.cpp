// A file's version on Windows: the system's own reading of its version resource.

#include <windows.h>

#include <vector>

#include "plataforma/Adiadas.h"
#include "plataforma/Versao.h"

namespace plataforma {

std::optional<Versao> VersaoDoArquivo(const std::filesystem::path& caminho) {
  const win::BibliotecaDeVersoes& v = win::Versoes();
  // The version calls are found at run time; without them the answer is the same as for a file
  // with no version.
  if (!v.carregada) return std::nullopt;
  DWORD ignorado = 0;
  const DWORD tamanho = v.GetFileVersionInfoSizeW(caminho.c_str(), &ignorado);
  if (tamanho == 0) return std::nullopt;
  std::vector<std::uint8_t> dados(tamanho);
  if (!v.GetFileVersionInfoW(caminho.c_str(), 0, tamanho, dados.data())) return std::nullopt;
  void* valor = nullptr;
  UINT comprimento = 0;
  // The root block comes back as a pointer into dados, not a copy, so dados must live until the
  // parts are read.
  if (!v.VerQueryValueW(dados.data(), L"\\", &valor, &comprimento) || valor == nullptr ||
      comprimento < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  const auto* fixo = static_cast<const VS_FIXEDFILEINFO*>(valor);
  if (fixo->dwSignature != 0xFEEF04BD) return std::nullopt;
  // Each DWORD packs two parts, the high word first: 0x00020005 and 0x00010003 make 2.5.1.3.
  return Versao{{HIWORD(fixo->dwFileVersionMS), LOWORD(fixo->dwFileVersionMS),
                 HIWORD(fixo->dwFileVersionLS), LOWORD(fixo->dwFileVersionLS)}};
}

}  // namespace plataforma
