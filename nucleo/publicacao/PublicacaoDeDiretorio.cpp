/*
 * Takes a directory to the server as a chain of steps, each returning a closing result that ends
 * the run or nothing to let the next go on. Reading the source gives the manifest, its text and
 * its digest, and the later steps work from these members. The files are sent before the manifest
 * that names them, so a run that stops halfway leaves the published manifest as it was. Only after
 * the exchange are the digest written, the one-file version moved away and old backups pruned.
 * Waits and progress go through the caller's view.
 */
#include "nucleo/publicacao/PublicacaoDeDiretorio.h"

#include <chrono>
#include <set>
#include <utility>

#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/ComPrazo.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/configuracoes/NomeArquivo.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "nucleo/diretorio/Manifesto.h"
#include "nucleo/publicacao/TextoDaPublicacao.h"
#include "nucleo/servidor/DepositoDeArquivos.h"
#include "nucleo/servidor/DiretorioDePublicacao.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "nucleo/servidor/ResumoPublicado.h"
#include "nucleo/servidor/Servidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Relogio.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"
#include "plataforma/Versao.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

// The settings of the manifest's own publication: the same server, the manifest's name.
Parametros DoManifesto(Parametros parametros) {
  parametros.Arquivo = NomeManifesto(parametros.Arquivo);
  return parametros;
}

class PublicacaoDeDiretorio {
 public:
  // Members are initialized in the order of their declaration, not of this list: `F_` must stay
  // declared before `prefixo_`, and `prazo_` before `deposito_`, which read them. `manifestos_`
  // gets the settings under the manifest's name, `programa_` the same settings under the main
  // file's.
  PublicacaoDeDiretorio(const Parametros& parametros, const Pedido& pedido, VistaAtualizacao& vista)
      : vista_(vista),
        F_(parametros.Arquivo),
        nservidor_(parametros.Servidor),
        pedido_(pedido),
        prazo_(std::chrono::seconds(PrazoDe(parametros))),
        origem_(plataforma::CaminhoDeTexto(pedido.origem)),
        backups_(parametros.Backups),
        manifestos_(DoManifesto(parametros), vista),
        programa_(parametros, vista),
        deposito_(parametros.Servidor, parametros.Arquivo, prazo_, vista),
        prefixo_(u"Publicação do " + F_ + u": ") {}

  // Runs the steps, turns an exception from them into a closing result, and then fills in what
  // every result carries, wherever the run ended: the versions and the cause.
  Conclusao Executa() {
    Conclusao conclusao = [&] {
      try {
        return Corre();
      } catch (const std::exception& e) {
        return Fim(Desfecho::Falhou, u"não foi possível publicar: " + plataforma::DeUtf8(e.what()) +
                                         u". Nada foi publicado.");
      }
    }();
    if (versaoEmUso_) {
      conclusao.versao = plataforma::TextoDaVersao(*versaoEmUso_);
      conclusao.versaoServidor = conclusao.versao;
    }
    conclusao.causa = CausaDaPublicacao(conclusao.desfecho, false);
    return conclusao;
  }

 private:
  // The order is part of the contract: each step uses members that the ones before it filled, and
  // the first to return a result ends the run.
  Conclusao Corre() {
    if (auto fim = ConfereOPedido()) return *fim;
    if (auto fim = LeODiretorio()) return *fim;
    if (auto fim = ComparaComOPublicado()) return *fim;
    if (auto fim = EnviaOsArquivos()) return *fim;
    if (auto fim = PoeOManifesto()) return *fim;
    return Arremata();
  }

  std::optional<Conclusao> ConfereOPedido() {
    Posiciona(1);
    Mostra(u"Preparando a publicação do " + F_);
    if (F_.empty()) return Fim(Desfecho::Recusado, u"informe o nome do arquivo nas configurações.");
    // The name is later joined to the source directory and used to build names on the server, so
    // one that carries a path is refused before any step uses it.
    if (NomeComCaminho(F_)) {
      return Fim(Desfecho::Recusado, u"o nome do arquivo não pode conter caminho: " + F_);
    }
    if (!pedido_.assinatura.empty()) {
      return Fim(Desfecho::Recusado,
                 u"um diretório ainda não pode ser publicado com /assinar. Nada foi feito.");
    }
    return std::nullopt;
  }

