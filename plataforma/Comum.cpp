// The parts of the platform layer that are the same on every system.

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "Interno.h"
#include "Plataforma.h"

namespace plataforma {

std::u16string LinhaDeComando(std::span<const std::u16string> argumentos) {
  std::u16string linha;
  for (const std::u16string& argumento : argumentos) {
    if (!linha.empty()) linha += u' ';
    if (!argumento.empty() && argumento.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
      linha += argumento;
      continue;
    }
    // Inside quotes, backslashes are literal except before a quote or the closing quote, where
    // each must be doubled; a quote itself is escaped with one more backslash.
    linha += u'"';
    std::size_t barras = 0;
    for (const char16_t c : argumento) {
      if (c == u'\\') {
        ++barras;
        continue;
      }
      if (c == u'"') {
        linha.append(barras * 2 + 1, u'\\');
      } else {
        linha.append(barras, u'\\');
      }
      barras = 0;
      linha += c;
    }
    linha.append(barras * 2, u'\\');
    linha += u'"';
  }
  return linha;
}

Trava::Trava(Trava&& outra) noexcept
    : alca_(std::exchange(outra.alca_, -1)), arquivo_(std::move(outra.arquivo_)) {}

Trava& Trava::operator=(Trava&& outra) noexcept {
  std::swap(alca_, outra.alca_);
  std::swap(arquivo_, outra.arquivo_);
  return *this;
}

namespace {

std::mutex travaDoGancho;
std::function<void(std::string_view)> gancho;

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

}  // namespace plataforma
