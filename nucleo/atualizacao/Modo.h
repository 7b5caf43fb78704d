#pragma once

// How a face wants an update run made.

#include <chrono>
#include <functional>

#include "nucleo/comum/Conclusao.h"

namespace nucleo {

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

}  // namespace nucleo
