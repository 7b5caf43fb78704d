#include <windows.h>
#include <vector>

#include "Adiado.h"
#include "TAplicacao.h"
#include "nucleo/comandos/Desassistida.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"
#include "plataforma/Win.h"
#include "uPrincipal.h"

namespace {

// True when the command line holds more than the program's own name, which is read as the system
// reads it: up to the first blank outside double quotes.
bool HaArgumentos(const wchar_t* linha) {
  bool entreAspas = false;
  for (; *linha != L'\0'; ++linha) {
    if (*linha == L'"') entreAspas = !entreAspas;
    if (!entreAspas && (*linha == L' ' || *linha == L'\t')) break;
  }
  for (; *linha != L'\0'; ++linha) {
    if (*linha != L' ' && *linha != L'\t') return true;
  }
  return false;
}

std::vector<std::u16string> Argumentos() {
  std::vector<std::u16string> argumentos;
  // The window's plain start, the most common one, spares itself the shell's DLL.
  if (!HaArgumentos(GetCommandLineW())) return argumentos;
  using CommandLineToArgvWF = LPWSTR*(WINAPI*)(LPCWSTR, int*);
  const auto le = FuncaoDoSistema<CommandLineToArgvWF>(L"shell32.dll", "CommandLineToArgvW");
  int n = 0;
  wchar_t** lista = le != nullptr ? le(GetCommandLineW(), &n) : nullptr;
  if (lista == nullptr) return argumentos;
  for (int i = 1; i < n; ++i) {
    const std::wstring_view argumento(lista[i]);
    argumentos.emplace_back(argumento.begin(), argumento.end());
  }
  LocalFree(lista);
  return argumentos;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Help, a refused command line and a silent run end here, before any window exists.
  const nucleo::Partida partida = nucleo::Comeca(
      Argumentos(), [](nucleo::Aviso aviso, std::u16string_view texto, bool silencioso) {
        if (silencioso) {
          aviso == nucleo::Aviso::Ajuda ? plataforma::EscreveNaSaida(texto)
                                        : plataforma::EscreveNoErro(texto);
          return;
        }
        MessageBoxW(nullptr, plataforma::win::W(texto).c_str(), L"Atualizado de Programa",
                    MB_OK | (aviso == nucleo::Aviso::Ajuda ? MB_ICONINFORMATION : MB_ICONERROR));
      });
  if (partida.codigo) return plataforma::Encerra(*partida.codigo);

  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->Title = u"Atualizado de Programa";
  Application->CreateForm(frmPrincipal);
  if (partida.reparo) frmPrincipal->MostraTexto(*partida.reparo);
  if (partida.opcoes.atualizar || partida.opcoes.publicar || partida.opcoes.voltar) {
    frmPrincipal->AtualizaAoAbrir(partida.opcoes);
  }
  const int saida = Application->Run();
  delete frmPrincipal;
  return plataforma::Encerra(saida);
}
