#include "TAplicacao.h"

#include <QFont>
#include <QIcon>

#include "campos/Excecao.h"
#include "nucleo/configuracoes/NomeArquivo.h"

TAplicacao* Application = nullptr;

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {
  Application = this;
  // The layout is drawn for Tahoma; where it is missing, the nearest sans-serif face stands in.
  QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                             {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                              QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
}

TAplicacao::~TAplicacao() {
  if (Application == this) Application = nullptr;
}

void TAplicacao::Initialize() { setWindowIcon(QIcon(QStringLiteral(":/icones/aplicacao.png"))); }

int TAplicacao::Run() {
  const int saida = exec();
  return saida != 0 ? saida : ExitCode;
}

void TAplicacao::Terminate() { quit(); }

std::unique_ptr<QMessageBox> TAplicacao::CriaCaixaDeErro(const QString& mensagem) const {
  const QString texto =
      QString::fromStdU16String(nucleo::TextoDaCaixaDeErro(mensagem.toStdU16String()));
  auto caixa = std::make_unique<QMessageBox>(QMessageBox::Critical, Title, texto, QMessageBox::Ok,
                                             activeWindow());
  return caixa;
}

void TAplicacao::MostraAviso(const QString& texto) {
  QMessageBox caixa(QMessageBox::Information, Title, texto, QMessageBox::Ok, activeWindow());
  caixa.exec();
}

void TAplicacao::HandleException(const std::exception& erro) {
  const auto* nosso = dynamic_cast<const Excecao*>(&erro);
  const QString mensagem = nosso != nullptr ? nosso->Mensagem() : QString::fromUtf8(erro.what());
  CriaCaixaDeErro(mensagem)->exec();
}

bool TAplicacao::notify(QObject* destino, QEvent* evento) {
  try {
    return QApplication::notify(destino, evento);
  } catch (const std::exception& erro) {
    HandleException(erro);
  }
  return false;
}
