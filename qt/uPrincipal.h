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
#include "nucleo/atualizacao/Atualizacao.h"
#include "nucleo/comandos/LinhaDeComando.h"

namespace Ui {
class TfrmPrincipal;
}

// The main window: the update tab, the parameters tab and the bar with "Atualizar" and "Sair".
// It reads its fields, calls the program's work and shows what comes back; it is the view of the
// update run.
class TfrmPrincipal : public QWidget, public nucleo::VistaAtualizacao {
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

  // The run of /atualizar, started once the window is up: with the loaded parameters, skipped when
  // the program is current, closing the window two seconds after a success and staying on a
  // failure with its error box.
  void AtualizaAoAbrir(const nucleo::Opcoes& opcoes);

  // The update run's view: the bar, the status line, and the application's pump.
  void PosicionaBarra(int posicao) override;
  void MostraTexto(std::u16string_view texto) override;
  void Bombeia() override;
  bool Espera() override;
  void Desperta() override;
  void MarcaAndamento(bool emAndamento) override;

 protected:
  // During a run the window stays until the run has finished; then it closes.
  void closeEvent(QCloseEvent* evento) override;

 private:
  nucleo::Parametros ParametrosDosCampos() const;
  void AtualizacaoDesassistida(const nucleo::Opcoes& opcoes);
  // "Atualizar" is there only on the first tab, and never during a run.
  void HabilitaAtualizar();

  std::unique_ptr<Ui::TfrmPrincipal> ui_;
  nucleo::Atualizacao atualizacao_;
  // How many backups a run keeps, as the settings file says when the window opens.
  int backups_ = 0;
  int prazo_ = nucleo::kPrazoPadrao;
  // The administrator's public key, from the settings file too.
  std::u16string chave_;
};

extern TfrmPrincipal* frmPrincipal;
