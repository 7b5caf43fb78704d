// The profile (INI) services, one table for every system: on Linux it checks our own reader and
// writer, under Wine the real Windows API, so the two cannot drift apart. Where they honestly
// differ, the case says so in its own fields, and nowhere else.

#include <gtest/gtest.h>

#include "Sistema.h"
#include "Temporario.h"
#include "plataforma/Plataforma.h"

namespace {

using plataforma::GravaPerfil;
using plataforma::LePerfil;

// One row of the reading table: the bytes on disk, the section and key asked for, and the value
// that must come back. The name also becomes the name of the test, so it has to be unique and made
// of letters, digits and underscores.
struct CasoLeitura {
  const char* nome;
  std::string bytes;  // the file; empty for no file at all
  std::u16string_view secao;
  std::u16string_view chave;
  // The text padrao here means that the key must not be found, because the test passes that same
  // text as the default.
  std::u16string esperado;
  // Where the Windows API reads the same bytes otherwise (it takes a file without a byte-order
  // mark in the ANSI code page, not as UTF-8).
  std::optional<std::u16string> esperadoWindows = std::nullopt;
};

// GoogleTest uses this to print the parameter of a failing case. Without it the struct would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& saida, const CasoLeitura& caso) {
  return saida << caso.nome;
}

// The fixture has no state. It ties the parameter type to the suite name that TEST_P and
// INSTANTIATE_TEST_SUITE_P share.
class Leitura : public testing::TestWithParam<CasoLeitura> {};

// Runs once for each row, in a directory of its own, so that no case sees the file of another. The
// reader has to work out the encoding from the bytes: a byte-order mark decides where there is
// one, and without it bytes that are not valid UTF-8, such as a lone E7, are read as Windows-1252.
TEST_P(Leitura, EntregaOValorComoOWindows) {
  const CasoLeitura& caso = GetParam();
  DiretorioTemporario dir;
  const auto arquivo = dir / "Dorvantel.ini";
  // Rows with no bytes leave the file out, which checks that a missing file gives the default and
  // not an error.
  if (!caso.bytes.empty()) EscreveBytes(arquivo, caso.bytes);
  // The second expectation counts under Windows and Wine, and only in rows that set it. In
  // utf8_sem_bom the bytes C3 A7 are one ç in UTF-8 but the two characters Ã and § in the ANSI
  // code page.
  const std::u16string esperado =
      EmWindows() && caso.esperadoWindows ? *caso.esperadoWindows : caso.esperado;
  // The default tells a missing key from an empty one: the line Local= gives an empty text, while
  // a line with the bare key and no equals sign gives padrao.
  EXPECT_EQ(LePerfil(arquivo, caso.secao, caso.chave, u"padrao"), esperado);
  if (!caso.bytes.empty()) {
    EXPECT_EQ(LeBytes(arquivo), caso.bytes) << "a read changed the file";
  }
}

// Longer than the 2047 UTF-16 units that a read returns at most, so the cut is visible in the
// result.
const std::string kLongo(3000, 'x');

