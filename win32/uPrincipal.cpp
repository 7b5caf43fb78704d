#include "uPrincipal.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "Controles.h"
#include "Excecao.h"
#include "Recursos.h"
#include "TAplicacao.h"
#include "nucleo/comandos/Desassistida.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/configuracoes/NomeArquivo.h"
#include "plataforma/Win.h"

TfrmPrincipal* frmPrincipal = nullptr;

namespace {

using plataforma::win::W;

// The window's client area and the bottom panel's height, at 96 DPI.
constexpr int kLargura = 441;
constexpr int kAltura = 194;
constexpr int kAlturaPainel = 32;
constexpr int kLarguraBotaoCampo = 21;

// The unattended run starts once the window is up; the window closes by timer after a success.
constexpr UINT WM_ATUALIZA_AO_ABRIR = WM_APP + 1;
constexpr UINT_PTR kTimerFecha = 1;

}  // namespace

// The layout, at 96 DPI, in pixels relative to the parent, in tab order within each parent. The
// pages and the panel are placed by Dispoe: they follow the window's size.
struct Controle {
  int id;
  int pai;  // 0 for the window itself
  const wchar_t* classe;
  const wchar_t* texto;
  DWORD estilo;
  DWORD estiloEstendido;
  int x, y, largura, altura;
};

namespace {

constexpr DWORD kFilho = WS_CHILD | WS_VISIBLE;
constexpr DWORD kCampo = kFilho | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kBotao = kFilho | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kRotulo = kFilho | SS_LEFT | SS_NOPREFIX;
constexpr const wchar_t* kClassePagina = L"TTabSheet";

const Controle kControles[] = {
    {ID_PageControl1, 0, WC_TABCONTROLW, L"", kFilho | WS_TABSTOP | WS_CLIPCHILDREN,
     WS_EX_CONTROLPARENT, 0, 0, 441, 162},
    {ID_TabSheet1, ID_PageControl1, kClassePagina, L"", kFilho, WS_EX_CONTROLPARENT, 0, 0, 0, 0},
    {ID_lbProcesso, ID_TabSheet1, L"STATIC", L"Processo", kRotulo, 0, 9, 24, 428, 13},
    {ID_ProgressBar1, ID_TabSheet1, PROGRESS_CLASSW, L"", kFilho, 0, 8, 43, 417, 17},
    {ID_TabSheet2, ID_PageControl1, kClassePagina, L"", WS_CHILD, WS_EX_CONTROLPARENT, 0, 0, 0, 0},
    {ID_Label1, ID_TabSheet2, L"STATIC", L"Caminho do Servidor", kRotulo, 0, 8, 8, 99, 13},
    {ID_DirectoryEdit1, ID_TabSheet2, WC_EDITW, L"", kCampo, WS_EX_CLIENTEDGE, 8, 24,
     417 - kLarguraBotaoCampo, 21},
    {ID_DirectoryEdit1Botao, ID_TabSheet2, WC_BUTTONW, L"...", kFilho | BS_PUSHBUTTON, 0,
     8 + 417 - kLarguraBotaoCampo, 24, kLarguraBotaoCampo, 21},
    {ID_Label2, ID_TabSheet2, L"STATIC", L"Caminho Local", kRotulo, 0, 8, 48, 68, 13},
    {ID_DirectoryEdit2, ID_TabSheet2, WC_EDITW, L"", kCampo, WS_EX_CLIENTEDGE, 8, 64,
     417 - kLarguraBotaoCampo, 21},
    {ID_DirectoryEdit2Botao, ID_TabSheet2, WC_BUTTONW, L"...", kFilho | BS_PUSHBUTTON, 0,
     8 + 417 - kLarguraBotaoCampo, 64, kLarguraBotaoCampo, 21},
    {ID_Label3, ID_TabSheet2, L"STATIC", L"Arquivo", kRotulo, 0, 8, 88, 37, 13},
    {ID_FilenameEdit1, ID_TabSheet2, WC_EDITW, L"", kCampo, WS_EX_CLIENTEDGE, 8, 104, 336, 21},
    {ID_BitBtn3, ID_TabSheet2, WC_BUTTONW, L"Salvar", kBotao, 0, 350, 102, 75, 25},
    {ID_Panel1, 0, kClassePagina, L"", kFilho, WS_EX_CONTROLPARENT, 0, 162, 441, 32},
    {ID_BitBtn1, ID_Panel1, WC_BUTTONW, L"Atualizar", kBotao, 0, 273, 3, 75, 25},
    {ID_BitBtn2, ID_Panel1, WC_BUTTONW, L"Sair", kBotao, 0, 354, 3, 75, 25},
};

UINT DpiDe(HWND janela) {
  // Present from Windows 10 on; before it the system DPI is the only one.
  using Funcao = UINT(WINAPI*)(HWND);
  static const auto funcao = reinterpret_cast<Funcao>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (funcao != nullptr) return funcao(janela);
  const HDC tela = GetDC(nullptr);
  const UINT dpi = static_cast<UINT>(GetDeviceCaps(tela, LOGPIXELSX));
  ReleaseDC(nullptr, tela);
  return dpi;
}

// Pages and the panel hand what their controls say to the window, where the handlers are.
LRESULT CALLBACK Pagina(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
  switch (mensagem) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return SendMessageW(GetAncestor(janela, GA_ROOT), mensagem, w, l);
    default:
      return DefWindowProcW(janela, mensagem, w, l);
  }
}

