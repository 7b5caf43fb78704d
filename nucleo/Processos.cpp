/*
 * Looks processes up by executable name in a snapshot of the system's list, to report or to end
 * them; the name must match exactly, case included.
 */
#include "Processos.h"

namespace nucleo {

bool AchaProcessos(std::u16string_view sPrograma) {
  auto instantaneo = plataforma::Instantaneo::Tira();
  if (!instantaneo) return false;
  auto lista = std::move(instantaneo).valor();
  bool achou = false;
  plataforma::EntradaProcesso entrada;
  for (bool ha = lista.Primeira(entrada); ha; ha = lista.Proxima(entrada)) {
    if (entrada.szExeFile == sPrograma) achou = true;
  }
  return achou;
}

std::vector<plataforma::Processo> ApagaProcessos(std::u16string_view sPrograma) {
  std::vector<plataforma::Processo> encerrados;
  auto instantaneo = plataforma::Instantaneo::Tira();
  if (!instantaneo) return encerrados;
  auto lista = std::move(instantaneo).valor();
  plataforma::EntradaProcesso entrada;
  for (bool ha = lista.Primeira(entrada); ha; ha = lista.Proxima(entrada)) {
    if (entrada.szExeFile != sPrograma) continue;
    auto processo = plataforma::Processo::Abre(entrada);
    // Only a process both opened and ended is handed back; a failure at either step skips it, so
    // an empty result may still leave matches running.
    if (processo && processo->Termina()) encerrados.push_back(std::move(*processo));
  }
  return encerrados;
}

}  // namespace nucleo
