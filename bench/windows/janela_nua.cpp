// The yardstick of bench_partida: the barest native window of the updater's kind, a window with a
// tab control and two tabs, and nothing else.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <initializer_list>

namespace {

// Closing the window arrives here as WM_DESTROY, since DefWindowProcW answers WM_CLOSE by
// destroying the window. The quit message ends the loop in wWinMain; without it the process would
// outlive its window, and bench_partida would wait ten seconds and then terminate it.
LRESULT CALLBACK Procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
  if (mensagem == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(janela, mensagem, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instancia, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controles{sizeof controles, ICC_TAB_CLASSES};
  // Registers the tab control's class, which has to exist before WC_TABCONTROLW is created below.
  InitCommonControlsEx(&controles);
  WNDCLASSEXW classe{};
  classe.cbSize = sizeof classe;
  classe.lpfnWndProc = Procedimento;
  classe.hInstance = instancia;
  // A system colour stands in for a class brush as its index plus one, so that index 0 is not
  // mistaken for no brush.
  classe.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  classe.lpszClassName = L"JanelaNua";
  RegisterClassExW(&classe);
  const HWND janela =
      CreateWindowExW(0, L"JanelaNua", L"Janela nua", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 457, 233, nullptr, nullptr, instancia, nullptr);
  const HWND abas = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 441, 162,
                                    janela, nullptr, instancia, nullptr);
  for (const wchar_t* texto : {L"Atualização", L"Parâmetros"}) {
    TCITEMW aba{};
    aba.mask = TCIF_TEXT;
    aba.pszText = const_cast<wchar_t*>(texto);
    SendMessageW(abas, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&aba));
  }
  ShowWindow(janela, SW_SHOWNORMAL);
  UpdateWindow(janela);
  MSG mensagem;
  while (GetMessageW(&mensagem, nullptr, 0, 0) > 0) {
    TranslateMessage(&mensagem);
    DispatchMessageW(&mensagem);
  }
  return 0;
}
