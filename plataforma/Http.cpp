// What the requests of both systems share: how many are under way, the end of the process, which
// stops them and waits for them, and the reading of an answer's numbers.

#include <algorithm>
#include <cctype>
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

std::optional<std::uint64_t> InteiroHttp(std::string_view texto) {
  if (texto.empty() || texto.size() > 19) return std::nullopt;
  std::uint64_t valor = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return std::nullopt;
    valor = valor * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return valor;
}

void LeFaixa(std::string_view valor, RespostaHttp& resposta) {
  // The unit's name is read in any case.
  constexpr std::string_view kUnidade = "bytes ";
  if (valor.size() < kUnidade.size() ||
      !std::equal(kUnidade.begin(), kUnidade.end(), valor.begin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
      })) {
    return;
  }
  const std::string_view faixa = valor.substr(6);
  const auto traco = faixa.find('-');
  const auto barra = faixa.find('/');
  if (traco != std::string_view::npos && barra != std::string_view::npos && traco < barra) {
    resposta.inicio = InteiroHttp(faixa.substr(0, traco));
    resposta.total = InteiroHttp(faixa.substr(barra + 1));
  } else if (faixa.starts_with("*/")) {
    resposta.total = InteiroHttp(faixa.substr(2));
  }
}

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
