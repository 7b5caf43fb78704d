// The main window: its controls and layout, its handlers, the settings it loads and saves, and the
// application's error box. The settings file is the real one, beside this test program.

#include <gtest/gtest.h>

#include <algorithm>

#include <QTest>
#include <QTimer>

#include "CaixaDeErro.h"
#include "Cenarios.h"
#include "Compartilhamento.h"
#include "TAplicacao.h"
#include "Temporario.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "nucleo/configuracoes/NomeArquivo.h"
#include "nucleo/relatorio/Log.h"
#include "plataforma/Plataforma.h"
#include "uPrincipal.h"

namespace {

namespace fs = std::filesystem;

struct Laco {
  int saida;
  // False when the loop had to be ended from outside, after `limite`.
  bool terminou;
};

// Runs the application's message loop, as the program does, until something ends it; after
// `limite` the loop is ended with 1.
Laco RodaOLaco(std::chrono::milliseconds limite) {
  bool terminou = true;
  QTimer::singleShot(limite, [&terminou] {
    terminou = false;
    QCoreApplication::exit(1);
  });
  const int saida = Application->Run();
  return {saida, terminou};
}

class Janela : public testing::Test {
 protected:
  void SetUp() override {
    arquivo_ = nucleo::CaminhoConfiguracoes().valor();
    fs::remove_all(arquivo_);
  }
  void TearDown() override {
    delete frmPrincipal;
    fs::remove_all(arquivo_);
  }
  // Creates the window as the program does, noting any error box it shows on the way.
  CaixaVista Abre() {
    VigiaCaixa vigia;
    Application->CreateForm(frmPrincipal);
    QCoreApplication::processEvents();
    return vigia.Vista();
  }
  CaixaVista Clica(QWidget* botao) {
    VigiaCaixa vigia;
    QTest::mouseClick(botao, Qt::LeftButton);
    return vigia.Vista();
  }
  fs::path arquivo_;
};

TEST_F(Janela, ControlesComNomesTextosELugares) {
  Abre();
  TfrmPrincipal& f = *frmPrincipal;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Atualização de Sistema"));
  EXPECT_EQ(f.size(), QSize(441, 194));
  EXPECT_EQ(f.font().family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(f.font().pointSize(), 8);
  EXPECT_FALSE(f.windowIcon().isNull());
  EXPECT_FALSE(QApplication::windowIcon().isNull());

  struct Caso {
    QWidget* controle;
    const char* nome;
    QWidget* pai;
    QRect lugar;
    QString texto;
  };
  const Caso casos[] = {
      {f.PageControl1, "PageControl1", &f, {0, 0, 441, 162}, {}},
      {f.lbProcesso, "lbProcesso", f.TabSheet1, {9, 24, 428, 13}, "Processo"},
      {f.ProgressBar1, "ProgressBar1", f.TabSheet1, {8, 43, 417, 17}, {}},
      {f.Label1, "Label1", f.TabSheet2, {8, 8, 99, 13}, "Caminho do Servidor"},
      {f.DirectoryEdit1, "DirectoryEdit1", f.TabSheet2, {8, 24, 417, 21}, ""},
      {f.Label2, "Label2", f.TabSheet2, {8, 48, 68, 13}, "Caminho Local"},
      {f.DirectoryEdit2, "DirectoryEdit2", f.TabSheet2, {8, 64, 417, 21}, ""},
      {f.Label3, "Label3", f.TabSheet2, {8, 88, 37, 13}, "Arquivo"},
      {f.FilenameEdit1, "FilenameEdit1", f.TabSheet2, {8, 104, 336, 21}, "Calvorina.exe"},
      {f.BitBtn3, "BitBtn3", f.TabSheet2, {350, 102, 75, 25}, "Salvar"},
      {f.Panel1, "Panel1", &f, {0, 162, 441, 32}, {}},
      {f.BitBtn1, "BitBtn1", f.Panel1, {273, 3, 75, 25}, "Atualizar"},
      {f.BitBtn2, "BitBtn2", f.Panel1, {354, 3, 75, 25}, "Sair"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ASSERT_NE(caso.controle, nullptr);
    EXPECT_EQ(caso.controle->objectName(), QString::fromLatin1(caso.nome));
    // A label that sizes itself to its text keeps its place and shows all of its text.
    const auto* rotulo = qobject_cast<QLabel*>(caso.controle);
    if (rotulo != nullptr && rotulo != f.lbProcesso) {
      EXPECT_EQ(rotulo->pos(), caso.lugar.topLeft());
      EXPECT_EQ(rotulo->size(), rotulo->sizeHint());
    } else {
      EXPECT_EQ(caso.controle->geometry(), caso.lugar);
    }
    if (caso.pai != &f) {
      EXPECT_EQ(caso.controle->parentWidget(), caso.pai);
    }
    const QVariant texto = caso.controle->property("text");
    if (!caso.texto.isNull()) {
      EXPECT_EQ(texto.toString(), caso.texto);
    }
  }
  EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("Atualização"));
  EXPECT_EQ(f.PageControl1->tabText(1), QStringLiteral("Parâmetros"));
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
  EXPECT_EQ(f.ProgressBar1->minimum(), 0);
  EXPECT_EQ(f.ProgressBar1->maximum(), 10);
  EXPECT_EQ(f.ProgressBar1->value(), 0);
  EXPECT_TRUE(f.FilenameEdit1->Botao()->isHidden());
  EXPECT_FALSE(f.DirectoryEdit1->Botao()->isHidden());
  EXPECT_EQ(f.Label1->buddy(), f.DirectoryEdit1);
  EXPECT_EQ(f.Label2->buddy(), f.DirectoryEdit2);
  EXPECT_EQ(f.Label3->buddy(), f.FilenameEdit1);
  EXPECT_EQ(f.DirectoryEdit1->Editor()->accessibleName(), QStringLiteral("Caminho do Servidor"));
  EXPECT_EQ(f.FilenameEdit1->Editor()->accessibleName(), QStringLiteral("Arquivo"));
  EXPECT_TRUE(f.BitBtn1->isEnabled());
}

TEST_F(Janela, TabPercorreOsCamposNaOrdem) {
  Abre();
  TfrmPrincipal& f = *frmPrincipal;
  f.PageControl1->setCurrentIndex(1);
  const QWidget* esperados[] = {f.DirectoryEdit1->Editor(), f.DirectoryEdit2->Editor(),
                                f.FilenameEdit1->Editor(), f.BitBtn3, f.BitBtn2};
  f.activateWindow();
  f.DirectoryEdit1->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), esperados[0]);
  // "Atualizar" is off on this tab, so Tab passes over it.
  for (std::size_t i = 1; i < std::size(esperados); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), esperados[i]) << "stop " << i;
  }
}

