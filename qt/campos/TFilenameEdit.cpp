#include "campos/TFilenameEdit.h"

#include <QFileDialog>

#include "campos/Excecao.h"
#include "nucleo/configuracoes/NomeArquivo.h"

TFilenameEdit::TFilenameEdit(QWidget* parent) : TCampoComBotao(parent) {}

QString TFilenameEdit::FileName() const {
  return QString::fromStdU16String(nucleo::LeNomeArquivo(text().toStdU16String()));
}

void TFilenameEdit::SetFileName(const QString& nome) {
  const auto texto = nucleo::TextoDoNomeArquivo(nome.toStdU16String());
  if (!texto) throw Excecao(QString::fromStdU16String(texto.erro().descricao));
  setText(QString::fromStdU16String(texto.valor()));
}

void TFilenameEdit::Escolhe() {
  const QString escolhido = QFileDialog::getOpenFileName(this, QString(), FileName());
  // Cancelling gives an empty name, which is skipped so the field keeps its own. A chosen name
  // goes through SetFileName, whose refusal leaves here as an Excecao.
  if (!escolhido.isEmpty()) SetFileName(escolhido);
}