  // Every file of the directory read once (its digest is what the server's copy must match), the
  // main file at its top, and a program there unless on purpose.
  std::optional<Conclusao> LeODiretorio() {
    Posiciona(2);
    const std::u16string nomeOrigem = plataforma::TextoDeCaminho(origem_);
    Mostra(u"Lendo o diretório " + nomeOrigem + u"...");
    // The work given to the waits captures copies of paths and names, not `this`, so it uses
    // nothing that this object owns.
    auto lido = Aguarda(vista_, [o = origem_] { return ManifestoDoDiretorio(o); });
    if (!lido) {
      return Fim(Desfecho::Recusado, u"o diretório " + nomeOrigem + u" não pôde ser lido: " +
                                         Motivo(lido.erro()) + u". Nada foi feito.");
    }
    manifesto_ = std::move(lido).valor();
    // Manifest paths are UTF-8 and relative to the directory. As `F_` holds no path, only a file
    // at the top can match; one of the same name in a subdirectory does not count.
    const auto* principal = manifesto_.Acha(plataforma::ParaUtf8(F_));
    if (principal == nullptr) {
      return Fim(Desfecho::Recusado,
                 u"o diretório " + nomeOrigem + u" não tem o " + F_ + u". Nada foi feito.");
    }
    const fs::path programa = origem_ / plataforma::CaminhoDeTexto(F_);
    // Empty for a file without a version. The publication still goes on: the check for an older
    // version is then skipped and the closing text speaks of a new copy.
    versaoNova_ = Aguarda(vista_, [programa] { return plataforma::VersaoDoArquivo(programa); });
    if (!pedido_.forcar && NomeDePrograma(F_)) {
      const auto ehPrograma =
          Aguarda(vista_, [programa] { return plataforma::TemCabecalhosDePrograma(programa); });
      if (!ehPrograma) {
        return Fim(Desfecho::Recusado,
                   u"o arquivo " + plataforma::TextoDeCaminho(programa) +
                       u" não é um programa do Windows (não tem os cabeçalhos MZ e PE); para "
                       u"publicá-lo assim mesmo, use /forcar. Nada foi feito.");
      }
    }
    // The text is made once, and the digest is of exactly these bytes. The same `texto_` is sent
    // to the server and its copy read back against `resumo_`, so neither may change after this
    // point. The text carries the files' digests, so it stands for the contents of the whole
    // directory.
    texto_ = TextoDoManifesto(manifesto_);
    auto resumo = plataforma::Sha256DoTexto(texto_);
    if (!resumo) {
      return Fim(Desfecho::Falhou,
                 u"não foi possível publicar: " + Motivo(resumo.erro()) + u". Nada foi publicado.");
    }
    resumo_ = std::move(resumo).valor();
    return std::nullopt;
  }

  // The server's checks and lock, and what stands published: this same version (nothing to do),
  // another (which this one may replace), or nothing yet.
  std::optional<Conclusao> ComparaComOPublicado() {
    if (auto conferiu = manifestos_.Confere(); !conferiu) {
      return Fim(Desfecho::Recusado, conferiu.erro().descricao);
    }
    // The lock comes before the comparison, so that what is found published is still what the
    // exchange replaces.
    if (auto trava = manifestos_.TomaTrava(); !trava) {
      return Fim(Desfecho::Recusado, trava.erro().descricao);
    }
    const auto publicado = manifestos_.Compara(resumo_, texto_.size());
    // Empty means that no answer came in time, which is different from the value `Nada`, an answer
    // that nothing is published.
    if (!publicado) return Fim(Desfecho::Recusado, manifestos_.NaoRespondeu());
    if (*publicado == DiretorioDePublicacao::JaPublicado::Este) {
      versaoEmUso_ = versaoNova_;
      return Fim(Desfecho::JaAtualizado,
                 u"o " + F_ + u" publicado já é este diretório. Nada foi feito.");
    }
    // The version published as one file, or in the manifest in place.
    const auto umArquivo = programa_.Compara(resumo_, texto_.size());
    // Only whether a file stands there matters: the digest passed is the manifest's, so the
    // comparison serves here to tell `Nada` from anything else.
    if (!umArquivo) return Fim(Desfecho::Recusado, manifestos_.NaoRespondeu());
    umArquivo_ = *umArquivo != DiretorioDePublicacao::JaPublicado::Nada;
    primeira_ = *publicado == DiretorioDePublicacao::JaPublicado::Nada && !umArquivo_;
    // When both forms stand on the server, the version published as one file is the one taken as
    // the previous.
    versaoAnterior_ = umArquivo_ ? programa_.VersaoPublicada() : VersaoNoManifesto();
    versaoEmUso_ = versaoAnterior_;
    // /forcar skips both refusals below: unsigned over signed, and older over newer. The signature
    // is looked at only when the main file stands published alone.
    if (!pedido_.forcar) {
      if (const auto declaracao = programa_.DeclaracaoPublicada(); umArquivo_ && declaracao) {
        if (const auto lida = LeDeclaracao(*declaracao)) {
          return Fim(Desfecho::Recusado,
                     TextoDeSemAssinaturaSobreAssinada(lida->declaracao.numero));
        }
      }
      if (versaoNova_ && versaoAnterior_ && *versaoNova_ < *versaoAnterior_) {
        return Fim(Desfecho::Recusado, TextoDeVersaoAnterior(*versaoNova_, *versaoAnterior_));
      }
    }
    return std::nullopt;
  }

