// The points where the tests may cut the program short, the same on every system.

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "Interno.h"
#include "Programa.h"

namespace plataforma {

namespace {

// Never destroyed: a call given up on a share may come back to a fault point while the process
// ends.
std::mutex& travaDoGancho = *new std::mutex;
std::function<void(std::string_view)>& gancho = *new std::function<void(std::string_view)>;

}  // namespace

void DefineGanchoDeFalha(std::function<void(std::string_view ponto)> novo) {
  const std::lock_guard<std::mutex> guarda(travaDoGancho);
  gancho = std::move(novo);
}

void PontoDeFalha(std::string_view ponto) {
  std::function<void(std::string_view)> atual;
  {
    const std::lock_guard<std::mutex> guarda(travaDoGancho);
    atual = gancho;
  }
  if (atual) {
    atual(ponto);
    return;
  }
  const char* pedido = std::getenv("ATUALIZADOR_PONTO_DE_FALHA");
  if (pedido != nullptr && ponto == pedido) interno::TerminaJa(99);
}

FalhaNaEspera FalhaPedidaNaEspera() {
  static std::atomic<long> esperas{0};
  const long esta = ++esperas;
  const char* pedido = std::getenv("ATUALIZADOR_FALHA_NA_ESPERA");
  if (pedido == nullptr) return FalhaNaEspera::Nenhuma;
  const std::string_view texto(pedido);
  const auto dois = texto.find(':');
  if (dois == std::string_view::npos || std::to_string(esta) != texto.substr(0, dois)) {
    return FalhaNaEspera::Nenhuma;
  }
  const std::string_view como = texto.substr(dois + 1);
  if (como == "thread") return FalhaNaEspera::Thread;
  if (como == "excecao") return FalhaNaEspera::Excecao;
  return FalhaNaEspera::Nenhuma;
}

}  // namespace plataforma
