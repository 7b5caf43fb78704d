// The three update parameters in "Dorvantel.ini": where the file is, what loads, what is saved.

#include <gtest/gtest.h>

#include "Temporario.h"
#include "nucleo/configuracoes/Configuracoes.h"
#include "plataforma/Plataforma.h"

namespace {

using namespace nucleo;

// Compares the five fields by hand, so a field added to Parametros and not here could load wrongly
// with the tests still passing.
bool operator==(const Parametros& a, const Parametros& b) {
  return a.Servidor == b.Servidor && a.Local == b.Local && a.Arquivo == b.Arquivo &&
         a.Backups == b.Backups && a.Prazo == b.Prazo;
}

TEST(Configuracoes, FicaAoLadoDoExecutavelQualquerQueSejaODiretorioDeTrabalho) {
  const auto executavel = plataforma::CaminhoExecutavel();
  ASSERT_TRUE(executavel);
  const auto antes = std::filesystem::current_path();
  DiretorioTemporario dir;
  std::filesystem::current_path(dir.caminho());
  const auto caminho = CaminhoConfiguracoes();
  // The working directory belongs to the whole process and a failed ASSERT returns at once, so it
  // is put back before the first check.
  std::filesystem::current_path(antes);
  ASSERT_TRUE(caminho);
  EXPECT_EQ(caminho.valor(), executavel.valor().parent_path() / "Dorvantel.ini");
}

TEST(Configuracoes, CarregaOQueHaEOPadraoDoQueFalta) {
  struct Caso {
    const char* nome;
    std::string bytes;  // empty: no file
    Parametros esperado;
  };
  // A key that is absent keeps its default, while one present but empty replaces it: "Arquivo="
  // loads as "". Section and key names match in any case, spaces around them and quotes around a
  // value are dropped, and the single bytes E7 and E3 load as "ç" and "ã". Prazo is taken up to
  // 600; 0, 601 and -5 give 10 and are not moved to the nearest limit.
  const Caso casos[] = {
      {"sem arquivo", "", {u"", u"", u"Calvorina.exe"}},
      {"outra secao", "[Outra]\r\nServidor=S\r\nArquivo=X.exe\r\n", {u"", u"", u"Calvorina.exe"}},
      {"completo",
       "[Parametro]\r\nServidor=\\\\srv\\Sistema\r\nLocal=C:\\Sistema\r\nArquivo=Novo.exe\r\n",
       {u"\\\\srv\\Sistema", u"C:\\Sistema", u"Novo.exe"}},
      {"editado a mao",
       "; servidor novo\n[ parametro ]\n local = C:\\Atualiza\xE7\xE3o \nARQUIVO=\"Meu "
       "Programa.exe\"\n",
       {u"", u"C:\\Atualização", u"Meu Programa.exe"}},
      {"arquivo vazio", "[Parametro]\r\nArquivo=\r\n", {u"", u"", u""}},
      {"prazo", "[Parametro]\r\nPrazo= 3 \r\n", {u"", u"", u"Calvorina.exe", 0, 3}},
      {"prazo maximo", "[Parametro]\r\nPrazo=600\r\n", {u"", u"", u"Calvorina.exe", 0, 600}},
      {"prazo zero", "[Parametro]\r\nPrazo=0\r\n", {u"", u"", u"Calvorina.exe", 0, 10}},
      {"prazo alto", "[Parametro]\r\nPrazo=601\r\n", {u"", u"", u"Calvorina.exe", 0, 10}},
      {"prazo negativo", "[Parametro]\r\nPrazo=-5\r\n", {u"", u"", u"Calvorina.exe", 0, 10}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    DiretorioTemporario dir;
    // An empty text leaves the file out, so a row cannot stand for a file of zero bytes.
    if (!caso.bytes.empty()) EscreveBytes(dir / "Dorvantel.ini", caso.bytes);
    EXPECT_TRUE(LeParametros(dir / "Dorvantel.ini") == caso.esperado);
  }
}

// The section is added after the one already there, whose bytes stay as they were. An empty Local
// still gets its line, and Backups and Prazo, left at their initial values here, get none.
TEST(Configuracoes, GravaOsTresNaOrdemEGuardaOResto) {
  DiretorioTemporario dir;
  const auto arquivo = dir / "Dorvantel.ini";
  EscreveBytes(arquivo, "[Outra]\r\nA=1\r\n");
  const Parametros parametros{u"\\\\srv\\Sistema", u"", u"Calvorina.exe"};
  ASSERT_TRUE(GravaParametros(arquivo, parametros));
  EXPECT_EQ(LeBytes(arquivo),
            "[Outra]\r\nA=1\r\n[Parametro]\r\nServidor=\\\\srv\\Sistema\r\nLocal=\r\n"
            "Arquivo=Calvorina.exe\r\n");
  EXPECT_TRUE(LeParametros(arquivo) == parametros);
}

TEST(Configuracoes, GravacaoRecusadaDizOCaminhoCompleto) {
  DiretorioTemporario dir;
  const auto arquivo = dir / "Dorvantel.ini";
  // A directory standing at the file's own path makes the write fail whatever the user's
  // permissions, root included.
  std::filesystem::create_directory(arquivo);
  const auto resultado = GravaParametros(arquivo, {u"S", u"L", u"A.exe"});
  ASSERT_FALSE(resultado);
  EXPECT_EQ(resultado.erro().descricao,
            u"Unable to write to " + plataforma::TextoDeCaminho(arquivo));
  EXPECT_TRUE(std::filesystem::is_empty(arquivo));
}

}  // namespace
