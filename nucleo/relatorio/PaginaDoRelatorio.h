#pragma once

// The report's page: a self-contained HTML page (no script, nothing loaded from elsewhere) with
// every field of the log escaped, written as it is made, a section at a time.

#include <string>
#include <vector>

#include "nucleo/relatorio/Escrita.h"
#include "nucleo/relatorio/Frota.h"
#include "nucleo/servidor/VersoesNoServidor.h"

namespace nucleo {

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

}  // namespace nucleo
