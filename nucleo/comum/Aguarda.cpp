/*
 * Runs blocking work on a second thread while the calling thread keeps pumping the face, then
 * joins that thread and rethrows what the work threw. The two threads share a flag and an
 * exception pointer under one mutex. The face learns of the end through Desperta or, when it
 * cannot sleep, through a timed wait on the condition variable.
 */
#include "nucleo/comum/Aguarda.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "plataforma/Programa.h"
#include "plataforma/Relogio.h"

namespace nucleo {

void AguardaTrabalho(VistaAtualizacao& vista,
                     const std::function<void(const std::function<void()>&)>& trabalho,
                     const std::function<void()>& aCadaVolta) {
  const auto falha = FalhaDestaEspera();
  std::mutex trava;
  std::condition_variable pronto;
  std::exception_ptr excecao;
  bool pronta = false;
  const std::function<void()> acorda = [&vista] { vista.Desperta(); };
  std::thread executor([&] {
    std::exception_ptr e;
    try {
      FalhaNoTrabalho(falha);
      trabalho(acorda);
    } catch (...) {
      e = std::current_exception();
    }
    {
      // Flag and exception are set before the Desperta below, so a face woken by it already finds
      // `pronta` true.
      const std::lock_guard<std::mutex> guarda(trava);
      excecao = e;
      pronta = true;
      pronto.notify_all();
    }
    vista.Desperta();
  });
  const auto terminou = [&] {
    const std::lock_guard<std::mutex> guarda(trava);
    return pronta;
  };
  for (;;) {
    aCadaVolta();
    vista.Bombeia();
    if (terminou()) break;
    if (!vista.Espera()) {
      std::unique_lock<std::mutex> guarda(trava);
      pronto.wait_for(guarda, kVoltaDaFace, [&] { return pronta; });
    }
  }
  // Joining ends the worker's use of the locals it captured by reference, and lets `excecao` be
  // read without the lock.
  executor.join();
  aCadaVolta();
  if (excecao) std::rethrow_exception(excecao);
}

plataforma::FalhaNaEspera FalhaDestaEspera() {
  const auto falha = plataforma::FalhaPedidaNaEspera();
  if (falha == plataforma::FalhaNaEspera::Thread) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread");
  }
  return falha;
}

void FalhaNoTrabalho(plataforma::FalhaNaEspera falha) {
  if (falha == plataforma::FalhaNaEspera::Excecao) throw std::bad_alloc();
}

void PausaBombeando(VistaAtualizacao& vista, std::chrono::milliseconds duracao) {
  // The work answers a dummy true because Aguarda keeps the answer in a std::optional, which
  // cannot hold void.
  [[maybe_unused]] const bool pausou = Aguarda(vista, [duracao] {
    plataforma::Pausa(duracao);
    return true;
  });
}

}  // namespace nucleo
