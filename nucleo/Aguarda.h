#pragma once

// Work that may block (a file call, a wait for processes, the copy) done off the face's thread,
// while the face goes on handling its events.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "Vista.h"

namespace nucleo {

// How long the face may go without being pumped while it waits, when it cannot sleep until woken.
inline constexpr std::chrono::milliseconds kVoltaDaFace{10};

// Runs `trabalho` on a thread of its own while the face goes on handling its events, until the work
// is done, and answers what the work answered. `aCadaVolta` runs on the face's thread whenever the
// face wakes, and once more at the end. The face sleeps until an event or the worker wakes it (the
// work is handed `acorda`, to wake it midway).
template <class Trabalho, class Volta>
auto Aguarda(VistaAtualizacao& vista, Trabalho trabalho, Volta aCadaVolta) {
  using R = std::invoke_result_t<Trabalho&, const std::function<void()>&>;
  std::mutex trava;
  std::condition_variable pronto;
  std::optional<R> resultado;
  const std::function<void()> acorda = [&vista] { vista.Desperta(); };
  std::thread executor([&] {
    R r = trabalho(acorda);
    {
      const std::lock_guard<std::mutex> guarda(trava);
      resultado.emplace(std::move(r));
      pronto.notify_all();
    }
    vista.Desperta();
  });
  const auto terminou = [&] {
    const std::lock_guard<std::mutex> guarda(trava);
    return resultado.has_value();
  };
  for (;;) {
    aCadaVolta();
    vista.Bombeia();
    if (terminou()) break;
    if (!vista.Espera()) {
      std::unique_lock<std::mutex> guarda(trava);
      pronto.wait_for(guarda, kVoltaDaFace, [&] { return resultado.has_value(); });
    }
  }
  executor.join();
  aCadaVolta();
  return std::move(*resultado);
}

// The same, for work that has nothing to tell midway.
template <class Trabalho>
auto Aguarda(VistaAtualizacao& vista, Trabalho trabalho) {
  return Aguarda(
      vista, [&](const std::function<void()>&) { return trabalho(); }, [] {});
}

}  // namespace nucleo
