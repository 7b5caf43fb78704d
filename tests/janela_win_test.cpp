// The real Atualizador.exe, driven as a person would through window messages only: its window and
// controls, the tab rule, loading and saving the settings, the error box, and a whole update run.
// It runs under Wine, on a virtual display that its lane starts.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "Compartilhamento.h"
#include "Controles.h"
#include "Filhos.h"
#include "ProcessoWin.h"
#include "Temporario.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Trava.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::wstring Texto(HWND janela) {
  const auto n = SendMessageW(janela, WM_GETTEXTLENGTH, 0, 0);
  std::wstring texto(static_cast<std::size_t>(n) + 1, L'\0');
  const auto lidos = SendMessageW(janela, WM_GETTEXT, static_cast<WPARAM>(texto.size()),
                                  reinterpret_cast<LPARAM>(texto.data()));
  texto.resize(static_cast<std::size_t>(lidos));
  return texto;
}

std::string U8(const std::wstring& texto) {
  return plataforma::ParaUtf8(std::u16string(texto.begin(), texto.end()));
}

struct Busca {
  DWORD processo;
  const wchar_t* titulo;
  HWND achada = nullptr;
};

// The top-level window of `processo` with the caption `titulo`.
HWND JanelaDe(DWORD processo, const wchar_t* titulo) {
  Busca busca{processo, titulo};
  EnumWindows(
      [](HWND janela, LPARAM dados) {
        auto& b = *reinterpret_cast<Busca*>(dados);
        DWORD dono = 0;
        GetWindowThreadProcessId(janela, &dono);
        if (dono == b.processo && IsWindowVisible(janela) && Texto(janela) == b.titulo) {
          b.achada = janela;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&busca));
  return busca.achada;
}

// The program copied into a directory of its own (its settings file goes beside it) and started.
class Programa {
 public:
  explicit Programa(const fs::path& dir, const std::wstring& argumentos = L"") {
    const auto testes = plataforma::CaminhoExecutavel().valor().parent_path();
    executavel_ = dir / "Atualizador.exe";
    fs::copy_file(testes.parent_path() / "Atualizador.exe", executavel_);
    std::wstring linha = L"\"" + executavel_.wstring() + L"\" " + argumentos;
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    IniciaProcesso(executavel_, linha, dir, inicio, info_);
    CloseHandle(info_.hThread);
  }
  Programa(const Programa&) = delete;
  Programa& operator=(const Programa&) = delete;
  ~Programa() {
    if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(info_.hProcess, 1);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hProcess);
  }
  HWND Janela() {
    HWND janela = nullptr;
    Espera([&] { return (janela = JanelaDe(info_.dwProcessId, L"Atualização de Sistema")); });
    return janela;
  }
  HWND CaixaDeErro() {
    HWND caixa = nullptr;
    Espera([&] { return (caixa = JanelaDe(info_.dwProcessId, L"Atualizado de Programa")); });
    return caixa;
  }
  DWORD Id() const { return info_.dwProcessId; }
  // Its exit code once it has ended within `limite`, or nothing.
  std::optional<DWORD> Fim(std::chrono::milliseconds limite) {
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limite.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD codigo = 0;
    GetExitCodeProcess(info_.hProcess, &codigo);
    return codigo;
  }

 private:
  fs::path executavel_;
  PROCESS_INFORMATION info_{};
};

// True when `processo` has a visible top-level window.
bool TemJanela(DWORD processo) {
  std::pair<DWORD, bool> busca{processo, false};
  EnumWindows(
      [](HWND janela, LPARAM dados) {
        auto& b = *reinterpret_cast<std::pair<DWORD, bool>*>(dados);
        DWORD dono = 0;
        GetWindowThreadProcessId(janela, &dono);
        if (dono == b.first && IsWindowVisible(janela)) b.second = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&busca));
  return busca.second;
}

