// Renders the window's two tabs to docs/aba-atualizacao.png and docs/aba-parametros.png, for the
// README. Build the "capturas" target and run it from the repository root.

#include <QPixmap>

#include "TAplicacao.h"
#include "uPrincipal.h"

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TAplicacao aplicacao(argc, argv);
  Application->Initialize();
  Application->Title = QStringLiteral("Atualizado de Programa");
  Application->CreateForm(frmPrincipal);
  frmPrincipal->DirectoryEdit1->setText(QStringLiteral("\\\\servidor\\Sistema"));
  frmPrincipal->DirectoryEdit2->setText(QStringLiteral("C:\\Sistema"));
  QCoreApplication::processEvents();
  const bool ok1 = frmPrincipal->grab().save(QStringLiteral("docs/aba-atualizacao.png"));
  frmPrincipal->PageControl1->setCurrentIndex(1);
  QCoreApplication::processEvents();
  const bool ok2 = frmPrincipal->grab().save(QStringLiteral("docs/aba-parametros.png"));
  delete frmPrincipal;
  return ok1 && ok2 ? 0 : 1;
}
