#pragma once

// Small pieces of the program's texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "Resultado.h"

namespace nucleo {

inline std::u16string Ascii(std::string_view texto) { return {texto.begin(), texto.end()}; }

inline std::u16string Numero(std::uint64_t n) { return Ascii(std::to_string(n)); }

// The reason as the system gave it, without the full stop that the text around it supplies.
inline std::u16string Motivo(const Erro& erro) {
  std::u16string motivo = erro.descricao;
  while (!motivo.empty() && (motivo.back() == u'.' || motivo.back() == u' ')) motivo.pop_back();
  return motivo;
}

}  // namespace nucleo
