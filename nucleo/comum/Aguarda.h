#pragma once

// Work that may block (a file call, a wait for processes, the copy) done off the face's thread,
// while the face goes on handling its events.

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "nucleo/comum/Vista.h"
#include "plataforma/Programa.h"

namespace nucleo {

// What the tests ask of a wait (plataforma::FalhaPedidaNaEspera): a thread the system refuses is
// refused before anything starts; work that throws throws where the work runs.
plataforma::FalhaNaEspera FalhaDestaEspera();
void FalhaNoTrabalho(plataforma::FalhaNaEspera falha);

// How long the face may go without being pumped while it waits, when it cannot sleep until woken.
inline constexpr std::chrono::milliseconds kVoltaDaFace{10};

// The wait itself, for work of any kind: `trabalho` runs on a thread of its own and is handed a
// call that wakes the face; `aCadaVolta` runs on the face's thread whenever the face wakes, and
// once more at the end. A thread the system refuses (std::system_error), or whatever the work
// throws, is thrown here once nothing of the work runs any more.
void AguardaTrabalho(VistaAtualizacao& vista,
                     const std::function<void(const std::function<void()>& acorda)>& trabalho,
                     const std::function<void()>& aCadaVolta);

// Runs `trabalho` on a thread of its own while the face goes on handling its events, until the work
// is done, and answers what the work answered. `aCadaVolta` runs on the face's thread whenever the
// face wakes, and once more at the end. The face sleeps until an event or the worker wakes it (the
// work is handed `acorda`, to wake it midway). Failures are thrown as AguardaTrabalho says.
template <class Trabalho, class Volta>
auto Aguarda(VistaAtualizacao& vista, Trabalho trabalho, Volta aCadaVolta) {
  using R = std::invoke_result_t<Trabalho&, const std::function<void()>&>;
  std::optional<R> resultado;
  AguardaTrabalho(
      vista, [&](const std::function<void()>& acorda) { resultado.emplace(trabalho(acorda)); },
      aCadaVolta);
  return std::move(*resultado);
}

// The same, for work that has nothing to tell midway.
template <class Trabalho>
auto Aguarda(VistaAtualizacao& vista, Trabalho trabalho) {
  return Aguarda(
      vista, [&](const std::function<void()>&) { return trabalho(); }, [] {});
}

// A pause of `duracao` while the face goes on handling its events.
void PausaBombeando(VistaAtualizacao& vista, std::chrono::milliseconds duracao);

}  // namespace nucleo
