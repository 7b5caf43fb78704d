#include "nucleo/atualizacao/CorridaDeManifesto.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/atualizacao/Instancias.h"
#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/ComPrazo.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/diretorio/DiretorioLocal.h"
#include "nucleo/diretorio/Manifesto.h"
#include "nucleo/diretorio/TrocaDeArquivos.h"
#include "nucleo/servidor/CopiaDoServidor.h"
#include "nucleo/servidor/DepositoDeArquivos.h"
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

// The names the run keeps beside the program: no file of a manifest may take one of them.
bool NomeDoAtualizador(const std::u16string& F, const std::string& caminho) {
  const std::u16string nome = plataforma::DeUtf8(caminho);
  return nome == NomeDoRegistroInstalado(F) || nome == NomeDoRegistroNovo(F) ||
         nome == NomeDaTroca(F) || nome == NomeOrigem(NomeDoRegistroInstalado(F)) ||
         nome.ends_with(u".atualizador-novo");
}

class CorridaDeManifesto {
 public:
  CorridaDeManifesto(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo,
                     const std::function<bool(int)>& fecha)
      : vista_(vista),
        modo_(modo),
        fecha_(fecha),
        F_(parametros.Arquivo),
        chave_(parametros.Chave),
        prazo_(std::chrono::seconds(PrazoDe(parametros))),
        local_(plataforma::CaminhoDeTexto(parametros.Local)),
        registro_(parametros.Local, NomeDoRegistroInstalado(parametros.Arquivo)),
        deposito_(parametros.Servidor, parametros.Arquivo, prazo_, vista),
        noServidor_(CaminhoEm(parametros.Servidor, NomeManifesto(parametros.Arquivo))) {}

  Conclusao Executa() {
    try {
      return Corre();
    } catch (const std::exception& e) {
      ApagaPreparados();
      return Termina(Desfecho::Falhou,
                     u"Não foi possível atualizar o " + F_ + u": " + plataforma::DeUtf8(e.what()));
    }
  }

 private:
  Conclusao Corre() {
    if (auto fim = Repara()) return *fim;
    if (auto fim = SeJaAtualizado()) return *fim;
    if (auto fim = LeOManifesto()) return *fim;
    if (auto fim = Planeja()) return *fim;
    if (auto fim = CopiaOsNovos()) return *fim;
    deixadoAberto_ = fecha_(8);
    if (auto fim = Troca()) return *fim;
    return Conclui();
  }

  // What a switch cut short left: one whole version again, before anything else.
  std::optional<Conclusao> Repara() {
    if (!chave_.empty()) {
      return Termina(Desfecho::Recusado,
                     u"O " + F_ +
                         u" no servidor é um programa de muitos arquivos, que esta versão ainda "
                         u"não instala com a Chave= das configurações. Nada foi feito.");
    }
    const auto reparo = Aguarda(vista_, [&] { return ReparaTroca(local_, F_); });
    if (!reparo) return std::nullopt;
    if (!*reparo) {
      return Termina(Desfecho::Falhou, u"A atualização anterior do " + F_ +
                                           u" foi interrompida, e não foi possível restaurar a "
                                           u"versão anterior (" +
                                           Motivo(reparo->erro()) + u").");
    }
    Mostra(u"A atualização anterior do " + F_ +
           (reparo->valor().voltou
                ? std::u16string(u" foi interrompida; a versão anterior foi restaurada.")
                : std::u16string(
                      u" foi interrompida depois de instalar a versão nova, que foi mantida.")));
    return std::nullopt;
  }

