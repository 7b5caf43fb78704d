#pragma once

#include <memory>

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include "campos/TDirectoryEdit.h"
#include "campos/TFilenameEdit.h"

namespace Ui {
class TfrmPrincipal;
}

// The main window: the update tab, the parameters tab and the bar with "Atualizar" and "Sair".
// It reads its fields, calls the program's work and shows what comes back.
class TfrmPrincipal : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmPrincipal(QWidget* parent = nullptr);
  ~TfrmPrincipal() override;

  // The controls, built from uPrincipal.ui and owned by the window.
  QTabWidget* PageControl1;
  QFrame* Panel1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QLabel* Label1;
  QLabel* Label2;
  TDirectoryEdit* DirectoryEdit1;
  TDirectoryEdit* DirectoryEdit2;
  QLabel* Label3;
  TFilenameEdit* FilenameEdit1;
  QProgressBar* ProgressBar1;
  QLabel* lbProcesso;
  QPushButton* BitBtn3;

  void BitBtn2Click(QObject* Sender);
  void FormCreate(QObject* Sender);
  void BitBtn1Click(QObject* Sender);
  void PageControl1Change(QObject* Sender);
  void BitBtn3Click(QObject* Sender);

  void AbreConfiguracoes();
  void SalvaConfiguracoes();

 private:
  std::unique_ptr<Ui::TfrmPrincipal> ui_;
};

extern TfrmPrincipal* frmPrincipal;
