/*
 * Lists the server's versions to choose the backup to go back to, and recognizes a file that is
 * already one of those backups.
 */
#include "nucleo/publicacao/VoltaDaPublicacao.h"

#include <vector>

#include "nucleo/comum/ComPrazo.h"
#include "nucleo/diretorio/Backups.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "nucleo/servidor/VersoesNoServidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Texto.h"
#include "plataforma/Versao.h"

namespace nucleo {

namespace fs = std::filesystem;

Resultado<fs::path> BackupDaVolta(VistaAtualizacao& vista, const std::u16string& nservidor,
                                  const std::u16string& F, const std::u16string& versao,
                                  const std::optional<Assinante>& chave, std::chrono::seconds prazo,
                                  const std::u16string& naoRespondeu) {
  const auto versoes = AguardaComPrazo(
      vista,
      [dir = plataforma::CaminhoDeTexto(nservidor), F,
       ate = std::chrono::steady_clock::now() + kPrazosDaListagem * prazo](Andamento& andamento) {
        return LeVersoesNoServidor(
            dir, F, true, [&] { andamento.Sinal(); }, ate);
      },
      prazo);
  if (!versoes) return Erro{naoRespondeu};
  std::optional<plataforma::Versao> pedida;
  // An empty text leaves `pedida` empty, which asks for any older version; a malformed one is an
  // error, not taken as empty.
  if (!versao.empty()) {
    pedida = plataforma::LeVersao(versao);
    if (!pedida) return Erro{u"a versão se escreve como 2.4.1.0: " + versao};
  }
  auto escolhida = EscolheVolta(chave ? PelaAssinatura(*versoes, *chave, F) : *versoes, pedida);
  if (!escolhida) return escolhida.erro();
  return CaminhoEm(nservidor, escolhida.valor().nome);
}

bool BackupDoServidor(const fs::path& arquivo, const std::u16string& F,
                      const std::u16string& nservidor) {
  if (!LeNomeBackup(F, plataforma::TextoDeCaminho(arquivo.filename()))) return false;
  // A bare file name has no parent path, so "." stands for the current directory.
  const fs::path pai = arquivo.has_parent_path() ? arquivo.parent_path() : fs::path(".");
  return plataforma::MesmoLugar(pai, plataforma::CaminhoDeTexto(nservidor));
}

}  // namespace nucleo