  // The main file's version in the manifest published, from its copy among the server's files.
  std::optional<plataforma::Versao> VersaoNoManifesto() {
    const auto lido = AguardaComPrazo(
        vista_,
        [caminho = CaminhoEm(nservidor_, NomeManifesto(F_))](Andamento&) {
          return plataforma::LeInicioSeExiste(caminho, kLimiteManifesto);
        },
        prazo_);
    // Three separate cases end here: no answer in time, a read that failed, and a manifest that
    // does not exist. Each gives no version instead of ending the run.
    if (!lido || !*lido || !lido->valor()) return std::nullopt;
    const auto manifesto = LeManifesto(*lido->valor());
    if (!manifesto) return std::nullopt;
    const auto* principal = manifesto.valor().Acha(plataforma::ParaUtf8(F_));
    if (principal == nullptr) return std::nullopt;
    const auto versao = AguardaComPrazo(
        vista_,
        [caminho = deposito_.Caminho(principal->sha256)](Andamento&) {
          return plataforma::VersaoDoArquivo(caminho);
        },
        prazo_);
    return versao ? *versao : std::nullopt;
  }

  // What the server does not hold yet, each file copied under a name of its own, read back and
  // given its name: a file there is never written again.
  std::optional<Conclusao> EnviaOsArquivos() {
    Posiciona(5);
    // Two layers, as in the other calls with a deadline: an empty outer value is a server that did
    // not answer, an inner error is its reason for failing. The text needs the difference.
    if (const auto preparou = deposito_.Prepara(); !preparou || !*preparou) {
      return Fim(
          Desfecho::Falhou,
          u"não foi possível criar o diretório " + NomeDoDeposito(F_) + u" no servidor" +
              (preparou ? u": " + Motivo(preparou->erro()) : u" (o servidor não respondeu)") +
              u". Nada foi publicado.");
    }
    for (const auto& arquivo : manifesto_.arquivos) {
      // A file already held is skipped, so a run repeated after a failure sends only what is still
      // lacking. With 40 files of which 3 changed, 3 are sent. Two paths with equal contents share
      // one digest, so the second finds the copy of the first.
      const auto tem = deposito_.Tem(arquivo.sha256, arquivo.tamanho);
      if (!tem) return Fim(Desfecho::Falhou, SemResposta());
      if (*tem) continue;
      const std::u16string caminho = plataforma::DeUtf8(arquivo.caminho);
      const auto enviou = deposito_.Envia(NoDiretorio(origem_, arquivo.caminho), arquivo.sha256,
                                          u"Publicando " + caminho + u"...");
      if (!enviou) {
        // `Fim` and not `Falha`: no copy of the manifest has been started yet, so there is none to
        // delete.
        return Fim(Desfecho::Falhou,
                   u"o servidor parou de responder durante a cópia. Nada foi publicado.");
      }
      if (!*enviou) {
        return Fim(Desfecho::Falhou, u"o arquivo " + caminho + u" não foi copiado: " +
                                         Motivo(enviou->erro()) + u". Nada foi publicado.");
      }
      ++enviados_;
    }
    return std::nullopt;
  }