  // An unattended run leaves a current program alone: one look at the manifest on the server,
  // against what the run that installed it recorded, and every file of it still here at its size.
  std::optional<Conclusao> SeJaAtualizado() {
    Posiciona(4);
    const auto estado = AguardaComPrazo(
        vista_, [m = noServidor_](Andamento&) { return plataforma::EstadoDoArquivo(m); }, prazo_);
    if (!estado) return Termina(Desfecho::Recusado, SemResposta());
    if (!*estado) {
      return Termina(Desfecho::Recusado, u"Não foi possível ler o " + NomeManifesto(F_) +
                                             u" no servidor: " + Motivo(estado->erro()));
    }
    estado_ = estado->valor();
    if (!modo_.pulaSeAtualizado) return std::nullopt;
    const bool atual = Aguarda(vista_, [&] {
      const auto registro = plataforma::EstadoDoArquivo(registro_.Local());
      if (!registro) return false;
      const auto origem = registro_.Origem(registro.valor());
      if (!origem || origem->tamanho != estado_.tamanho ||
          origem->modificado != estado_.modificado) {
        return false;
      }
      const auto texto = plataforma::LeInicioSeExiste(registro_.Local(), kLimiteManifesto);
      if (!texto || !texto.valor()) return false;
      const auto instalado = LeManifesto(*texto.valor());
      if (!instalado) return false;
      for (const auto& arquivo : instalado.valor().arquivos) {
        const auto tamanho = plataforma::TamanhoArquivo(NoDiretorio(local_, arquivo.caminho));
        if (!tamanho || tamanho.valor() != arquivo.tamanho) return false;
      }
      return true;
    });
    if (!atual) return std::nullopt;
    return JaAtualizado();
  }

  Conclusao JaAtualizado() {
    Posiciona(10);
    const auto versao = Aguarda(vista_, [&] {
      return plataforma::VersaoDoArquivo(local_ / plataforma::CaminhoDeTexto(F_));
    });
    return Termina(Desfecho::JaAtualizado,
                   u"O " + F_ + u" já está atualizado" +
                       (versao ? u" (versão " + plataforma::TextoDaVersao(*versao) + u")" : u"") +
                       u".");
  }

  // The manifest, read within its bound and refused whole where any line is at fault.
  std::optional<Conclusao> LeOManifesto() {
    const auto lido = AguardaComPrazo(
        vista_,
        [m = noServidor_](Andamento&) {
          return plataforma::LeInicioSeExiste(m, kLimiteManifesto + 1);
        },
        prazo_);
    if (!lido) return Termina(Desfecho::Recusado, SemResposta());
    const std::u16string nome = NomeManifesto(F_);
    if (!*lido || !lido->valor()) {
      return Termina(Desfecho::Recusado,
                     u"Não foi possível ler o " + nome + u" no servidor" +
                         (*lido ? std::u16string(u".") : u": " + Motivo(lido->erro())));
    }
    auto manifesto = LeManifesto(*lido->valor());
    if (!manifesto) {
      return Termina(Desfecho::Recusado, u"O " + nome + u" no servidor foi recusado: " +
                                             Motivo(manifesto.erro()) + u". Nada foi feito.");
    }
    manifesto_ = std::move(manifesto).valor();
    texto_ = std::move(*lido->valor());
    if (manifesto_.Acha(plataforma::ParaUtf8(F_)) == nullptr) {
      return Termina(Desfecho::Recusado,
                     u"O " + nome + u" no servidor não tem o " + F_ + u". Nada foi feito.");
    }
    for (const auto& arquivo : manifesto_.arquivos) {
      if (NomeDoAtualizador(F_, arquivo.caminho)) {
        return Termina(Desfecho::Recusado, u"O " + nome + u" no servidor nomeia " +
                                               plataforma::DeUtf8(arquivo.caminho) +
                                               u", um arquivo do Atualizador. Nada foi feito.");
      }
    }
    return std::nullopt;
  }

