#pragma once

#include "campos/TCampoComBotao.h"

// A file-name field. Its text is what it shows; its file name is the text unquoted, and setting
// the file name refuses a name that no file can have.
class TFilenameEdit : public TCampoComBotao {
  Q_OBJECT

 public:
  explicit TFilenameEdit(QWidget* parent = nullptr);

  QString FileName() const;
  // Throws Excecao "Invalid file name - <nome>" and leaves the text alone for a refused name.
  void SetFileName(const QString& nome);

 protected:
  void Escolhe() override;
};
