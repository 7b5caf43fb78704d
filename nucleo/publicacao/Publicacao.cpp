#include "nucleo/publicacao/Publicacao.h"

#include <algorithm>
#include <chrono>

#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/ComPrazo.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/configuracoes/NomeArquivo.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "nucleo/publicacao/AssinaturaDaPublicacao.h"
#include "nucleo/publicacao/TextoDaPublicacao.h"
#include "nucleo/publicacao/VoltaDaPublicacao.h"
#include "nucleo/servidor/CopiaDoServidor.h"
#include "nucleo/servidor/DiretorioDePublicacao.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "nucleo/servidor/ResumoPublicado.h"
#include "nucleo/servidor/Servidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"
#include "plataforma/Versao.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;

class Publicacao {
 public:
  Publicacao(const Parametros& parametros, const Pedido& pedido, VistaAtualizacao& vista)
      : vista_(vista),
        F_(parametros.Arquivo),
        nservidor_(parametros.Servidor),
        pedido_(pedido),
        prazo_(std::chrono::seconds(PrazoDe(parametros))),
        origem_(plataforma::CaminhoDeTexto(pedido.origem)),
        backups_(parametros.Backups),
        destino_(parametros, vista),
        assinatura_(F_, nservidor_, prazo_, destino_, vista),
        prefixo_(u"Publicação do " + F_ + u": ") {}

  Conclusao Executa() {
    Conclusao conclusao = [&] {
      try {
        return Corre();
      } catch (const std::exception& e) {
        return Fim(Desfecho::Falhou, u"não foi possível publicar: " + plataforma::DeUtf8(e.what()) +
                                         u". Nada foi publicado.");
      }
    }();
    // Both versions are the server's, as the command left it: a refused file is named only in
    // the text.
    if (versaoEmUso_) {
      conclusao.versao = plataforma::TextoDaVersao(*versaoEmUso_);
      conclusao.versaoServidor = conclusao.versao;
    }
    conclusao.causa = CausaDaPublicacao(conclusao.desfecho, pedido_.voltar || voltando_);
    return conclusao;
  }

 private:
  // The publication, a stage at a time; each stage ends it (a refusal, a failure, nothing to do)
  // or hands on to the next.
  Conclusao Corre() {
    if (auto fim = ConfereOPedido()) return *fim;
    if (auto fim = LeOArquivo()) return *fim;
    if (auto fim = ComparaComOPublicado()) return *fim;
    if (auto fim = EnviaEConfere()) return *fim;
    if (auto fim = PoeNoLugar()) return *fim;
    return GravaOQueVaiAoLado();
  }

  // The file name, the key of /assinar, the backup going back publishes, and that a backup is a
  // regular file: all before anything is read.
  std::optional<Conclusao> ConfereOPedido() {
    Posiciona(1);
    Mostra(u"Preparando a publicação do " + F_);
    if (F_.empty()) return Fim(Desfecho::Recusado, u"informe o nome do arquivo nas configurações.");
    if (NomeComCaminho(F_)) {
      return Fim(Desfecho::Recusado, u"o nome do arquivo não pode conter caminho: " + F_);
    }
    // The key that signs it, read before anything is touched (going back chooses by it).
    if (!pedido_.assinatura.empty()) {
      if (const auto recusa = assinatura_.LeChave(pedido_.assinatura)) {
        return Fim(Desfecho::Recusado, *recusa);
      }
    }
    if (pedido_.voltar) {
      if (auto escolheu = EscolheOBackup(); !escolheu) {
        return Fim(Desfecho::Recusado, escolheu.erro().descricao);
      }
    }
    // Going back is publishing one of the server's own backups, however it is named: only a
    // regular file there, never a link, a device or a pipe a writer put under a backup's name.
    voltando_ = pedido_.voltar || BackupDoServidor(origem_, F_, nservidor_);
    if (voltando_) {
      if (auto comum = Aguarda(vista_, [o = origem_] { return plataforma::ArquivoComum(o); });
          !comum) {
        return Fim(Desfecho::Recusado, u"o backup " +
                                           plataforma::TextoDeCaminho(origem_.filename()) +
                                           u" não foi lido (" + Motivo(comum.erro()) +
                                           u"); ele não foi publicado de novo. Nada foi feito.");
      }
    }
    return std::nullopt;
  }

