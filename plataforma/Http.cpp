// What the requests of both systems share: how many are under way, and the end of the process,
// which stops them and waits for them.

#include <condition_variable>
#include <mutex>

#include "plataforma/Http.h"
#include "plataforma/Interno.h"

namespace plataforma {
namespace {

// Never destroyed: a request given up by its caller may still be running while the process ends.
struct Pedidos {
  std::mutex trava;
  std::condition_variable terminou;
  int emCurso = 0;
  std::atomic<bool> encerrando{false};
};
Pedidos& OsPedidos() {
  static Pedidos& pedidos = *new Pedidos;
  return pedidos;
}

}  // namespace

namespace interno {

PedidoEmCurso::PedidoEmCurso() {
  Pedidos& p = OsPedidos();
  const std::lock_guard<std::mutex> guarda(p.trava);
  if (p.encerrando) return;
  ++p.emCurso;
  conta_ = true;
}

PedidoEmCurso::~PedidoEmCurso() {
  if (!conta_) return;
  Pedidos& p = OsPedidos();
  const std::lock_guard<std::mutex> guarda(p.trava);
  --p.emCurso;
  p.terminou.notify_all();
}

bool Encerrando() { return OsPedidos().encerrando; }

}  // namespace interno

bool EncerraPedidos(std::chrono::milliseconds espera) {
  Pedidos& p = OsPedidos();
  {
    std::unique_lock<std::mutex> guarda(p.trava);
    p.encerrando = true;
    if (!p.terminou.wait_for(guarda, espera, [&] { return p.emCurso == 0; })) return false;
  }
  interno::LiberaPedidos();
  return true;
}

}  // namespace plataforma
