#include "nucleo/comum/ComPrazo.h"

#include <memory>
#include <thread>
#include <utility>

namespace nucleo {

void IniciaComPrazo(std::shared_ptr<Andamento> andamento, std::function<void()> trabalho) {
  const auto falha = FalhaDestaEspera();
  std::thread([andamento = std::move(andamento), falha, trabalho = std::move(trabalho)] {
    try {
      FalhaNoTrabalho(falha);
      trabalho();
    } catch (...) {
      andamento->DeixaExcecao(std::current_exception());
    }
  }).detach();
}

void EsperaComPrazo(VistaAtualizacao& vista, const std::shared_ptr<Andamento>& andamento,
                    const std::function<bool()>& aCadaVolta) {
  // From here on the work runs, and is told when nobody waits for it any more.
  struct Fim {
    Andamento& andamento;
    ~Fim() {
      andamento.Desiste();
      andamento.Encerra();
    }
  } fim{*andamento};
  // Wakes the face for the work, which may not touch the face itself: the face may be gone by the
  // time a given-up call returns. This thread is the face's own, and ends with this call.
  std::thread despertador([&vista, andamento] {
    while (andamento->EsperaMudanca(kVoltaComPrazo)) vista.Desperta();
  });
  struct Junta {
    Andamento& andamento;
    std::thread& despertador;
    ~Junta() {
      andamento.Encerra();
      despertador.join();
    }
  } junta{*andamento, despertador};
  for (;;) {
    const bool segue = aCadaVolta();
    vista.Bombeia();
    if (andamento->Pronta() || !segue) break;
    if (!vista.Espera()) andamento->EsperaMudanca(kVoltaDaFace);
  }
  andamento->LancaExcecao();
}

}  // namespace nucleo
