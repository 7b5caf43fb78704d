#pragma once

// One update run, from its parameters to its last text, in its stages; Atualizacao keeps the runs
// of a face one at a time.

#include "nucleo/atualizacao/Modo.h"
#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"

namespace nucleo {

// The whole run, with `parametros.Arquivo` being the bare file name (see Atualizacao::Executa).
Conclusao CorreAtualizacao(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo);

}  // namespace nucleo
