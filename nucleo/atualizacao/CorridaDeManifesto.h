#pragma once

// The run of a program of many files, published in a server directory as a manifest and the files
// it names (see PublicacaoDeDiretorio): the manifest read within its bound, only the files whose
// content differs from the local one copied, each beside the one it replaces and checked against
// the manifest, then the program closed and the switch made in one journaled step (TrocaArquivos),
// so that the local directory always holds one whole version. The update run hands over to it
// once it holds the local directory, when the server has a manifest and no file under the
// program's name.

#include <functional>
#include <optional>

#include "nucleo/atualizacao/Modo.h"
#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"

namespace nucleo {

// Whether the server directory of `parametros` publishes the program as many files: its manifest
// there, and no file under the program's name. Nothing when the server did not answer; false for a
// web server.
std::optional<bool> PublicadoEmMuitosArquivos(const Parametros& parametros,
                                              VistaAtualizacao& vista);

// The run, with the local directory held. `fecha` closes the running program as the run does,
// with the bar at `posicao`, and answers whether it was left open.
Conclusao CorreManifesto(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo,
                         const std::function<bool(int posicao)>& fecha);

}  // namespace nucleo
