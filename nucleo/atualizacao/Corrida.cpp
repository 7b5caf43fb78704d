#include "nucleo/atualizacao/Corrida.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "nucleo/atualizacao/CorridaDeManifesto.h"
#include "nucleo/atualizacao/Instancias.h"
#include "nucleo/comum/Aguarda.h"
#include "nucleo/comum/Textos.h"
#include "nucleo/servidor/Servidor.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"
#include "plataforma/Trava.h"
#include "plataforma/Versao.h"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPausaInicial = 1000ms;

// One run, from its parameters to its last text.
class Corrida {
 public:
  Corrida(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo)
      : vista_(vista),
        modo_(modo),
        parametros_(parametros),
        F_(parametros.Arquivo),
        nservidor_(parametros.Servidor),
        nlocal_(parametros.Local),
        backups_(parametros.Backups),
        // The record is read when a check of the server needs it, from this run's directory.
        servidor_(AbreServidor(parametros, vista, [this] { return dir_.AssinadaSob(chave_); })),
        dir_(nlocal_, F_),
        chave_(parametros.Chave) {}

  Conclusao Executa() {
    Conclusao conclusao = CorreSemExcecao();
    // The version in place, as the run leaves it: the new one, or the one kept.
    if (!emUso_) {
      try {
        emUso_ = Aguarda(vista_, [&] { return plataforma::VersaoDoArquivo(dir_.Local()); });
      } catch (const std::exception&) {
        emUso_.emplace();
      }
    }
    if (*emUso_) conclusao.versao = plataforma::TextoDaVersao(**emUso_);
    if (versaoServidor_) conclusao.versaoServidor = plataforma::TextoDaVersao(*versaoServidor_);
    // Still under the lock, where the run took it.
    if (modo_.aoConcluir) modo_.aoConcluir(conclusao);
    return conclusao;
  }

 private:
  // How far the run has got, for what a failure that no stage expected must undo.
  enum class Etapa {
    // The checks: nothing has been touched.
    Conferindo,
    // The running program may have been ended; the local directory is as it was.
    Fechando,
    // The local copy is being moved aside and the new one copied in.
    Copiando,
    // The new copy is in place.
    Concluida,
  };

  // The run, ended by its stage's failure where the system refuses a thread or the work throws (a
  // string that cannot be allocated): never by the end of the process.
  Conclusao CorreSemExcecao() {
    std::u16string motivo;
    try {
      return Corre();
    } catch (const std::exception& e) {
      motivo = plataforma::DeUtf8(e.what());
    } catch (...) {
      motivo = u"erro desconhecido";
    }
    try {
      return Inesperada(motivo);
    } catch (...) {
      return {Desfecho::Falhou, u"Falha ao atualizar o " + F_};
    }
  }

  Conclusao Inesperada(const std::u16string& motivo) {
    switch (etapa_) {
      case Etapa::Conferindo:
        return Recusa(u"Não foi possível atualizar o " + F_ + u": " + motivo);
      case Etapa::Fechando:
        return Falha(u"Não foi possível atualizar o " + F_ + u": " + motivo);
      case Etapa::Concluida:
        return {Desfecho::Atualizado, UltimoTexto()};
      case Etapa::Copiando:
        break;
    }
    // What a run cut short here leaves, mended at once as the next start would mend it, on this
    // thread: the previous version back under its name, no temporary copy, no record.
    const std::u16string falha = u"Falha ao copiar o " + F_ + u": " + motivo;
    const auto reparo = dir_.Repara();
    if (reparo && !reparo->restaurou) return Falha(falha + u". " + reparo->texto);
    return Falha(falha + (haviaCopia_ ? u". A versão anterior foi mantida." : u""));
  }

  // The stages, in their order; each answers how the run ends when it ends there.
  Conclusao Corre() {
    if (auto fim = Prepara()) return *fim;
    if (auto fim = TomaODiretorio()) return *fim;
    if (muitos_) return CorreOsMuitos();
    if (auto fim = SeJaAtualizado()) return *fim;
    FechaOPrograma();
    if (auto fim = AfastaACopiaLocal()) return *fim;
    if (auto fim = CopiaANova()) return *fim;
    return Conclui();
  }

