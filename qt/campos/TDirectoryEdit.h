#pragma once

#include <functional>

#include "campos/TCampoComBotao.h"

// A directory field: its text is a directory, and its button opens a directory chooser.
class TDirectoryEdit : public TCampoComBotao {
  Q_OBJECT

 public:
  // Shows a chooser that starts at `inicio`; answers the accepted directory, or empty text.
  using Escolhedor = std::function<QString(QWidget* dono, const QString& inicio)>;

  explicit TDirectoryEdit(QWidget* parent = nullptr);
  void SetEscolhedor(Escolhedor escolhedor) { escolhedor_ = std::move(escolhedor); }

 protected:
  void Escolhe() override;

 private:
  Escolhedor escolhedor_;
  QString anterior_;
};
