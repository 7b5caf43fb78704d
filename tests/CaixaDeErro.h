#pragma once

// Catches the application's error box while it is up, notes what it shows and closes it.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

struct CaixaVista {
  bool vista = false;
  QString titulo;
  QString texto;
  QMessageBox::Icon icone = QMessageBox::NoIcon;
};

class VigiaCaixa {
 public:
  VigiaCaixa() {
    QObject::connect(&relogio_, &QTimer::timeout, [this] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (caixa == nullptr) return;
      vista_.vista = true;
      vista_.titulo = caixa->windowTitle();
      vista_.texto = caixa->text();
      vista_.icone = caixa->icon();
      caixa->done(QMessageBox::Ok);
    });
    relogio_.start(5);
  }
  const CaixaVista& Vista() const { return vista_; }

 private:
  QTimer relogio_;
  CaixaVista vista_;
};
