#include "nucleo/diretorio/Backups.h"

#include <cstdio>

#include "nucleo/comum/Textos.h"

namespace nucleo {
namespace {

// The number written in the `n` digits at the start of `texto`, or nothing.
std::optional<int> Digitos(std::u16string_view texto, std::size_t n) {
  if (texto.size() < n) return std::nullopt;
  int valor = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (texto[i] < u'0' || texto[i] > u'9') return std::nullopt;
    valor = valor * 10 + (texto[i] - u'0');
  }
  return valor;
}

// `arquivo` without its last four characters (the extension with its dot), as backup names begin.
std::u16string_view Narq(std::u16string_view arquivo) {
  return arquivo.size() > 4 ? arquivo.substr(0, arquivo.size() - 4) : std::u16string_view();
}

}  // namespace

std::uint64_t ChaveDoMomento(const plataforma::DataHora& d) {
  return ((((static_cast<std::uint64_t>(d.ano) * 100 + static_cast<std::uint64_t>(d.mes)) * 100 +
            static_cast<std::uint64_t>(d.dia)) *
               100 +
           static_cast<std::uint64_t>(d.hora)) *
              100 +
          static_cast<std::uint64_t>(d.minuto)) *
             100 +
         static_cast<std::uint64_t>(d.segundo);
}

std::u16string NomeBackup(std::u16string_view arquivo, const plataforma::DataHora& quando,
                          int vez) {
  const std::u16string_view narq = Narq(arquivo);
  char ts[32];
  std::snprintf(ts, sizeof ts, "%02d%02d%04d %02d%02d%02d", quando.dia, quando.mes, quando.ano,
                quando.hora, quando.minuto, quando.segundo);
  std::u16string nome = std::u16string(narq) + u"_" + Ascii(ts);
  if (vez > 1) nome += u" (" + Numero(static_cast<std::uint64_t>(vez)) + u")";
  return nome + u".exe";
}

std::optional<OrdemBackup> LeNomeBackup(std::u16string_view arquivo, std::u16string_view nome) {
  const std::u16string_view narq = Narq(arquivo);
  if (!nome.starts_with(narq) || !nome.substr(narq.size()).starts_with(u"_")) return std::nullopt;
  // "DDMMYYYY HHMMSS", read into the moment it names.
  std::u16string_view resto = nome.substr(narq.size() + 1);
  if (resto.size() < 15 || resto[8] != u' ') return std::nullopt;
  const auto dia = Digitos(resto, 2);
  const auto mes = Digitos(resto.substr(2), 2);
  const auto ano = Digitos(resto.substr(4), 4);
  const auto hora = Digitos(resto.substr(9), 2);
  const auto minuto = Digitos(resto.substr(11), 2);
  const auto segundo = Digitos(resto.substr(13), 2);
  if (!dia || !mes || !ano || !hora || !minuto || !segundo) return std::nullopt;
  resto.remove_prefix(15);
  OrdemBackup ordem{ChaveDoMomento({*ano, *mes, *dia, *hora, *minuto, *segundo}), 1};
  if (resto.starts_with(u" (")) {
    resto.remove_prefix(2);
    const auto fecha = resto.find(u')');
    const auto vez = fecha == std::u16string_view::npos || fecha > 6 || resto.starts_with(u"0")
                         ? std::nullopt
                         : Digitos(resto, fecha);
    if (!vez || fecha == 0) return std::nullopt;
    ordem.vez = *vez;
    resto.remove_prefix(fecha + 1);
  }
  if (resto != u".exe") return std::nullopt;
  return ordem;
}

}  // namespace nucleo