  // 1. Preparing, and the checks: nothing is touched before the parameters hold up. An unattended
  // run looks at the server once the lock is had, and only once when the program is current (see
  // SeJaAtualizado); the window's button always copies, and looks first.
  std::optional<Conclusao> Prepara() {
    Posiciona(1);
    Mostra(u"Preparando Atualização do arquivo " + F_);
    if (modo_.pausa && !modo_.pulaSeAtualizado) PausaBombeando(vista_, kPausaInicial);
    if (auto conferiu = ConfereLocal(); !conferiu) return Recusa(conferiu.erro());
    if (!modo_.pulaSeAtualizado) {
      if (auto conferiu = servidor_->Confere(); !conferiu) {
        muitos_ = MuitosArquivos();
        if (!muitos_) return Recusa(conferiu.erro());
      }
    }
    return std::nullopt;
  }

  // A program of many files, where the server has no file under its name: its own run, once this
  // one holds the local directory.
  bool MuitosArquivos() { return PublicadoEmMuitosArquivos(parametros_, vista_).value_or(false); }
  Conclusao CorreOsMuitos() {
    return CorreManifesto(parametros_, vista_, modo_,
                          [this](int posicao) { return FechaOPrograma(posicao); });
  }

  // One run per local directory, for the whole run; then what a run cut short left is mended.
  std::optional<Conclusao> TomaODiretorio() {
    auto trava = TravaComEspera(vista_, dir_, modo_.esperaOutra, F_,
                                [&](const std::u16string& texto) { Mostra(texto); });
    if (!trava) return Recusa(trava.erro());
    trava_ = std::move(trava).valor();
    if (const auto reparo = Aguarda(vista_, [&] { return dir_.Repara(); })) {
      // A previous version that cannot be put back stays where its record says, and this run
      // touches nothing: a new copy in its place would lose track of it.
      if (!reparo->restaurou) return Falha(reparo->texto);
      Mostra(reparo->texto);
    }
    return std::nullopt;
  }

  // An unattended run leaves a current program alone.
  std::optional<Conclusao> SeJaAtualizado() {
    if (!modo_.pulaSeAtualizado) return std::nullopt;
    const auto [local, origem] = Aguarda(vista_, [&] {
      const auto estado = plataforma::EstadoDoArquivo(dir_.Local());
      return std::pair(estado, estado ? dir_.Origem(estado.valor()) : std::nullopt);
    });
    const auto atualizado =
        servidor_->Atual(local ? std::optional(local.valor()) : std::nullopt, origem);
    if (!atualizado) return MuitosArquivos() ? CorreOsMuitos() : Recusa(atualizado.erro());
    if (!atualizado.valor()) {
      if (modo_.pausa) PausaBombeando(vista_, kPausaInicial);
      return std::nullopt;
    }
    // A signed publication found to be this very copy, with no record of it yet: recorded.
    if (const auto assinada = servidor_->Confirmada()) AnotaAssinada(*assinada);
    // The server's copy is this same file: its version is the local copy's.
    emUso_ = Aguarda(vista_, [&] { return plataforma::VersaoDoArquivo(dir_.Local()); });
    versaoServidor_ = *emUso_;
    Posiciona(10);
    Mostra(u"O " + F_ + u" já está atualizado" +
           (*emUso_ ? u" (versão " + plataforma::TextoDaVersao(**emUso_) + u")" : u"") + u"." +
           semRegistro_);
    return Conclusao{Desfecho::JaAtualizado, UltimoTexto()};
  }

  // 2 and 3. Closing the running program, and waiting until it has gone; or, for a run nobody
  // watches, leaving it open: the system lets a running program's file be renamed. Whether it was
  // left open.
  bool FechaOPrograma(int posicao = 2) {
    etapa_ = Etapa::Fechando;
    deixadoAberto_ = FechaParaAtualizar(vista_, F_, modo_.fechaAberto, posicao,
                                        [&](const std::u16string& texto) { Mostra(texto); });
    return deixadoAberto_;
  }

