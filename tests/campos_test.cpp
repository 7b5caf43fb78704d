// The two parameter field kinds as widgets: browsing, Alt+Down, and the file name they hold.

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "Temporario.h"
#include "campos/Excecao.h"
#include "campos/TDirectoryEdit.h"
#include "campos/TFilenameEdit.h"

namespace {

QString Q(const std::filesystem::path& caminho) { return QString::fromStdString(caminho.string()); }

// Stands in for the directory dialog: each call records the directory it was asked to start at and
// returns `resposta`, where an empty string acts as a cancel. The callback keeps `this`, so the
// object must stay in place, uncopied, for as long as the field may open the chooser.
class EscolhedorFalso {
 public:
  explicit EscolhedorFalso(TDirectoryEdit& campo) {
    campo.SetEscolhedor([this](QWidget*, const QString& inicio) {
      inicios.push_back(inicio);
      return resposta;
    });
  }
  QStringList inicios;
  QString resposta;
};

TEST(TDirectoryEdit, EscolhedorComecaNoLugarCertoETrocaOTexto) {
  DiretorioTemporario dir;
  std::filesystem::create_directory(dir / "escolhido");
  TDirectoryEdit campo;
  EscolhedorFalso escolhedor(campo);

  // A text that names a directory: the chooser starts there; what it accepts replaces the text.
  campo.setText(Q(dir.caminho()));
  escolhedor.resposta = Q(dir / "escolhido");
  QTest::mouseClick(campo.Botao(), Qt::LeftButton);
  EXPECT_EQ(campo.text(), Q(dir / "escolhido"));

  // An empty field starts at the directory accepted last; a cancelled chooser changes nothing.
  campo.setText(QString());
  escolhedor.resposta.clear();
  QTest::keyClick(campo.Editor(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(campo.text(), QString());

  // A text that names nothing: the root.
  campo.setText(Q(dir / "nao-existe"));
  QTest::keyClick(campo.Editor(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(campo.text(), Q(dir / "nao-existe"));

  // The three openings in order: the click starts at the typed directory, the first Alt+Down at
  // "escolhido", accepted by that click, and the last at the root, although a directory had been
  // accepted before.
  EXPECT_EQ(escolhedor.inicios,
            (QStringList{Q(dir.caminho()), Q(dir / "escolhido"), QDir::rootPath()}));
}

TEST(TDirectoryEdit, SemLarguraDeBotaoNaoHaEscolha) {
  TDirectoryEdit campo;
  EscolhedorFalso escolhedor(campo);
  campo.setButtonWidth(0);
  // isHidden rather than isVisible: the field is never shown here, so isVisible would be false at
  // any width.
  EXPECT_TRUE(campo.Botao()->isHidden());
  QTest::keyClick(campo.Editor(), Qt::Key_Down, Qt::AltModifier);
  // Calls the search directly too, so width zero has to stop it there and not just at the button
  // and the key.
  campo.Procura();
  EXPECT_TRUE(escolhedor.inicios.isEmpty());
}

// Overriding Escolhe replaces the real choice with a counter, so no dialog can block the test.
class CampoDeArquivoQueConta : public TFilenameEdit {
 public:
  int escolhas = 0;

 protected:
  void Escolhe() override { ++escolhas; }
};

TEST(TFilenameEdit, LarguraZeroDesligaBotaoEAltParaBaixo) {
  CampoDeArquivoQueConta campo;
  campo.setButtonWidth(0);
  EXPECT_TRUE(campo.Botao()->isHidden());
  QTest::keyClick(campo.Editor(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(campo.escolhas, 0);
  // The same key now counts once, which shows that the zero above came from the width and not from
  // a key press that never arrived.
  campo.setButtonWidth(21);
  QTest::keyClick(campo.Editor(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(campo.escolhas, 1);
}

TEST(TFilenameEdit, NomeRecusadoLevantaErroEGuardaOTexto) {
  TFilenameEdit campo;
  campo.SetFileName(QStringLiteral("Meu Programa.exe"));
  EXPECT_EQ(campo.text(), QStringLiteral("\"Meu Programa.exe\""));
  EXPECT_EQ(campo.FileName(), QStringLiteral("Meu Programa.exe"));
  try {
    campo.SetFileName(QStringLiteral("Calv|orina.exe"));
    ADD_FAILURE() << "no error";
  } catch (const Excecao& erro) {
    EXPECT_EQ(erro.Mensagem(), QStringLiteral("Invalid file name - Calv|orina.exe"));
  }
  // The refused name left the earlier text, quotes included.
  EXPECT_EQ(campo.text(), QStringLiteral("\"Meu Programa.exe\""));
  // An empty name is accepted and clears the field, without leaving a pair of quotes.
  campo.SetFileName(QString());
  EXPECT_EQ(campo.text(), QString());
}

}  // namespace