// The page control, its pages and the panel follow the window's size; the table places the rest.
bool SegueAJanela(const Controle& c) { return c.pai == 0 || c.pai == ID_PageControl1; }

// The controls of the parameters' page, made the first time it is shown: a start that never
// shows it does not pay for them.
bool NaPaginaDosParametros(const Controle& c) { return c.pai == ID_TabSheet2; }

// The labels of the three fields: fixed in the layout, sized to their text on the screen.
bool EhRotuloDeCampo(const Controle& c) {
  return c.id == ID_Label1 || c.id == ID_Label2 || c.id == ID_Label3;
}

void RegistraClasse(HINSTANCE instancia, const wchar_t* nome, WNDPROC procedimento,
                    HICON icone = nullptr, HICON iconePequeno = nullptr) {
  WNDCLASSEXW classe{};
  classe.cbSize = sizeof classe;
  classe.lpfnWndProc = procedimento;
  classe.hInstance = instancia;
  classe.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  classe.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  classe.lpszClassName = nome;
  classe.hIcon = icone;
  classe.hIconSm = iconePequeno;
  // A second window registers nothing new: the class stands from the first.
  RegisterClassExW(&classe);
}

}  // namespace

TfrmPrincipal::TfrmPrincipal() : despertador_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  const HINSTANCE instancia = GetModuleHandleW(nullptr);
  RegistraClasse(instancia, kClassePagina, Pagina);
  RegistraClasse(instancia, CLASSE_JANELA, Procedimento,
                 static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(IDI_APLICACAO),
                                               IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)),
                 static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(IDI_JANELA), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0)));

  constexpr DWORD estilo = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  constexpr DWORD estendido = WS_EX_CONTROLPARENT;
  // Created at 96 DPI, then sized for its monitor's DPI once it exists.
  RECT area{0, 0, kLargura, kAltura};
  AdjustWindowRectEx(&area, estilo, FALSE, estendido);
  Handle = CreateWindowExW(estendido, CLASSE_JANELA, L"Atualização de Sistema", estilo,
                           CW_USEDEFAULT, CW_USEDEFAULT, area.right - area.left,
                           area.bottom - area.top, nullptr, nullptr, instancia, this);
  dpi_ = DpiDe(Handle);
  if (dpi_ != 96) {
    RECT escalada{0, 0, Escala(kLargura), Escala(kAltura)};
    AdjustWindowRectEx(&escalada, estilo, FALSE, estendido);
    SetWindowPos(Handle, nullptr, 0, 0, escalada.right - escalada.left,
                 escalada.bottom - escalada.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CriaControles();
  Dispoe();
}

TfrmPrincipal::~TfrmPrincipal() {
  if (Handle != nullptr) DestroyWindow(Handle);
  if (fonte_ != nullptr) DeleteObject(fonte_);
  if (despertador_ != nullptr) CloseHandle(despertador_);
  if (frmPrincipal == this) frmPrincipal = nullptr;
}

HWND TfrmPrincipal::Pai(int id) const {
  if (id == 0) return Handle;
  // The pages stand inside the page control; everything else has the window for its parent.
  const bool pagina = id == ID_TabSheet1 || id == ID_TabSheet2;
  return GetDlgItem(pagina ? GetDlgItem(Handle, ID_PageControl1) : Handle, id);
}

int TfrmPrincipal::Escala(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

SIZE TfrmPrincipal::CabeOTexto(const wchar_t* texto, SIZE minimo) const {
  // A static label wraps a text wider than itself onto a second line that it then hides: the
  // label takes its text's size in the font actually chosen (another face where Tahoma is missing,
  // a larger text size, a DPI whose rounding widens the text), never less than the layout's.
  const HDC dc = GetDC(Handle);
  const HGDIOBJ antiga = SelectObject(dc, fonte_);
  SIZE medida{};
  GetTextExtentPoint32W(dc, texto, static_cast<int>(std::wcslen(texto)), &medida);
  TEXTMETRICW metricas{};
  GetTextMetricsW(dc, &metricas);
  SelectObject(dc, antiga);
  ReleaseDC(Handle, dc);
  return {std::max(minimo.cx, medida.cx),
          std::max(minimo.cy, static_cast<LONG>(metricas.tmHeight))};
}

void TfrmPrincipal::NovaFonte() {
  // Tahoma 8 points: 11 pixels of character height at 96 DPI.
  fonte_ = CreateFontW(-Escala(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

RECT TfrmPrincipal::Lugar(const Controle& c) const {
  if (SegueAJanela(c)) return {};
  SIZE tamanho{Escala(c.largura), Escala(c.altura)};
  if (EhRotuloDeCampo(c)) tamanho = CabeOTexto(c.texto, tamanho);
  return {Escala(c.x), Escala(c.y), Escala(c.x) + tamanho.cx, Escala(c.y) + tamanho.cy};
}

void TfrmPrincipal::Escalona() {
  const HFONT antiga = fonte_;
  NovaFonte();
  for (const Controle& c : kControles) {
    if (NaPaginaDosParametros(c) && !parametrosFeitos_) continue;
    const HWND controle = GetDlgItem(Pai(c.pai), c.id);
    SendMessageW(controle, WM_SETFONT, reinterpret_cast<WPARAM>(fonte_), TRUE);
    if (SegueAJanela(c)) continue;
    const RECT lugar = Lugar(c);
    MoveWindow(controle, lugar.left, lugar.top, lugar.right - lugar.left, lugar.bottom - lugar.top,
               TRUE);
  }
  if (antiga != nullptr) DeleteObject(antiga);
  Dispoe();
}

void TfrmPrincipal::Cria(bool daPaginaDosParametros) {
  const HINSTANCE instancia = GetModuleHandleW(nullptr);
  for (const Controle& c : kControles) {
    if (NaPaginaDosParametros(c) != daPaginaDosParametros) continue;
    // Made in its place and given its font at once, while the window is still hidden: a second
    // pass over every control would cost the start as much again.
    const RECT lugar = Lugar(c);
    const HWND controle =
        CreateWindowExW(c.estiloEstendido, c.classe, c.texto, c.estilo, lugar.left, lugar.top,
                        lugar.right - lugar.left, lugar.bottom - lugar.top, Pai(c.pai),
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instancia, nullptr);
    SendMessageW(controle, WM_SETFONT, reinterpret_cast<WPARAM>(fonte_), FALSE);
  }
}

void TfrmPrincipal::CriaControles() {
  NovaFonte();
  Cria(false);
  PageControl1 = GetDlgItem(Handle, ID_PageControl1);
  Panel1 = GetDlgItem(Handle, ID_Panel1);
  TabSheet1 = GetDlgItem(PageControl1, ID_TabSheet1);
  TabSheet2 = GetDlgItem(PageControl1, ID_TabSheet2);
  lbProcesso = GetDlgItem(TabSheet1, ID_lbProcesso);
  ProgressBar1 = GetDlgItem(TabSheet1, ID_ProgressBar1);
  BitBtn1 = GetDlgItem(Panel1, ID_BitBtn1);
  BitBtn2 = GetDlgItem(Panel1, ID_BitBtn2);

  const wchar_t* abas[] = {L"Atualização", L"Parâmetros"};
  for (int i = 0; i < 2; ++i) {
    TCITEMW aba{};
    aba.mask = TCIF_TEXT;
    aba.pszText = const_cast<wchar_t*>(abas[i]);
    SendMessageW(PageControl1, TCM_INSERTITEMW, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(&aba));
  }
  SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 10);
  SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);
}

void TfrmPrincipal::CriaParametros() {
  if (parametrosFeitos_) return;
  parametrosFeitos_ = true;
  Cria(true);
  Label1 = GetDlgItem(TabSheet2, ID_Label1);
  DirectoryEdit1.Edit = GetDlgItem(TabSheet2, ID_DirectoryEdit1);
  DirectoryEdit1.Botao = GetDlgItem(TabSheet2, ID_DirectoryEdit1Botao);
  Label2 = GetDlgItem(TabSheet2, ID_Label2);
  DirectoryEdit2.Edit = GetDlgItem(TabSheet2, ID_DirectoryEdit2);
  DirectoryEdit2.Botao = GetDlgItem(TabSheet2, ID_DirectoryEdit2Botao);
  Label3 = GetDlgItem(TabSheet2, ID_Label3);
  FilenameEdit1.Edit = GetDlgItem(TabSheet2, ID_FilenameEdit1);
  BitBtn3 = GetDlgItem(TabSheet2, ID_BitBtn3);
  DirectoryEdit1.Liga();
  DirectoryEdit2.Liga();
  DirectoryEdit1.SetText(campos_.servidor);
  DirectoryEdit2.SetText(campos_.local);
  FilenameEdit1.SetText(campos_.arquivo);
}

void TfrmPrincipal::Dispoe() {
  if (PageControl1 == nullptr) return;
  RECT cliente;
  GetClientRect(Handle, &cliente);
  const int painel = Escala(kAlturaPainel);
  const int largura = cliente.right;
  const int abas = std::max<int>(0, static_cast<int>(cliente.bottom) - painel);
  MoveWindow(PageControl1, 0, 0, largura, abas, TRUE);
  MoveWindow(Panel1, 0, abas, largura, painel, TRUE);
  RECT pagina{0, 0, largura, abas};
  SendMessageW(PageControl1, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&pagina));
  for (HWND p : {TabSheet1, TabSheet2}) {
    MoveWindow(p, pagina.left, pagina.top, pagina.right - pagina.left, pagina.bottom - pagina.top,
               TRUE);
  }
}

void TfrmPrincipal::Show() {
  ShowWindow(Handle, SW_SHOWNORMAL);
  UpdateWindow(Handle);
}

LRESULT CALLBACK TfrmPrincipal::Procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
  if (mensagem == WM_NCCREATE) {
    auto* criacao = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(janela, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));
  }
  auto* janelaPrincipal =
      reinterpret_cast<TfrmPrincipal*>(GetWindowLongPtrW(janela, GWLP_USERDATA));
  if (janelaPrincipal == nullptr || janelaPrincipal->Handle != janela) {
    return DefWindowProcW(janela, mensagem, w, l);
  }
  return janelaPrincipal->Trata(mensagem, w, l);
}

