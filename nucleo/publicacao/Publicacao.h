#pragma once

// Publishing a version on the server: the file given copied to a name of its own in the server
// directory, read back and checked, then put in place of the published one in one step for the
// workstations, the previous version kept under a backup name, and the digest written beside it.

#include <string>

#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/publicacao/Pedido.h"

namespace nucleo {

// Publishes what `pedido` names in the server directory of `parametros` under its file name.
// Every closing text begins with "Publicação do F: ". The versions are those of the published
// file after the publication (the new one, or the one kept) and of the new one.
Conclusao Publica(const Parametros& parametros, const Pedido& pedido, VistaAtualizacao& vista);

}  // namespace nucleo
