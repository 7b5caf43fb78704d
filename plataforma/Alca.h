#pragma once

// A handle of the system (a descriptor on POSIX, a HANDLE on Windows), closed when it goes. The one
// kind of handle the platform layer keeps; each system's half says how to close it.

#include <cstdint>
#include <utility>

namespace plataforma {

class Alca {
 public:
  using Valor = std::intptr_t;
  // The one empty value on every system: -1 is no descriptor, and INVALID_HANDLE_VALUE.
  static constexpr Valor kVazia = -1;

  Alca() noexcept = default;
  explicit Alca(Valor valor) noexcept : valor_(valor) {}
  Alca(Alca&& outra) noexcept : valor_(std::exchange(outra.valor_, kVazia)) {}
  Alca& operator=(Alca&& outra) noexcept {
    if (this != &outra) {
      Fecha();
      valor_ = std::exchange(outra.valor_, kVazia);
    }
    return *this;
  }
  Alca(const Alca&) = delete;
  Alca& operator=(const Alca&) = delete;
  ~Alca() { Fecha(); }

  bool Valida() const { return valor_ != kVazia; }
  Valor get() const { return valor_; }
  // Gives the handle up without closing it.
  Valor Solta() { return std::exchange(valor_, kVazia); }
  // Closes it now; false when the system reports a failure (a write that never reached the file).
  bool Fecha() noexcept;

 private:
  Valor valor_ = kVazia;
};

}  // namespace plataforma
