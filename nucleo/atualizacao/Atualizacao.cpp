/*
 * Lets one piece of work run at a time under a single in-progress flag, and holds back a request
 * to exit until that work ends.
 */
#include "nucleo/atualizacao/Atualizacao.h"

#include <functional>
#include <utility>

#include "nucleo/atualizacao/Corrida.h"
#include "nucleo/comum/Causas.h"

namespace nucleo {

bool Atualizacao::PedeSaida() {
  if (!emAndamento_) return true;
  saidaPendente_ = true;
  return false;
}

// Reading clears the request; starting a new run does not.
bool Atualizacao::SaidaPendente() { return std::exchange(saidaPendente_, false); }

Conclusao Atualizacao::Executa(const Parametros& parametros, VistaAtualizacao& vista,
                               const Modo& modo) {
  return Conduz(vista, [&] { return CorreAtualizacao(parametros, vista, modo); });
}

Conclusao Atualizacao::Conduz(VistaAtualizacao& vista, const std::function<Conclusao()>& trabalho) {
  if (emAndamento_) return {Desfecho::Recusado, u"Já há uma atualização em andamento."};
  emAndamento_ = true;
  vista.MarcaAndamento(true);
  // The destructor ends the run on return and on exception alike, clearing the flag before the
  // view is told.
  struct Fim {
    bool& emAndamento;
    VistaAtualizacao& vista;
    ~Fim() {
      emAndamento = false;
      vista.MarcaAndamento(false);
    }
  } fim{emAndamento_, vista};
  return trabalho();
}

}  // namespace nucleo
