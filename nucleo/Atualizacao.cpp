#include "Atualizacao.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "Aguarda.h"
#include "Arquivos.h"
#include "ComPrazo.h"
#include "CopiaDoServidor.h"
#include "Instancias.h"
#include "Programa.h"
#include "Publicacao.h"
#include "Resumo.h"
#include "ResumoPublicado.h"
#include "Texto.h"
#include "Textos.h"
#include "Versao.h"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPausaInicial = 1000ms;
// How long the run waits for the processes it ended to be gone.
constexpr auto kEsperaProcessos = 10s;
// Times as FAT and some shares keep them: to two seconds.
constexpr std::int64_t kFolgaHorario = 2'000'000'000;
// How often the digest is read again while a publication is expected to write it.
constexpr auto kVoltaDoResumo = 250ms;

void PausaBombeando(VistaAtualizacao& vista, std::chrono::milliseconds duracao) {
  [[maybe_unused]] const bool pausou = Aguarda(vista, [duracao] {
    plataforma::Pausa(duracao);
    return true;
  });
}

// One run, from its parameters to its last text.
class Corrida {
 public:
  Corrida(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo)
      : vista_(vista),
        modo_(modo),
        F_(parametros.Arquivo),
        nservidor_(parametros.Servidor),
        nlocal_(parametros.Local),
        backups_(parametros.Backups),
        prazo_(std::clamp(parametros.Prazo, 1, kPrazoMaximo)),
        servidor_(CaminhoEm(nservidor_, F_)),
        resumoNoServidor_(CaminhoEm(nservidor_, NomeResumo(F_))),
        dir_(nlocal_, F_) {}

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

