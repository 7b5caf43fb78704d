// The command line as the program reads it: every accepted spelling, and what it refuses.

#include <gtest/gtest.h>

#include <regex>

#include "nucleo/comandos/LinhaDeComando.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Versao.h"

namespace {

using nucleo::LeOpcoes;

// An option may start with /, - or --, in upper or lower case, and the order of the options does
// not change the result.
TEST(Opcoes, AceitaTodaGrafia) {
  struct Caso {
    std::vector<std::u16string> argumentos;
    bool atualizar, silencioso, executar, ajuda;
    std::vector<std::u16string> depois;
  };
  // The first -- ends the options. What follows is passed on untouched, so /silencioso there
  // leaves the quiet flag off, and a second -- and an empty argument are kept as arguments. Asking
  // for help lifts the rule that /silencioso needs a companion: --ajuda /silencioso is accepted,
  // though /Silencioso alone is refused in the next test.
  const Caso casos[] = {
      {{}, false, false, false, false, {}},
      {{u"/atualizar"}, true, false, false, false, {}},
      {{u"-Atualizar", u"--SILENCIOSO"}, true, true, false, false, {}},
      {{u"/silencioso", u"/atualizar"}, true, true, false, false, {}},
      {{u"/atualizar", u"/executar", u"--", u"/silencioso", u"--", u""},
       true,
       false,
       true,
       false,
       {u"/silencioso", u"--", u""}},
      {{u"/atualizar", u"/executar", u"--"}, true, false, true, false, {}},
      {{u"/?"}, false, false, false, true, {}},
      {{u"--ajuda", u"/silencioso"}, false, true, false, true, {}},
      {{u"--help"}, false, false, false, true, {}},
      {{u"-h"}, false, false, false, true, {}},
  };
  for (const Caso& c : casos) {
    const auto opcoes = LeOpcoes(c.argumentos);
    // The text after << is evaluated only when the assertion fails, so erro() is not called on a
    // successful result.
    ASSERT_TRUE(opcoes) << plataforma::ParaUtf8(opcoes.erro().descricao);
    EXPECT_EQ(opcoes.valor().atualizar, c.atualizar);
    EXPECT_EQ(opcoes.valor().silencioso, c.silencioso);
    EXPECT_EQ(opcoes.valor().executar, c.executar);
    EXPECT_EQ(opcoes.valor().ajuda, c.ajuda);
    EXPECT_EQ(opcoes.valor().argumentos, c.depois);
  }
}

// Each message repeats the option as it was typed, with its own prefix and capitals, so
// /Silencioso is not turned into /silencioso and --publicar= keeps its equals sign.
TEST(Opcoes, RecusaNomeandoAOpcao) {
  // Some rows also fix which complaint wins. In /voltar /versoes it is /versoes that is named,
  // although it comes second, and -executar -- x complains of the missing /atualizar, not of the
  // arguments. An option that takes no value becomes an unknown one when written with =, as in
  // --silencioso=sim. A version is refused for a part that is not a number (2.x), for a fifth
  // part, and for a part that is too large (70000).
  const std::pair<std::vector<std::u16string>, std::string> casos[] = {
      {{u"/atualizar", u"/rapido"}, "Opção desconhecida: /rapido. Use /? para ver as opções."},
      {{u"atualizar"}, "Opção desconhecida: atualizar. Use /? para ver as opções."},
      {{u"/"}, "Opção desconhecida: /. Use /? para ver as opções."},
      {{u"---atualizar"}, "Opção desconhecida: ---atualizar. Use /? para ver as opções."},
      {{u"/Silencioso"},
       "A opção /Silencioso só pode ser usada com /atualizar, /publicar, /voltar, /versoes ou "
       "/relatorio."},
      {{u"-executar", u"--", u"x"}, "A opção -executar só pode ser usada com /atualizar."},
      {{u"/atualizar", u"--", u"x"},
       "Os argumentos depois de -- só podem ser usados com /executar."},
      {{u"--publicar="}, "A opção --publicar= precisa do arquivo a publicar."},
      {{u"--publicar"}, "A opção --publicar precisa do arquivo a publicar."},
      {{u"/atualizar", u"--silencioso=sim"},
       "Opção desconhecida: --silencioso=sim. Use /? para ver as opções."},
      {{u"/forcar", u"/atualizar"}, "A opção /forcar só pode ser usada com /publicar ou /voltar."},
      {{u"/versoes", u"/forcar"},
       "A opção /versoes não pode ser usada com outras opções além de /silencioso."},
      {{u"/voltar", u"/versoes"},
       "A opção /versoes não pode ser usada com outras opções além de /silencioso."},
      {{u"/voltar", u"/fechar"},
       "A opção /voltar não pode ser usada com outras opções além de /silencioso, /forcar e "
       "/assinar."},
      {{u"/publicar", u"a.exe", u"/fechar"},
       "A opção /publicar não pode ser usada com outras opções além de /silencioso, /forcar e "
       "/assinar."},
      {{u"/voltar", u"dois"}, "A versão de /voltar se escreve como 2.4.1.0: dois."},
      {{u"--voltar=2.x"}, "A versão de --voltar=2.x se escreve como 2.4.1.0: 2.x."},
      {{u"--voltar=1.2.3.4.5"},
       "A versão de --voltar=1.2.3.4.5 se escreve como 2.4.1.0: 1.2.3.4.5."},
      {{u"/voltar", u"70000"}, "A versão de /voltar se escreve como 2.4.1.0: 70000."},
      {{u"/chave"}, "A opção /chave precisa do arquivo da chave privada."},
      {{u"/chave", u"k.pem", u"/assinar", u"k.pem"},
       "A opção /chave não pode ser usada com outras opções além de /silencioso."},
      {{u"/atualizar", u"/assinar", u"k.pem"},
       "A opção /assinar só pode ser usada com /publicar ou /voltar."},
      {{u"/publicar", u"a.exe", u"/validade", u"30"},
       "A opção /validade só pode ser usada com /assinar."},
      {{u"/publicar", u"a.exe", u"/assinar", u"k.pem", u"--validade=0"},
       "A opção --validade=0 precisa do número de dias (1 a 3650): 0."},
  };
  for (const auto& [argumentos, mensagem] : casos) {
    const auto opcoes = LeOpcoes(argumentos);
    // The expected message labels the failure, since a result that was wrongly accepted has no
    // error text to show.
    ASSERT_FALSE(opcoes) << mensagem;
    EXPECT_EQ(plataforma::ParaUtf8(opcoes.erro().descricao), mensagem);
  }
  // PedeSilencio answers from the raw arguments, without a LeOpcoes result. Another argument such
  // as /x before the quiet option does not hide it, but -- does: what comes after belongs to the
  // program to be run.
  EXPECT_TRUE(nucleo::PedeSilencio(std::vector<std::u16string>{u"/x", u"-SILENCIOSO"}));
  EXPECT_FALSE(nucleo::PedeSilencio(std::vector<std::u16string>{u"--", u"/silencioso"}));
}

// The options that take a value take it after "=" too, as given; --version asks for the
// updater's own.
TEST(Opcoes, ValorDepoisDoIgual) {
  // The split is at the first =, so the value A=B.exe keeps its own. The option name matches in
  // any case, while the value keeps its capitals.
  const auto publicar = LeOpcoes(std::vector<std::u16string>{u"--Publicar=C:\\Build\\A=B.exe"});
  ASSERT_TRUE(publicar);
  EXPECT_TRUE(publicar.valor().publicar);
  EXPECT_EQ(plataforma::ParaUtf8(publicar.valor().publicado), "C:\\Build\\A=B.exe");
  // This value begins with / like an option does, and is still taken as the path because it is
  // attached by =.
  const auto relatorio =
      LeOpcoes(std::vector<std::u16string>{u"--relatorio=/tmp/Frota.html", u"--silencioso"});
  ASSERT_TRUE(relatorio);
  EXPECT_EQ(plataforma::ParaUtf8(relatorio.valor().pagina), "/tmp/Frota.html");
  // Going back takes the version after a blank or "="; a version of fewer parts is the same
  // version with zeros.
  for (const auto& [argumentos, versao] :
       {std::pair(std::vector<std::u16string>{u"/voltar", u"2.4", u"/forcar"}, "2.4"),
        std::pair(std::vector<std::u16string>{u"--voltar=2.4.1.0"}, "2.4.1.0"),
        std::pair(std::vector<std::u16string>{u"/silencioso", u"/voltar"}, "")}) {
    // In the first row the version stands between two options and is taken by /voltar, not refused
    // as a stray word. In the last, /voltar ends the line with no version, which is valid too.
    const auto voltar = LeOpcoes(argumentos);
    ASSERT_TRUE(voltar) << plataforma::ParaUtf8(voltar.erro().descricao);
    EXPECT_TRUE(voltar.valor().voltar);
    // The version is kept as it was typed: 2.4 stays 2.4 here, and an empty text means that none
    // was given.
    EXPECT_EQ(plataforma::ParaUtf8(voltar.valor().versaoDaVolta), versao);
  }
  // The zeros are filled in by LeVersao: 2.4 is read as four parts and written back as 2.4.0.0.
  const auto curta = plataforma::LeVersao(u"2.4");
  ASSERT_TRUE(curta);
  EXPECT_EQ(plataforma::ParaUtf8(plataforma::TextoDaVersao(*curta)), "2.4.0.0");
  const auto versao = LeOpcoes(std::vector<std::u16string>{u"--version"});
  ASSERT_TRUE(versao);
  EXPECT_TRUE(versao.valor().versao);
  // regex_match must match the whole text, so anything before the name or after the third number
  // fails the test.
  EXPECT_TRUE(std::regex_match(plataforma::ParaUtf8(nucleo::TextoDaVersaoDoAtualizador()),
                               std::regex(R"(Atualizador \d+\.\d+\.\d+)")));
}

}  // namespace
