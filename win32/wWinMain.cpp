#include <windows.h>

#include "TAplicacao.h"
#include "uPrincipal.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->Title = u"Atualizado de Programa";
  Application->CreateForm(frmPrincipal);
  const int saida = Application->Run();
  delete frmPrincipal;
  return saida;
}