  // The file given, read whole once here (its digest is what the server's copy must match), and
  // what it must be to be published: a backup this key signed, a program.
  std::optional<Conclusao> LeOArquivo() {
    std::uint64_t tamanho = 0;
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
    resumo_ = lido.valor();
    tamanho_ = tamanho;
    // Going back signed signs only bytes that this key signed when they were published: a file a
    // writer put among the backups is never signed.
    if (assinatura_.Chave() && voltando_ && !pedido_.forcar &&
        !assinatura_.BackupAssinado(plataforma::TextoDeCaminho(origem_.filename()), resumo_,
                                    tamanho_)) {
      return Fim(Desfecho::Recusado, u"o backup " + plataforma::TextoDeCaminho(origem_.filename()) +
                                         u" não tem a assinatura desta chave; ele não foi "
                                         u"publicado de novo. Nada foi feito.");
    }
    // What the workstations would run must be a program; one of the server's own backups was
    // published once already.
    if (!pedido_.forcar && !voltando_ && NomeDePrograma(F_)) {
      const auto programa =
          Aguarda(vista_, [o = origem_] { return plataforma::TemCabecalhosDePrograma(o); });
      if (!programa) {
        return Fim(Desfecho::Recusado,
                   u"o arquivo " + nomeOrigem +
                       u" não é um programa do Windows (não tem os cabeçalhos MZ e PE); para "
                       u"publicá-lo assim mesmo, use /forcar. Nada foi feito.");
      }
    }
    return std::nullopt;
  }

  // The server's checks and lock, and what stands published: this same file (nothing to do, or a
  // statement renewed), another (which this one may replace), or nothing yet.
  std::optional<Conclusao> ComparaComOPublicado() {
    if (auto conferiu = destino_.ConfereUmArquivo(); !conferiu) {
      return Fim(Desfecho::Recusado, conferiu.erro().descricao);
    }
    if (auto trava = destino_.TomaTrava(); !trava) {
      return Fim(Desfecho::Recusado, trava.erro().descricao);
    }
    // A first publication says so: a mistyped name shows.
    const auto publicado = destino_.Compara(resumo_, tamanho_);
    if (!publicado) return Fim(Desfecho::Recusado, destino_.NaoRespondeu());
    // Signing on from a statement a clock far ahead dated would carry its number on: on purpose
    // only.
    if (assinatura_.Chave() && !pedido_.forcar) {
      if (auto futuro = NoFuturo(*assinatura_.Chave(), destino_.DeclaracaoPublicada())) {
        return Fim(Desfecho::Recusado, *futuro);
      }
    }
    if (*publicado == DiretorioDePublicacao::JaPublicado::Este) {
      versaoEmUso_ = versaoNova_;
      // Signing the file in place again renews its statement, and touches nothing else.
      if (assinatura_.Chave() &&
          (pedido_.validade > 0 ||
           !assinatura_.Chave()->EmVigor(destino_.DeclaracaoPublicada(), F_, resumo_, tamanho_))) {
        return RenovaAssinatura(resumo_);
      }
      return Fim(Desfecho::JaAtualizado,
                 u"o " + F_ + u" publicado já é este arquivo. Nada foi feito.");
    }
    primeira_ = *publicado == DiretorioDePublicacao::JaPublicado::Nada;
    // The version being replaced: an older one comes back only by going back.
    versaoAnterior_ = destino_.VersaoPublicada();
    versaoEmUso_ = versaoAnterior_;
    return PodeSubstituir();
  }

  // Whether this file may replace the one in place: never unsigned over signed, nor older, but on
  // purpose.
  std::optional<Conclusao> PodeSubstituir() {
    // An unsigned publication over a signed one would have every workstation with the key refuse
    // it: only on purpose.
    if (!assinatura_.Chave() && !pedido_.forcar && !primeira_) {
      if (const auto declaracao = destino_.DeclaracaoPublicada()) {
        if (const auto lida = LeDeclaracao(*declaracao)) {
          return Fim(Desfecho::Recusado,
                     TextoDeSemAssinaturaSobreAssinada(lida->declaracao.numero));
        }
      }
    }
    // Under a key, what stands on the server counts only where this key signed it: a writer's file
    // in place never blocks the administrator's version.
    if (assinatura_.Chave() && !primeira_ && !assinatura_.PublicadoAssinado()) {
      semAssinaturaNoServidor_ = true;
    }
    if (!pedido_.forcar && !voltando_ && !semAssinaturaNoServidor_ && versaoNova_ &&
        versaoAnterior_ && *versaoNova_ < *versaoAnterior_) {
      return Fim(Desfecho::Recusado, TextoDeVersaoAnterior(*versaoNova_, *versaoAnterior_));
    }
    return std::nullopt;
  }

