#pragma once

// The update run: closes the running program, moves the local copy aside under a timestamped
// backup name and copies the server's file in, narrating each stage to a view.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "nucleo/atualizacao/Corrida.h"
#include "nucleo/comum/Conclusao.h"
#include "nucleo/comum/Vista.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/diretorio/Backups.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "plataforma/Resultado.h"

namespace nucleo {

// One run at a time: the face keeps one of these and starts every run through it.
class Atualizacao {
 public:
  bool EmAndamento() const { return emAndamento_; }

  // The whole run, with `parametros.Arquivo` being the bare file name. The parameters are taken
  // once and checked before anything is touched. A failure shows its text as the last status line
  // and comes back with that same text; the local directory then holds what it held before.
  // While a run is in progress, another call does nothing and is refused.
  Conclusao Executa(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo = {});

  // Any other work of the face's, run as its one run: refused while a run is in progress, and
  // marked in progress (MarcaAndamento) while it lasts.
  Conclusao Conduz(VistaAtualizacao& vista, const std::function<Conclusao()>& trabalho);

  // The program is asked to end: true when it may end now. During a run the run is let finish
  // (or roll back) first: the answer is false, and SaidaPendente says so once the run is over.
  bool PedeSaida();
  // True, once, when the end was asked for during the last run.
  bool SaidaPendente();

 private:
  bool emAndamento_ = false;
  bool saidaPendente_ = false;
};

}  // namespace nucleo
