#include "nucleo/servidor/CopiaDoServidor.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "nucleo/comum/ComPrazo.h"
#include "nucleo/comum/Textos.h"
#include "plataforma/Programa.h"

namespace nucleo {

std::optional<Resultado<plataforma::OrigemLida>> CopiaDoServidor(VistaAtualizacao& vista,
                                                                 const CopiaPedida& pedido) {
  int mostrado = -1;
  std::int64_t parado = 0;
  return AguardaComPrazo(
      vista,
      [origem = pedido.origem, destino = pedido.destino, F = pedido.F, baixa = pedido.baixa,
       limite = pedido.limite](Andamento& andamento) -> Resultado<plataforma::OrigemLida> {
        const auto falhou = [&](const Erro& erro) {
          return Erro{u"Falha ao copiar o " + F + u": " + Motivo(erro)};
        };
        // What a run that was cut short left behind; usually there is nothing to remove.
        [[maybe_unused]] const auto sobra = plataforma::ApagaArquivo(destino);
        int percentual = -1;
        std::uint64_t noSinal = 0;
        const auto progresso = [&](std::uint64_t copiados, std::uint64_t total) {
          const int agora = total == 0 ? 100 : static_cast<int>(copiados * 100 / total);
          andamento.percentual = agora;
          // Whoever waits wakes for a new percentage only, not for every piece of the copy; a
          // sign of life takes kSinalMinimo bytes, or the copy's end.
          const bool novo = std::exchange(percentual, agora) != agora;
          if (copiados - noSinal >= kSinalMinimo || copiados >= total) {
            noSinal = copiados;
            andamento.Sinal(novo);
          } else if (novo) {
            andamento.Acorda();
          }
          if (copiados < total) plataforma::PontoDeFalha("copiando");
          return !andamento.Desistiu();
        };
        andamento.copiando = true;
        // Its state through the file it read: a publication that put a new file in its place by
        // a rename meanwhile left this one whole, and it is installed as it is.
        if (baixa) {
          auto baixou = baixa(destino, progresso, [&] { return andamento.Desistiu(); });
          andamento.copiando = false;
          andamento.Sinal();
          return baixou;
        }
        plataforma::OrigemLida lida;
        auto copia = plataforma::CopiaArquivo(origem, destino, progresso, &lida, limite);
        andamento.copiando = false;
        andamento.Sinal();
        if (!copia) return falhou(copia.erro());
        return lida;
      },
      [&](const Andamento& andamento) {
        const int percentual = andamento.percentual.load();
        const auto semSinal = andamento.SemSinalHa();
        const std::u16string feito = pedido.copiando + u" " +
                                     Numero(static_cast<std::uint64_t>(std::max(percentual, 0))) +
                                     u"%";
        if (andamento.copiando && semSinal >= kAvisoParada) {
          const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(semSinal).count();
          if (segundos != parado) {
            const std::u16string texto = feito + u" (o servidor não responde há " +
                                         Numero(static_cast<std::uint64_t>(segundos)) + u" s)";
            // Said once as a line of its own, then counted where the percentage goes.
            if (parado == 0) {
              vista.MostraTexto(texto);
            } else {
              vista.MostraPercentual(texto);
            }
            parado = segundos;
          }
        } else if (percentual >= 0 && (percentual != mostrado || parado != 0)) {
          parado = 0;
          mostrado = percentual;
          vista.MostraPercentual(feito);
        }
        const auto limite = andamento.copiando ? kPrazosDaCopia * pedido.prazo : pedido.prazo;
        return semSinal < limite;
      });
}

}  // namespace nucleo