  // The copy, to a name of its own, flushed to the server's disk; read back from the server (a
  // copy the share damaged is never published); and given a time of its own (a build of the same
  // size is never taken for the one in place).
  std::optional<Conclusao> EnviaEConfere() {
    Posiciona(5);
    const std::u16string copiando = u"Publicando " + F_ + u"...";
    Mostra(copiando);
    const auto copiou = destino_.Envia(origem_, copiando);
    if (!copiou) {
      return Fim(Desfecho::Falhou,
                 u"o servidor parou de responder durante a cópia. Nada foi publicado.");
    }
    if (!*copiou) return Falha(copiou->erro().descricao + u". Nada foi publicado.");
    if (MudouDuranteACopia(copiou->valor())) {
      return Falha(u"o arquivo " + plataforma::TextoDeCaminho(origem_) +
                   u" foi alterado durante a cópia. Nada foi publicado.");
    }
    Posiciona(7);
    Mostra(u"Conferindo a cópia do " + F_ + u" no servidor...");
    const auto conferido = destino_.ResumoDoEnviado();
    if (!conferido) {
      return Falha(u"o servidor parou de responder ao conferir a cópia. Nada foi publicado.");
    }
    if (!*conferido || conferido->valor() != resumo_) {
      return Falha(u"a cópia no servidor não confere com o original. Nada foi publicado.");
    }
    const auto datou = destino_.DataDaPublicacao();
    if (!datou) return Falha(u"o servidor parou de responder. Nada foi publicado.");
    if (!*datou) {
      return Falha(u"não foi possível dar a data da publicação ao " + F_ + u": " +
                   Motivo(datou->erro()) + u". Nada foi publicado.");
    }
    return std::nullopt;
  }

  // The signed statement, made before anything changes (a signature that fails publishes
  // nothing); then the swap: one step for the workstations, the previous version kept under a
  // backup name.
  std::optional<Conclusao> PoeNoLugar() {
    if (!pedido_.assinatura.empty()) {
      auto assinou = Assina(resumo_, destino_.DeclaracaoPublicada());
      if (!assinou) return Falha(assinou.erro().descricao);
      declaracao_ = std::move(assinou).valor();
    }
    resumoAnterior_ = destino_.ResumoPublicado();
    declaracaoAnterior_ = destino_.DeclaracaoPublicada();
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
    versaoEmUso_ = versaoNova_;
    if (!trocou->valor().empty()) backup_ = trocou->valor();
    return std::nullopt;
  }

  // The digest and the statement beside the new version, the backups beyond those to keep, and
  // what the previous version had beside it kept with its backup.
  Conclusao GravaOQueVaiAoLado() {
    Posiciona(9);
    const auto gravou = destino_.GravaResumo(resumo_);
    if (!gravou || !*gravou) {
      return Fim(Desfecho::Falhou,
                 u"a versão nova foi publicada, mas o resumo " + NomeResumo(F_) +
                     u" não pôde ser gravado" +
                     (gravou ? u": " + Motivo(gravou->erro()) : u" (o servidor não respondeu)") +
                     u"; as estações vão recusá-la até que ele seja gravado.");
    }
    // Without a signature, the statement of another file goes.
    const auto declarou = destino_.GravaDeclaracao(declaracao_);
    if (!declarou || !*declarou) {
      return Fim(
          Desfecho::Falhou,
          u"a versão nova foi publicada, mas a assinatura " + NomeDeclaracao(F_) +
              (declaracao_.empty() ? u" anterior não pôde ser apagada" : u" não pôde ser gravada") +
              (declarou ? u": " + Motivo(declarou->erro()) : u" (o servidor não respondeu)") +
              u"; as estações com a chave vão recusá-la até que isso seja feito.");
    }
    const std::size_t apagados = backups_ > 0 && backup_ ? destino_.Poda(backups_, *backup_) : 0;
    if (backup_) destino_.AnotaResumoDoBackup(*backup_, resumoAnterior_);
    if (backup_ && declaracaoAnterior_) {
      destino_.GuardaDeclaracaoDoBackup(*backup_, *declaracaoAnterior_);
    }
    Posiciona(10);
    return Fim(Desfecho::Atualizado,
               TextoDaPublicacao({F_, nservidor_, primeira_, voltando_,
                                  plataforma::TextoDeCaminho(origem_.filename()), versaoNova_,
                                  versaoAnterior_, assinatura_.Assinada(), semAssinaturaNoServidor_,
                                  apagados, backups_}));
  }

