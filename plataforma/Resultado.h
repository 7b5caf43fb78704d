#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

// A value or the reason it could not be had, in the platform's own words.
// The lowest layer defines it so that both layers above can return it.
struct Erro {
  std::u16string descricao;
  // The system's own error number (errno, GetLastError), 0 when the error is the program's.
  std::int64_t codigo = 0;
  // A short, stable word for the kind of failure, where the program gives it one (for the log's
  // last column); empty otherwise.
  std::string_view causa = {};
};

template <class T>
class [[nodiscard]] Resultado {
 public:
  Resultado(T valor) : estado_(std::move(valor)) {}   // NOLINT(google-explicit-constructor)
  Resultado(Erro erro) : estado_(std::move(erro)) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return std::holds_alternative<T>(estado_); }
  const T& valor() const& { return std::get<T>(estado_); }
  T&& valor() && { return std::get<T>(std::move(estado_)); }
  const Erro& erro() const { return std::get<Erro>(estado_); }

 private:
  std::variant<T, Erro> estado_;
};

template <>
class [[nodiscard]] Resultado<void> {
 public:
  Resultado() = default;
  Resultado(Erro erro)
      : erro_(std::move(erro)), falhou_(true) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return !falhou_; }
  const Erro& erro() const { return erro_; }

 private:
  Erro erro_;
  bool falhou_ = false;
};
