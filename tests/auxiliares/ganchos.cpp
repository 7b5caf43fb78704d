// Linked into the test build of the program only: its environment says where the tests end it at
// once (ATUALIZADOR_PONTO_DE_FALHA names the point) and which wait of the process fails
// (ATUALIZADOR_FALHA_NA_ESPERA="N:thread" or "N:excecao").

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plataforma/Interno.h"
#include "plataforma/Programa.h"

namespace {

plataforma::FalhaNaEspera FalhaDoAmbiente() {
  static std::atomic<long> esperas{0};
  const long esta = ++esperas;
  const char* pedido = std::getenv("ATUALIZADOR_FALHA_NA_ESPERA");
  if (pedido == nullptr) return plataforma::FalhaNaEspera::Nenhuma;
  const std::string_view texto(pedido);
  const auto dois = texto.find(':');
  if (dois == std::string_view::npos || std::to_string(esta) != texto.substr(0, dois)) {
    return plataforma::FalhaNaEspera::Nenhuma;
  }
  const std::string_view como = texto.substr(dois + 1);
  if (como == "thread") return plataforma::FalhaNaEspera::Thread;
  if (como == "excecao") return plataforma::FalhaNaEspera::Excecao;
  return plataforma::FalhaNaEspera::Nenhuma;
}

const bool kDefinidos = [] {
  plataforma::DefineGanchoDeFalha([](std::string_view ponto) {
    const char* pedido = std::getenv("ATUALIZADOR_PONTO_DE_FALHA");
    if (pedido != nullptr && ponto == pedido) plataforma::interno::TerminaJa(99);
  });
  plataforma::DefineGanchoDaEspera(FalhaDoAmbiente);
  return true;
}();

}  // namespace
