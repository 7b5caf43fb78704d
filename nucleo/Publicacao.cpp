/*
 * Publishes one file on the server in a fixed run of steps, driven by Corre: digest of the source,
 * checks and lock on the server directory, comparison with what is published, copy, read-back,
 * date, swap, digest file, pruning of backups. destino_ does the work on the server, and the view
 * is told of the progress. A step that fails before the swap leaves the published file in place;
 * after the swap the new version stands even if a later step fails. The version fields are filled
 * along the way, and Executa copies them into the conclusion.
 */
#include "Publicacao.h"

#include "Aguarda.h"
#include "Arquivos.h"
#include "CopiaDoServidor.h"
#include "DiretorioDePublicacao.h"
#include "DiretorioLocal.h"
#include "Resumo.h"
#include "ResumoPublicado.h"
#include "Texto.h"
#include "Textos.h"
#include "Versao.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

// One object serves one publication: Publica makes it, calls Executa once and drops it. The view
// is held by reference and has to outlive it.
class Publicacao {
 public:
  // prefixo_ is built from F_, which works because F_ is declared before it: members are set up in
  // order of declaration, not of this list.
  Publicacao(const Parametros& parametros, const std::u16string& origem, VistaAtualizacao& vista)
      : vista_(vista),
        F_(parametros.Arquivo),
        nservidor_(parametros.Servidor),
        origem_(plataforma::CaminhoDeTexto(origem)),
        backups_(parametros.Backups),
        destino_(parametros, vista),
        prefixo_(u"Publicação do " + F_ + u": ") {}

  Conclusao Executa() {
    // The lambda brings the normal return and the exception to one conclusion, so the versions
    // known by then are added to either.
    Conclusao conclusao = [&] {
      try {
        return Corre();
      } catch (const std::exception& e) {
        return Fim(Desfecho::Falhou, u"não foi possível publicar: " + plataforma::DeUtf8(e.what()) +
                                         u". Nada foi publicado.");
      }
    }();
    if (versaoEmUso_) conclusao.versao = plataforma::TextoDaVersao(*versaoEmUso_);
    if (versaoNova_) conclusao.versaoServidor = plataforma::TextoDaVersao(*versaoNova_);
    return conclusao;
  }