  // What changes: each file of the manifest whose content here differs (read again here, whatever
  // any record says), and each file the version in place had that the new one does not.
  std::optional<Conclusao> Planeja() {
    Posiciona(5);
    Mostra(u"Atualizando arquivo " + F_);
    mudancas_ = Aguarda(vista_, [&] {
      std::vector<Mudanca> mudancas;
      for (const auto& arquivo : manifesto_.arquivos) {
        const fs::path lugar = NoDiretorio(local_, arquivo.caminho);
        const auto tamanho = plataforma::TamanhoArquivo(lugar);
        if (tamanho && tamanho.valor() == arquivo.tamanho) {
          const auto resumo = plataforma::Sha256DoArquivo(lugar);
          if (resumo && resumo.valor() == arquivo.sha256) continue;
        }
        mudancas.push_back({tamanho ? Mudanca::Tipo::Muda : Mudanca::Tipo::Novo, arquivo.caminho});
      }
      const auto texto = plataforma::LeInicioSeExiste(registro_.Local(), kLimiteManifesto);
      if (texto && texto.valor()) {
        if (const auto instalado = LeManifesto(*texto.valor())) {
          for (const auto& arquivo : instalado.valor().arquivos) {
            if (manifesto_.Acha(arquivo.caminho) == nullptr) {
              mudancas.push_back({Mudanca::Tipo::Sai, arquivo.caminho});
            }
          }
        }
      }
      return mudancas;
    });
    anterior_ = Aguarda(vista_, [&] {
      return plataforma::VersaoDoArquivo(local_ / plataforma::CaminhoDeTexto(F_));
    });
    if (mudancas_.empty()) {
      // The files are the version: only the record was missing.
      [[maybe_unused]] const bool anotou = Aguarda(vista_, [&] { return Registra(); });
      return JaAtualizado();
    }
    return std::nullopt;
  }

  // Each new file beside the one it replaces, checked against the manifest.
  std::optional<Conclusao> CopiaOsNovos() {
    Posiciona(6);
    for (const auto& m : mudancas_) {
      if (m.tipo == Mudanca::Tipo::Sai) continue;
      const auto* arquivo = manifesto_.Acha(m.caminho);
      const std::u16string caminho = plataforma::DeUtf8(m.caminho);
      const fs::path preparado = Preparado(local_, m.caminho);
      if (auto criou = Aguarda(vista_, [&] { return CriaPais(local_, preparado); }); !criou) {
        return Falha(u"Falha ao copiar o " + caminho + u": " + Motivo(criou.erro()));
      }
      preparados_.push_back(preparado);
      const std::u16string copiando = u"Atualizando " + caminho + u"...";
      vista_.PosicionaBarra(7);
      Mostra(copiando);
      const auto copiou =
          CopiaDoServidor(vista_, {deposito_.Caminho(arquivo->sha256),
                                   preparado,
                                   caminho,
                                   copiando,
                                   prazo_,
                                   {},
                                   plataforma::LimiteDaCopia{arquivo->tamanho, true}});
      if (!copiou) {
        return Falha(u"O servidor parou de responder durante a cópia do " + caminho);
      }
      if (!*copiou) return Falha(u"Falha ao copiar o " + caminho + u": " + Motivo(copiou->erro()));
      const auto resumo = Aguarda(vista_, [&] { return plataforma::Sha256DoArquivo(preparado); });
      if (!resumo || resumo.valor() != arquivo->sha256) {
        return Falha(u"O " + caminho + u" copiado não confere com o manifesto (SHA-256)");
      }
      ++copiados_;
    }
    const fs::path principal = Preparado(local_, plataforma::ParaUtf8(F_));
    nova_ = Aguarda(vista_, [&] {
      return plataforma::ArquivoExiste(principal) ? plataforma::VersaoDoArquivo(principal)
                                                  : anterior_;
    });
    return std::nullopt;
  }

  // The switch, in one journaled step; its failure has put the previous version back.
  std::optional<Conclusao> Troca() {
    Posiciona(9);
    const auto trocou = Aguarda(vista_, [&] {
      return TrocaArquivos(local_, F_, mudancas_, texto_, plataforma::AgoraLocal());
    });
    if (!trocou) {
      const bool pendente = Aguarda(vista_, [&] {
        return plataforma::ArquivoExiste(local_ / plataforma::CaminhoDeTexto(NomeDaTroca(F_)));
      });
      ApagaPreparados();
      return Termina(Desfecho::Falhou,
                     u"Falha ao atualizar o " + F_ + u": " + Motivo(trocou.erro()) +
                         (pendente ? u". A próxima execução vai restaurar a versão anterior."
                                   : u". A versão anterior foi mantida."));
    }
    preparados_.clear();
    [[maybe_unused]] const bool anotou = Aguarda(vista_, [&] { return Registra(false); });
    return std::nullopt;
  }