// The limit of 2047 has edges that both readers must share. Quotes around 2047 letters give 2046,
// while quotes around 2050 give 2047. In par_substituto_no_limite 2046 letters and a surrogate
// pair make 2048 units, so the cut leaves the first half of the pair alone. A header without its
// closing bracket is an ordinary line: it opens no section and does not end the one before. The
// first line with the key wins, even without an equals sign. The length 29 in the last row keeps
// the bytes after the null, where a plain literal would stop.
INSTANTIATE_TEST_SUITE_P(
    Perfil, Leitura,
    testing::Values(
        CasoLeitura{"sem_arquivo", "", u"Parametro", u"Servidor", u"padrao"},
        CasoLeitura{"simples", "[Parametro]\r\nServidor=\\\\srv\\Sistema\r\n", u"Parametro",
                    u"Servidor", u"\\\\srv\\Sistema"},
        CasoLeitura{"caixa_diferente", "[PARAMETRO]\r\nSERVIDOR=abc\r\n", u"parametro", u"servidor",
                    u"abc"},
        CasoLeitura{"brancos_em_volta", " \t[Parametro]\t \r\n \tServidor \t= \t C:\\A B \t\r\n",
                    u"Parametro", u"Servidor", u"C:\\A B"},
        CasoLeitura{"aspas_duplas", "[Parametro]\r\nArquivo=\"Meu Programa.exe\"\r\n", u"Parametro",
                    u"Arquivo", u"Meu Programa.exe"},
        CasoLeitura{"aspas_simples", "[Parametro]\r\nArquivo='Meu Programa.exe'\r\n", u"Parametro",
                    u"Arquivo", u"Meu Programa.exe"},
        CasoLeitura{"aspas_desiguais", "[Parametro]\r\nArquivo=\"abc'\r\n", u"Parametro",
                    u"Arquivo", u"\"abc'"},
        CasoLeitura{"valor_vazio", "[Parametro]\r\nLocal=\r\n", u"Parametro", u"Local", u""},
        CasoLeitura{"comentario_nao_e_chave", "[Parametro]\r\n;Servidor=abc\r\n", u"Parametro",
                    u"Servidor", u"padrao"},
        CasoLeitura{"linha_sem_igual", "[Parametro]\r\nServidor\r\n", u"Parametro", u"Servidor",
                    u"padrao"},
        CasoLeitura{"chave_de_outra_secao",
                    "Servidor=antes\r\n[Outra]\r\nServidor=errado\r\n[Parametro]\r\nLocal=x\r\n",
                    u"Parametro", u"Servidor", u"padrao"},
        CasoLeitura{"secao_depois_de_outra",
                    "[Outra]\r\nServidor=errado\r\n[Parametro]\r\n"
                    "Servidor=certo\r\n",
                    u"Parametro", u"Servidor", u"certo"},
        CasoLeitura{"primeira_chave_vence", "[Parametro]\r\nServidor=um\r\nservidor=dois\r\n",
                    u"Parametro", u"Servidor", u"um"},
        CasoLeitura{"quebras_lf", "[Parametro]\nLocal=C:\\L\nServidor=S\n", u"Parametro",
                    u"Servidor", u"S"},
        CasoLeitura{"quebras_cr", "[Parametro]\rLocal=C:\\L\rServidor=S\r", u"Parametro",
                    u"Servidor", u"S"},
        CasoLeitura{"sem_quebra_no_fim", "[Parametro]\r\nServidor=S", u"Parametro", u"Servidor",
                    u"S"},
        CasoLeitura{"utf16le", Utf16Le(u"[Parametro]\r\nLocal=C:\\Atualização\r\n"), u"Parametro",
                    u"Local", u"C:\\Atualização"},
        CasoLeitura{"utf8_com_bom",
                    "\xEF\xBB\xBF[Parametro]\r\nLocal=C:\\Atualiza\xC3\xA7\xC3\xA3o\r\n",
                    u"Parametro", u"Local", u"C:\\Atualização"},
        CasoLeitura{"utf8_sem_bom", "[Parametro]\r\nLocal=C:\\Atualiza\xC3\xA7\xC3\xA3o\r\n",
                    u"Parametro", u"Local", u"C:\\Atualização",
                    u"C:\\Atualiza\u00C3\u00A7\u00C3\u00A3o"},
        CasoLeitura{"windows_1252", "[Parametro]\r\nLocal=C:\\Atualiza\xE7\xE3o \x80\r\n",
                    u"Parametro", u"Local", u"C:\\Atualização €"},
        CasoLeitura{"valor_longo", "[Parametro]\r\nServidor=" + kLongo + "\r\n", u"Parametro",
                    u"Servidor", std::u16string(2047, u'x')},
        CasoLeitura{"secao_sem_colchete_nao_esconde_a_seguinte",
                    "[ParaMetro\r\n[Parametro]\r\nSERVIDOR=C\r\n", u"Parametro", u"Servidor", u"C"},
        CasoLeitura{"secao_sem_colchete_nao_abre_secao", "[ParaMetro\r\nLocal=a\r\n", u"Parametro",
                    u"Local", u"padrao"},
        CasoLeitura{"secao_sem_colchete_e_linha_da_anterior",
                    "[Parametro]\r\n[Outra\r\nLocal=a\r\n", u"Parametro", u"Local", u"a"},
        CasoLeitura{"utf16be", Utf16Be(u"[Parametro]\r\nLocal=C:\\Atualização\r\n"), u"Parametro",
                    u"Local", u"C:\\Atualização"},
        CasoLeitura{"utf8_com_bom_e_byte_invalido_primeira_secao",
                    "\xEF\xBB\xBF[Parametro]\r\nServidor=S\r\nLocal=C:\\x\xE7y\r\n", u"Parametro",
                    u"Servidor", u"S"},
        CasoLeitura{"utf8_com_bom_e_byte_invalido_valor",
                    "\xEF\xBB\xBF[Parametro]\r\nServidor=S\r\nLocal=C:\\x\xE7y\r\n", u"Parametro",
                    u"Local", u"C:\\x\uFFFDy"},
        CasoLeitura{"chave_sem_igual_vence_e_nao_tem_valor",
                    "[PARAMETRO]\r\nServidor\r\nServidor=\\\r\n", u"Parametro", u"Servidor",
                    u"padrao"},
        CasoLeitura{"form_feed_e_ctrl_z_sao_brancos",
                    "[Parametro]\r\n\x1A\x0C"
                    "Arquivo\x0C=\x1A\"a\"\x0C\x1A\r\n",
                    u"Parametro", u"Arquivo", u"a"},
        CasoLeitura{"aspas_no_limite",
                    "[Parametro]\r\nServidor=\"" + std::string(2047, 'x') + "\"   \r\n",
                    u"Parametro", u"Servidor", std::u16string(2046, u'x')},
        CasoLeitura{"aspas_alem_do_limite",
                    "[Parametro]\r\nServidor=\"" + std::string(2050, 'x') + "\"\r\n", u"Parametro",
                    u"Servidor", std::u16string(2047, u'x')},
        CasoLeitura{
            "par_substituto_no_limite",
            Utf16Le(u"[Parametro]\r\nServidor=" + std::u16string(2046, u'x') + u"\U0001F4BE\r\n"),
            u"Parametro", u"Servidor", std::u16string(2046, u'x') + u"\xD83D"},
        CasoLeitura{"nulo_corta_o_valor", std::string("[Parametro]\r\nServidor=ab\0cd\r\n", 29),
                    u"Parametro", u"Servidor", u"ab"}),
    [](const auto& p) { return std::string(p.param.nome); });

