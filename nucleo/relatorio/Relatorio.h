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
#include "nucleo/relatorio/Frota.h"

namespace nucleo {

// The report of the log beside the settings file (and its ".1"), printed and written to
// `pagina` (empty: "Atualizador.html" beside the log). Answers the exit code: 2 when there is no
// log to read, 1 when the page cannot be written.
int GeraRelatorio(const std::u16string& pagina);

}  // namespace nucleo
