#pragma once

// The fleet at a glance, shown: the summary, the last publication and one row per workstation from
// the shared log (read by LeitorDoLog), as lines of text on the standard output and as a
// self-contained HTML page with every field escaped (no script, nothing loaded from elsewhere),
// both written as they are made.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/relatorio/Escrita.h"
#include "nucleo/relatorio/LogDaFrota.h"
#include "nucleo/servidor/VersoesNoServidor.h"

namespace nucleo {

// The summary, as its first line says it.
std::u16string ResumoDaFrota(const Frota& frota);
// The summary, the last publication and the table as lines of UTF-8 text (tab-separated columns).
bool EscreveTextoDoRelatorio(const Frota& frota, const DestinoDoTexto& destino);
// What the page is the report of, named in its title and heading: the program, the server
// directory, the log read, and when the report was made (local time).
struct OrigemDoRelatorio {
  std::u16string programa;
  std::u16string servidor;
  std::u16string log;
  std::u16string quando;
};

// The page, UTF-8, with what the server holds of the program (`servidor`) beside the versions'
// bars.
bool EscrevePaginaDoRelatorio(const Frota& frota, const DestinoDoTexto& destino,
                              const std::vector<VersaoNoServidor>& servidor = {},
                              const OrigemDoRelatorio& origem = {});

// The report of the log beside the settings file (and its ".1"), printed and written to
// `pagina` (empty: "Atualizador.html" beside the log). Answers the exit code: 2 when there is no
// log to read, 1 when the page cannot be written.
int GeraRelatorio(const std::u16string& pagina);

}  // namespace nucleo