 private:
  Conclusao Corre() {
    Posiciona(1);
    Mostra(u"Preparando a publicação do " + F_);
    if (F_.empty()) return Fim(Desfecho::Recusado, u"informe o nome do arquivo nas configurações.");
    if (NomeComCaminho(F_)) {
      return Fim(Desfecho::Recusado, u"o nome do arquivo não pode conter caminho: " + F_);
    }
    // The file given, read whole once here: its digest is what the server's copy must match.
    std::uint64_t tamanho = 0;
    // Digest, version and size are gathered in one wait; the last two come out through captured
    // variables. Erro{} without a description stands for a file that is not there, told below from
    // a read failure by the empty text. A file without a version leaves versaoNova_ empty, which
    // does not stop the publication.
    const auto lido = Aguarda(vista_, [&]() -> Resultado<std::string> {
      if (!plataforma::ArquivoExiste(origem_)) return Erro{};
      auto resumo = plataforma::Sha256DoArquivo(origem_);
      if (resumo) versaoNova_ = plataforma::VersaoDoArquivo(origem_);
      if (const auto n = plataforma::TamanhoArquivo(origem_)) tamanho = n.valor();
      return resumo;
    });
    const std::u16string nomeOrigem = plataforma::TextoDeCaminho(origem_);
    if (!lido) {
      if (lido.erro().descricao.empty()) {
        return Fim(Desfecho::Recusado, u"o arquivo " + nomeOrigem + u" não foi encontrado.");
      }
      return Fim(Desfecho::Recusado,
                 u"o arquivo " + nomeOrigem + u" não pôde ser lido: " + Motivo(lido.erro()));
    }
    const std::string& resumo = lido.valor();

    // Nothing has been sent up to the comparison below, so these endings are Recusado and not
    // Falhou.
    if (auto conferiu = destino_.Confere(); !conferiu) {
      return Fim(Desfecho::Recusado, conferiu.erro().descricao);
    }
    // Taken before Compara, so that the answer the rest depends on is obtained with the lock
    // already taken.
    if (auto trava = destino_.TomaTrava(); !trava) {
      return Fim(Desfecho::Recusado, trava.erro().descricao);
    }
    // What stands published: this same file (nothing to do), another, or nothing yet (a first
    // publication, which says so: a mistyped name shows).
    const auto publicado = destino_.Compara(resumo, tamanho);
    if (!publicado) return Fim(Desfecho::Recusado, destino_.NaoRespondeu());
    // The same content has the same version, so the source's can be reported without reading the
    // server's.
    if (*publicado == DiretorioDePublicacao::JaPublicado::Este) {
      versaoEmUso_ = versaoNova_;
      return Fim(Desfecho::JaAtualizado,
                 u"o " + F_ + u" publicado já é este arquivo. Nada foi feito.");
    }
    const bool primeira = *publicado == DiretorioDePublicacao::JaPublicado::Nada;

    // The copy, to a name of its own, flushed to the server's disk.
    Posiciona(5);
    const std::u16string copiando = u"Publicando " + F_ + u"...";
    Mostra(copiando);
    // Envia, ResumoDoEnviado, DataDaPublicacao, Troca and GravaResumo answer in two layers: an
    // empty outer one means the server did not respond, an inner error that the step failed. The
    // outer one is tested first because the inner is reached through it.
    const auto copiou = destino_.Envia(origem_, copiando);
    if (!copiou) {
      return Fim(Desfecho::Falhou,
                 u"o servidor parou de responder durante a cópia. Nada foi publicado.");
    }
    if (!*copiou) return Falha(copiou->erro().descricao + u". Nada foi publicado.");
    if (MudouDuranteACopia(copiou->valor())) {
      return Falha(u"o arquivo " + nomeOrigem +
                   u" foi alterado durante a cópia. Nada foi publicado.");
    }

    // Read back from the server: a copy the share damaged is never published.
    Posiciona(7);
    Mostra(u"Conferindo a cópia do " + F_ + u" no servidor...");
    const auto conferido = destino_.ResumoDoEnviado();
    if (!conferido) {
      return Falha(u"o servidor parou de responder ao conferir a cópia. Nada foi publicado.");
    }
    // Compared with the digest of the source as first read, so the check spans the whole way from
    // origem_ to the server. A digest that could not be computed counts as a mismatch.
    if (!*conferido || conferido->valor() != resumo) {
      return Falha(u"a cópia no servidor não confere com o original. Nada foi publicado.");
    }
    // A time of its own: a build of the same size is never taken for the one in place.
    const auto datou = destino_.DataDaPublicacao();
    if (!datou) return Falha(u"o servidor parou de responder. Nada foi publicado.");
    if (!*datou) {
      return Falha(u"não foi possível dar a data da publicação ao " + F_ + u": " +
                   Motivo(datou->erro()) + u". Nada foi publicado.");
    }

    // The version being replaced, and the swap: one step for the workstations, the previous
    // version kept under a backup name.
    versaoAnterior_ = destino_.VersaoPublicada();
    // The old version is read before the swap, after which the published name leads to the new
    // file. Until Troca succeeds it is the one in use, and a failure there reports it.
    versaoEmUso_ = versaoAnterior_;
    Posiciona(8);
    const auto trocou = destino_.Troca();
    if (!trocou) return Falha(u"o servidor parou de responder. Nada foi publicado.");
    if (!*trocou) {
      if (plataforma::EmUsoPorOutros(trocou->erro())) {
        return Falha(u"o arquivo no servidor continua em uso pelas estações. Nada foi publicado.");
      }
      return Falha(u"não foi possível pôr a cópia no lugar do " + F_ + u": " +
                   Motivo(trocou->erro()) + u". Nada foi publicado.");
    }
    // Set at once: if writing the digest fails, the conclusion says Falhou but still names the new
    // version as the one on the server.
    versaoEmUso_ = versaoNova_;
    if (!trocou->valor().empty()) backup_ = trocou->valor();

    // The digest beside it, and the backups beyond those to keep.
    Posiciona(9);
    const auto gravou = destino_.GravaResumo(resumo);
    // The swap is not undone, and there is no leftover copy to delete, hence Fim and not Falha.
    // gravou is tested again inside the text because its error exists only when the server
    // responded.
    if (!gravou || !*gravou) {
      return Fim(Desfecho::Falhou,
                 u"a versão nova foi publicada, mas o resumo " + NomeResumo(F_) +
                     u" não pôde ser gravado" +
                     (gravou ? u": " + Motivo(gravou->erro()) : u" (o servidor não respondeu)") +
                     u"; as estações vão recusá-la até que ele seja gravado.");
    }
    // Pruning waits until the digest is written. With Backups=0, or when the swap gave no backup
    // path, nothing is deleted.
    const std::size_t apagados = backups_ > 0 && backup_ ? destino_.Poda(backups_, *backup_) : 0;
    Posiciona(10);
    std::u16string texto;
    if (primeira) {
      texto = u"primeira publicação do " + F_ + u" em " + nservidor_ +
              (versaoNova_ ? u": versão " + plataforma::TextoDaVersao(*versaoNova_) : u"");
    } else {
      texto = versaoNova_ ? u"versão " + plataforma::TextoDaVersao(*versaoNova_) + u" publicada"
                          : u"nova cópia publicada";
      if (versaoAnterior_) {
        texto += u" (antes: " + plataforma::TextoDaVersao(*versaoAnterior_) + u")";
      }
      texto += u" em " + nservidor_;
    }
    // What pruning deleted is said: it may have been the only copy of a version.
    if (apagados > 0) {
      texto +=
          u"; " + Numero(apagados) +
          (apagados == 1 ? u" backup mais antigo apagado" : u" backups mais antigos apagados") +
          u" do servidor (Backups=" + Numero(static_cast<std::uint64_t>(backups_)) + u")";
    }
    return Fim(Desfecho::Atualizado, texto + u".");
  }