HWND Controle(HWND janela, int id) {
  std::pair<int, HWND> busca{id, nullptr};
  EnumChildWindows(
      janela,
      [](HWND filho, LPARAM dados) {
        auto& b = *reinterpret_cast<std::pair<int, HWND>*>(dados);
        if (GetDlgCtrlID(filho) != b.first) return TRUE;
        b.second = filho;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&busca));
  return busca.second;
}

// The message box's own text: the static control that is not its icon.
std::wstring TextoDaCaixa(HWND caixa) {
  std::wstring achado;
  EnumChildWindows(
      caixa,
      [](HWND filho, LPARAM dados) {
        wchar_t classe[32] = {};
        GetClassNameW(filho, classe, 32);
        const std::wstring texto = Texto(filho);
        if (_wcsicmp(classe, L"Static") == 0 && texto.size() > 2) {
          *reinterpret_cast<std::wstring*>(dados) = texto;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&achado));
  return achado;
}

// Where the text drawn in `area` (screen coordinates) of `dc` has ink: the first and last columns
// and rows holding a pixel other than the background's (the colour most pixels have).
struct Tinta {
  int esquerda = -1, direita = -1, topo = -1, base = -1;
};
Tinta TintaEm(HDC dc, int largura, int altura) {
  std::map<COLORREF, int> cores;
  for (int x = 0; x < largura; ++x) {
    for (int y = 0; y < altura; ++y) ++cores[GetPixel(dc, x, y)];
  }
  COLORREF fundo = 0;
  int mais = 0;
  for (const auto& [cor, n] : cores) {
    if (n > mais) fundo = cor, mais = n;
  }
  Tinta tinta;
  for (int x = 0; x < largura; ++x) {
    for (int y = 0; y < altura; ++y) {
      if (GetPixel(dc, x, y) == fundo) continue;
      if (tinta.esquerda < 0) tinta.esquerda = x;
      tinta.direita = x;
      if (tinta.topo < 0 || y < tinta.topo) tinta.topo = y;
      tinta.base = std::max(tinta.base, y);
    }
  }
  return tinta;
}

// The ink of what `controle` shows on the screen now, in its first `largura` columns.
Tinta TintaNaTela(HWND controle, int largura) {
  RECT r{};
  GetWindowRect(controle, &r);
  const int altura = r.bottom - r.top;
  const HDC tela = GetDC(nullptr);
  const HDC memoria = CreateCompatibleDC(tela);
  const HBITMAP imagem = CreateCompatibleBitmap(tela, largura, altura);
  const HGDIOBJ antiga = SelectObject(memoria, imagem);
  BitBlt(memoria, 0, 0, largura, altura, tela, r.left, r.top, SRCCOPY);
  const Tinta tinta = TintaEm(memoria, largura, altura);
  SelectObject(memoria, antiga);
  DeleteObject(imagem);
  DeleteDC(memoria);
  ReleaseDC(nullptr, tela);
  return tinta;
}

// The ink of `texto` drawn as a label draws it, in `fonte`, in a box of the given size.
Tinta TintaDoTexto(const std::wstring& texto, HFONT fonte, int largura, int altura) {
  const HDC tela = GetDC(nullptr);
  const HDC memoria = CreateCompatibleDC(tela);
  const HBITMAP imagem = CreateCompatibleBitmap(tela, largura, altura);
  const HGDIOBJ antiga = SelectObject(memoria, imagem);
  const HGDIOBJ antigaFonte = SelectObject(memoria, fonte);
  RECT area{0, 0, largura, altura};
  FillRect(memoria, &area, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(memoria, TRANSPARENT);
  SetTextColor(memoria, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextW(memoria, texto.c_str(), static_cast<int>(texto.size()), &area,
            DT_LEFT | DT_TOP | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  const Tinta tinta = TintaEm(memoria, largura, altura);
  SelectObject(memoria, antigaFonte);
  SelectObject(memoria, antiga);
  DeleteObject(imagem);
  DeleteDC(memoria);
  ReleaseDC(nullptr, tela);
  return tinta;
}

void MostraAba(HWND janela, int aba) {
  // As a click on the tab does: the control changes page and tells the window.
  SendMessageW(Controle(janela, ID_PageControl1), TCM_SETCURFOCUS, static_cast<WPARAM>(aba), 0);
}

std::wstring LeIni(const fs::path& ini, const wchar_t* chave) {
  wchar_t valor[2048] = {};
  GetPrivateProfileStringW(L"Parametro", chave, L"(nada)", valor, 2048, ini.c_str());
  return valor;
}

class JanelaWin : public testing::Test {
 protected:
  // A server and a local directory beside the program, named in its settings file.
  void Diretorios() {
    fs::create_directory(servidor_);
    fs::create_directory(local_);
    EscreveBytes(dir_ / "Dorvantel.ini", "[Parametro]\r\nServidor=" + servidor_.string() +
                                             "\r\nLocal=" + local_.string() + "\r\n");
  }
  DiretorioTemporario dir_;
  fs::path servidor_ = dir_ / "servidor";
  fs::path local_ = dir_ / "local";
};

TEST_F(JanelaWin, ControlesComTextosELugares) {
  Programa programa(dir_.caminho());
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr);
  RECT cliente{};
  GetClientRect(janela, &cliente);
  EXPECT_EQ(cliente.right, 441);
  EXPECT_EQ(cliente.bottom, 194);
  // The parameters' page is made when it is first shown.
  MostraAba(janela, 1);

  struct Caso {
    int id;
    int pai;  // 0 for the window
    RECT lugar;
    const wchar_t* texto;
  };
  const Caso casos[] = {
      {ID_PageControl1, 0, {0, 0, 441, 162}, L""},
      {ID_lbProcesso, ID_TabSheet1, {9, 24, 428, 13}, L"Processo"},
      {ID_ProgressBar1, ID_TabSheet1, {8, 43, 417, 17}, L""},
      {ID_Label1, ID_TabSheet2, {8, 8, 99, 13}, L"Caminho do Servidor"},
      {ID_DirectoryEdit1, ID_TabSheet2, {8, 24, 396, 21}, L""},
      {ID_DirectoryEdit1Botao, ID_TabSheet2, {404, 24, 21, 21}, L"..."},
      {ID_Label2, ID_TabSheet2, {8, 48, 68, 13}, L"Caminho Local"},
      {ID_DirectoryEdit2, ID_TabSheet2, {8, 64, 396, 21}, L""},
      {ID_Label3, ID_TabSheet2, {8, 88, 37, 13}, L"Arquivo"},
      {ID_FilenameEdit1, ID_TabSheet2, {8, 104, 336, 21}, L"Calvorina.exe"},
      {ID_BitBtn3, ID_TabSheet2, {350, 102, 75, 25}, L"Salvar"},
      {ID_Panel1, 0, {0, 162, 441, 32}, L""},
      {ID_BitBtn1, ID_Panel1, {273, 3, 75, 25}, L"Atualizar"},
      {ID_BitBtn2, ID_Panel1, {354, 3, 75, 25}, L"Sair"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.id);
    const HWND controle = Controle(janela, c.id);
    ASSERT_NE(controle, nullptr);
    const HWND pai = GetParent(controle);
    if (c.pai == 0) {
      EXPECT_EQ(pai, janela);
    } else {
      EXPECT_EQ(GetDlgCtrlID(pai), c.pai);
    }
    RECT r{};
    GetWindowRect(controle, &r);
    MapWindowPoints(HWND_DESKTOP, pai, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.lugar.left);
    EXPECT_EQ(r.top, c.lugar.top);
    EXPECT_EQ(U8(Texto(controle)), U8(c.texto));
    const bool rotulo = c.id == ID_Label1 || c.id == ID_Label2 || c.id == ID_Label3;
    if (!rotulo) {
      EXPECT_EQ(r.right - r.left, c.lugar.right);
      EXPECT_EQ(r.bottom - r.top, c.lugar.bottom);
      continue;
    }
    // A label is never smaller than the layout's, and grows to show its text whole.
    EXPECT_GE(r.right - r.left, c.lugar.right);
    EXPECT_GE(r.bottom - r.top, c.lugar.bottom);
  }
  // Every label's text fits on its one line, in the font the label draws with.
  for (const int id : {ID_lbProcesso, ID_Label1, ID_Label2, ID_Label3}) {
    SCOPED_TRACE(id);
    const HWND rotulo = Controle(janela, id);
    const std::wstring texto = Texto(rotulo);
    // A font handle means nothing outside its process: the test asks for the window's font (the
    // layout's Tahoma of 11 pixels, at the 96 DPI of this display) and gets what the system gives.
    const HFONT fonte = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                    DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    const HDC dc = GetDC(rotulo);
    const HGDIOBJ antiga = SelectObject(dc, fonte);
    SIZE medida{};
    GetTextExtentPoint32W(dc, texto.c_str(), static_cast<int>(texto.size()), &medida);
    TEXTMETRICW metricas{};
    GetTextMetricsW(dc, &metricas);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, antiga);
    ReleaseDC(rotulo, dc);
    DeleteObject(fonte);
    RECT area{};
    GetClientRect(rotulo, &area);
    EXPECT_LE(medida.cx, area.right) << U8(texto) << " in " << U8(face);
    EXPECT_LE(metricas.tmHeight, area.bottom) << U8(texto) << " in " << U8(face);
    // And that font is the one the label draws with: a font handle means nothing outside its
    // process, so the label's pixels on the screen are compared with the text drawn here in the
    // layout's font. Another face or size inks other columns and rows.
    MostraAba(janela, id == ID_lbProcesso ? 0 : 1);
    SetForegroundWindow(janela);
    RedrawWindow(janela, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::this_thread::sleep_for(300ms);
    // Only the part the text takes, and a little more: past it, a label may cover a border.
    const int largura = std::min<int>(area.right, medida.cx + 8);
    const Tinta desenhada = TintaNaTela(rotulo, largura);
    const HFONT doLayout = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                       CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    const Tinta esperada = TintaDoTexto(texto, doLayout, largura, area.bottom);
    DeleteObject(doLayout);
    ASSERT_GE(esperada.direita, 0);
    EXPECT_EQ(desenhada.direita - desenhada.esquerda, esperada.direita - esperada.esquerda)
        << U8(texto);
    EXPECT_EQ(desenhada.base - desenhada.topo, esperada.base - esperada.topo) << U8(texto);
    // Under Wine, its own Tahoma is the face drawn, as on Windows.
    if (id == ID_Label1) {
      EXPECT_EQ(U8(face), "Tahoma");
    }
  }
  MostraAba(janela, 0);
  const HWND abas = Controle(janela, ID_PageControl1);
  EXPECT_EQ(SendMessageW(abas, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(abas, TCM_GETCURSEL, 0, 0), 0);
  const HWND barra = Controle(janela, ID_ProgressBar1);
  EXPECT_EQ(SendMessageW(barra, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageW(barra, PBM_GETRANGE, FALSE, 0), 10);
  EXPECT_EQ(SendMessageW(barra, PBM_GETPOS, 0, 0), 0);
  EXPECT_TRUE(IsWindowVisible(Controle(janela, ID_TabSheet1)));
  EXPECT_FALSE(IsWindowVisible(Controle(janela, ID_TabSheet2)));
  EXPECT_TRUE(IsWindowEnabled(Controle(janela, ID_BitBtn1)));
}

TEST_F(JanelaWin, AtualizarSoNaPrimeiraAbaESairTermina) {
  Programa programa(dir_.caminho());
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr);
  const HWND atualizar = Controle(janela, ID_BitBtn1);
  MostraAba(janela, 1);
  EXPECT_FALSE(IsWindowEnabled(atualizar));
  EXPECT_TRUE(IsWindowVisible(Controle(janela, ID_TabSheet2)));
  EXPECT_FALSE(IsWindowVisible(Controle(janela, ID_TabSheet1)));
  MostraAba(janela, 0);
  EXPECT_TRUE(IsWindowEnabled(atualizar));
  EXPECT_TRUE(IsWindowVisible(Controle(janela, ID_TabSheet1)));

  PostMessageW(Controle(janela, ID_BitBtn2), BM_CLICK, 0, 0);
  EXPECT_EQ(programa.Fim(10s), std::optional<DWORD>(0));
  // Nothing is saved on the way out.
  EXPECT_FALSE(fs::exists(dir_ / "Dorvantel.ini"));
}

TEST_F(JanelaWin, CarregaESalvaAsConfiguracoes) {
  const fs::path ini = dir_ / "Dorvantel.ini";
  EscreveBytes(ini,
               "[Parametro]\r\nServidor=\\\\srv\\Sistema\r\nLocal=C:\\Sistema\r\n"
               "Arquivo=Meu Programa.exe\r\n");
  Programa programa(dir_.caminho());
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr);
  MostraAba(janela, 1);
  EXPECT_EQ(U8(Texto(Controle(janela, ID_DirectoryEdit1))), "\\\\srv\\Sistema");
  EXPECT_EQ(U8(Texto(Controle(janela, ID_DirectoryEdit2))), "C:\\Sistema");
  EXPECT_EQ(U8(Texto(Controle(janela, ID_FilenameEdit1))), "\"Meu Programa.exe\"");

  SendMessageW(Controle(janela, ID_DirectoryEdit2), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(L"D:\\Atualização"));
  SendMessageW(Controle(janela, ID_FilenameEdit1), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(L"C:\\Sistema\\Calvorina.exe"));
  // Posted: a box raised by Salvar would hold a sent click until someone closed it.
  PostMessageW(Controle(janela, ID_BitBtn3), BM_CLICK, 0, 0);
  EXPECT_TRUE(Espera([&] { return U8(LeIni(ini, L"Arquivo")) == "Calvorina.exe"; }));
  EXPECT_EQ(U8(LeIni(ini, L"Servidor")), "\\\\srv\\Sistema");
  EXPECT_EQ(U8(LeIni(ini, L"Local")), "D:\\Atualização");
  EXPECT_EQ(U8(LeIni(ini, L"Arquivo")), "Calvorina.exe");
  EXPECT_EQ(JanelaDe(programa.Id(), L"Atualizado de Programa"), nullptr);
}

TEST_F(JanelaWin, NomeRecusadoMostraOErroEAbreAJanela) {
  EscreveBytes(dir_ / "Dorvantel.ini",
               "[Parametro]\r\nServidor=S\r\nLocal=L\r\nArquivo=Calv|orina.exe\r\n");
  Programa programa(dir_.caminho());
  const HWND caixa = programa.CaixaDeErro();
  ASSERT_NE(caixa, nullptr);
  EXPECT_EQ(U8(TextoDaCaixa(caixa)), "Invalid file name - Calv|orina.exe.");
  PostMessageW(GetDlgItem(caixa, IDOK), BM_CLICK, 0, 0);
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr);
  MostraAba(janela, 1);
  EXPECT_EQ(U8(Texto(Controle(janela, ID_DirectoryEdit1))), "S");
  EXPECT_EQ(U8(Texto(Controle(janela, ID_DirectoryEdit2))), "L");
  EXPECT_EQ(U8(Texto(Controle(janela, ID_FilenameEdit1))), "");
}

TEST_F(JanelaWin, AtualizacaoInteira) {
  Diretorios();
  const fs::path& servidor = servidor_;
  const fs::path& local = local_;
  EscreveBytes(servidor / "Calvorina.exe", "versao nova");
  Filho rodando(CopiaAuxiliar(local, "Calvorina.exe"));
  const std::string antiga = LeBytes(local / "Calvorina.exe");
  Programa programa(dir_.caminho());
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr);

  const HWND atualizar = Controle(janela, ID_BitBtn1);
  PostMessageW(atualizar, BM_CLICK, 0, 0);
  const HWND status = Controle(janela, ID_lbProcesso);
  // Greyed while the run goes on (its first stage lasts a second), "Sair" still there.
  EXPECT_TRUE(Espera([&] { return U8(Texto(status)).starts_with("Preparando"); }));
  EXPECT_FALSE(IsWindowEnabled(atualizar));
  EXPECT_TRUE(IsWindowEnabled(Controle(janela, ID_BitBtn2)));
  const std::string sucesso = "Arquivo Calvorina.exe Atualizado com sucesso!";
  EXPECT_TRUE(Espera([&] { return U8(Texto(status)) == sucesso; }, 40s)) << U8(Texto(status));
  EXPECT_TRUE(Espera([&] { return IsWindowEnabled(atualizar) != FALSE; }));
  EXPECT_EQ(SendMessageW(Controle(janela, ID_ProgressBar1), PBM_GETPOS, 0, 0), 10);
  EXPECT_TRUE(rodando.Terminou(10s));
  EXPECT_EQ(LeBytes(local / "Calvorina.exe"), "versao nova");
  std::size_t backups = 0;
  for (const auto& item : fs::directory_iterator(local)) {
    // Beside the program, the record of what it came from.
    if (item.path().filename() == "Calvorina.exe" ||
        item.path().filename() == "Calvorina.exe.origem") {
      continue;
    }
    ++backups;
    EXPECT_TRUE(item.path().filename().string().starts_with("Calvorina_"));
    EXPECT_EQ(LeBytes(item.path()), antiga);
  }
  EXPECT_EQ(backups, 1u);
}

// Through the tests' failing share (the share's script runs this program): a copy stalled on the
// share is said on the status line, counting, while the window answers every message at once; the
// run gives up at its limit, keeps the previous version and says why, and "Sair" ends the program
// once the system lets the stuck call go.
TEST_F(JanelaWin, ParadaNoCompartilhamentoDitaEJanelaRespondendo) {
  if (const auto ausente = Compartilhamento::Ausente()) GTEST_SKIP() << *ausente;
  Compartilhamento compartilhamento;
  const auto [servidor, fundo] = compartilhamento.NovoDiretorio();
  EscreveBytes(fundo / "Calvorina.exe", std::string(kTamanhoQuePara, 'n'));
  fs::create_directory(local_);
  EscreveBytes(local_ / "Calvorina.exe", "versao velha");
  EscreveBytes(dir_ / "Dorvantel.ini", "[Parametro]\r\nServidor=" + servidor.string() +
                                           "\r\nLocal=" + local_.string() + "\r\nPrazo=1\r\n");
  compartilhamento.Ordena(kParaNoMeio);
  const Liberacao liberacao{compartilhamento};
  Programa programa(dir_.caminho());
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr);
  const HWND status = Controle(janela, ID_lbProcesso);
  PostMessageW(Controle(janela, ID_BitBtn1), BM_CLICK, 0, 0);

  const std::string parada = "Atualizando Calvorina.exe... 33% (o servidor não responde há 5 s)";
  const std::string desistiu =
      "O servidor parou de responder durante a cópia do Calvorina.exe. A versão anterior foi "
      "mantida.";
  bool viuParada = false;
  int semResposta = 0;
  const bool terminou = Espera(
      [&] {
        DWORD_PTR resposta = 0;
        if (SendMessageTimeoutW(janela, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &resposta) == 0) {
          ++semResposta;
        }
        const std::string texto = U8(Texto(status));
        viuParada = viuParada || texto == parada;
        return texto == desistiu;
      },
      30s);
  EXPECT_TRUE(terminou) << U8(Texto(status));
  EXPECT_TRUE(viuParada);
  EXPECT_EQ(semResposta, 0) << "the window stopped answering";
  const HWND caixa = programa.CaixaDeErro();
  ASSERT_NE(caixa, nullptr);
  EXPECT_EQ(U8(TextoDaCaixa(caixa)), desistiu);
  PostMessageW(caixa, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), "versao velha");

  EXPECT_TRUE(Espera([&] { return !IsWindow(caixa); }));
  PostMessageW(Controle(janela, ID_BitBtn2), BM_CLICK, 0, 0);
  EXPECT_TRUE(Espera([&] { return !IsWindowVisible(janela); }, 10s)) << "Sair did not end it";
  compartilhamento.Ordena("passa");
  EXPECT_EQ(programa.Fim(20s), std::optional<DWORD>(0));
}

