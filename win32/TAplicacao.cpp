#include "TAplicacao.h"

#include <commctrl.h>

#include "Excecao.h"
#include "nucleo/configuracoes/NomeArquivo.h"
#include "plataforma/Win.h"

namespace {

TAplicacao aplicacao;

using plataforma::win::W;

}  // namespace

TAplicacao* Application = &aplicacao;

void TAplicacao::Initialize() {
  INITCOMMONCONTROLSEX controles{sizeof controles,
                                 ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controles);
}

void TAplicacao::Despacha(MSG& mensagem) {
  // Tab, the arrows and Enter move between the controls, as in a dialog.
  if (principal_ != nullptr && IsDialogMessageW(principal_, &mensagem)) return;
  TranslateMessage(&mensagem);
  DispatchMessageW(&mensagem);
}

int TAplicacao::Run() {
  MSG mensagem;
  while (!terminado_) {
    const BOOL r = GetMessageW(&mensagem, nullptr, 0, 0);
    if (r <= 0) break;
    Despacha(mensagem);
  }
  return ExitCode;
}

void TAplicacao::Terminate() {
  terminado_ = true;
  PostQuitMessage(0);
}

void TAplicacao::ProcessMessages() {
  MSG mensagem;
  while (PeekMessageW(&mensagem, nullptr, 0, 0, PM_REMOVE)) {
    if (mensagem.message == WM_QUIT) {
      // Left for the message loop, which ends once the handler that pumps has returned.
      terminado_ = true;
      PostQuitMessage(static_cast<int>(mensagem.wParam));
      return;
    }
    Despacha(mensagem);
  }
}

void TAplicacao::MostraAviso(const std::u16string& texto) {
  MessageBoxW(GetActiveWindow(), W(texto).c_str(), W(Title).c_str(), MB_OK | MB_ICONINFORMATION);
}

void TAplicacao::HandleException(const std::exception& erro) {
  // Ours carry their message in UTF-8 too, as every exception's text is read here.
  const std::u16string mensagem = plataforma::DeUtf8(erro.what());
  const std::wstring texto = W(nucleo::TextoDaCaixaDeErro(mensagem));
  const std::wstring titulo = W(Title);
  HWND dono = GetActiveWindow();
  MessageBoxW(dono, texto.c_str(), titulo.c_str(), MB_OK | MB_ICONERROR);
}
