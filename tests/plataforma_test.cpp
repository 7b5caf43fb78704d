// The file services, the executable's own path and the text conversions of the platform layer.

#include <gtest/gtest.h>

#include "Plataforma.h"
#include "Temporario.h"

namespace {

namespace fs = std::filesystem;
using namespace plataforma;

TEST(Arquivos, ExisteSoParaArquivos) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "a.exe", "x");
  fs::create_directory(dir / "pasta");
  EXPECT_TRUE(ArquivoExiste(dir / "a.exe"));
  EXPECT_FALSE(ArquivoExiste(dir / "pasta"));
  EXPECT_FALSE(ArquivoExiste(dir / "nada.exe"));
  EXPECT_TRUE(DiretorioExiste(dir / "pasta"));
  EXPECT_FALSE(DiretorioExiste(dir / "a.exe"));
}

TEST(Arquivos, RenomeiaSemSubstituir) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "Calvorina.exe", "velho");
  ASSERT_TRUE(RenomeiaArquivo(dir / "Calvorina.exe", dir / "Calvorina_01012026 000000.exe"));
  EXPECT_FALSE(fs::exists(dir / "Calvorina.exe"));
  EXPECT_EQ(LeBytes(dir / "Calvorina_01012026 000000.exe"), "velho");

  EscreveBytes(dir / "outro.exe", "outro");
  const auto recusado = RenomeiaArquivo(dir / "outro.exe", dir / "Calvorina_01012026 000000.exe");
  ASSERT_FALSE(recusado);
  EXPECT_FALSE(recusado.erro().descricao.empty());
  EXPECT_EQ(LeBytes(dir / "outro.exe"), "outro");
  EXPECT_EQ(LeBytes(dir / "Calvorina_01012026 000000.exe"), "velho");

  EXPECT_FALSE(RenomeiaArquivo(dir / "nada.exe", dir / "algo.exe"));
}

TEST(Arquivos, CopiaSemSubstituir) {
  DiretorioTemporario dir;
  std::string conteudo(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < conteudo.size(); ++i) conteudo[i] = static_cast<char>(i * 31 % 251);
  EscreveBytes(dir / "servidor.exe", conteudo);

  ASSERT_TRUE(CopiaArquivo(dir / "servidor.exe", dir / "local.exe"));
  EXPECT_EQ(LeBytes(dir / "local.exe"), conteudo);

  EscreveBytes(dir / "ocupado.exe", "antigo");
  const auto recusado = CopiaArquivo(dir / "servidor.exe", dir / "ocupado.exe");
  ASSERT_FALSE(recusado);
  EXPECT_FALSE(recusado.erro().descricao.empty());
  EXPECT_EQ(LeBytes(dir / "ocupado.exe"), "antigo");
}

TEST(Arquivos, CopiaDeOrigemAusenteNaoDeixaNada) {
  DiretorioTemporario dir;
  fs::create_directory(dir / "pasta");
  for (const char* origem : {"nada.exe", "pasta"}) {
    SCOPED_TRACE(origem);
    EXPECT_FALSE(CopiaArquivo(dir / origem, dir / "local.exe"));
    EXPECT_FALSE(fs::exists(dir / "local.exe"));
  }
}

TEST(Arquivos, TamanhoSoDeArquivo) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "a.exe", "12345");
  fs::create_directory(dir / "pasta");
  const auto tamanho = TamanhoArquivo(dir / "a.exe");
  ASSERT_TRUE(tamanho);
  EXPECT_EQ(tamanho.valor(), 5u);
  EXPECT_FALSE(TamanhoArquivo(dir / "pasta"));
  EXPECT_FALSE(TamanhoArquivo(dir / "nada.exe"));
}

TEST(Arquivos, DescarregaEApaga) {
  DiretorioTemporario dir;
  EscreveBytes(dir / "a.exe", "x");
  EXPECT_TRUE(DescarregaArquivo(dir / "a.exe"));
  EXPECT_TRUE(ApagaArquivo(dir / "a.exe"));
  EXPECT_FALSE(fs::exists(dir / "a.exe"));
  EXPECT_FALSE(ApagaArquivo(dir / "a.exe"));
  EXPECT_FALSE(DescarregaArquivo(dir / "a.exe"));
}

TEST(Executavel, CaminhoCompletoDoProprioPrograma) {
  const auto caminho = CaminhoExecutavel();
  ASSERT_TRUE(caminho);
  EXPECT_TRUE(caminho.valor().is_absolute());
  EXPECT_FALSE(caminho.valor().native().starts_with(CaminhoDeTexto(u"\\\\?\\").native()));
  EXPECT_TRUE(ArquivoExiste(caminho.valor()));
  EXPECT_EQ(caminho.valor().stem(), "testes_plataforma");

  // The working directory plays no part.
  const auto antes = fs::current_path();
  DiretorioTemporario dir;
  fs::current_path(dir.caminho());
  const auto depois = CaminhoExecutavel();
  fs::current_path(antes);
  ASSERT_TRUE(depois);
  EXPECT_EQ(depois.valor(), caminho.valor());
}

TEST(Texto, Utf8EstritoRecusaOQueNaoEUtf8) {
  const std::pair<const char*, std::string> casos[] = {{"continuacao solta", "a\x80"},
                                                       {"sequencia cortada", "a\xC3"},
                                                       {"forma longa", "\xC0\xAF"},
                                                       {"substituto", "\xED\xA0\x80"},
                                                       {"acima de U+10FFFF", "\xF4\x90\x80\x80"},
                                                       {"byte 1252", "Atualiza\xE7\xE3o"}};
  for (const auto& [nome, bytes] : casos) {
    EXPECT_FALSE(DeUtf8Estrito(bytes)) << nome;
    EXPECT_FALSE(DeUtf8(bytes).empty()) << nome;
  }
}

TEST(Texto, Utf8IdaEVolta) {
  const std::u16string texto = u"Atualização \u20AC \U0001F4BE C:\\Sistema";
  EXPECT_EQ(DeUtf8Estrito(ParaUtf8(texto)), texto);
  EXPECT_EQ(TextoDeCaminho(CaminhoDeTexto(texto)), texto);
}

}  // namespace
