// What the program among others does the same on every system: the points where the tests may cut
// it short, a start tried again when it failed for a moment, and the end.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "plataforma/Http.h"
#include "plataforma/Interno.h"
#include "plataforma/Programa.h"

namespace plataforma {

namespace {

// Made on first use (the test build sets the hooks while the program's statics are made) and never
// destroyed: a call given up on a share may come back to a fault point while the process ends.
struct Ganchos {
  std::mutex trava;
  std::function<void(std::string_view)> falha;
  std::function<FalhaNaEspera()> espera;
};
Ganchos& Os() {
  static Ganchos& ganchos = *new Ganchos;
  return ganchos;
}

}  // namespace

void DefineGanchoDeFalha(std::function<void(std::string_view ponto)> novo) {
  const std::lock_guard<std::mutex> guarda(Os().trava);
  Os().falha = std::move(novo);
}

void DefineGanchoDaEspera(std::function<FalhaNaEspera()> novo) {
  const std::lock_guard<std::mutex> guarda(Os().trava);
  Os().espera = std::move(novo);
}

void PontoDeFalha(std::string_view ponto) {
  std::function<void(std::string_view)> atual;
  {
    const std::lock_guard<std::mutex> guarda(Os().trava);
    atual = Os().falha;
  }
  if (atual) atual(ponto);
}

Resultado<void> IniciaPrograma(const std::filesystem::path& programa,
                               std::span<const std::u16string> argumentos,
                               const std::filesystem::path& diretorio) {
  using namespace std::chrono_literals;
  const auto prazo = std::chrono::steady_clock::now() + 3s;
  while (true) {
    auto iniciou = interno::IniciaUmaVez(programa, argumentos, diretorio);
    if (iniciou || !interno::FalhaPassageira(iniciou.erro()) ||
        std::chrono::steady_clock::now() >= prazo) {
      return iniciou;
    }
    std::this_thread::sleep_for(100ms);
  }
}

int Encerra(int codigo) {
  using namespace std::chrono_literals;
  if (EncerraPedidos(2s)) return codigo;
  std::fflush(nullptr);
  interno::TerminaJa(codigo);
}

FalhaNaEspera FalhaPedidaNaEspera() {
  std::function<FalhaNaEspera()> atual;
  {
    const std::lock_guard<std::mutex> guarda(Os().trava);
    atual = Os().espera;
  }
  return atual ? atual() : FalhaNaEspera::Nenhuma;
}

}  // namespace plataforma
