#pragma once

// Small pieces of the program's texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "plataforma/Resultado.h"

namespace nucleo {

inline std::u16string Ascii(std::string_view texto) { return {texto.begin(), texto.end()}; }

inline std::u16string Numero(std::uint64_t n) { return Ascii(std::to_string(n)); }

// `texto` with its first letter capital, as a sentence of its own begins.
inline std::u16string ComMaiuscula(std::u16string texto) {
  if (!texto.empty() && texto.front() >= u'a' && texto.front() <= u'z') {
    texto.front() = static_cast<char16_t>(texto.front() - u'a' + u'A');
  }
  return texto;
}

// The reason as the system gave it, without the full stop that the text around it supplies.
inline std::u16string Motivo(const Erro& erro) {
  std::u16string motivo = erro.descricao;
  while (!motivo.empty() && (motivo.back() == u'.' || motivo.back() == u' ')) motivo.pop_back();
  return motivo;
}

}  // namespace nucleo
