#include "Publicacao.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "Aguarda.h"
#include "Arquivos.h"
#include "ComPrazo.h"
#include "CopiaDoServidor.h"
#include "DiretorioLocal.h"
#include "Programa.h"
#include "Resumo.h"
#include "ResumoPublicado.h"
#include "Texto.h"
#include "Textos.h"
#include "Versao.h"

namespace nucleo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How often a step that workstations hold back is tried again.
constexpr auto kVoltaEmUso = 250ms;

class Publicacao {
 public:
  Publicacao(const Parametros& parametros, const std::u16string& origem, VistaAtualizacao& vista)
      : vista_(vista),
        F_(parametros.Arquivo),
        nservidor_(parametros.Servidor),
        origem_(plataforma::CaminhoDeTexto(origem)),
        backups_(parametros.Backups),
        prazo_(std::chrono::seconds(std::clamp(parametros.Prazo, 1, kPrazoMaximo))),
        servidor_(nservidor_, F_),
        publicando_(CaminhoEm(nservidor_, F_ + u".publicando")),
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
    const auto lido = Aguarda(vista_, [&]() -> Resultado<std::string> {
      if (!plataforma::ArquivoExiste(origem_)) return Erro{};
      auto resumo = plataforma::Sha256DoArquivo(origem_);
      if (resumo) versaoNova_ = plataforma::VersaoDoArquivo(origem_);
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

    const auto diretorio = AguardaComPrazo(
        vista_,
        [dir = plataforma::CaminhoDeTexto(nservidor_)](Andamento&) {
          return plataforma::DiretorioExiste(dir);
        },
        prazo_);
    if (!diretorio) return Fim(Desfecho::Recusado, NaoRespondeu());
    if (nservidor_.empty() || !*diretorio) {
      return Fim(Desfecho::Recusado, u"caminho do servidor não encontrado: " + nservidor_);
    }
    auto trava = TomaTrava();
    if (!trava) return Fim(Desfecho::Recusado, trava.erro().descricao);
    trava_ = std::move(trava).valor();

    // The copy, to a name of its own, flushed to the server's disk.
    Posiciona(5);
    const std::u16string copiando = u"Publicando " + F_ + u"...";
    Mostra(copiando);
    const auto copiou = CopiaDoServidor(vista_, {origem_, publicando_, F_, copiando, prazo_});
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
    const auto conferido = AguardaComPrazo(
        vista_,
        [caminho = publicando_](Andamento& andamento) {
          return plataforma::Sha256DoArquivo(caminho, [&] { andamento.Sinal(); });
        },
        prazo_);
    if (!conferido) {
      return Falha(u"o servidor parou de responder ao conferir a cópia. Nada foi publicado.");
    }
    if (!*conferido || conferido->valor() != resumo) {
      return Falha(u"a cópia no servidor não confere com o original. Nada foi publicado.");
    }

    // The version being replaced, and the swap: one step for the workstations, the previous
    // version kept under a backup name.
    const auto anterior = AguardaComPrazo(
        vista_,
        [atual = servidor_.Local()](Andamento&) { return plataforma::VersaoDoArquivo(atual); },
        prazo_);
    if (anterior) versaoAnterior_ = *anterior;
    versaoEmUso_ = versaoAnterior_;
    Posiciona(8);
    const auto trocou = Troca();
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

    // The digest beside it, and the backups beyond those to keep.
    Posiciona(9);
    const auto gravou = AguardaComPrazo(
        vista_,
        [caminho = CaminhoEm(nservidor_, NomeResumo(F_)),
         linha = resumo + "  " + plataforma::ParaUtf8(F_) + "\n"](Andamento&) {
          return plataforma::SubstituiArquivo(caminho, linha);
        },
        prazo_);
    if (!gravou || !*gravou) {
      return Fim(Desfecho::Falhou,
                 u"a versão nova foi publicada, mas o resumo " + NomeResumo(F_) +
                     u" não pôde ser gravado" +
                     (gravou ? u": " + Motivo(gravou->erro()) : u" (o servidor não respondeu)") +
                     u"; as estações vão recusá-la até que ele seja gravado.");
    }
    if (backups_ > 0 && backup_) {
      [[maybe_unused]] const auto podou = AguardaComPrazo(
          vista_,
          [dir = servidor_, backups = backups_, feito = *backup_](Andamento&) {
            dir.AnotaBackup(plataforma::TextoDeCaminho(feito.filename()));
            dir.Poda(backups, feito);
            return true;
          },
          prazo_);
    }
    Posiciona(10);
    std::u16string texto =
        versaoNova_ ? u"versão " + plataforma::TextoDaVersao(*versaoNova_) + u" publicada"
                    : u"nova cópia publicada";
    if (versaoAnterior_) texto += u" (antes: " + plataforma::TextoDaVersao(*versaoAnterior_) + u")";
    return Fim(Desfecho::Atualizado, texto + u" em " + nservidor_ + u".");
  }

  // The new copy in the published one's place, tried again while workstations hold the file (on
  // Windows a file being copied cannot be replaced), for up to six deadlines; nothing when the
  // server stopped answering.
  std::optional<Resultado<fs::path>> Troca() {
    const plataforma::DataHora agora = plataforma::AgoraLocal();
    bool disse = false;
    return AguardaComPrazo(
        vista_,
        [novo = publicando_, dir = servidor_, agora,
         limite = kPrazosDaCopia * prazo_](Andamento& andamento) -> Resultado<fs::path> {
          const auto ate = std::chrono::steady_clock::now() + limite;
          const fs::path backup = dir.NovoBackup(agora);
          for (;;) {
            auto trocou = plataforma::SubstituiGuardando(novo, dir.Local(), backup);
            andamento.Sinal();
            // The first publication has no previous version to keep.
            if (trocou) return plataforma::ArquivoExiste(backup) ? backup : fs::path();
            if (!plataforma::EmUsoPorOutros(trocou.erro()) ||
                std::chrono::steady_clock::now() >= ate || andamento.Desistiu()) {
              // What a try kept of the previous version goes, once that version is still in
              // place.
              if (plataforma::ArquivoExiste(dir.Local())) {
                [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(backup);
              }
              return trocou.erro();
            }
            andamento.copiando = true;
            andamento.Sinal(true);
            std::this_thread::sleep_for(kVoltaEmUso);
          }
        },
        [&](const Andamento& andamento) {
          if (andamento.copiando && !disse) {
            disse = true;
            Mostra(u"Aguardando as estações que estão copiando o " + F_ + u"...");
          }
          return andamento.SemSinalHa() < prazo_;
        });
  }

  Resultado<std::optional<plataforma::Trava>> TomaTrava() {
    using Tentativa = Resultado<std::optional<plataforma::Trava>>;
    bool disse = false;
    auto resultado = AguardaComPrazo(
        vista_,
        [arquivo = CaminhoEm(nservidor_, std::u16string(kNomeTravaPublicacao)),
         F = F_](Andamento& andamento) -> Tentativa {
          return EsperaTrava(
              arquivo, kEsperaOutraPublicacao,
              [&] {
                andamento.copiando = true;
                andamento.Sinal(true);
              },
              [&] {
                andamento.Sinal();
                return andamento.Desistiu();
              },
              u"outra publicação do " + F + u" está em andamento.");
        },
        [&](const Andamento& andamento) {
          if (andamento.copiando && !disse) {
            disse = true;
            Mostra(u"Aguardando outra publicação do " + F_ + u"...");
          }
          return andamento.SemSinalHa() < prazo_;
        });
    if (!resultado) return Erro{NaoRespondeu()};
    return std::move(*resultado);
  }

  std::u16string NaoRespondeu() const {
    return u"o servidor não respondeu em " + Numero(static_cast<std::uint64_t>(prazo_.count())) +
           u" s: " + nservidor_;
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
    [[maybe_unused]] const auto apagou = AguardaComPrazo(
        vista_, [caminho = publicando_](Andamento&) { return plataforma::ApagaArquivo(caminho); },
        prazo_);
    return Fim(Desfecho::Falhou, texto);
  }

  VistaAtualizacao& vista_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const fs::path origem_;
  const int backups_;
  const std::chrono::seconds prazo_;
  // The server directory, seen as the directory of the published program and its backups.
  const DiretorioLocal servidor_;
  const fs::path publicando_;
  const std::u16string prefixo_;
  std::optional<plataforma::Trava> trava_;
  std::optional<plataforma::Versao> versaoNova_;
  std::optional<plataforma::Versao> versaoAnterior_;
  std::optional<plataforma::Versao> versaoEmUso_;
  std::optional<fs::path> backup_;
};

}  // namespace

Conclusao Publica(const Parametros& parametros, const std::u16string& origem,
                  VistaAtualizacao& vista) {
  return Publicacao(parametros, origem, vista).Executa();
}

}  // namespace nucleo