LRESULT TfrmPrincipal::Trata(UINT mensagem, WPARAM w, LPARAM l) {
  switch (mensagem) {
    case WM_COMMAND:
      if (HIWORD(w) == BN_CLICKED) {
        switch (LOWORD(w)) {
          case ID_BitBtn1:
            Application->Executa([this] { BitBtn1Click(this); });
            return 0;
          case ID_BitBtn2:
            Application->Executa([this] { BitBtn2Click(this); });
            return 0;
          case ID_BitBtn3:
            Application->Executa([this] { BitBtn3Click(this); });
            return 0;
          case ID_DirectoryEdit1Botao:
            Application->Executa([this] { DirectoryEdit1.Procura(); });
            return 0;
          case ID_DirectoryEdit2Botao:
            Application->Executa([this] { DirectoryEdit2.Procura(); });
            return 0;
          default:
            break;
        }
      }
      break;
    case WM_NOTIFY: {
      const auto* aviso = reinterpret_cast<const NMHDR*>(l);
      if (aviso->hwndFrom == PageControl1 && aviso->code == TCN_SELCHANGE) {
        Application->Executa([this] { PageControl1Change(this); });
        return 0;
      }
      break;
    }
    case WM_SIZE:
      Dispoe();
      return 0;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(w);
      const auto* sugerida = reinterpret_cast<const RECT*>(l);
      SetWindowPos(Handle, nullptr, sugerida->left, sugerida->top, sugerida->right - sugerida->left,
                   sugerida->bottom - sugerida->top, SWP_NOZORDER | SWP_NOACTIVATE);
      Escalona();
      return 0;
    }
    case WM_CLOSE:
      Application->Executa([this] { BitBtn2Click(this); });
      return 0;
    case WM_ATUALIZA_AO_ABRIR:
      Application->Executa([this] { AtualizacaoDesassistida(); });
      return 0;
    case WM_TIMER:
      if (w == kTimerFecha) {
        KillTimer(Handle, kTimerFecha);
        Application->Terminate();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(Handle, mensagem, w, l);
}

void TfrmPrincipal::FormCreate(void* /*Sender*/) { AbreConfiguracoes(); }

void TfrmPrincipal::BitBtn1Click(void* /*Sender*/) {
  // A press that arrives while the run pumps starts nothing.
  if (atualizacao_.EmAndamento()) return;
  const auto atualizou = atualizacao_.Executa(ParametrosDosCampos(), *this);
  // "Sair" or the close box during the run: the program ends once this handler returns.
  if (atualizacao_.SaidaPendente()) Application->Terminate();
  if (!atualizou) throw Excecao(atualizou.erro().descricao);
}

nucleo::Parametros TfrmPrincipal::ParametrosDosCampos() const {
  // The window has no field for how many backups to keep: the settings file's, read with the rest.
  // Until the parameters' page is first shown, its fields are the texts they would hold.
  if (!parametrosFeitos_) {
    return {campos_.servidor, campos_.local, nucleo::LeNomeArquivo(campos_.arquivo),
            backups_,         prazo_,        chave_};
  }
  return {DirectoryEdit1.Text(),
          DirectoryEdit2.Text(),
          FilenameEdit1.FileName(),
          backups_,
          prazo_,
          chave_};
}

void TfrmPrincipal::AtualizaAoAbrir(const nucleo::Opcoes& opcoes) {
  opcoes_ = opcoes;
  PostMessageW(Handle, WM_ATUALIZA_AO_ABRIR, 0, 0);
}

void TfrmPrincipal::AtualizacaoDesassistida() {
  const auto fim = nucleo::AtualizaNaJanela(atualizacao_, *this, ParametrosDosCampos(), opcoes_);
  Application->ExitCode = fim.codigo;
  if (fim.sair) Application->Terminate();
  if (fim.erro) throw Excecao(*fim.erro);
  if (fim.aviso) {
    // Read, the window has done its part.
    Application->MostraAviso(*fim.aviso);
    Application->Terminate();
    return;
  }
  SetTimer(Handle, kTimerFecha, static_cast<UINT>(nucleo::kFechaAposSucesso.count()), nullptr);
}

void TfrmPrincipal::MarcaAndamento(bool /*emAndamento*/) { HabilitaAtualizar(); }

void TfrmPrincipal::HabilitaAtualizar() {
  const auto pagina = SendMessageW(PageControl1, TCM_GETCURSEL, 0, 0);
  EnableWindow(BitBtn1, pagina == 0 && !atualizacao_.EmAndamento());
}

void TfrmPrincipal::BitBtn2Click(void* /*Sender*/) {
  // During a run the window stays until the run has finished.
  if (atualizacao_.PedeSaida()) Application->Terminate();
}

void TfrmPrincipal::BitBtn3Click(void* /*Sender*/) { SalvaConfiguracoes(); }

void TfrmPrincipal::PageControl1Change(void* /*Sender*/) {
  const auto pagina = SendMessageW(PageControl1, TCM_GETCURSEL, 0, 0);
  if (pagina == 1) CriaParametros();
  ShowWindow(TabSheet1, pagina == 0 ? SW_SHOW : SW_HIDE);
  ShowWindow(TabSheet2, pagina == 1 ? SW_SHOW : SW_HIDE);
  HabilitaAtualizar();
}

void TfrmPrincipal::AbreConfiguracoes() {
  const nucleo::Parametros parametros = nucleo::LeConfiguracoes();
  backups_ = parametros.Backups;
  prazo_ = parametros.Prazo;
  chave_ = parametros.Chave;
  auto arquivo = nucleo::TextoDoNomeArquivo(parametros.Arquivo);
  // A name the field cannot hold leaves it empty, and says so as the window opens.
  campos_ = {parametros.Servidor, parametros.Local, arquivo ? arquivo.valor() : u""};
  if (parametrosFeitos_) {
    DirectoryEdit1.SetText(campos_.servidor);
    DirectoryEdit2.SetText(campos_.local);
    FilenameEdit1.SetText(campos_.arquivo);
  }
  if (!arquivo) throw Excecao(arquivo.erro().descricao);
}

void TfrmPrincipal::SalvaConfiguracoes() {
  if (const auto gravou = nucleo::SalvaCampos(DirectoryEdit1.Text(), DirectoryEdit2.Text(),
                                              FilenameEdit1.FileName());
      !gravou) {
    throw Excecao(gravou.erro().descricao);
  }
}

void TfrmPrincipal::PosicionaBarra(int posicao) {
  SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(posicao), 0);
}

void TfrmPrincipal::MostraTexto(std::u16string_view texto) {
  SetWindowTextW(lbProcesso, W(texto).c_str());
}

void TfrmPrincipal::Bombeia() { Application->ProcessMessages(); }

bool TfrmPrincipal::Espera() {
  // Once the program is told to end, its quit stays pending: nothing more to wait for here.
  // Without the event to wake it (the system refused one), the run pumps the window every few
  // milliseconds instead of waiting on nothing, which would spin.
  if (Application->Terminando() || despertador_ == nullptr) return false;
  MsgWaitForMultipleObjectsEx(1, &despertador_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  Application->ProcessMessages();
  return true;
}

void TfrmPrincipal::Desperta() { SetEvent(despertador_); }