  Conclusao Corre() {
    // 1. Preparing, and the checks: nothing is touched before the parameters hold up.
    Posiciona(1);
    Mostra(u"Preparando Atualização do arquivo " + F_);
    if (modo_.pausa && !modo_.pulaSeAtualizado) PausaBombeando(vista_, kPausaInicial);
    // An unattended run looks at the server once the lock is had, and only once when the program
    // is current (see JaAtualizado); the window's button always copies, and looks first.
    if (auto conferiu = ConfereLocal(); !conferiu) return Recusa(conferiu.erro().descricao);
    if (!modo_.pulaSeAtualizado) {
      if (auto conferiu = ConfereServidor(); !conferiu) return Recusa(conferiu.erro().descricao);
    }

    // One run per local directory, for the whole run; then what a run cut short left is mended.
    auto trava = TomaTrava();
    if (!trava) return Recusa(trava.erro().descricao);
    trava_ = std::move(trava).valor();
    if (const auto reparo = Aguarda(vista_, [&] { return dir_.Repara(); })) {
      // A previous version that cannot be put back stays where its record says, and this run
      // touches nothing: a new copy in its place would lose track of it.
      if (!reparo->restaurou) return Falha(reparo->texto);
      Mostra(reparo->texto);
    }

    if (modo_.pulaSeAtualizado) {
      const auto atualizado = JaAtualizado();
      if (!atualizado) return Recusa(atualizado.erro().descricao);
      if (atualizado.valor()) {
        // The server's copy is this same file: its version is the local copy's.
        emUso_ = Aguarda(vista_, [&] { return plataforma::VersaoDoArquivo(dir_.Local()); });
        versaoServidor_ = *emUso_;
        Posiciona(10);
        Mostra(u"O " + F_ + u" já está atualizado" +
               (*emUso_ ? u" (versão " + plataforma::TextoDaVersao(**emUso_) + u")" : u"") + u".");
        return {Desfecho::JaAtualizado, UltimoTexto()};
      }
      if (modo_.pausa) PausaBombeando(vista_, kPausaInicial);
    }

    // 2 and 3. Closing the running program, and waiting until it has gone; or, for a run nobody
    // watches, leaving it open: the system lets a running program's file be renamed.
    etapa_ = Etapa::Fechando;
    Posiciona(2);
    Mostra(u"Verificando se o " + F_ + u" está aberto...");
    const bool aberto = Aguarda(vista_, [&] { return AchaProcessos(F_); });
    const bool deixadoAberto = aberto && !modo_.fechaAberto;
    if (aberto && !deixadoAberto) {
      vista_.PosicionaBarra(3);
      Mostra(u"Fechando o " + F_ + u" para a atualização!");
      const auto encerrados = Aguarda(vista_, [&] { return ApagaProcessos(F_); });
      // Those that outlive the wait were not ours to end; where they hold the file, the rename
      // says so.
      [[maybe_unused]] const auto restantes =
          Aguarda(vista_, [&] { return plataforma::EsperaTermino(encerrados, kEsperaProcessos); });
    }

    // 5 and 6. Looking for the local copy.
    vista_.PosicionaBarra(5);
    Mostra(u"Atualizando arquivo " + F_);
    Posiciona(6);
    const auto [haCopiaLocal, anterior] = Aguarda(vista_, [&] {
      const bool existe = plataforma::ArquivoExiste(dir_.Local());
      return std::pair(existe, existe ? plataforma::VersaoDoArquivo(dir_.Local()) : std::nullopt);
    });
    // The server file's state before the copy, to tell a file written while it is read, and the
    // digest published beside it; taken before anything is moved, so that a server that stops
    // answering here costs nothing.
    const auto origem = OrigemNoServidor();
    if (!origem) return Recusa(NaoRespondeu());
    if (!origem->estado) return Falha(FalhaNaCopia(origem->estado.erro()));
    if (!origem->resumo) {
      return Recusa(u"O resumo publicado do " + F_ + u" não pôde ser lido: " +
                    Motivo(origem->resumo.erro()));
    }
    resumo_ = origem->resumo.valor();
    const plataforma::EstadoArquivo antes = origem->estado.valor();

    // 7. Moving the local copy aside. The record of the backup's name reaches the disk first, so
    // that a run cut short from here on is undone at the next start.
    std::optional<fs::path> backup;
    haviaCopia_ = haCopiaLocal;
    etapa_ = Etapa::Copiando;
    if (haCopiaLocal) {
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
      backup = renomeou.valor();
    } else if (auto registrou = Aguarda(vista_, [&] { return dir_.GravaRegistro(u""); });
               !registrou) {
      return Falha(FalhaNaCopia(registrou.erro()));
    }

    // 8 and 9. The copy: to a name of its own, to the disk, then into place.
    Posiciona(8);
    const std::u16string copiando = u"Atualizando " + F_ + u"...";
    vista_.PosicionaBarra(9);
    Mostra(copiando);
    const auto copiou = Copia(copiando, antes);
    if (!copiou) {
      return Desfaz(u"O servidor parou de responder durante a cópia do " + F_, backup, true);
    }
    if (!*copiou) return Desfaz(copiou->erro().descricao, backup);
    Mostra(copiando);
    emUso_ = versaoServidor_;
    etapa_ = Etapa::Concluida;

    // 10. Done.
    Posiciona(10);
    if (deixadoAberto) {
      Mostra(u"O " + F_ +
             u" está aberto e não será fechado: a versão nova vale a partir da próxima vez que ele "
             u"for aberto.");
    }
    if (versaoServidor_) {
      Mostra(u"Versão instalada: " + plataforma::TextoDaVersao(*versaoServidor_) +
             (anterior ? u" (anterior: " + plataforma::TextoDaVersao(*anterior) + u")" : u"") +
             u".");
    }
    Mostra(u"Arquivo " + F_ + u" Atualizado com sucesso!");
    if (backups_ > 0) {
      Aguarda(vista_, [&] {
        dir_.Poda(backups_, backup);
        return true;
      });
    }
    return {Desfecho::Atualizado, UltimoTexto()};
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
  Conclusao Recusa(const std::u16string& texto) {
    Mostra(texto);
    return {Desfecho::Recusado, texto};
  }
  Conclusao Falha(const std::u16string& texto) {
    Mostra(texto);
    return {Desfecho::Falhou, texto};
  }

  // The text of a server that did not answer in time.
  std::u16string NaoRespondeu() const {
    return u"O servidor não respondeu em " + Numero(static_cast<std::uint64_t>(prazo_)) + u" s: " +
           nservidor_;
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

  // The server's directory and file, which may not answer: the refusal that says which is
  // missing or unreadable.
  Resultado<void> ConfereServidor() {
    enum class Problema { Nenhum, Servidor, Arquivo, Leitura };
    // Its thread owns what it uses.
    const auto servidor = AguardaComPrazo(
        vista_,
        [diretorio = nservidor_, arquivo = servidor_](Andamento&) -> std::pair<Problema, Erro> {
          if (!plataforma::DiretorioExiste(plataforma::CaminhoDeTexto(diretorio))) {
            return {Problema::Servidor, {}};
          }
          if (!plataforma::ArquivoExiste(arquivo)) return {Problema::Arquivo, {}};
          if (auto tamanho = plataforma::TamanhoArquivo(arquivo); !tamanho) {
            return {Problema::Leitura, tamanho.erro()};
          }
          return {Problema::Nenhum, {}};
        },
        Prazo());
    if (!servidor) return Erro{NaoRespondeu()};
    switch (servidor->first) {
      case Problema::Nenhum:
        break;
      case Problema::Servidor:
        return Erro{u"Caminho do servidor não encontrado: " + nservidor_};
      case Problema::Arquivo:
        return Erro{u"Arquivo " + F_ + u" não encontrado no servidor!"};
      case Problema::Leitura:
        return Erro{u"Não foi possível ler o " + F_ + u" no servidor: " + Motivo(servidor->second)};
    }
    return {};
  }

  std::chrono::seconds Prazo() const { return std::chrono::seconds(prazo_); }
  std::u16string AlteradoNoServidor() const {
    return u"O " + F_ + u" foi alterado no servidor durante a cópia";
  }

  // What the copy starts from: the server file's state, and the digest published beside it
  // (nothing when none is).
  struct Origem {
    Resultado<plataforma::EstadoArquivo> estado;
    Resultado<std::optional<std::string>> resumo;
  };
  // The two, or nothing when the server did not answer in time.
  std::optional<Origem> OrigemNoServidor() {
    return AguardaComPrazo(
        vista_,
        [arquivo = servidor_, resumo = resumoNoServidor_](Andamento&) {
          return Origem{plataforma::EstadoDoArquivo(arquivo), LeResumoPublicado(resumo)};
        },
        Prazo());
  }

  // The server file's size and time, or nothing when the server did not answer in time.
  std::optional<Resultado<plataforma::EstadoArquivo>> EstadoNoServidor() {
    return AguardaComPrazo(
        vista_, [arquivo = servidor_](Andamento&) { return plataforma::EstadoDoArquivo(arquivo); },
        Prazo());
  }

  // The lock on the local directory, waiting for another run that holds it. Where the lock cannot
  // be had at all (a directory this user may not write to, a file system without locks), before
  // the wait or during it, that is never another run: no run of this user could change the
  // directory either, or none could lock it, and the run goes on without it.
  Resultado<std::optional<plataforma::Trava>> TomaTrava() {
    using Tentativa = Resultado<std::optional<plataforma::Trava>>;
    // Off the face's thread, as every file call; the face says so once the worker finds the lock
    // held.
    std::atomic<bool> esperando{false};
    bool disse = false;
    return Aguarda(
        vista_,
        [&](const std::function<void()>& acorda) -> Tentativa {
          return EsperaTrava(
              dir_.ArquivoTrava(), modo_.esperaOutra,
              [&] {
                esperando = true;
                acorda();
              },
              [] { return false; }, u"Outra atualização do " + F_ + u" está em andamento.");
        },
        [&] {
          if (disse || !esperando) return;
          disse = true;
          Mostra(u"Aguardando outra atualização do " + F_ + u"...");
        });
  }

  // Whether the local copy has the server file's size and time, or the refusal that stops the run.
  // The server file's state is the one call on the server when the program is current: it proves
  // the directory and the file are there. Only when it fails, or when there is a copy to make, is
  // the server looked at as the checks do.
  Resultado<bool> JaAtualizado() {
    const auto local = Aguarda(vista_, [&] { return plataforma::EstadoDoArquivo(dir_.Local()); });
    const auto servidor = EstadoNoServidor();
    if (!servidor) return Erro{NaoRespondeu()};
    if (!*servidor) {
      if (auto conferiu = ConfereServidor(); !conferiu) return conferiu.erro();
      return Erro{u"Não foi possível ler o " + F_ + u" no servidor: " + Motivo(servidor->erro())};
    }
    if (local) {
      const std::int64_t diferenca = local.valor().modificado - servidor->valor().modificado;
      if (local.valor().tamanho == servidor->valor().tamanho && diferenca <= kFolgaHorario &&
          diferenca >= -kFolgaHorario) {
        return true;
      }
    }
    if (auto conferiu = ConfereServidor(); !conferiu) return conferiu.erro();
    return false;
  }

  // The server's file copied to the local directory's temporary name, then put in place. Nothing
  // when the server stopped answering; what the call that does not return leaves behind is then
  // removed by Desfaz or by the next run.
  std::optional<Resultado<void>> Copia(const std::u16string& copiando,
                                       const plataforma::EstadoArquivo& antes) {
    const auto copiou =
        CopiaDoServidor(vista_, {servidor_, dir_.Temporario(), F_, copiando, Prazo()});
    if (!copiou) return std::nullopt;
    if (!*copiou) return copiou->erro();
    // What was copied: the file looked at, or one that a publication put in its place since.
    const plataforma::OrigemLida lida = copiou->valor();
    const bool mudou = MudouDuranteACopia(lida);
    // Someone writing the server's file while it was read leaves a copy of no version. Only the
    // digest can tell that from a publication's rename, where the system tells the state only by
    // the name: a copy that has a digest published for it is one version whole.
    if (mudou && !resumo_) return Erro{AlteradoNoServidor()};
    if (resumo_) {
      const bool substituido = mudou || lida.aoAbrir.tamanho != antes.tamanho ||
                               lida.aoAbrir.modificado != antes.modificado;
      if (auto conferiu = ConfereResumo(substituido, mudou); !conferiu) return conferiu;
    }
    // The new copy, whole, goes into place, and its version is the server's.
    return Aguarda(vista_, [&]() -> Resultado<void> {
      versaoServidor_ = plataforma::VersaoDoArquivo(dir_.Temporario());
      // Where the file changed during the copy, its digest proved the copy whole.
      const auto tamanho = mudou ? std::nullopt : std::optional(lida.aoAbrir.tamanho);
      if (auto instalou = dir_.Instala(tamanho); !instalou) {
        return Erro{FalhaNaCopia(instalou.erro())};
      }
      return {};
    });
  }

  // Whether the new copy, as it stands on the local disk, has the published digest. One that does
  // not may still be a publication whole that replaced both files during the copy: the digest is
  // read again, and a changed one that it matches is that publication's. A publication writes its
  // digest just after the file: while one is under way (its lock is in the server directory), or
  // where the copy read another file than the one looked at (`substituido`), the digest is read
  // again until it changes, for up to one deadline.
  Resultado<void> ConfereResumo(bool substituido, bool mudou) {
    const auto calculado =
        Aguarda(vista_, [&] { return plataforma::Sha256DoArquivo(dir_.Temporario()); });
    if (!calculado) return Erro{FalhaNaCopia(calculado.erro())};
    if (calculado.valor() == *resumo_) return {};
    const auto denovo = AguardaComPrazo(
        vista_,
        [resumo = resumoNoServidor_, antigo = *resumo_, substituido, prazo = Prazo(),
         publicacao =
             CaminhoEm(nservidor_, std::u16string(kNomeTravaPublicacao))](Andamento& andamento) {
          const auto ate = std::chrono::steady_clock::now() + prazo;
          for (;;) {
            auto lido = LeResumoPublicado(resumo);
            andamento.Sinal();
            if (!lido || !lido.valor() || *lido.valor() != antigo ||
                std::chrono::steady_clock::now() >= ate || andamento.Desistiu() ||
                !(substituido || plataforma::ArquivoExiste(publicacao))) {
              return lido;
            }
            std::this_thread::sleep_for(kVoltaDoResumo);
          }
        },
        Prazo());
    if (denovo && *denovo && denovo->valor() && *denovo->valor() != *resumo_) {
      if (*denovo->valor() == calculado.valor()) return {};
      return Erro{AlteradoNoServidor()};
    }
    if (mudou) return Erro{AlteradoNoServidor()};
    return Erro{u"O " + F_ + u" copiado não confere com o resumo publicado (SHA-256)"};
  }

  // The copy failed: what is left of the new copy goes, and the previous version goes back under
  // its own name. What a copy that was given up still holds open is removed where the system lets
  // it, and otherwise by the next run. `desistiu`: the text is a sentence of its own, with no
  // reason after it.
  Conclusao Desfaz(std::u16string texto, const std::optional<fs::path>& backup,
                   bool desistiu = false) {
    const auto voltou = Aguarda(vista_, [&]() -> Resultado<void> {
      [[maybe_unused]] const auto sobra = plataforma::ApagaArquivo(dir_.Temporario());
      // Where it cannot go back, the record stays, and the next start puts it back.
      if (backup) {
        if (auto r = plataforma::RenomeiaArquivo(*backup, dir_.Local()); !r) return r;
        dir_.EsqueceBackup(plataforma::TextoDeCaminho(backup->filename()));
      }
      [[maybe_unused]] const auto apagou = plataforma::ApagaArquivo(dir_.Registro());
      return {};
    });
    if (!backup) return Falha(desistiu ? texto + u"." : texto);
    return Falha(texto + (voltou ? std::u16string(u". A versão anterior foi mantida.")
                                 : u". A versão anterior ficou em " +
                                       plataforma::TextoDeCaminho(*backup) + u"."));
  }

  VistaAtualizacao& vista_;
  const Modo modo_;
  const std::u16string F_;
  const std::u16string nservidor_;
  const std::u16string nlocal_;
  const int backups_;
  // Seconds the server has to answer a call.
  const int prazo_;
  // The server's copy; the local directory with the local copy and the new one on its way in.
  const fs::path servidor_;
  const fs::path resumoNoServidor_;
  const DiretorioLocal dir_;
  std::u16string ultimo_;
  // The digest published beside the server's copy, when one is.
  std::optional<std::string> resumo_;
  // The version of the server's copy, once copied; that of the program in place, once known.
  std::optional<plataforma::Versao> versaoServidor_;
  std::optional<std::optional<plataforma::Versao>> emUso_;
  Etapa etapa_ = Etapa::Conferindo;
  bool haviaCopia_ = false;
  // The lock on the local directory, held from when the run has it until the run is over.
  std::optional<plataforma::Trava> trava_;
};

}  // namespace

bool Atualizacao::PedeSaida() {
  if (!emAndamento_) return true;
  saidaPendente_ = true;
  return false;
}

bool Atualizacao::SaidaPendente() { return std::exchange(saidaPendente_, false); }

Conclusao Atualizacao::Executa(const Parametros& parametros, VistaAtualizacao& vista,
                               const Modo& modo) {
  if (emAndamento_) return {Desfecho::Recusado, u"Já há uma atualização em andamento."};
  emAndamento_ = true;
  vista.MarcaAndamento(true);
  struct Fim {
    bool& emAndamento;
    VistaAtualizacao& vista;
    ~Fim() {
      emAndamento = false;
      vista.MarcaAndamento(false);
    }
  } fim{emAndamento_, vista};
  return Corrida(parametros, vista, modo).Executa();
}

}  // namespace nucleo