TEST_F(Janela, CresceComAJanelaEOPainelFicaEmBaixo) {
  Abre();
  frmPrincipal->resize(600, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(frmPrincipal->PageControl1->geometry(), QRect(0, 0, 600, 268));
  EXPECT_EQ(frmPrincipal->Panel1->geometry(), QRect(0, 268, 600, 32));
}

TEST_F(Janela, AtualizarSoNaPrimeiraAba) {
  Abre();
  frmPrincipal->PageControl1->setCurrentIndex(1);
  EXPECT_FALSE(frmPrincipal->BitBtn1->isEnabled());
  frmPrincipal->PageControl1->setCurrentIndex(0);
  EXPECT_TRUE(frmPrincipal->BitBtn1->isEnabled());
}

TEST_F(Janela, SairTerminaOLacoSemMexerNasConfiguracoes) {
  const std::string antes = "[Parametro]\r\nServidor=S\r\n";
  EscreveBytes(arquivo_, antes);
  Abre();
  frmPrincipal->DirectoryEdit1->setText(QStringLiteral("editado e nao salvo"));
  QTimer::singleShot(0, [] { QTest::mouseClick(frmPrincipal->BitBtn2, Qt::LeftButton); });
  // Should "Sair" not end the loop, the limit ends it and the checks below fail.
  const Laco laco = RodaOLaco(std::chrono::seconds(10));
  EXPECT_EQ(laco.saida, 0);
  EXPECT_TRUE(laco.terminou);
  EXPECT_EQ(LeBytes(arquivo_), antes);
}

TEST_F(Janela, CarregaOsCamposDoArquivo) {
  struct Caso {
    const char* nome;
    std::string bytes;
    QString servidor, local, texto, arquivo;
  };
  const Caso casos[] = {
      {"sem arquivo", "", "", "", "Calvorina.exe", "Calvorina.exe"},
      {"nome com branco",
       "[Parametro]\r\nServidor=\\\\srv\\Sistema\r\nLocal=C:\\Sistema\r\nArquivo=Meu "
       "Programa.exe\r\n",
       "\\\\srv\\Sistema", "C:\\Sistema", "\"Meu Programa.exe\"", "Meu Programa.exe"},
      {"windows 1252", "[Parametro]\r\nLocal=C:\\Atualiza\xE7\xE3o\r\n", "", "C:\\Atualização",
       "Calvorina.exe", "Calvorina.exe"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(arquivo_);
    if (!caso.bytes.empty()) EscreveBytes(arquivo_, caso.bytes);
    EXPECT_FALSE(Abre().vista);
    EXPECT_EQ(frmPrincipal->DirectoryEdit1->text(), caso.servidor);
    EXPECT_EQ(frmPrincipal->DirectoryEdit2->text(), caso.local);
    EXPECT_EQ(frmPrincipal->FilenameEdit1->text(), caso.texto);
    EXPECT_EQ(frmPrincipal->FilenameEdit1->FileName(), caso.arquivo);
    delete frmPrincipal;
  }
}

// The window's Atualizar makes the checks of the settings' key as the command line does: a key
// that cannot be read refuses the run, with the same text, and nothing is touched.
TEST_F(Janela, AtualizarComChaveIlegivelRecusa) {
  const ServidorELocal dirs;
  EscreveBytes(dirs.servidor / "Calvorina.exe", "nova");
  EscreveBytes(dirs.local / "Calvorina.exe", "velha");
  EscreveBytes(arquivo_, "[Parametro]\r\nServidor=" + dirs.servidor.string() +
                             "\r\nLocal=" + dirs.local.string() +
                             "\r\nArquivo=Calvorina.exe\r\nChave=nada disso\r\n");
  ASSERT_FALSE(Abre().vista);
  const CaixaVista caixa = Clica(frmPrincipal->BitBtn1);
  EXPECT_TRUE(caixa.vista);
  EXPECT_EQ(caixa.texto.toStdString(),
            "A chave das configurações (Chave) não pôde ser lida: não é base64.");
  EXPECT_EQ(LeBytes(dirs.local / "Calvorina.exe"), "velha");
  EXPECT_EQ(Entradas(dirs.local), 1u);
}

TEST_F(Janela, NomeRecusadoNoArquivoMostraErroEAbreAJanela) {
  EscreveBytes(arquivo_, "[Parametro]\r\nServidor=S\r\nLocal=L\r\nArquivo=Calv|orina.exe\r\n");
  const CaixaVista caixa = Abre();
  EXPECT_TRUE(caixa.vista);
  EXPECT_EQ(caixa.texto, QStringLiteral("Invalid file name - Calv|orina.exe."));
  EXPECT_EQ(caixa.titulo, QStringLiteral("Atualizado de Programa"));
  EXPECT_EQ(caixa.icone, QMessageBox::Critical);
  ASSERT_NE(frmPrincipal, nullptr);
  EXPECT_TRUE(frmPrincipal->isVisible());
  EXPECT_EQ(frmPrincipal->DirectoryEdit1->text(), QStringLiteral("S"));
  EXPECT_EQ(frmPrincipal->DirectoryEdit2->text(), QStringLiteral("L"));
  EXPECT_EQ(frmPrincipal->FilenameEdit1->text(), QString());
}

TEST_F(Janela, SalvarGravaOsCamposEGuardaOResto) {
  EscreveBytes(arquivo_, "[Outra]\r\nA=1\r\n[Parametro]\r\nServidor=velho\r\nExtra=2\r\n");
  Abre();
  TfrmPrincipal& f = *frmPrincipal;
  f.PageControl1->setCurrentIndex(1);
  f.DirectoryEdit1->setText(QString());
  f.DirectoryEdit2->setText(QStringLiteral("C:\\Atualização"));
  f.FilenameEdit1->setText(QStringLiteral("C:\\Sistema\\Calvorina.exe"));
  EXPECT_FALSE(Clica(f.BitBtn3).vista);
  EXPECT_EQ(LeBytes(arquivo_),
            "[Outra]\r\nA=1\r\n[Parametro]\r\nServidor=\r\nExtra=2\r\n"
            "Local=C:\\Atualiza\xC3\xA7\xC3\xA3o\r\nArquivo=Calvorina.exe\r\n");
  // The field keeps what the user typed; only its name went into the file.
  EXPECT_EQ(f.FilenameEdit1->text(), QStringLiteral("C:\\Sistema\\Calvorina.exe"));

  delete frmPrincipal;
  Abre();
  EXPECT_EQ(frmPrincipal->DirectoryEdit1->text(), QString());
  EXPECT_EQ(frmPrincipal->DirectoryEdit2->text(), QStringLiteral("C:\\Atualização"));
  EXPECT_EQ(frmPrincipal->FilenameEdit1->text(), QStringLiteral("Calvorina.exe"));
}

TEST_F(Janela, GravacaoRecusadaMostraOCaminhoENaoMudaNada) {
  Abre();
  fs::create_directory(arquivo_);
  frmPrincipal->DirectoryEdit1->setText(QStringLiteral("S"));
  const CaixaVista caixa = Clica(frmPrincipal->BitBtn3);
  EXPECT_TRUE(caixa.vista);
  EXPECT_EQ(caixa.texto, QStringLiteral("Unable to write to ") +
                             QString::fromStdU16String(plataforma::TextoDeCaminho(arquivo_)) +
                             QStringLiteral("."));
  EXPECT_TRUE(fs::is_directory(arquivo_));
  EXPECT_TRUE(fs::is_empty(arquivo_));
  EXPECT_TRUE(frmPrincipal->isVisible());
  EXPECT_EQ(frmPrincipal->DirectoryEdit1->text(), QStringLiteral("S"));
}

// The window as the program creates it, noting what the update run shows on it. `aoBombear` runs at
// every pump of the run, as input arriving then would.
class JanelaGravada : public TfrmPrincipal {
 public:
  void PosicionaBarra(int posicao) override {
    TfrmPrincipal::PosicionaBarra(posicao);
    vista.PosicionaBarra(posicao);
  }
  void MostraTexto(std::u16string_view texto) override {
    TfrmPrincipal::MostraTexto(texto);
    vista.MostraTexto(texto);
  }
  void Bombeia() override {
    TfrmPrincipal::Bombeia();
    vista.Bombeia();
  }
  VistaGravada vista;
};

class AtualizaPelaJanela : public testing::TestWithParam<Cenario> {
 protected:
  void TearDown() override { delete frmPrincipal; }
  // Creates the window as CreateForm does and types the parameters into its fields.
  JanelaGravada& Abre(const nucleo::Parametros& parametros) {
    auto* janela = new JanelaGravada;
    frmPrincipal = janela;
    Application->Executa([janela] { janela->FormCreate(janela); });
    janela->show();
    janela->DirectoryEdit1->setText(QString::fromStdU16String(parametros.Servidor));
    janela->DirectoryEdit2->setText(QString::fromStdU16String(parametros.Local));
    janela->FilenameEdit1->SetFileName(QString::fromStdU16String(parametros.Arquivo));
    return *janela;
  }
};

TEST_P(AtualizaPelaJanela, MostraCadaEtapaENaoPerdeNada) {
  ConfereCenario(
      GetParam(),
      [this](const nucleo::Parametros& parametros) {
        JanelaGravada& janela = Abre(parametros);
        VigiaCaixa vigia;
        QTest::mouseClick(janela.BitBtn1, Qt::LeftButton);
        const CaixaVista& caixa = vigia.Vista();
        // What the run left on the window is what it last showed.
        EXPECT_EQ(janela.ProgressBar1->value(), janela.vista.barras.back());
        EXPECT_EQ(janela.lbProcesso->text(), QString::fromStdU16String(janela.vista.textos.back()));
        if (caixa.vista) {
          EXPECT_EQ(caixa.titulo, QStringLiteral("Atualizado de Programa"));
          EXPECT_EQ(caixa.icone, QMessageBox::Critical);
        }
        return Visto{janela.vista.barras, janela.vista.textos, !caixa.vista,
                     caixa.texto.toStdU16String()};
      },
      nucleo::TextoDaCaixaDeErro);
}

INSTANTIATE_TEST_SUITE_P(Janela, AtualizaPelaJanela, testing::ValuesIn(Cenarios()),
                         [](const auto& p) { return std::string(p.param.nome); });

class AtualizaDuranteARun : public AtualizaPelaJanela {
 protected:
  void SetUp() override {
    EscreveBytes(dirs_.servidor / "Calvorina.exe", "nova");
    EscreveBytes(dirs_.local / "Calvorina.exe", "velha");
  }
  nucleo::Parametros Parametros() const {
    return {plataforma::TextoDeCaminho(dirs_.servidor), plataforma::TextoDeCaminho(dirs_.local),
            u"Calvorina.exe"};
  }
  const ServidorELocal dirs_;
};

// A second press and edited fields, arriving while the run pumps, change nothing of it.
TEST_F(AtualizaDuranteARun, SegundoCliqueECamposEditadosNaoMudamNada) {
  JanelaGravada& janela = Abre(Parametros());
  int cliques = 0;
  janela.vista.aoBombear = [&] {
    if (cliques++ > 0) return;
    janela.DirectoryEdit2->setText(QStringLiteral("/outro/lugar"));
    janela.FilenameEdit1->setText(QStringLiteral("Outro.exe"));
    QTest::mouseClick(janela.BitBtn1, Qt::LeftButton);
  };
  VigiaCaixa vigia;
  QTest::mouseClick(janela.BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(vigia.Vista().vista);
  EXPECT_EQ(janela.vista.barras, (std::vector<int>{1, 2, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(janela.lbProcesso->text(),
            QStringLiteral("Arquivo Calvorina.exe Atualizado com sucesso!"));
  EXPECT_EQ(LeBytes(dirs_.local / "Calvorina.exe"), "nova");
  // The program, its backup and the record of what it came from.
  EXPECT_EQ(Entradas(dirs_.local), 3u);
}

// During a run "Atualizar" is greyed, whatever tab is shown; after it, the tab rule holds again.
TEST_F(AtualizaDuranteARun, AtualizarDesabilitadoDuranteARun) {
  JanelaGravada& janela = Abre(Parametros());
  std::vector<bool> habilitado;
  janela.vista.aoBombear = [&] {
    habilitado.push_back(janela.BitBtn1->isEnabled());
    if (habilitado.size() == 3) janela.PageControl1->setCurrentIndex(1);
    if (habilitado.size() == 5) janela.PageControl1->setCurrentIndex(0);
  };
  QTest::mouseClick(janela.BitBtn1, Qt::LeftButton);
  ASSERT_GT(habilitado.size(), 5u);
  EXPECT_EQ(std::count(habilitado.begin(), habilitado.end(), true), 0);
  EXPECT_TRUE(janela.BitBtn1->isEnabled());
  EXPECT_TRUE(janela.BitBtn2->isEnabled());
  janela.PageControl1->setCurrentIndex(1);
  EXPECT_FALSE(janela.BitBtn1->isEnabled());
}

// A run from the command line in the window whose log line cannot be written says so in the status
// line, after its own text; the run's outcome stays.
TEST_F(AtualizaDuranteARun, LogQueNaoSeGravaNaLinhaDeEstado) {
  const fs::path log = nucleo::CaminhoDoLog();
  ASSERT_FALSE(log.empty());
  fs::remove_all(log);
  fs::create_directory(log);
  JanelaGravada& janela = Abre(Parametros());
  nucleo::Opcoes opcoes;
  opcoes.atualizar = true;
  janela.AtualizaAoAbrir(opcoes);
  const Laco laco = RodaOLaco(std::chrono::seconds(20));
  fs::remove_all(log);
  EXPECT_TRUE(laco.terminou);
  EXPECT_EQ(laco.saida, 0);
  const auto& textos = janela.vista.textos;
  ASSERT_GE(textos.size(), 2u);
  EXPECT_EQ(textos[textos.size() - 2], u"Arquivo Calvorina.exe Atualizado com sucesso!");
  EXPECT_TRUE(textos.back().starts_with(u"O log não pôde ser gravado em " +
                                        plataforma::TextoDeCaminho(log) + u": "))
      << plataforma::ParaUtf8(textos.back());
  EXPECT_EQ(janela.lbProcesso->text().toStdU16String(), textos.back());
  EXPECT_EQ(LeBytes(dirs_.local / "Calvorina.exe"), "nova");
}

// "Sair" or the close box during a run: the run finishes, then the program ends.
TEST_F(AtualizaDuranteARun, SairDuranteARunEsperaOFim) {
  for (const bool pelaCaixaDeFechar : {false, true}) {
    SCOPED_TRACE(pelaCaixaDeFechar ? "close box" : "Sair");
    fs::remove(dirs_.local / "Calvorina.exe");
    JanelaGravada& janela = Abre(Parametros());
    bool pediu = false;
    janela.vista.aoBombear = [&] {
      if (pediu) return;
      pediu = true;
      if (pelaCaixaDeFechar) {
        janela.close();
      } else {
        QTest::mouseClick(janela.BitBtn2, Qt::LeftButton);
      }
      EXPECT_TRUE(janela.isVisible()) << "the window went away during the run";
    };
    QTimer::singleShot(0, [&janela] { QTest::mouseClick(janela.BitBtn1, Qt::LeftButton); });
    const Laco laco = RodaOLaco(std::chrono::seconds(20));
    EXPECT_EQ(laco.saida, 0);
    EXPECT_TRUE(laco.terminou);
    EXPECT_TRUE(pediu);
    EXPECT_FALSE(janela.isVisible());
    EXPECT_EQ(janela.vista.barras.back(), 10);
    EXPECT_EQ(LeBytes(dirs_.local / "Calvorina.exe"), "nova");
    delete frmPrincipal;
  }
}

// A publication started from the command line with a display: the window is busy while it runs,
// then shows the whole closing text, which the status line cannot hold, in a box, and the program
// ends once it is closed.
TEST_F(AtualizaDuranteARun, PublicarNaJanelaMostraOTextoInteiro) {
  // The smallest file with a Windows program's headers.
  std::string programa(0x44, '\0');
  programa.replace(0, 2, "MZ");
  programa[0x3C] = 0x40;
  programa.replace(0x40, 4, std::string("PE\0\0", 4));
  const fs::path origem = dirs_.raiz / "novo.exe";
  EscreveBytes(origem, programa);
  JanelaGravada& janela = Abre(Parametros());
  std::vector<bool> habilitado;
  janela.vista.aoBombear = [&] { habilitado.push_back(janela.BitBtn1->isEnabled()); };
  nucleo::Opcoes opcoes;
  opcoes.publicar = true;
  opcoes.publicado = plataforma::TextoDeCaminho(origem);
  janela.AtualizaAoAbrir(opcoes);
  VigiaCaixa vigia;
  const Laco laco = RodaOLaco(std::chrono::seconds(20));
  EXPECT_TRUE(laco.terminou);
  EXPECT_EQ(laco.saida, 0);
  ASSERT_FALSE(habilitado.empty());
  EXPECT_EQ(std::count(habilitado.begin(), habilitado.end(), true), 0);
  const CaixaVista& caixa = vigia.Vista();
  ASSERT_TRUE(caixa.vista);
  EXPECT_EQ(caixa.icone, QMessageBox::Information);
  EXPECT_EQ(caixa.texto.toStdString(), "Publicação do Calvorina.exe: nova cópia publicada em " +
                                           dirs_.servidor.string() + ".");
  EXPECT_EQ(LeBytes(dirs_.servidor / "Calvorina.exe"), programa);
}

// Through the tests' failing share (tests/compartilhamento.sh runs this case): a copy stalled on
// the share is said on the status line, counting the seconds, and the window answers all along;
// the run gives up at its limit, keeps the previous version and says why, and "Sair" then ends
// the program while the share still holds the call.
TEST_F(Janela, ParadaNoCompartilhamentoDitaEJanelaRespondendo) {
  if (const auto ausente = Compartilhamento::Ausente()) GTEST_SKIP() << *ausente;
  Compartilhamento compartilhamento;
  const auto [servidor, fundo] = compartilhamento.NovoDiretorio();
  EscreveBytes(fundo / "Calvorina.exe", std::string(kTamanhoQuePara, 'n'));
  const ServidorELocal dirs;
  EscreveBytes(dirs.local / "Calvorina.exe", "velha");
  EscreveBytes(arquivo_, "[Parametro]\r\nPrazo=1\r\n");
  compartilhamento.Ordena(kParaNoMeio);
  const Liberacao liberacao{compartilhamento};

  auto* janela = new JanelaGravada;
  frmPrincipal = janela;
  Application->Executa([janela] { janela->FormCreate(janela); });
  janela->show();
  janela->DirectoryEdit1->setText(QString::fromStdString(servidor.string()));
  janela->DirectoryEdit2->setText(QString::fromStdString(dirs.local.string()));
  janela->FilenameEdit1->SetFileName(QStringLiteral("Calvorina.exe"));
  // The window's own clock, which ticks only while its thread handles events.
  std::vector<Relogio::time_point> batidas;
  QTimer relogio;
  QObject::connect(&relogio, &QTimer::timeout, [&] { batidas.push_back(Relogio::now()); });
  relogio.start(100);
  VigiaCaixa vigia;
  QTest::mouseClick(janela->BitBtn1, Qt::LeftButton);
  relogio.stop();

  const auto& textos = janela->vista.textos;
  const std::u16string desistiu =
      u"O servidor parou de responder durante a cópia do Calvorina.exe. A versão anterior foi "
      u"mantida.";
  const std::u16string parada =
      u"Atualizando Calvorina.exe... 33% (o servidor não responde há 5 s)";
  EXPECT_NE(std::find(textos.begin(), textos.end(), parada), textos.end());
  ASSERT_FALSE(textos.empty());
  EXPECT_EQ(textos.back(), desistiu);
  EXPECT_EQ(janela->lbProcesso->text(), QString::fromStdU16String(desistiu));
  EXPECT_TRUE(vigia.Vista().vista);
  EXPECT_EQ(LeBytes(dirs.local / "Calvorina.exe"), "velha");
  // Six seconds and more of the window's clock, never stopped for longer than a moment.
  ASSERT_GT(batidas.size(), 40u);
  Relogio::duration maior{};
  for (std::size_t i = 1; i < batidas.size(); ++i)
    maior = std::max(maior, batidas[i] - batidas[i - 1]);
  EXPECT_LT(maior, std::chrono::milliseconds(700));

  QTimer::singleShot(0, [janela] { QTest::mouseClick(janela->BitBtn2, Qt::LeftButton); });
  const Laco laco = RodaOLaco(std::chrono::seconds(10));
  EXPECT_EQ(laco.saida, 0);
  EXPECT_TRUE(laco.terminou);
}

TEST(CaixaDeErro, TituloIconeEPontoFinal) {
  const std::pair<QString, QString> casos[] = {
      {"Invalid file name - x|y.exe", "Invalid file name - x|y.exe."},
      {"Terminado.", "Terminado."},
      {"Cuidado!", "Cuidado!"},
  };
  for (const auto& [mensagem, texto] : casos) {
    const auto caixa = Application->CriaCaixaDeErro(mensagem);
    EXPECT_EQ(caixa->windowTitle(), QStringLiteral("Atualizado de Programa"));
    EXPECT_EQ(caixa->icon(), QMessageBox::Critical);
    EXPECT_EQ(caixa->text(), texto);
  }
}

}  // namespace
