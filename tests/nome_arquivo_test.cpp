// The rules behind the parameter fields: how a file name is read and written, where the directory
// chooser opens, and the text of the error box.

#include <gtest/gtest.h>

#include "Temporario.h"
#include "nucleo/configuracoes/NomeArquivo.h"
#include "plataforma/Plataforma.h"

namespace {

using namespace nucleo;

// TextoDoNomeArquivo turns what was typed into the text to store. A value holding a blank gets
// quotes around the whole of it, one that already has quotes is kept as it is, and a first word
// with <, >, |, [ or ] is refused.
TEST(NomeArquivo, EscritaNormalizaOuRecusa) {
  struct Caso {
    std::u16string valor;
    std::optional<std::u16string> texto;  // nothing: refused
  };
  // The empty value is accepted and stays empty, while blanks alone or an empty pair of quotes are
  // refused: something was given, but it names no file. Quotes around a name without blanks, as in
  // "Calvorina.exe", are kept and not stripped.
  const Caso casos[] = {
      {u"", u""},
      {u"Calvorina.exe", u"Calvorina.exe"},
      {u"C:\\Sistema\\Calvorina.exe", u"C:\\Sistema\\Calvorina.exe"},
      {u"Meu Programa.exe", u"\"Meu Programa.exe\""},
      {u"\"Meu Programa.exe\"", u"\"Meu Programa.exe\""},
      {u"C:\\Arquivos de Programas\\x.exe", u"\"C:\\Arquivos de Programas\\x.exe\""},
      {u"\"Calvorina.exe\"", u"\"Calvorina.exe\""},
      {u"Calv<orina.exe", std::nullopt},
      {u"Calv>orina.exe", std::nullopt},
      {u"Calv|orina.exe", std::nullopt},
      {u"Calv[1].exe", std::nullopt},
      {u"Calv]orina.exe", std::nullopt},
      {u"\"\"", std::nullopt},
      {u"   ", std::nullopt},
      // Only the first word is checked: what follows it is not part of the name.
      {u"Calvorina.exe <x>", u"\"Calvorina.exe <x>\""},
  };
  for (const Caso& caso : casos) {
    const auto resultado = TextoDoNomeArquivo(caso.valor);
    if (caso.texto) {
      // An ASSERT leaves the test here, because the next line reads the value, which a refused
      // result does not have.
      ASSERT_TRUE(resultado) << plataforma::ParaUtf8(caso.valor);
      EXPECT_EQ(resultado.valor(), *caso.texto);
    } else {
      ASSERT_FALSE(resultado) << plataforma::ParaUtf8(caso.valor);
      // The message ends with the value exactly as given, before any quoting.
      EXPECT_EQ(resultado.erro().descricao, u"Invalid file name - " + caso.valor);
    }
  }
}

// LeNomeArquivo skips leading blanks and ends the name at the first blank outside quotes. A quote
// switches the quoted state and is dropped: in a"b c"d e the blank after b is inside quotes and
// stays, the one after d ends the name, which gives ab cd. A quote never closed runs to the end of
// the text.
TEST(NomeArquivo, LeituraTiraAsAspasDaPrimeiraPalavra) {
  const std::pair<std::u16string, std::u16string> casos[] = {
      {u"", u""},
      {u"Calvorina.exe", u"Calvorina.exe"},
      {u"\"Meu Programa.exe\"", u"Meu Programa.exe"},
      {u"  \"Meu Programa.exe\" -x", u"Meu Programa.exe"},
      {u"Meu Programa.exe", u"Meu"},
      {u"a\"b c\"d e", u"ab cd"},
      {u"\"sem fim", u"sem fim"},
  };
  for (const auto& [texto, nome] : casos) {
    EXPECT_EQ(LeNomeArquivo(texto), nome) << plataforma::ParaUtf8(texto);
  }
}

// A text that is itself the path of an existing file wins over the word rule. Without the file,
// Meu Programa.exe would be cut to Meu, as the table of the test above expects.
TEST(NomeArquivo, LeituraDeArquivoExistenteDevolveOTexto) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "Meu Programa.exe", "x");
  const auto caminho = plataforma::TextoDeCaminho(dir / "Meu Programa.exe");
  EXPECT_EQ(LeNomeArquivo(caminho), caminho);

  // A relative name is looked up in the working directory.
  const auto antes = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back right after the call and
  // before the result is checked.
  std::filesystem::current_path(dir.caminho());
  const auto relativo = LeNomeArquivo(u"Meu Programa.exe");
  std::filesystem::current_path(antes);
  EXPECT_EQ(relativo, u"Meu Programa.exe");
}

// A cut at the colon is what makes C:Calvorina.exe, a path relative to a drive, give the bare
// name. A path that ends in a separator has an empty name part.
TEST(NomeArquivo, ParteNomeCortaNaUltimaBarraOuDoisPontos) {
  const std::pair<std::u16string, std::u16string> casos[] = {
      {u"Calvorina.exe", u"Calvorina.exe"},
      {u"C:\\Sistema\\Calvorina.exe", u"Calvorina.exe"},
      {u"C:Calvorina.exe", u"Calvorina.exe"},
      {u"/opt/sistema/Calvorina.exe", u"Calvorina.exe"},
      {u"C:/Sistema\\Novo/Calvorina Nova.exe", u"Calvorina Nova.exe"},
      {u"\\\\srv\\share\\", u""},
  };
  for (const auto& [caminho, nome] : casos) EXPECT_EQ(ParteNome(caminho), nome);
}

// The earlier directory counts when the text is empty. A text that is filled but is not an
// existing directory, be it missing or a plain file, goes straight to the root.
TEST(EscolhaDiretorio, ComecaNoTextoNaAnteriorOuNaRaiz) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "arquivo.exe", "x");
  const auto existente = plataforma::TextoDeCaminho(dir.caminho());
  const auto arquivo = plataforma::TextoDeCaminho(dir / "arquivo.exe");
  const auto raiz = plataforma::TextoDeCaminho(plataforma::RaizAtual());
  // The test never creates this path: the earlier directory is expected back as given.
  const std::u16string anterior = u"/anterior";
  struct Caso {
    std::u16string texto, anterior, inicio;
  };
  const Caso casos[] = {
      {existente, anterior, existente},
      {u"", anterior, anterior},
      {u"", u"", raiz},
      {existente + u"-nao-existe", anterior, raiz},
      {arquivo, anterior, raiz},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(InicioEscolhaDiretorio(caso.texto, caso.anterior), caso.inicio)
        << plataforma::ParaUtf8(caso.texto);
  }
}

// The comparison is by character code. The full stop is 0x2E, so / (0x2F), digits, ? and letters
// get one added, while ! (0x21), ) (0x29) and the full stop itself do not. An empty message stays
// empty.
TEST(CaixaDeErro, PontoFinalSoDepoisDeCaractereAcimaDoPonto) {
  const std::pair<std::u16string, std::u16string> casos[] = {
      {u"Invalid file name - a|b.exe", u"Invalid file name - a|b.exe."},
      {u"Acabou.", u"Acabou."},
      {u"Pergunta?", u"Pergunta?."},
      {u"Fim!", u"Fim!"},
      {u"Com parênteses)", u"Com parênteses)"},
      {u"Barra/", u"Barra/."},
      {u"Dez 10", u"Dez 10."},
      {u"", u""},
  };
  for (const auto& [mensagem, texto] : casos) EXPECT_EQ(TextoDaCaixaDeErro(mensagem), texto);
}

}  // namespace