  Conclusao Conclui() {
    Posiciona(10);
    if (deixadoAberto_) Mostra(TextoDeDeixadoAberto(F_));
    Mostra(u"Versão instalada: " +
           (nova_ ? plataforma::TextoDaVersao(*nova_) : std::u16string(u"sem versão")) +
           (anterior_ ? u" (anterior: " + plataforma::TextoDaVersao(*anterior_) + u")" : u"") +
           u"; " + Numero(copiados_) + u" de " + Numero(manifesto_.arquivos.size()) +
           u" arquivos copiados.");
    Conclusao fim = Termina(Desfecho::Atualizado, u"Arquivo " + F_ + u" Atualizado com sucesso!");
    if (nova_) fim.versaoServidor = plataforma::TextoDaVersao(*nova_);
    return fim;
  }

  // The record of the version in place (written here when `registro`, as the switch does
  // otherwise) and of the manifest's state on the server, for the next start to tell it current.
  bool Registra(bool registro = true) {
    if (registro && !plataforma::SubstituiArquivo(registro_.Local(), texto_)) return false;
    registro_.AnotaOrigem(OrigemDaCopia{estado_.tamanho, estado_.modificado, {}, {}});
    return true;
  }

  void ApagaPreparados() {
    for (const auto& preparado : preparados_) {
      [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(preparado);
    }
    preparados_.clear();
  }

  // A failure before the switch: nothing here changed but the copies beside the files.
  Conclusao Falha(const std::u16string& texto) {
    ApagaPreparados();
    return Termina(Desfecho::Falhou, texto + u". A versão anterior foi mantida.");
  }
  std::u16string SemResposta() const {
    return u"O servidor não respondeu a tempo ao ler o " + NomeManifesto(F_) + u".";
  }
  void Posiciona(int posicao) {
    vista_.PosicionaBarra(posicao);
    vista_.Bombeia();
  }
  void Mostra(const std::u16string& texto) {
    vista_.MostraTexto(texto);
    vista_.Bombeia();
  }
  Conclusao Termina(Desfecho desfecho, const std::u16string& texto) {
    Mostra(texto);
    return {desfecho, texto};
  }

  VistaAtualizacao& vista_;
  const Modo& modo_;
  const std::function<bool(int)>& fecha_;
  const std::u16string F_;
  const std::u16string chave_;
  const std::chrono::seconds prazo_;
  const fs::path local_;
  // The record of the version in place ("F.manifesto" here), with what it came from beside it.
  const DiretorioLocal registro_;
  DepositoDeArquivos deposito_;
  const fs::path noServidor_;
  plataforma::EstadoArquivo estado_;
  Manifesto manifesto_;
  std::string texto_;
  std::vector<Mudanca> mudancas_;
  std::vector<fs::path> preparados_;
  std::size_t copiados_ = 0;
  bool deixadoAberto_ = false;
  std::optional<plataforma::Versao> anterior_;
  std::optional<plataforma::Versao> nova_;
};

}  // namespace

std::optional<bool> PublicadoEmMuitosArquivos(const Parametros& parametros,
                                              VistaAtualizacao& vista) {
  if (EhEnderecoDaWeb(parametros.Servidor) || parametros.Arquivo.empty()) return false;
  return AguardaComPrazo(
      vista,
      [programa = CaminhoEm(parametros.Servidor, parametros.Arquivo),
       manifesto = CaminhoEm(parametros.Servidor, NomeManifesto(parametros.Arquivo))](Andamento&) {
        return !plataforma::ArquivoExiste(programa) && plataforma::ArquivoExiste(manifesto);
      },
      std::chrono::seconds(PrazoDe(parametros)));
}

Conclusao CorreManifesto(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo,
                         const std::function<bool(int posicao)>& fecha) {
  return CorridaDeManifesto(parametros, vista, modo, fecha).Executa();
}

}  // namespace nucleo
