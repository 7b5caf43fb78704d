#include "nucleo/atualizacao/Instancias.h"

#include <chrono>

#include "nucleo/comum/Aguarda.h"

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

bool FechaParaAtualizar(VistaAtualizacao& vista, std::u16string_view F, bool fecha, int posicao,
                        const std::function<void(const std::u16string&)>& mostra) {
  // How long the run waits for the processes it ended to be gone.
  constexpr auto kEsperaProcessos = std::chrono::seconds(10);
  const std::u16string nome(F);
  vista.PosicionaBarra(posicao);
  mostra(u"Verificando se o " + nome + u" está aberto...");
  const bool aberto = Aguarda(vista, [&] { return AchaProcessos(F); });
  if (!aberto) return false;
  if (!fecha) return true;
  vista.PosicionaBarra(posicao == 2 ? 3 : posicao);
  mostra(u"Fechando o " + nome + u" para a atualização!");
  const auto encerrados = Aguarda(vista, [&] { return ApagaProcessos(F); });
  // Those that outlive the wait were not ours to end; where they hold the file, the rename says
  // so.
  [[maybe_unused]] const auto restantes =
      Aguarda(vista, [&] { return plataforma::EsperaTermino(encerrados, kEsperaProcessos); });
  return false;
}

std::u16string TextoDeDeixadoAberto(std::u16string_view F) {
  return u"O " + std::u16string(F) +
         u" está aberto e não será fechado: a versão nova vale a partir da próxima vez que ele "
         u"for aberto.";
}

}  // namespace nucleo