// Started with /atualizar, the window updates at once and closes by itself after the success.
TEST_F(JanelaWin, AtualizarPelaLinhaDeComandoFechaSozinha) {
  Diretorios();
  const fs::path& servidor = servidor_;
  const fs::path& local = local_;
  EscreveBytes(servidor / "Calvorina.exe", "versao nova");
  EscreveBytes(local / "Calvorina.exe", "versao velha");
  Programa programa(dir_.caminho(), L"/atualizar");
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr) << "no window in the window's own mode";
  EXPECT_EQ(programa.Fim(40s), std::optional<DWORD>(0));
  EXPECT_EQ(LeBytes(local / "Calvorina.exe"), "versao nova");
  // The program, its backup and the record of what it came from.
  EXPECT_EQ(Entradas(local), 3u);
}

// Started with /publicar, the window is busy while the publication runs (Atualizar greyed, the
// status line narrating), then shows the whole closing text in a box, longer than the status line
// holds, and ends once the box is closed.
TEST_F(JanelaWin, PublicarNaJanelaMostraOTextoInteiro) {
  Diretorios();
  const fs::path origem = CaminhoDoAuxiliar("dorme");
  // Another publication holds the server directory: this one waits, in the window.
  auto outra = plataforma::Trava::Tenta(servidor_ / "Atualizador.publicacao");
  ASSERT_TRUE(outra && outra.valor()) << "the lock cannot be had here";
  Programa programa(dir_.caminho(), L"/publicar \"" + origem.wstring() + L"\"");
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr);
  const HWND status = Controle(janela, ID_lbProcesso);
  EXPECT_TRUE(Espera(
      [&] { return Texto(status) == L"Aguardando outra publicação do Calvorina.exe..."; }, 20s))
      << U8(Texto(status));
  EXPECT_FALSE(IsWindowEnabled(Controle(janela, ID_BitBtn1)));
  outra = std::optional<plataforma::Trava>();
  const HWND caixa = programa.CaixaDeErro();
  ASSERT_NE(caixa, nullptr) << "no box with the closing text";
  const std::string esperado =
      "Publicação do Calvorina.exe: primeira publicação do Calvorina.exe em " + servidor_.string() +
      ".";
  EXPECT_EQ(U8(TextoDaCaixa(caixa)), esperado);
  EXPECT_EQ(LeBytes(servidor_ / "Calvorina.exe"), LeBytes(origem));
  // The window stays until the box is read.
  EXPECT_FALSE(programa.Fim(500ms));
  PostMessageW(caixa, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(programa.Fim(20s), std::optional<DWORD>(0));
}

