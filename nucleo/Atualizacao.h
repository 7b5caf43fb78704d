#pragma once

// The update run: closes the running program, moves the local copy aside under a timestamped
// backup name and copies the server's file in, narrating each stage to a view.

#include <filesystem>
#include <string>
#include <string_view>

#include "Configuracoes.h"
#include "Plataforma.h"
#include "Resultado.h"

namespace nucleo {

// What the run needs of the face that shows it: a window, or anything else that can show a
// position from 0 to 10 and a line of text.
class VistaAtualizacao {
 public:
  virtual ~VistaAtualizacao() = default;
  virtual void PosicionaBarra(int posicao) = 0;
  virtual void MostraTexto(std::u16string_view texto) = 0;
  // Lets the face handle whatever is pending (repainting, input) and returns at once. The run
  // calls it often while it waits, so that the face stays alive.
  virtual void Bombeia() = 0;
};

// The name a copy of `arquivo` gets while it is on its way in, in the local directory.
std::u16string NomeTemporario(std::u16string_view arquivo);

// The backup name of `arquivo` for the moment `quando`: `arquivo` without its last four
// characters, "_", the date and time as "DDMMYYYY HHMMSS", then " (n)" from the second on, and
// ".exe".
std::u16string NomeBackup(std::u16string_view arquivo, const plataforma::DataHora& quando,
                          int vez = 1);

// One run at a time: the face keeps one of these and starts every run through it.
class Atualizacao {
 public:
  bool EmAndamento() const { return emAndamento_; }

  // The whole run, with `parametros.Arquivo` being the bare file name. The parameters are taken
  // once and checked before anything is touched. A failure shows its text as the last status line
  // and comes back with that same text; the local directory then holds what it held before.
  // While a run is in progress, another call does nothing and answers an error.
  Resultado<void> Executa(const Parametros& parametros, VistaAtualizacao& vista);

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
