#include "uPrincipal.h"

#include <QCloseEvent>
#include <QTimer>

#include "TAplicacao.h"
#include "campos/Excecao.h"
#include "nucleo/comandos/Desassistida.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/configuracoes/NomeArquivo.h"
#include "ui_uPrincipal.h"

TfrmPrincipal* frmPrincipal = nullptr;

namespace {

QString Q(const std::u16string& texto) { return QString::fromStdU16String(texto); }

}  // namespace

TfrmPrincipal::TfrmPrincipal(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TfrmPrincipal>()) {
  ui_->setupUi(this);
  setWindowIcon(TAplicacao::Icone(QStringLiteral(":/icones/janela.png")));
  PageControl1 = ui_->PageControl1;
  Panel1 = ui_->Panel1;
  TabSheet1 = ui_->TabSheet1;
  TabSheet2 = ui_->TabSheet2;
  BitBtn1 = ui_->BitBtn1;
  BitBtn2 = ui_->BitBtn2;
  Label1 = ui_->Label1;
  Label2 = ui_->Label2;
  DirectoryEdit1 = ui_->DirectoryEdit1;
  DirectoryEdit2 = ui_->DirectoryEdit2;
  Label3 = ui_->Label3;
  FilenameEdit1 = ui_->FilenameEdit1;
  ProgressBar1 = ui_->ProgressBar1;
  lbProcesso = ui_->lbProcesso;
  BitBtn3 = ui_->BitBtn3;

  // The field labels size themselves to their text, so a face standing in for Tahoma never cuts
  // them (the status line keeps its fixed size). The text box inside each field is what takes the
  // focus, so it carries its label's name, for screen readers.
  for (QLabel* rotulo : {Label1, Label2, Label3}) {
    rotulo->resize(rotulo->sizeHint());
    if (auto* campo = qobject_cast<TCampoComBotao*>(rotulo->buddy())) {
      campo->Editor()->setAccessibleName(rotulo->text());
    }
  }

  // The window's background is the button face, as the controls on it expect.
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  const auto liga = [this](auto* emissor, auto sinal,
                           void (TfrmPrincipal::*manipulador)(QObject*)) {
    connect(emissor, sinal, this, [this, emissor, manipulador] {
      Application->Executa([&] { (this->*manipulador)(emissor); });
    });
  };
  liga(BitBtn1, &QPushButton::clicked, &TfrmPrincipal::BitBtn1Click);
  liga(BitBtn2, &QPushButton::clicked, &TfrmPrincipal::BitBtn2Click);
  liga(BitBtn3, &QPushButton::clicked, &TfrmPrincipal::BitBtn3Click);
  liga(PageControl1, &QTabWidget::currentChanged, &TfrmPrincipal::PageControl1Change);
}

TfrmPrincipal::~TfrmPrincipal() {
  if (frmPrincipal == this) frmPrincipal = nullptr;
}

void TfrmPrincipal::FormCreate(QObject* /*Sender*/) { AbreConfiguracoes(); }

void TfrmPrincipal::BitBtn1Click(QObject* /*Sender*/) {
  // A press that arrives while the run pumps starts nothing.
  if (atualizacao_.EmAndamento()) return;
  const auto atualizou = atualizacao_.Executa(ParametrosDosCampos(), *this);
  // "Sair" or the close box during the run: the program ends once this handler returns.
  if (atualizacao_.SaidaPendente()) Application->Terminate();
  if (!atualizou) throw Excecao(Q(atualizou.erro().descricao));
}

nucleo::Parametros TfrmPrincipal::ParametrosDosCampos() const {
  // The window has no field for how many backups to keep: the settings file's, read with the rest.
  return {DirectoryEdit1->text().toStdU16String(),
          DirectoryEdit2->text().toStdU16String(),
          FilenameEdit1->FileName().toStdU16String(),
          backups_,
          prazo_,
          chave_};
}

void TfrmPrincipal::AtualizaAoAbrir(const nucleo::Opcoes& opcoes) {
  QTimer::singleShot(
      0, this, [this, opcoes] { Application->Executa([&] { AtualizacaoDesassistida(opcoes); }); });
}

void TfrmPrincipal::AtualizacaoDesassistida(const nucleo::Opcoes& opcoes) {
  const auto fim = nucleo::AtualizaNaJanela(atualizacao_, *this, ParametrosDosCampos(), opcoes);
  Application->ExitCode = fim.codigo;
  if (fim.sair) Application->Terminate();
  if (fim.erro) throw Excecao(Q(*fim.erro));
  if (fim.aviso) {
    // Read, the window has done its part.
    Application->MostraAviso(Q(*fim.aviso));
    Application->Terminate();
    return;
  }
  QTimer::singleShot(nucleo::kFechaAposSucesso, this, [] { Application->Terminate(); });
}

void TfrmPrincipal::MarcaAndamento(bool /*emAndamento*/) { HabilitaAtualizar(); }

void TfrmPrincipal::HabilitaAtualizar() {
  BitBtn1->setEnabled(PageControl1->currentIndex() == 0 && !atualizacao_.EmAndamento());
}

void TfrmPrincipal::PosicionaBarra(int posicao) { ProgressBar1->setValue(posicao); }

void TfrmPrincipal::MostraTexto(std::u16string_view texto) {
  lbProcesso->setText(QString::fromStdU16String(std::u16string(texto)));
}

void TfrmPrincipal::Bombeia() { QCoreApplication::processEvents(); }

bool TfrmPrincipal::Espera() {
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return true;
}

void TfrmPrincipal::Desperta() {
  // An empty call queued to the window's thread: it ends the wait there, and is then done.
  QMetaObject::invokeMethod(
      this, [] {}, Qt::QueuedConnection);
}

void TfrmPrincipal::closeEvent(QCloseEvent* evento) {
  if (!atualizacao_.PedeSaida()) {
    evento->ignore();
    return;
  }
  QWidget::closeEvent(evento);
}

void TfrmPrincipal::BitBtn2Click(QObject* /*Sender*/) {
  // During a run the window stays until the run has finished.
  if (atualizacao_.PedeSaida()) Application->Terminate();
}

void TfrmPrincipal::BitBtn3Click(QObject* /*Sender*/) { SalvaConfiguracoes(); }

void TfrmPrincipal::PageControl1Change(QObject* /*Sender*/) { HabilitaAtualizar(); }

void TfrmPrincipal::AbreConfiguracoes() {
  const nucleo::Parametros parametros = nucleo::LeConfiguracoes();
  backups_ = parametros.Backups;
  prazo_ = parametros.Prazo;
  chave_ = parametros.Chave;
  DirectoryEdit1->setText(Q(parametros.Servidor));
  DirectoryEdit2->setText(Q(parametros.Local));
  FilenameEdit1->SetFileName(Q(parametros.Arquivo));
}

void TfrmPrincipal::SalvaConfiguracoes() {
  if (const auto gravou = nucleo::SalvaCampos(DirectoryEdit1->text().toStdU16String(),
                                              DirectoryEdit2->text().toStdU16String(),
                                              FilenameEdit1->FileName().toStdU16String());
      !gravou) {
    throw Excecao(Q(gravou.erro().descricao));
  }
}
