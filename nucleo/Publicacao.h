#pragma once

// Publishing a version on the server: the file given copied to a name of its own in the server
// directory, read back and checked, then put in place of the published one in one step for the
// workstations, the previous version kept under a backup name, and the digest written beside it.

#include <string>

#include "Atualizacao.h"
#include "Configuracoes.h"
#include "Vista.h"

namespace nucleo {

// Publishes `origem` (any name) in the server directory of `parametros` under its file name.
// Every closing text begins with "Publicação do F: ". The versions are those of the published
// file after the publication (the new one, or the one kept) and of the new one.
Conclusao Publica(const Parametros& parametros, const std::u16string& origem,
                  VistaAtualizacao& vista);

}  // namespace nucleo