  // Signing the file in place again renews its statement, and touches nothing else.
  Conclusao RenovaAssinatura(const std::string& resumo) {
    auto assinou = Assina(resumo, destino_.DeclaracaoPublicada());
    if (!assinou) return Fim(Desfecho::Falhou, assinou.erro().descricao);
    const auto declarou = destino_.GravaDeclaracao(assinou.valor());
    if (!declarou || !*declarou) {
      return Fim(
          Desfecho::Falhou,
          u"a assinatura " + NomeDeclaracao(F_) + u" não pôde ser gravada" +
              (declarou ? u": " + Motivo(declarou->erro()) : u" (o servidor não respondeu)") +
              u". Nada foi publicado.");
    }
    return Fim(Desfecho::Atualizado, u"o " + F_ + u" publicado já é este arquivo; " +
                                         TextoDaAssinatura(*assinatura_.Assinada()) +
                                         u" renovada.");
  }

  // The statement of this publication, signed.
  Resultado<std::string> Assina(const std::string& resumo,
                                const std::optional<std::string>& anterior) {
    return assinatura_.Assina({F_, tamanho_, resumo, versaoNova_, 0, 0, std::nullopt}, anterior,
                              pedido_.validade);
  }

  // The backup going back publishes, in `origem_`.
  Resultado<void> EscolheOBackup() {
    if (auto conferiu = destino_.ConfereUmArquivo(); !conferiu) return conferiu.erro();
    Mostra(u"Procurando a versão para onde voltar...");
    auto escolhido = BackupDaVolta(vista_, nservidor_, F_, pedido_.versao, assinatura_.Chave(),
                                   prazo_, destino_.NaoRespondeu());
    if (!escolhido) return escolhido.erro();
    origem_ = std::move(escolhido).valor();
    return {};
  }

  void Posiciona(int posicao) {
    vista_.PosicionaBarra(posicao);
    vista_.Bombeia();
  }
  void Mostra(const std::u16string& texto) {
    vista_.MostraTexto(texto);
    vista_.Bombeia();
  }
  Conclusao Fim(Desfecho desfecho, const std::u16string& texto) {
    Mostra(prefixo_ + texto);
    return {desfecho, prefixo_ + texto};
  }
  // A failure after the copy began: what is left of it goes.
  Conclusao Falha(const std::u16string& texto) {
    destino_.ApagaEnviado();
    return Fim(Desfecho::Falhou, texto);
  }

  VistaAtualizacao& vista_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const Pedido pedido_;
  const std::chrono::seconds prazo_;
  fs::path origem_;
  bool voltando_ = false;
  // The file given: its digest and size, as read once.
  std::string resumo_;
  std::uint64_t tamanho_ = 0;
  // Nothing stood published before it.
  bool primeira_ = false;
  // Its signed statement (empty without /assinar), and what stood beside the version it replaced.
  std::string declaracao_;
  std::optional<std::string> resumoAnterior_;
  std::optional<std::string> declaracaoAnterior_;
  // The file replaced was not one this key signed.
  bool semAssinaturaNoServidor_ = false;
  const int backups_;
  DiretorioDePublicacao destino_;
  // The key of /assinar, and what the statement said.
  AssinaturaDaPublicacao assinatura_;
  const std::u16string prefixo_;
  std::optional<plataforma::Versao> versaoNova_;
  std::optional<plataforma::Versao> versaoAnterior_;
  std::optional<plataforma::Versao> versaoEmUso_;
  std::optional<fs::path> backup_;
};

}  // namespace

Conclusao Publica(const Parametros& parametros, const Pedido& pedido, VistaAtualizacao& vista) {
  return Publicacao(parametros, pedido, vista).Executa();
}

}  // namespace nucleo