  // The manifest, written under a name of its own and read back, then put in place of the one
  // published in one step, the previous one kept as its version's backup.
  std::optional<Conclusao> PoeOManifesto() {
    Posiciona(7);
    Mostra(u"Conferindo a cópia do " + F_ + u" no servidor...");
    // From here until the exchange succeeds, every failure leaves through `Falha`, which deletes
    // the copy written under its own name.
    const auto escreveu = manifestos_.EnviaTexto(texto_);
    if (!escreveu) return Falha(SemResposta());
    if (!*escreveu) {
      return Falha(u"o manifesto " + NomeManifesto(F_) + u" não pôde ser gravado: " +
                   Motivo(escreveu->erro()) + u". Nada foi publicado.");
    }
    const auto conferido = manifestos_.ResumoDoEnviado();
    if (!conferido) return Falha(SemResposta());
    // A copy that cannot be read back is treated like one that differs: neither may take the place
    // of the published manifest.
    if (!*conferido || conferido->valor() != resumo_) {
      return Falha(u"a cópia no servidor não confere com o original. Nada foi publicado.");
    }
    // Dated while still under its own name, so that the manifest already has its date when it
    // appears in place.
    const auto datou = manifestos_.DataDaPublicacao();
    if (!datou) return Falha(SemResposta());
    if (!*datou) {
      return Falha(u"não foi possível dar a data da publicação ao " + NomeManifesto(F_) + u": " +
                   Motivo(datou->erro()) + u". Nada foi publicado.");
    }
    Posiciona(8);
    const auto trocou = manifestos_.Troca();
    if (!trocou) return Falha(SemResposta());
    if (!*trocou) {
      if (plataforma::EmUsoPorOutros(trocou->erro())) {
        return Falha(u"o arquivo no servidor continua em uso pelas estações. Nada foi publicado.");
      }
      return Falha(u"não foi possível pôr o manifesto no lugar do " + NomeManifesto(F_) + u": " +
                   Motivo(trocou->erro()) + u". Nada foi publicado.");
    }
    // The point of no return: from here on the new version is the published one, and `Executa`
    // reports it even if a closing step fails.
    versaoEmUso_ = versaoNova_;
    // An empty path means that there was no previous manifest to keep. `backup_` then stays empty
    // and nothing is pruned.
    if (!trocou->valor().empty()) backup_ = trocou->valor();
    return std::nullopt;
  }

  // The manifest's digest beside it; the version published as one file kept as a backup, so that
  // no updater of one file takes the main file alone; the backups beyond those to keep, and the
  // files that only they named.
  Conclusao Arremata() {
    // The manifest is already in place, so failures here end through `Fim` and say that the
    // version was published and what is still lacking.
    Posiciona(9);
    const auto gravou = manifestos_.GravaResumo(resumo_);
    if (!gravou || !*gravou) {
      return Fim(Desfecho::Falhou,
                 u"a versão nova foi publicada, mas o resumo " + NomeResumo(NomeManifesto(F_)) +
                     u" não pôde ser gravado" +
                     (gravou ? u": " + Motivo(gravou->erro()) : u" (o servidor não respondeu)") +
                     u"; as estações vão recusá-la até que ele seja gravado.");
    }
    if (umArquivo_) {
      if (auto fim = PoeDeLadoOUmArquivo()) return *fim;
    }
    std::size_t apagados = 0;
    // Pruning needs a limit above zero and a backup made by this run. The old manifests go first,
    // then the files: a file named only by a manifest just deleted is no longer in use when the
    // second pass looks.
    if (backups_ > 0 && backup_) {
      apagados = manifestos_.Poda(backups_, *backup_);
      PodaOsArquivos();
    }
    Posiciona(10);
    // The fields are given by position, in the order of `PublicacaoFeita`. The first `false` is
    // `voltando` and the second `semAssinaturaNoServidor`; two neighbouring bools swapped would
    // still compile.
    return Fim(Desfecho::Atualizado,
               TextoDaPublicacao({F_,
                                  nservidor_,
                                  primeira_,
                                  false,
                                  {},
                                  versaoNova_,
                                  versaoAnterior_,
                                  std::nullopt,
                                  false,
                                  apagados,
                                  backups_,
                                  std::pair{enviados_, manifesto_.arquivos.size()}}));
  }