// One row of the writing table: the file before, the values written in order, all under Parametro,
// and the exact bytes expected after the last of them.
struct CasoGravacao {
  const char* nome;
  std::string antes;  // empty for no file at all
  // Each row names a key once, because the values are read back after all the writes and a
  // repeated key would hold just its last value.
  std::vector<std::pair<std::u16string, std::u16string>> gravacoes;
  std::string depois;
  // Wine's profile code rewrites the whole file, dropping blank lines and unifying line breaks.
  std::optional<std::string> depoisWine = std::nullopt;
};

// Prints the row by name in failure messages, as for the reading cases.
std::ostream& operator<<(std::ostream& saida, const CasoGravacao& caso) {
  return saida << caso.nome;
}

// Binds the writing rows to their suite and holds no state of its own.
class Gravacao : public testing::TestWithParam<CasoGravacao> {};

// Compares the whole file and not just the new value, so a lost comment, a changed line break or
// another encoding fails as well.
TEST_P(Gravacao, MudaSoOValorPedido) {
  const CasoGravacao& caso = GetParam();
  DiretorioTemporario dir;
  const auto arquivo = dir / "Dorvantel.ini";
  // With no bytes before, the first write has to create the file, and the section along with it.
  if (!caso.antes.empty()) EscreveBytes(arquivo, caso.antes);
  for (const auto& [chave, valor] : caso.gravacoes) {
    // Stops at the first failed write, since the bytes compared below assume that all of them took
    // place.
    ASSERT_TRUE(GravaPerfil(arquivo, u"Parametro", chave, valor));
  }
  // This asks for Wine, not for Windows in general: on Windows itself the bytes must match the
  // main expectation, blank lines and line breaks included.
  const std::string esperado = EmWine() && caso.depoisWine ? *caso.depoisWine : caso.depois;
  EXPECT_EQ(LeBytes(arquivo), esperado);
  // Reading back after the last write shows that a later key did not disturb an earlier one, and
  // that the reader understands what the writer produced.
  for (const auto& [chave, valor] : caso.gravacoes) {
    EXPECT_EQ(LePerfil(arquivo, u"Parametro", chave, u"padrao"), valor) << "round trip";
  }
  // Nothing is left beside the file.
  EXPECT_EQ(Entradas(dir.caminho()), 1u);
}

