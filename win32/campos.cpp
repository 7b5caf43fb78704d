#include "campos.h"

#include <commctrl.h>
#include <shobjidl.h>

#include "Adiado.h"
#include "Excecao.h"
#include "TAplicacao.h"
#include "nucleo/configuracoes/NomeArquivo.h"
#include "plataforma/Win.h"

namespace {

using plataforma::win::W;

using CoInitializeExF = HRESULT(WINAPI*)(void*, DWORD);
using CoCreateInstanceF = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
using CoTaskMemFreeF = void(WINAPI*)(void*);
using SHCreateItemFromParsingNameF = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, REFIID, void**);

// COM and the shell, for the folder chooser, set up on its first use: the window's thread joins a
// single-threaded apartment, as the chooser wants.
struct Concha {
  Concha() {
    const auto inicia = FuncaoDoSistema<CoInitializeExF>(L"ole32.dll", "CoInitializeEx");
    cria = FuncaoDoSistema<CoCreateInstanceF>(L"ole32.dll", "CoCreateInstance");
    libera = FuncaoDoSistema<CoTaskMemFreeF>(L"ole32.dll", "CoTaskMemFree");
    item = FuncaoDoSistema<SHCreateItemFromParsingNameF>(L"shell32.dll",
                                                         "SHCreateItemFromParsingName");
    if (inicia != nullptr) inicia(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  }
  CoCreateInstanceF cria = nullptr;
  CoTaskMemFreeF libera = nullptr;
  SHCreateItemFromParsingNameF item = nullptr;
};

// The folder the user picks, starting at `inicio`; empty when the chooser is cancelled.
std::u16string EscolhePasta(HWND dono, const std::u16string& inicio) {
  static const Concha concha;
  IFileOpenDialog* dialogo = nullptr;
  if (concha.cria == nullptr ||
      FAILED(concha.cria(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                         reinterpret_cast<void**>(&dialogo)))) {
    // No chooser to be had gives the same empty answer as a cancel, so Procura leaves the field as
    // it was.
    return {};
  }
  std::u16string escolhida;
  FILEOPENDIALOGOPTIONS opcoes = 0;
  dialogo->GetOptions(&opcoes);
  // Added to the dialog's own defaults; FOS_FORCEFILESYSTEM keeps out virtual folders, which have
  // no path for SIGDN_FILESYSPATH to give.
  dialogo->SetOptions(opcoes | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  IShellItem* pasta = nullptr;
  // A start that does not parse as a shell item is skipped, and the dialog opens where it chooses.
  if (concha.item != nullptr && SUCCEEDED(concha.item(W(inicio).c_str(), nullptr, IID_IShellItem,
                                                      reinterpret_cast<void**>(&pasta)))) {
    dialogo->SetFolder(pasta);
    pasta->Release();
  }
  IShellItem* resultado = nullptr;
  // Show fails on a cancel, so no result is asked for then.
  if (SUCCEEDED(dialogo->Show(dono)) && SUCCEEDED(dialogo->GetResult(&resultado))) {
    wchar_t* caminho = nullptr;
    if (SUCCEEDED(resultado->GetDisplayName(SIGDN_FILESYSPATH, &caminho))) {
      escolhida.assign(caminho, caminho + wcslen(caminho));
      if (concha.libera != nullptr) concha.libera(caminho);
    }
    resultado->Release();
  }
  dialogo->Release();
  return escolhida;
}

}  // namespace

std::u16string TCampoTexto::Text() const {
  const int n = GetWindowTextLengthW(Edit);
  // One more for the terminator: for "abc" n is 3, the buffer holds 4, and the copied count, 3,
  // trims it back.
  std::wstring texto(static_cast<std::size_t>(n) + 1, L'\0');
  texto.resize(static_cast<std::size_t>(GetWindowTextW(Edit, texto.data(), n + 1)));
  return plataforma::win::U(texto);
}

void TCampoTexto::SetText(std::u16string_view texto) { SetWindowTextW(Edit, W(texto).c_str()); }

void TDirectoryEdit::Liga() {
  // The subclass keeps this address, so the field must not move while its control lives.
  SetWindowSubclass(Edit, Teclas, 1, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK TDirectoryEdit::Teclas(HWND janela, UINT mensagem, WPARAM w, LPARAM l, UINT_PTR id,
                                        DWORD_PTR dados) {
  // The control goes: its subclass goes with it, before the field it points to may.
  if (mensagem == WM_NCDESTROY) RemoveWindowSubclass(janela, Teclas, id);
  if (mensagem == WM_SYSKEYDOWN && w == VK_DOWN) {
    auto* campo = reinterpret_cast<TDirectoryEdit*>(dados);
    Application->Executa([campo] { campo->Procura(); });
    return 0;
  }
  return DefSubclassProc(janela, mensagem, w, l);
}

void TDirectoryEdit::Procura() {
  const std::u16string inicio = nucleo::InicioEscolhaDiretorio(Text(), anterior_);
  // The edit is a child control, so the top-level window is the one to own the modal dialog.
  const std::u16string escolhida = EscolhePasta(GetAncestor(Edit, GA_ROOT), inicio);
  if (escolhida.empty()) return;
  anterior_ = escolhida;
  SetText(escolhida);
}

std::u16string TFilenameEdit::FileName() const { return nucleo::LeNomeArquivo(Text()); }

void TFilenameEdit::SetFileName(std::u16string_view nome) {
  auto texto = nucleo::TextoDoNomeArquivo(nome);
  // Thrown before SetText, so a refused name leaves the old text.
  if (!texto) throw Excecao(texto.erro().descricao);
  SetText(texto.valor());
}
