#pragma once

// The update run: closes the running program, moves the local copy aside under a timestamped
// backup name and copies the server's file in, narrating each stage to a view.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "Backups.h"
#include "Configuracoes.h"
#include "DiretorioLocal.h"
#include "Resultado.h"
#include "Vista.h"

namespace nucleo {

enum class Desfecho {
  Atualizado,
  // The local copy was the server's already; nothing was done.
  JaAtualizado,
  // Refused before anything was touched.
  Recusado,
  // Failed after its checks had passed; the previous version was kept where there was one.
  Falhou,
};

// How a run ended, with its last status line.
struct [[nodiscard]] Conclusao {
  Conclusao(Desfecho d = Desfecho::Recusado, std::u16string t = {})
      : desfecho(d), texto(std::move(t)) {}

  Desfecho desfecho;
  std::u16string texto;
  // The version of the program in place after the run, and that of the server's copy when the run
  // copied it whole ("a.b.c.d"); empty when unknown or when the program has none.
  std::u16string versao;
  std::u16string versaoServidor;
  // The log's word for how it ended, where it says more than the outcome (see Causa).
  std::string_view causa = {};

  explicit operator bool() const {
    return desfecho == Desfecho::Atualizado || desfecho == Desfecho::JaAtualizado;
  }
  // The failure as an error, for the faces that raise it.
  Erro erro() const { return Erro{texto}; }
};

// The log's word for how the run ended: its own, or the outcome's.
std::string_view Causa(const Conclusao& conclusao);

// How a face wants the run made.
struct Modo {
  // The one-second pause at the start, for whoever watches the window.
  bool pausa = true;
  // An unattended run leaves a local copy alone when it already has the server file's size and
  // time, and so never ends the program for nothing.
  bool pulaSeAtualizado = false;
  // How long a run waits for another one on the same local directory.
  std::chrono::milliseconds esperaOutra = std::chrono::seconds(60);
  // The window's button ends the running program, as the person who pressed it sees; a run that
  // nobody watches leaves it running (the new version is in place for its next start), unless it
  // is asked to end it.
  bool fechaAberto = true;
  // Runs once the run has its outcome, before it lets the local directory go, so that nothing of
  // another run comes between this run and what follows it (the program started, for instance).
  std::function<void(const Conclusao&)> aoConcluir;
};

// One run at a time: the face keeps one of these and starts every run through it.
class Atualizacao {
 public:
  bool EmAndamento() const { return emAndamento_; }

  // The whole run, with `parametros.Arquivo` being the bare file name. The parameters are taken
  // once and checked before anything is touched. A failure shows its text as the last status line
  // and comes back with that same text; the local directory then holds what it held before.
  // While a run is in progress, another call does nothing and is refused.
  Conclusao Executa(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo = {});

  // Any other work of the face's, run as its one run: refused while a run is in progress, and
  // marked in progress (MarcaAndamento) while it lasts.
  Conclusao Conduz(VistaAtualizacao& vista, const std::function<Conclusao()>& trabalho);

  // The program is asked to end: true when it may end now. During a run the run is let finish
  // (or roll back) first: the answer is false, and SaidaPendente says so once the run is over.
  bool PedeSaida();
  // True, once, when the end was asked for during the last run.
  bool SaidaPendente();

 private:
  bool emAndamento_ = false;
  bool saidaPendente_ = false;
};

}  // namespace nucleo
