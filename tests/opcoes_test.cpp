// The command line as the program reads it: every accepted spelling, and what it refuses.

#include <gtest/gtest.h>

#include <regex>

#include "LinhaDeComando.h"
#include "Plataforma.h"

namespace {

using nucleo::LeOpcoes;

TEST(Opcoes, AceitaTodaGrafia) {
  struct Caso {
    std::vector<std::u16string> argumentos;
    bool atualizar, silencioso, executar, ajuda;
    std::vector<std::u16string> depois;
  };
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
    ASSERT_TRUE(opcoes) << plataforma::ParaUtf8(opcoes.erro().descricao);
    EXPECT_EQ(opcoes.valor().atualizar, c.atualizar);
    EXPECT_EQ(opcoes.valor().silencioso, c.silencioso);
    EXPECT_EQ(opcoes.valor().executar, c.executar);
    EXPECT_EQ(opcoes.valor().ajuda, c.ajuda);
    EXPECT_EQ(opcoes.valor().argumentos, c.depois);
  }
}

TEST(Opcoes, RecusaNomeandoAOpcao) {
  const std::pair<std::vector<std::u16string>, std::string> casos[] = {
      {{u"/atualizar", u"/rapido"}, "Opção desconhecida: /rapido. Use /? para ver as opções."},
      {{u"atualizar"}, "Opção desconhecida: atualizar. Use /? para ver as opções."},
      {{u"/"}, "Opção desconhecida: /. Use /? para ver as opções."},
      {{u"---atualizar"}, "Opção desconhecida: ---atualizar. Use /? para ver as opções."},
      {{u"/Silencioso"},
       "A opção /Silencioso só pode ser usada com /atualizar, /publicar ou /relatorio."},
      {{u"-executar", u"--", u"x"}, "A opção -executar só pode ser usada com /atualizar."},
      {{u"/atualizar", u"--", u"x"},
       "Os argumentos depois de -- só podem ser usados com /executar."},
      {{u"--publicar="}, "A opção --publicar= precisa do arquivo a publicar."},
      {{u"--publicar"}, "A opção --publicar precisa do arquivo a publicar."},
      {{u"/atualizar", u"--silencioso=sim"},
       "Opção desconhecida: --silencioso=sim. Use /? para ver as opções."},
  };
  for (const auto& [argumentos, mensagem] : casos) {
    const auto opcoes = LeOpcoes(argumentos);
    ASSERT_FALSE(opcoes) << mensagem;
    EXPECT_EQ(plataforma::ParaUtf8(opcoes.erro().descricao), mensagem);
  }
  EXPECT_TRUE(nucleo::PedeSilencio(std::vector<std::u16string>{u"/x", u"-SILENCIOSO"}));
  EXPECT_FALSE(nucleo::PedeSilencio(std::vector<std::u16string>{u"--", u"/silencioso"}));
}

// The options that take a value take it after "=" too, as given; --version asks for the
// updater's own.
TEST(Opcoes, ValorDepoisDoIgual) {
  const auto publicar = LeOpcoes(std::vector<std::u16string>{u"--Publicar=C:\\Build\\A=B.exe"});
  ASSERT_TRUE(publicar);
  EXPECT_TRUE(publicar.valor().publicar);
  EXPECT_EQ(plataforma::ParaUtf8(publicar.valor().publicado), "C:\\Build\\A=B.exe");
  const auto relatorio =
      LeOpcoes(std::vector<std::u16string>{u"--relatorio=/tmp/Frota.html", u"--silencioso"});
  ASSERT_TRUE(relatorio);
  EXPECT_EQ(plataforma::ParaUtf8(relatorio.valor().pagina), "/tmp/Frota.html");
  const auto versao = LeOpcoes(std::vector<std::u16string>{u"--version"});
  ASSERT_TRUE(versao);
  EXPECT_TRUE(versao.valor().versao);
  EXPECT_TRUE(std::regex_match(plataforma::ParaUtf8(nucleo::TextoDaVersaoDoAtualizador()),
                               std::regex(R"(Atualizador \d+\.\d+\.\d+)")));
}

}  // namespace
