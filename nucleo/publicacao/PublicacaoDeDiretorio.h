#pragma once

// Publishing a program of many files: the directory given is the whole program, every regular
// file under it at its path from it, the main file at its top. What the server does not hold yet
// is copied into its files' directory (DepositoDeArquivos); then the manifest that names them all
// is put in place of the published one in one step, the previous one kept as the version's backup.
// Nothing is left under the main file's own name: an updater that knows only one file finds none,
// and keeps the program it has.

#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/publicacao/Pedido.h"

namespace nucleo {

// Publishes the directory `pedido.origem` as the program of `parametros`. Every closing text
// begins with "Publicação do F: ".
Conclusao PublicaDiretorio(const Parametros& parametros, const Pedido& pedido,
                           VistaAtualizacao& vista);

}  // namespace nucleo