// A changed value keeps the indentation and the blanks around the equals sign, but loses those at
// its end: "  Servidor = antigo  " becomes "  Servidor = novo". A new key goes after the last line
// of its section, before the blank line that separates the next, and a new section first completes
// a last line that has no break. The encoding stays as found. In UTF-8 with a mark, an invalid
// byte is rewritten as EF BF BD even on a line nobody asked to change, because the text is decoded
// and encoded again as a whole.
INSTANTIATE_TEST_SUITE_P(
    Perfil, Gravacao,
    testing::Values(
        CasoGravacao{"arquivo_novo",
                     "",
                     {{u"Servidor", u"\\\\srv\\Sistema"},
                      {u"Local", u"C:\\Sistema"},
                      {u"Arquivo", u"Calvorina.exe"}},
                     "[Parametro]\r\nServidor=\\\\srv\\Sistema\r\nLocal=C:\\Sistema\r\n"
                     "Arquivo=Calvorina.exe\r\n"},
        CasoGravacao{"valores_vazios",
                     "",
                     {{u"Servidor", u""}, {u"Local", u""}},
                     "[Parametro]\r\nServidor=\r\nLocal=\r\n"},
        CasoGravacao{"troca_valor_e_guarda_o_resto",
                     "; notas do administrador\r\n[Outra]\r\nA=1\r\n\r\n[parametro]\r\n"
                     "  Servidor = antigo  \r\nExtra=2\r\n\r\n[Fim]\r\nB=3\r\n",
                     {{u"Servidor", u"novo"}},
                     "; notas do administrador\r\n[Outra]\r\nA=1\r\n\r\n[parametro]\r\n"
                     "  Servidor = novo\r\nExtra=2\r\n\r\n[Fim]\r\nB=3\r\n",
                     "; notas do administrador\r\n[Outra]\r\nA=1\r\n[parametro]\r\n"
                     "Servidor=novo\r\nExtra=2\r\n[Fim]\r\nB=3\r\n"},
        CasoGravacao{"chave_nova_no_fim_da_secao",
                     "[Parametro]\r\nServidor=S\r\n\r\n[Outra]\r\nA=1\r\n",
                     {{u"Local", u"L"}},
                     "[Parametro]\r\nServidor=S\r\nLocal=L\r\n\r\n[Outra]\r\nA=1\r\n",
                     "[Parametro]\r\nServidor=S\r\nLocal=L\r\n[Outra]\r\nA=1\r\n"},
        CasoGravacao{"secao_nova_no_fim",
                     "[Outra]\r\nA=1",
                     {{u"Servidor", u"S"}},
                     "[Outra]\r\nA=1\r\n[Parametro]\r\nServidor=S\r\n"},
        CasoGravacao{"guarda_quebras_lf",
                     "[Parametro]\nServidor=S\nLocal=L\n",
                     {{u"Local", u"C:\\Novo"}, {u"Arquivo", u"Calvorina.exe"}},
                     "[Parametro]\nServidor=S\nLocal=C:\\Novo\nArquivo=Calvorina.exe\n",
                     "[Parametro]\r\nServidor=S\r\nLocal=C:\\Novo\r\nArquivo=Calvorina.exe\r\n"},
        CasoGravacao{"utf16le_continua_utf16le",
                     Utf16Le(u"[Parametro]\r\nLocal=C:\\Velho\r\n"),
                     {{u"Local", u"C:\\Atualização"}},
                     Utf16Le(u"[Parametro]\r\nLocal=C:\\Atualização\r\n")},
        CasoGravacao{"utf16be_continua_utf16be",
                     Utf16Be(u"[Parametro]\r\nLocal=C:\\Velho\r\n"),
                     {{u"Local", u"C:\\Atualização"}},
                     Utf16Be(u"[Parametro]\r\nLocal=C:\\Atualização\r\n")},
        CasoGravacao{"sob_a_secao_certa_apesar_da_quebrada",
                     "[ParaMetro\r\n[Parametro]\r\nSERVIDOR=C\r\n",
                     {{u"Servidor", u"novo"}},
                     "[ParaMetro\r\n[Parametro]\r\nSERVIDOR=novo\r\n"},
        CasoGravacao{"chave_sem_igual_ganha_o_valor",
                     "[Parametro]\r\nServidor\r\nLocal=L\r\n",
                     {{u"Servidor", u"S"}},
                     "[Parametro]\r\nServidor=S\r\nLocal=L\r\n"},
        CasoGravacao{"utf8_com_bom_e_byte_invalido",
                     "\xEF\xBB\xBF[Parametro]\r\nServidor=S\r\nLocal=C:\\x\xE7y\r\n",
                     {{u"Servidor", u"N"}},
                     "\xEF\xBB\xBF[Parametro]\r\nServidor=N\r\nLocal=C:\\x\xEF\xBF\xBDy\r\n"},
        CasoGravacao{"windows_1252_continua_1252",
                     "[Parametro]\r\nServidor=\\\\S\xE9rgio\r\nLocal=C:\\Velho\r\n",
                     {{u"Local", u"C:\\Atualização"}},
                     "[Parametro]\r\nServidor=\\\\S\xE9rgio\r\nLocal=C:\\Atualiza\xE7\xE3o\r\n"}),
    [](const auto& p) { return std::string(p.param.nome); });

// A write the system refuses reports it and leaves the place as it was. Permission bits refuse
// nothing to root, so a directory stands where the file should be.
TEST(Perfil, GravacaoRecusadaDizQueFalhou) {
  DiretorioTemporario dir;
  const auto arquivo = dir / "Dorvantel.ini";
  // The directory takes the very name of the settings file, so the write cannot open or replace
  // it, whichever user runs the test.
  std::filesystem::create_directory(arquivo);
  const auto resultado = GravaPerfil(arquivo, u"Parametro", u"Servidor", u"S");
  // Must hold before the next line, which reads the error of the result.
  ASSERT_FALSE(resultado);
  EXPECT_FALSE(resultado.erro().descricao.empty());
  // The obstacle has to survive: a writer that cleared the name before failing would be caught
  // here.
  EXPECT_TRUE(std::filesystem::is_directory(arquivo));
}

}  // namespace
