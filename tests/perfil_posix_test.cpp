// A write refused while the old settings file is there: the old file stays whole. On Linux an
// immutable directory refuses new files even to root, which permission bits do not.

#include <gtest/gtest.h>

#include "Falhas.h"
#include "Temporario.h"
#include "plataforma/Plataforma.h"

namespace {

TEST(Perfil, GravacaoRecusadaDeixaOArquivoAntigoInteiro) {
  DiretorioTemporario dir;
  const auto arquivo = dir / "Dorvantel.ini";
  const std::string antes = "[Parametro]\r\nServidor=velho\r\nLocal=L\r\n";
  EscreveBytes(arquivo, antes);
  {
    Preso imutavel(dir.caminho());
    if (!imutavel.Ativo()) GTEST_SKIP() << "this file system cannot mark a directory immutable";
    const auto resultado = plataforma::GravaPerfil(arquivo, u"Parametro", u"Servidor", u"novo");
    ASSERT_FALSE(resultado);
    EXPECT_FALSE(resultado.erro().descricao.empty());
  }
  EXPECT_EQ(LeBytes(arquivo), antes);
  EXPECT_EQ(Entradas(dir.caminho()), 1u);
}

}  // namespace
