#include "nucleo/servidor/ResumoPublicado.h"

#include <algorithm>

#include "plataforma/Arquivos.h"

namespace nucleo {
namespace {

// A digest file is a line or a short table: what lies past this is never looked at.
constexpr std::size_t kDigitos = 64;

bool Branco(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool Hexadecimal(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text's characters as single bytes: ASCII as it is, anything else as a byte that is neither
// blank nor a digit, which is all a search for hexadecimal words needs.
std::string Caracteres(std::string_view bytes) {
  const auto u = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::string texto;
  if (bytes.size() >= 2 && ((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF))) {
    const bool pequeno = u(0) == 0xFF;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned unidade = pequeno ? (u(i + 1) << 8 | u(i)) : (u(i) << 8 | u(i + 1));
      texto += unidade < 0x80 ? static_cast<char>(unidade) : '\x80';
    }
    return texto;
  }
  if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) bytes.remove_prefix(3);
  return std::string(bytes);
}

}  // namespace

std::u16string NomeResumo(std::u16string_view arquivo) {
  return std::u16string(arquivo) + u".sha256";
}

std::optional<std::string> ResumoDoTexto(std::string_view bytes) {
  const std::string texto = Caracteres(bytes);
  std::size_t i = 0;
  while (i < texto.size()) {
    while (i < texto.size() && Branco(texto[i])) ++i;
    std::size_t fim = i;
    while (fim < texto.size() && !Branco(texto[fim])) ++fim;
    std::string_view palavra(texto.data() + i, fim - i);
    // sha256sum marks the line of a name with a backslash or a line break in it so.
    if (palavra.starts_with('\\')) palavra.remove_prefix(1);
    if (palavra.size() == kDigitos &&
        std::all_of(palavra.begin(), palavra.end(), [](char c) { return Hexadecimal(c); })) {
      std::string resumo(palavra);
      for (char& c : resumo) c = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
      return resumo;
    }
    i = fim;
  }
  return std::nullopt;
}

Resultado<std::optional<std::string>> LeResumoPublicado(const std::filesystem::path& caminho) {
  return ResumoDoLido(plataforma::LeInicioSeExiste(caminho, kLimiteResumo));
}

Resultado<std::optional<std::string>> ResumoDoLido(
    const Resultado<std::optional<std::string>>& lido) {
  if (!lido) return lido.erro();
  if (!lido.valor()) return std::optional<std::string>();
  auto resumo = ResumoDoTexto(*lido.valor());
  if (!resumo) return Erro{u"não há nele um resumo SHA-256 (64 dígitos hexadecimais)"};
  return resumo;
}

}  // namespace nucleo