  // 5, 6 and 7. Looking for the local copy, then at what the server publishes (before anything is
  // moved, so that a server that stops answering here costs nothing), then moving the local copy
  // aside. The record of the backup's name reaches the disk first, so that a run cut short from
  // here on is undone at the next start.
  std::optional<Conclusao> AfastaACopiaLocal() {
    vista_.PosicionaBarra(5);
    Mostra(u"Atualizando arquivo " + F_);
    Posiciona(6);
    const auto [haCopiaLocal, anterior] = Aguarda(vista_, [&] {
      const bool existe = plataforma::ArquivoExiste(dir_.Local());
      return std::pair(existe, existe ? plataforma::VersaoDoArquivo(dir_.Local()) : std::nullopt);
    });
    anterior_ = anterior;
    if (const auto impedido = servidor_->Publicado()) {
      const Erro erro{impedido->texto, 0, impedido->causa};
      return impedido->daCopia ? Falha(erro) : Recusa(erro);
    }
    haviaCopia_ = haCopiaLocal;
    etapa_ = Etapa::Copiando;
    if (!haCopiaLocal) {
      if (auto registrou = Aguarda(vista_, [&] { return dir_.GravaRegistro(u""); }); !registrou) {
        return Falha(FalhaNaCopia(registrou.erro()));
      }
      return std::nullopt;
    }
    const plataforma::DataHora agora = plataforma::AgoraLocal();
    vista_.PosicionaBarra(7);
    Mostra(u"Renomeando o " + F_ + u" para atualização!");
    const auto renomeou = Aguarda(vista_, [&]() -> Resultado<fs::path> {
      const fs::path destino = dir_.NovoBackup(agora);
      if (auto registrou = dir_.GravaRegistro(plataforma::TextoDeCaminho(destino.filename()));
          !registrou) {
        return registrou.erro();
      }
      if (auto r = plataforma::RenomeiaArquivo(dir_.Local(), destino); !r) {
        [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(dir_.Registro());
        return r.erro();
      }
      plataforma::PontoDeFalha("renomeado");
      // Pruning deletes only the backups this program's runs made.
      if (backups_ > 0) dir_.AnotaBackup(plataforma::TextoDeCaminho(destino.filename()));
      return destino;
    });
    if (!renomeou) {
      return Falha(u"Não foi possível renomear o " + F_ + u": " + Motivo(renomeou.erro()));
    }
    backup_ = renomeou.valor();
    return std::nullopt;
  }

  // 8 and 9. The copy: to a name of its own, to the disk, checked against what was published,
  // then into place, its version the server's.
  std::optional<Conclusao> CopiaANova() {
    Posiciona(8);
    const std::u16string copiando = u"Atualizando " + F_ + u"...";
    vista_.PosicionaBarra(9);
    Mostra(copiando);
    const auto copiou = servidor_->Copia(dir_.Temporario(), copiando);
    if (!copiou) return Desfaz(u"O servidor parou de responder durante a cópia do " + F_, true);
    if (!*copiou) return Desfaz(copiou->erro().descricao, false, copiou->erro().causa);
    const auto instalou = Aguarda(vista_, [&]() -> Resultado<void> {
      versaoServidor_ = plataforma::VersaoDoArquivo(dir_.Temporario());
      if (auto pos = dir_.Instala(copiou->valor().tamanho); !pos) return pos;
      // What the copy came from, for the next start to tell it current.
      dir_.AnotaOrigem(copiou->valor().origem);
      return {};
    });
    if (!instalou) return Desfaz(FalhaNaCopia(instalou.erro()));
    // The signed publication now in place: the next run takes none older. Written only after the
    // program is, so it is never ahead of it; one that cannot be written is said.
    if (const auto assinada = copiou->valor().assinada) AnotaAssinada(*assinada);
    dir_.Encerra();
    Mostra(copiando);
    emUso_ = versaoServidor_;
    etapa_ = Etapa::Concluida;
    return std::nullopt;
  }

  // 10. Done.
  Conclusao Conclui() {
    Posiciona(10);
    if (deixadoAberto_) Mostra(TextoDeDeixadoAberto(F_));
    if (versaoServidor_) {
      Mostra(u"Versão instalada: " + plataforma::TextoDaVersao(*versaoServidor_) +
             (anterior_ ? u" (anterior: " + plataforma::TextoDaVersao(*anterior_) + u")" : u"") +
             u".");
    }
    Mostra(u"Arquivo " + F_ + u" Atualizado com sucesso!" + semRegistro_);
    if (backups_ > 0) {
      Aguarda(vista_, [&] {
        [[maybe_unused]] const auto apagados = dir_.Poda(backups_, backup_);
        return true;
      });
    }
    return {Desfecho::Atualizado, UltimoTexto()};
  }

  // Notes the signed publication in place; one that cannot be noted is said at the end of the
  // closing text (the next run would then take an older one), and the outcome stays.
  void AnotaAssinada(const AssinadaInstalada& assinada) {
    const auto anotou = Aguarda(vista_, [&] { return dir_.AnotaAssinada(chave_, assinada); });
    if (!anotou) {
      semRegistro_ = u" Não foi possível gravar o registro da publicação assinada instalada em " +
                     plataforma::TextoDeCaminho(dir_.Em(NomeRegistroDaAssinatura(F_))) + u": " +
                     Motivo(anotou.erro()) + u".";
    }
  }

  void Posiciona(int posicao) {
    vista_.PosicionaBarra(posicao);
    vista_.Bombeia();
  }
  void Mostra(const std::u16string& texto) {
    ultimo_ = texto;
    vista_.MostraTexto(texto);
    vista_.Bombeia();
  }
  const std::u16string& UltimoTexto() const { return ultimo_; }
  std::u16string FalhaNaCopia(const Erro& erro) const {
    return u"Falha ao copiar o " + F_ + u": " + Motivo(erro);
  }
  Conclusao Recusa(const std::u16string& texto) { return Recusa(Erro{texto}); }
  Conclusao Falha(const std::u16string& texto) { return Falha(Erro{texto}); }
  // With the error's word for the log, where it has one.
  Conclusao Recusa(const Erro& erro) { return Termina(Desfecho::Recusado, erro); }
  Conclusao Falha(const Erro& erro) { return Termina(Desfecho::Falhou, erro); }
  Conclusao Termina(Desfecho desfecho, const Erro& erro) {
    Mostra(erro.descricao);
    Conclusao fim{desfecho, erro.descricao};
    fim.causa = erro.causa;
    return fim;
  }

  // The checks that ask nothing of the server: the file name, and the local directory (which
  // holds the lock).
  Resultado<void> ConfereLocal() {
    if (F_.empty()) return Erro{u"Informe o nome do arquivo a ser atualizado!"};
    if (NomeComCaminho(F_)) return Erro{u"O nome do arquivo não pode conter caminho: " + F_};
    if (nservidor_.empty()) return Erro{u"Caminho do servidor não encontrado: " + nservidor_};
    const bool local = Aguarda(vista_, [&] {
      return !nlocal_.empty() && plataforma::DiretorioExiste(plataforma::CaminhoDeTexto(nlocal_));
    });
    if (!local) return Erro{u"Caminho local não encontrado: " + nlocal_};
    return {};
  }

  // The copy failed: what is left of the new copy goes, and the previous version goes back under
  // its own name. What a copy that was given up still holds open is removed where the system lets
  // it, and otherwise by the next run. `desistiu`: the text is a sentence of its own, with no
  // reason after it.
  Conclusao Desfaz(std::u16string texto, bool desistiu = false, std::string_view causa = {}) {
    const auto voltou = Aguarda(vista_, [&] { return dir_.Desfaz(backup_); });
    if (!backup_) return Falha(Erro{desistiu ? texto + u"." : texto, 0, causa});
    return Falha(Erro{texto + (voltou ? std::u16string(u". A versão anterior foi mantida.")
                                      : u". A versão anterior ficou em " +
                                            plataforma::TextoDeCaminho(*backup_) + u"."),
                      0, causa});
  }

  VistaAtualizacao& vista_;
  const Modo modo_;
  const Parametros parametros_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const std::u16string nlocal_;
  const int backups_;
  const std::unique_ptr<Servidor> servidor_;
  // The local copy, and the new one on its way in.
  const DiretorioLocal dir_;
  // The settings' key, under which the signed publication installed is noted.
  const std::u16string chave_;
  std::u16string ultimo_;
  // The version of the server's copy, once copied; that of the program in place, once known.
  std::optional<plataforma::Versao> versaoServidor_;
  std::optional<std::optional<plataforma::Versao>> emUso_;
  // The version of the local copy the run found, and where the run moved that copy.
  std::optional<plataforma::Versao> anterior_;
  std::optional<fs::path> backup_;
  Etapa etapa_ = Etapa::Conferindo;
  bool haviaCopia_ = false;
  bool deixadoAberto_ = false;
  // The server publishes the program as many files.
  bool muitos_ = false;
  // What the closing text says when the record of the signed publication could not be written.
  std::u16string semRegistro_;
  // The lock on the local directory, held from when the run has it until the run is over.
  std::optional<plataforma::Trava> trava_;
};

}  // namespace

Conclusao CorreAtualizacao(const Parametros& parametros, VistaAtualizacao& vista,
                           const Modo& modo) {
  return Corrida(parametros, vista, modo).Executa();
}

}  // namespace nucleo
