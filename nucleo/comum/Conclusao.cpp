/*
 * Turns outcomes into the log's words. A run's own word wins over the one its outcome implies; a
 * publication's word comes from the outcome alone, except that success also depends on `voltando`.
 */
#include "nucleo/comum/Conclusao.h"

#include "nucleo/comum/Causas.h"

namespace nucleo {

std::string_view Causa(const Conclusao& conclusao) {
  if (!conclusao.causa.empty()) return conclusao.causa;
  switch (conclusao.desfecho) {
    case Desfecho::Atualizado:
      return causa::kAtualizado;
    case Desfecho::JaAtualizado:
      return causa::kAtual;
    case Desfecho::Recusado:
      return causa::kRecusado;
    case Desfecho::Falhou:
      return causa::kFalhou;
  }
  // Reached only by a value outside the four enumerators, which then counts as a failure.
  return causa::kFalhou;
}

std::string_view CausaDaPublicacao(Desfecho desfecho, bool voltando) {
  switch (desfecho) {
    case Desfecho::Atualizado:
      return voltando ? causa::kVoltou : causa::kPublicado;
    case Desfecho::JaAtualizado:
      return causa::kJaPublicado;
    case Desfecho::Recusado:
      return causa::kPublicacaoRecusada;
    case Desfecho::Falhou:
      return causa::kPublicacaoFalhou;
  }
  return causa::kPublicacaoFalhou;
}

}  // namespace nucleo
