#include "campos/TDirectoryEdit.h"

#include <QFileDialog>

#include "nucleo/configuracoes/NomeArquivo.h"

TDirectoryEdit::TDirectoryEdit(QWidget* parent)
    : TCampoComBotao(parent), escolhedor_([](QWidget* dono, const QString& inicio) {
        return QFileDialog::getExistingDirectory(dono, QString(), inicio);
      }) {}

void TDirectoryEdit::Escolhe() {
  const QString inicio = QString::fromStdU16String(
      nucleo::InicioEscolhaDiretorio(text().toStdU16String(), anterior_.toStdU16String()));
  const QString escolhido = escolhedor_(this, inicio);
  // After a cancelled choice both the text and anterior_ stay as they were.
  if (escolhido.isEmpty()) return;
  anterior_ = escolhido;
  setText(escolhido);
}
