#include "TAplicacao.h"

#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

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

QIcon TAplicacao::Icone(const QString& recurso) {
  // Read as the PNG it is: an icon given by its name alone has Qt load every image plugin it
  // has (and their libraries) to ask each whether it reads it, a cost paid at every start.
  QImageReader leitor(recurso, "png");
  leitor.setAutoDetectImageFormat(false);
  return QIcon(QPixmap::fromImage(leitor.read()));
}

void TAplicacao::Initialize() { setWindowIcon(Icone(QStringLiteral(":/icones/aplicacao.png"))); }

int TAplicacao::Run() {
  const int saida = exec();
  // Terminate quits the loop with 0, and then ExitCode is the answer; a nonzero code from the loop
  // itself goes first.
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
  // An Excecao keeps its text as a QString; any other exception has only what(), read here as
  // UTF-8.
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
  // Reached only after an exception: the event counts as not handled.
  return false;
}
