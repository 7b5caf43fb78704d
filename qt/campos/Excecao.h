#pragma once

#include <exception>

#include <QString>

// An error that a handler leaves to the application's error box.
class Excecao : public std::exception {
 public:
  explicit Excecao(QString mensagem) : mensagem_(std::move(mensagem)), ascii_(mensagem_.toUtf8()) {}
  const QString& Mensagem() const { return mensagem_; }
  const char* what() const noexcept override { return ascii_.constData(); }

 private:
  QString mensagem_;
  QByteArray ascii_;
};
