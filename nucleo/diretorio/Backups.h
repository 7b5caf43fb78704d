#pragma once

// The names the local copy is moved aside under, and their order.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/Relogio.h"

namespace nucleo {

// The backup name of `arquivo` for the moment `quando`: `arquivo` without its last four
// characters, "_", the date and time as "DDMMYYYY HHMMSS", then " (n)" from the second on, and
// ".exe".
std::u16string NomeBackup(std::u16string_view arquivo, const plataforma::DataHora& quando,
                          int vez = 1);

// Where a backup name of `arquivo` stands among the others: the date and time in its name (as
// YYYYMMDDhhmmss) and its number (1 without " (n)").
struct OrdemBackup {
  std::uint64_t quando = 0;
  int vez = 1;
  auto operator<=>(const OrdemBackup&) const = default;
};
// The order of `nome` when it is exactly a backup name of `arquivo`, nothing otherwise.
std::optional<OrdemBackup> LeNomeBackup(std::u16string_view arquivo, std::u16string_view nome);

// A moment as YYYYMMDDhhmmss, the key of OrdemBackup::quando.
std::uint64_t ChaveDoMomento(const plataforma::DataHora& d);

}  // namespace nucleo
