#include "nucleo/atualizacao/Instancias.h"

namespace nucleo {

bool AchaProcessos(std::u16string_view sPrograma) {
  const auto processos = plataforma::ListaProcessos();
  if (!processos) return false;
  bool achou = false;
  for (const auto& entrada : processos.valor()) {
    if (entrada.nome == sPrograma) achou = true;
  }
  return achou;
}

std::vector<plataforma::Processo> ApagaProcessos(std::u16string_view sPrograma) {
  std::vector<plataforma::Processo> encerrados;
  const auto processos = plataforma::ListaProcessos();
  if (!processos) return encerrados;
  for (const auto& entrada : processos.valor()) {
    if (entrada.nome != sPrograma) continue;
    auto processo = plataforma::Processo::Abre(entrada);
    if (processo && processo->Termina()) encerrados.push_back(std::move(*processo));
  }
  return encerrados;
}

}  // namespace nucleo