  // The main file published alone before, moved to a backup name of its own.
  std::optional<Conclusao> PoeDeLadoOUmArquivo() {
    // A rename within the server directory, to a backup name made from the local time, so the
    // contents stay there as a backup.
    const auto moveu = AguardaComPrazo(
        vista_,
        [ns = nservidor_, F = F_](Andamento&) {
          const DiretorioLocal servidor(ns, F);
          return plataforma::RenomeiaArquivo(servidor.Local(),
                                             servidor.NovoBackup(plataforma::AgoraLocal()));
        },
        prazo_);
    if (moveu && *moveu) return std::nullopt;
    return Fim(Desfecho::Falhou,
               u"a versão nova foi publicada, mas o " + F_ +
                   u" publicado sozinho não pôde ser posto de lado" +
                   (moveu ? u": " + Motivo(moveu->erro()) : u" (o servidor não respondeu)") +
                   u"; as estações de antes vão instalá-lo sem os outros arquivos até que isso "
                   u"seja feito.");
  }

  // The server's files that no manifest kept names any more; none when one cannot be read.
  void PodaOsArquivos() {
    const auto vivos = AguardaComPrazo(
        vista_,
        [ns = nservidor_,
         nome = NomeManifesto(F_)](Andamento& andamento) -> std::optional<std::set<std::string>> {
          const DiretorioLocal servidor(ns, nome);
          // The manifest in place counts as well as the backups: what either names must stay.
          std::vector<fs::path> manifestos{servidor.Local()};
          for (const auto& [ordem, backup] : servidor.Backups()) {
            manifestos.push_back(servidor.Em(backup));
          }
          std::set<std::string> nomeados;
          for (const auto& caminho : manifestos) {
            andamento.Sinal();
            const auto lido = plataforma::LeInicioSeExiste(caminho, kLimiteManifesto);
            // One manifest unread, or gone since the listing, gives up the whole pruning: the
            // files that only it names would otherwise look unused and be deleted.
            if (!lido || !lido.valor()) return std::nullopt;
            const auto manifesto = LeManifesto(*lido.valor());
            if (!manifesto) return std::nullopt;
            for (const auto& arquivo : manifesto.valor().arquivos) nomeados.insert(arquivo.sha256);
          }
          return nomeados;
        },
        prazo_);
    if (vivos && *vivos) deposito_.Poda(**vivos);
  }

  std::u16string SemResposta() const {
    return u"o servidor parou de responder. Nada foi publicado.";
  }
  void Posiciona(int posicao) {
    vista_.PosicionaBarra(posicao);
    vista_.Bombeia();
  }
  void Mostra(const std::u16string& texto) {
    vista_.MostraTexto(texto);
    vista_.Bombeia();
  }
  // The one place where the prefix is added, so callers pass their text without it. What the view
  // shows last and what the result carries are the same text.
  Conclusao Fim(Desfecho desfecho, const std::u16string& texto) {
    Mostra(prefixo_ + texto);
    return {desfecho, prefixo_ + texto};
  }
  // A failure once the manifest's copy began: what is left of it goes.
  Conclusao Falha(const std::u16string& texto) {
    // Only for failures before the exchange; once `Troca` has succeeded, the steps use `Fim`.
    manifestos_.ApagaEnviado();
    return Fim(Desfecho::Falhou, texto);
  }

  VistaAtualizacao& vista_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const Pedido pedido_;
  const std::chrono::seconds prazo_;
  const fs::path origem_;
  const int backups_;
  // The server directory as the manifests' publication, as the main file's own, and its files.
  DiretorioDePublicacao manifestos_;
  // Used only to look at what stands under the main file's own name; nothing is published through
  // it.
  DiretorioDePublicacao programa_;
  DepositoDeArquivos deposito_;
  const std::u16string prefixo_;
  Manifesto manifesto_;
  std::string texto_;
  std::string resumo_;
  // Files actually sent by this run, not those found already on the server.
  std::size_t enviados_ = 0;
  bool primeira_ = false;
  // The main file stood published alone.
  bool umArquivo_ = false;
  std::optional<plataforma::Versao> versaoNova_;
  std::optional<plataforma::Versao> versaoAnterior_;
  // What the server has in place as far as this run knows: the previous version after the
  // comparison, the new one after the exchange.
  std::optional<plataforma::Versao> versaoEmUso_;
  std::optional<fs::path> backup_;
};

}  // namespace

Conclusao PublicaDiretorio(const Parametros& parametros, const Pedido& pedido,
                           VistaAtualizacao& vista) {
  return PublicacaoDeDiretorio(parametros, pedido, vista).Executa();
}

}  // namespace nucleo