  void Posiciona(int posicao) {
    // Bombeia follows each change because Corre does not return to its caller between steps.
    vista_.PosicionaBarra(posicao);
    vista_.Bombeia();
  }
  void Mostra(const std::u16string& texto) {
    vista_.MostraTexto(texto);
    vista_.Bombeia();
  }
  Conclusao Fim(Desfecho desfecho, const std::u16string& texto) {
    // EhPublicacao in Relatorio.cpp recognises publications in the log by the words "Publicação do
    // ", so the prefix cannot be reworded on one side alone.
    Mostra(prefixo_ + texto);
    return {desfecho, prefixo_ + texto};
  }
  // A failure after the copy began: what is left of it goes.
  Conclusao Falha(const std::u16string& texto) {
    // Meant for the steps before the swap succeeds; past that point the copy is the published file
    // itself.
    destino_.ApagaEnviado();
    return Fim(Desfecho::Falhou, texto);
  }

  VistaAtualizacao& vista_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const fs::path origem_;
  const int backups_;
  DiretorioDePublicacao destino_;
  const std::u16string prefixo_;
  std::optional<plataforma::Versao> versaoNova_;
  std::optional<plataforma::Versao> versaoAnterior_;
  // What stands on the server as far as this run knows: empty until learnt, the old version from
  // just before the swap, the new one after it or when both files are the same.
  std::optional<plataforma::Versao> versaoEmUso_;
  std::optional<fs::path> backup_;
};

}  // namespace

Conclusao Publica(const Parametros& parametros, const std::u16string& origem,
                  VistaAtualizacao& vista) {
  return Publicacao(parametros, origem, vista).Executa();
}

}  // namespace nucleo
