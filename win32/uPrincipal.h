#pragma once

#include <windows.h>

#include "campos.h"
#include "nucleo/atualizacao/Atualizacao.h"
#include "nucleo/comandos/LinhaDeComando.h"

// A line of the window's layout.
struct Controle;

// The main window: the update tab, the parameters tab and the bar with "Atualizar" and "Sair".
// It reads its fields, calls the program's work and shows what comes back; it is the view of the
// update run.
class TfrmPrincipal : public nucleo::VistaAtualizacao {
 public:
  TfrmPrincipal();
  TfrmPrincipal(const TfrmPrincipal&) = delete;
  TfrmPrincipal& operator=(const TfrmPrincipal&) = delete;
  ~TfrmPrincipal() override;

  HWND Handle = nullptr;
  // The controls, created from the layout table and owned by the window.
  HWND PageControl1 = nullptr;
  HWND Panel1 = nullptr;
  HWND TabSheet1 = nullptr;
  HWND TabSheet2 = nullptr;
  HWND BitBtn1 = nullptr;
  HWND BitBtn2 = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  TDirectoryEdit DirectoryEdit1;
  TDirectoryEdit DirectoryEdit2;
  HWND Label3 = nullptr;
  TFilenameEdit FilenameEdit1;
  HWND ProgressBar1 = nullptr;
  HWND lbProcesso = nullptr;
  HWND BitBtn3 = nullptr;

  void BitBtn2Click(void* Sender);
  void FormCreate(void* Sender);
  void BitBtn1Click(void* Sender);
  void PageControl1Change(void* Sender);
  void BitBtn3Click(void* Sender);

  void AbreConfiguracoes();
  void SalvaConfiguracoes();

  // The run of /atualizar, started once the window is up: with the loaded parameters, skipped when
  // the program is current, closing the window two seconds after a success and staying on a
  // failure with its error box.
  void AtualizaAoAbrir(const nucleo::Opcoes& opcoes);

  void PosicionaBarra(int posicao) override;
  void MostraTexto(std::u16string_view texto) override;
  void Bombeia() override;
  bool Espera() override;
  void Desperta() override;
  void MarcaAndamento(bool emAndamento) override;

  void Show();

 private:
  nucleo::Parametros ParametrosDosCampos() const;
  void AtualizacaoDesassistida();
  // "Atualizar" is there only on the first tab, and never during a run.
  void HabilitaAtualizar();

  static LRESULT CALLBACK Procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l);
  LRESULT Trata(UINT mensagem, WPARAM w, LPARAM l);
  // Makes every control but the parameters' page's in its place for the monitor's DPI, with its
  // font.
  void CriaControles();
  // Makes the parameters' page's controls, once, with the fields as the settings file gave them.
  void CriaParametros();
  // Makes the controls of the layout that are (or are not) on the parameters' page.
  void Cria(bool daPaginaDosParametros);
  // Places the page control, its pages and the panel for the window's size.
  void Dispoe();
  // Gives every control its font and its place for the monitor's DPI, then calls Dispoe.
  void Escalona();
  // The window's font for its DPI, in fonte_.
  void NovaFonte();
  // Where the control `c` stands for the DPI (empty for those that follow the window: Dispoe).
  RECT Lugar(const Controle& c) const;
  int Escala(int pixels) const;
  // At least `minimo`, and as large as `texto` in the window's font.
  SIZE CabeOTexto(const wchar_t* texto, SIZE minimo) const;
  // The control with identifier `id`, or the window itself for 0.
  HWND Pai(int id) const;

  UINT dpi_ = 96;
  HFONT fonte_ = nullptr;
  // Set by the run's worker to end a wait of Espera.
  HANDLE despertador_ = nullptr;
  nucleo::Atualizacao atualizacao_;
  // How many backups a run keeps, as the settings file says when the window opens.
  int backups_ = 0;
  int prazo_ = nucleo::kPrazoPadrao;
  // The administrator's public key, from the settings file too.
  std::u16string chave_;
  nucleo::Opcoes opcoes_;
  // The texts of the parameters' fields as the settings file gave them, and whether the page that
  // shows them is made.
  struct {
    std::u16string servidor, local, arquivo;
  } campos_;
  bool parametrosFeitos_ = false;
};

extern TfrmPrincipal* frmPrincipal;
