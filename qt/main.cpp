#include "TAplicacao.h"
#include "uPrincipal.h"

int main(int argc, char* argv[]) {
  TAplicacao aplicacao(argc, argv);
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->Title = QStringLiteral("Atualizado de Programa");
  Application->CreateForm(frmPrincipal);
  return Application->Run();
}
