#pragma once

// The record, in the local directory, of the signed publications installed there: what a run
// under a key trusts last, read and written apart from the program's own files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/Resultado.h"

namespace nucleo {

// The record of the signed publications installed: a line per key, "<key> <number>" and, for a
// publication with an end, " <validity>" (seconds since 1970-01-01 UTC).
std::u16string NomeRegistroDaAssinatura(std::u16string_view arquivo);

// What the record keeps of the signed publication installed under one key.
struct AssinadaInstalada {
  std::uint64_t numero = 0;
  // The end of its validity, in seconds since 1970-01-01 UTC; nothing for none.
  std::optional<std::int64_t> validade;
  bool operator==(const AssinadaInstalada&) const = default;
};

// What the record `registro` holds under `chave`; see DiretorioLocal::AssinadaSob.
Resultado<std::optional<AssinadaInstalada>> LeAssinadaSob(const std::filesystem::path& registro,
                                                          std::u16string_view chave);
// See DiretorioLocal::AnotaAssinada.
Resultado<void> AnotaAssinadaEm(const std::filesystem::path& registro, std::u16string_view chave,
                                const AssinadaInstalada& instalada);
// See DiretorioLocal::PoeAssinadasAProva.
Resultado<void> PoeAssinadasAProvaEm(const std::filesystem::path& registro);

}  // namespace nucleo