// The silent mode shows nothing at all, on a display where it could.
TEST_F(JanelaWin, SilenciosoNaoMostraJanela) {
  Diretorios();
  const fs::path& servidor = servidor_;
  const fs::path& local = local_;
  // A running program to end (an unattended run ends it only when asked to), and a file big enough,
  // keep the run alive for a while to watch.
  EscreveBytes(servidor / "Calvorina.exe", std::string(64 << 20, 'n'));
  Filho rodando(CopiaAuxiliar(local, "Calvorina.exe"));
  Programa programa(dir_.caminho(), L"/atualizar /silencioso /fechar");
  bool viuJanela = false;
  std::optional<DWORD> fim;
  while (!(fim = programa.Fim(0ms))) {
    viuJanela = viuJanela || TemJanela(programa.Id());
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(fim, std::optional<DWORD>(0));
  EXPECT_FALSE(viuJanela);
  EXPECT_TRUE(rodando.Terminou(10s));
  EXPECT_EQ(fs::file_size(local / "Calvorina.exe"), std::uintmax_t{64} << 20);
}

// The folder chooser opens from the field's button (COM and the shell are set up on this first use)
// and, cancelled, leaves the field as it was.
std::wstring Classe(HWND janela) {
  wchar_t nome[64] = {};
  const int n = GetClassNameW(janela, nome, 64);
  return std::wstring(nome, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Whether among the window's controls there is one of those that show folders.
bool TemVistaDePastas(HWND janela) {
  bool tem = false;
  EnumChildWindows(
      janela,
      [](HWND filho, LPARAM dados) {
        const std::wstring classe = Classe(filho);
        if (classe == L"SHELLDLL_DefView" || classe == L"SysListView32" ||
            classe == L"SysTreeView32" || classe == L"DirectUIHWND") {
          *reinterpret_cast<bool*>(dados) = true;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tem));
  return tem;
}

TEST_F(JanelaWin, BotaoDoCampoAbreOEscolhedorDePastas) {
  Programa programa(dir_.caminho());
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr);
  MostraAba(janela, 1);
  SendMessageW(Controle(janela, ID_DirectoryEdit1), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(L"C:\\windows"));
  PostMessageW(Controle(janela, ID_DirectoryEdit1Botao), BM_CLICK, 0, 0);
  // The chooser: a visible dialog of the program that shows the file system (a view of folders
  // among its controls), which an error box, a dialog too, never has.
  HWND escolhedor = nullptr;
  EXPECT_TRUE(Espera([&] {
    std::pair<DWORD, HWND> busca{programa.Id(), nullptr};
    EnumWindows(
        [](HWND w, LPARAM dados) {
          auto& b = *reinterpret_cast<std::pair<DWORD, HWND>*>(dados);
          DWORD dono = 0;
          GetWindowThreadProcessId(w, &dono);
          if (dono == b.first && IsWindowVisible(w) && Classe(w) == L"#32770" &&
              TemVistaDePastas(w)) {
            b.second = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&busca));
    return (escolhedor = busca.second) != nullptr;
  })) << "no folder chooser";
  if (escolhedor != nullptr) PostMessageW(escolhedor, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(Espera([&] { return !IsWindow(escolhedor); }));
  EXPECT_EQ(U8(Texto(Controle(janela, ID_DirectoryEdit1))), "C:\\windows");
}

// A run cut short is repaired when the window opens, too, and the status line says so.
TEST_F(JanelaWin, JanelaReparaUmaExecucaoInterrompida) {
  Diretorios();
  EscreveBytes(servidor_ / "Calvorina.exe", "versao nova");
  EscreveBytes(local_ / "Calvorina.exe", "versao velha");
  const auto testes = plataforma::CaminhoExecutavel().valor().parent_path();
  // The test build, which ends where its environment says.
  fs::copy_file(testes.parent_path() / "ganchos" / "Atualizador.exe", dir_ / "Cortado.exe");
  const Rodada cortada = Roda(dir_ / "Cortado.exe", {u"/atualizar", u"/silencioso"},
                              {{"ATUALIZADOR_PONTO_DE_FALHA", "renomeado"}}, 60s);
  ASSERT_EQ(cortada.codigo, std::optional<int>(99));
  ASSERT_FALSE(fs::exists(local_ / "Calvorina.exe"));

  Programa programa(dir_.caminho());
  const HWND janela = programa.Janela();
  ASSERT_NE(janela, nullptr);
  EXPECT_EQ(U8(Texto(Controle(janela, ID_lbProcesso))),
            "A atualização anterior do Calvorina.exe foi interrompida; a versão anterior foi "
            "restaurada.");
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), "versao velha");
  EXPECT_EQ(Entradas(local_), 1u);
}

}  // namespace
