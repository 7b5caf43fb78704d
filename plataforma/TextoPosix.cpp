// Paths on Linux and other POSIX systems: UTF-8 bytes, "/" at the root.

#include <system_error>

#include "plataforma/Texto.h"

namespace plataforma {

std::filesystem::path CaminhoDeTexto(std::u16string_view texto) {
  return std::filesystem::path(ParaUtf8(texto));
}

std::u16string TextoDeCaminho(const std::filesystem::path& caminho) {
  return DeUtf8(caminho.native());
}

std::filesystem::path CaminhoCompleto(const std::filesystem::path& caminho) {
  std::error_code ec;
  auto completo = std::filesystem::absolute(caminho, ec);
  return ec ? caminho : completo;
}

std::filesystem::path RaizAtual() { return "/"; }

}  // namespace plataforma
