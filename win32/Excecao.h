#pragma once

#include <exception>
#include <string>

#include "plataforma/Plataforma.h"

// An error that a handler leaves to the application's error box.
class Excecao : public std::exception {
 public:
  explicit Excecao(std::u16string mensagem)
      : mensagem_(std::move(mensagem)), utf8_(plataforma::ParaUtf8(mensagem_)) {}
  const std::u16string& Mensagem() const { return mensagem_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::u16string mensagem_;
  std::string utf8_;
};
