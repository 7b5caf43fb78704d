// The manifest of a program of many files, as it comes from a server anyone who writes the share
// may have written: each path that could name a place outside the program's directory, or a name
// Windows would take for another, refused with its line; the limits held; and what the program
// writes read back as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Sistema.h"
#include "Temporario.h"
#include "nucleo/diretorio/Manifesto.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"

namespace {

using nucleo::ArquivoDoManifesto;
using nucleo::LeManifesto;
using nucleo::Manifesto;

const std::string kCabecalho = "Manifesto do Atualizador 1\n";
const std::string kHash(64, 'a');

std::string Linha(const std::string& caminho, const std::string& tamanho = "10",
                  const std::string& hash = kHash) {
  return hash + "  " + tamanho + "  " + caminho + "\n";
}

std::string Motivo(const std::string& texto) {
  const auto lido = LeManifesto(texto);
  return lido ? std::string() : plataforma::ParaUtf8(lido.erro().descricao);
}

TEST(Manifesto, EscritoELidoDeVolta) {
  const Manifesto manifesto{{
      {"lib/relatórios/Vendas Mensais.rpt", 0, std::string(64, '0')},
      {"Calvorina.exe", 8 << 20, std::string(64, 'f')},
      {"lib/cliente.dll", 1234567, kHash},
  }};
  const std::string texto = nucleo::TextoDoManifesto(manifesto);
  EXPECT_EQ(texto, kCabecalho + Linha("Calvorina.exe", "8388608", std::string(64, 'f')) +
                       Linha("lib/cliente.dll", "1234567") +
                       Linha("lib/relatórios/Vendas Mensais.rpt", "0", std::string(64, '0')));
  const auto lido = LeManifesto(texto);
  ASSERT_TRUE(lido) << plataforma::ParaUtf8(lido.erro().descricao);
  ASSERT_EQ(lido.valor().arquivos.size(), 3u);
  EXPECT_EQ(lido.valor().arquivos[0].caminho, "Calvorina.exe");
  EXPECT_EQ(lido.valor().Total(), (8u << 20) + 1234567u);
  ASSERT_NE(lido.valor().Acha("lib/cliente.dll"), nullptr);
  EXPECT_EQ(lido.valor().Acha("lib/cliente.dll")->tamanho, 1234567u);
  EXPECT_EQ(lido.valor().Acha("lib/Cliente.dll"), nullptr);
  // Read in any order, it is the same manifest, sorted.
  const auto fora = LeManifesto(kCabecalho + Linha("b") + Linha("a"));
  ASSERT_TRUE(fora);
  EXPECT_EQ(fora.valor().arquivos[0].caminho, "a");
}

// Every path a writer of the share could use to reach past the program's directory, or to make
// Windows write one file under two names; and the names that are only unusual, accepted.
TEST(Manifesto, CaminhosDeFora) {
  struct Caso {
    std::string caminho;
    const char* motivo;  // nullptr: accepted
  };
  const std::vector<Caso> casos = {
      {"Calvorina.exe", nullptr},
      {"lib/a b/c.dll", nullptr},
      {"dados/ação.dat", nullptr},
      {".config", nullptr},
      {"..config", nullptr},
      {"CONSOLE.dll", nullptr},
      {"COM10", nullptr},
      {"/etc/passwd", "não é relativo ao diretório do programa"},
      {"../Calvorina.exe", "tem uma parte . ou .."},
      {"lib/../../x", "tem uma parte . ou .."},
      {"./x", "tem uma parte . ou .."},
      {"lib//x", "tem uma parte vazia"},
      {"lib/", "tem uma parte vazia"},
      {"..\\x", "tem um caractere que o Windows não aceita em nomes (\\ : * ? \" < > |)"},
      {"C:x", "tem um caractere que o Windows não aceita em nomes (\\ : * ? \" < > |)"},
      {"x.exe:fluxo", "tem um caractere que o Windows não aceita em nomes (\\ : * ? \" < > |)"},
      {"a\tb", "tem um caractere de controle"},
      {"a\rb", "tem um caractere de controle"},
      {"lib./x", "tem uma parte que termina em ponto ou espaço, que o Windows apaga do nome"},
      {"x.dll ", "tem uma parte que termina em ponto ou espaço, que o Windows apaga do nome"},
      {"lib/NUL.txt", "tem uma parte com um nome que o Windows reserva"},
      {"com1", "tem uma parte com um nome que o Windows reserva"},
      {"LPT9.log", "tem uma parte com um nome que o Windows reserva"},
      {"conout$", "tem uma parte com um nome que o Windows reserva"},
      {"a\xff"
       "b",
       "não é UTF-8 válido"},
      {std::string(1025, 'a'), "passa de 1024 bytes"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.caminho);
    const auto recusado = nucleo::CaminhoRecusado(caso.caminho);
    if (caso.motivo == nullptr) {
      EXPECT_FALSE(recusado) << plataforma::ParaUtf8(*recusado);
      EXPECT_EQ(Motivo(kCabecalho + Linha("outro") + Linha(caso.caminho)), "");
      continue;
    }
    ASSERT_TRUE(recusado);
    EXPECT_EQ(plataforma::ParaUtf8(*recusado), caso.motivo);
    // In a manifest, the whole of it is refused at that line.
    EXPECT_EQ(Motivo(kCabecalho + Linha("outro") + Linha(caso.caminho)),
              "a linha 3 do manifesto nomeia o caminho " +
                  plataforma::ParaUtf8(plataforma::DeUtf8(caso.caminho)) + ", que " + caso.motivo);
  }
}

// A manifest refused whole: its form, its limits, and names that are one file on Windows.
TEST(Manifesto, RecusadoInteiro) {
  const std::string forma = "não tem a forma SHA-256, tamanho e caminho";
  struct Caso {
    const char* nome;
    std::string texto;
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {"sem_cabecalho", Linha("a"), "o manifesto é de um formato desconhecido"},
      {"outro_formato", "Manifesto do Atualizador 2\n" + Linha("a"),
       "o manifesto é de um formato desconhecido"},
      {"vazio", kCabecalho, "o manifesto não nomeia nenhum arquivo"},
      {"sem_fim_de_linha", kCabecalho + Linha("a") + kHash + "  1  b",
       "a linha 3 do manifesto não termina"},
      {"hash_curto", kCabecalho + std::string(63, 'a') + "  1  a\n",
       "a linha 2 do manifesto " + forma},
      {"hash_maiusculo", kCabecalho + Linha("a", "1", std::string(64, 'A')),
       "a linha 2 do manifesto " + forma},
      {"um_espaco", kCabecalho + kHash + " 1  a\n", "a linha 2 do manifesto " + forma},
      {"sem_caminho", kCabecalho + kHash + "  1\n", "a linha 2 do manifesto " + forma},
      {"tamanho_com_zero", kCabecalho + Linha("a", "01"), "a linha 2 do manifesto " + forma},
      {"tamanho_negativo", kCabecalho + Linha("a", "-1"), "a linha 2 do manifesto " + forma},
      {"tamanho_enorme", kCabecalho + Linha("a", "99999999999999999999"),
       "a linha 2 do manifesto " + forma},
      {"crlf", kCabecalho + kHash + "  1  a\r\n",
       "a linha 2 do manifesto nomeia o caminho a\r, que tem um caractere de controle"},
      {"repetido", kCabecalho + Linha("a/b") + Linha("a/b"),
       "o manifesto nomeia a/b duas vezes (o Windows não distingue maiúsculas de minúsculas)"},
      {"so_na_caixa", kCabecalho + Linha("Lib/X.dll") + Linha("lib/x.DLL"),
       "o manifesto nomeia lib/x.DLL duas vezes (o Windows não distingue maiúsculas de "
       "minúsculas)"},
      {"acento_na_caixa", kCabecalho + Linha("AÇÃO.dat") + Linha("ação.dat"),
       "o manifesto nomeia ação.dat duas vezes (o Windows não distingue maiúsculas de "
       "minúsculas)"},
      {"arquivo_e_diretorio", kCabecalho + Linha("lib") + Linha("LIB/x.dll"),
       "o manifesto nomeia LIB como arquivo e como diretório"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(Motivo(caso.texto), caso.motivo);
  }
}

// The bounds: the text's size and the number of files, each refused one past it.
TEST(Manifesto, Limites) {
  std::string texto = kCabecalho;
  for (std::size_t i = 0; i < nucleo::kArquivosDoManifesto; ++i) {
    texto += Linha("f" + std::to_string(i), "1");
  }
  ASSERT_LE(texto.size(), nucleo::kLimiteManifesto);
  const auto cheio = LeManifesto(texto);
  ASSERT_TRUE(cheio) << plataforma::ParaUtf8(cheio.erro().descricao);
  EXPECT_EQ(cheio.valor().Total(), nucleo::kArquivosDoManifesto);
  EXPECT_EQ(Motivo(texto + Linha("mais um", "1")), "o manifesto nomeia mais de 100000 arquivos");

  std::string grande = kCabecalho + Linha("a");
  grande += std::string(nucleo::kLimiteManifesto - grande.size() + 1, '\n');
  EXPECT_EQ(Motivo(grande), "o manifesto passa de 8 MiB");
}

// A directory as a publication finds it: every regular file under it, at its path, with its size
// and digest; and what it must refuse, saying which file.
TEST(Manifesto, DoDiretorio) {
  namespace fs = std::filesystem;
  const DiretorioTemporario temporario;
  const fs::path programa = temporario.caminho() / "programa";
  // Named as the program's text, not in the system's code page.
  const fs::path relatorios = programa / "lib" / plataforma::CaminhoDeTexto(u"relatórios");
  fs::create_directories(relatorios);
  fs::create_directories(programa / "vazio");
  EscreveBytes(programa / "Calvorina.exe", "MZ programa");
  EscreveBytes(programa / "lib" / "cliente.dll", "biblioteca");
  EscreveBytes(relatorios / "Vendas Mensais.rpt", "");
  auto lido = nucleo::ManifestoDoDiretorio(programa);
  ASSERT_TRUE(lido) << plataforma::ParaUtf8(lido.erro().descricao);
  std::vector<std::string> caminhos;
  for (const auto& arquivo : lido.valor().arquivos) caminhos.push_back(arquivo.caminho);
  EXPECT_EQ(caminhos, (std::vector<std::string>{"Calvorina.exe", "lib/cliente.dll",
                                                "lib/relatórios/Vendas Mensais.rpt"}));
  const auto* dll = lido.valor().Acha("lib/cliente.dll");
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(dll->tamanho, 10u);
  EXPECT_EQ(dll->sha256, plataforma::Sha256DoArquivo(programa / "lib" / "cliente.dll").valor());
  // What it writes is what it read.
  const auto deVolta = LeManifesto(nucleo::TextoDoManifesto(lido.valor()));
  ASSERT_TRUE(deVolta);
  EXPECT_TRUE(deVolta.valor() == lido.valor());

  const std::string em = ", em " + plataforma::ParaUtf8(plataforma::TextoDeCaminho(programa)) + ",";
  const auto recusa = [&] {
    const auto r = nucleo::ManifestoDoDiretorio(programa);
    return r ? std::string() : plataforma::ParaUtf8(r.erro().descricao);
  };
  // A name Windows reserves (on Linux the file system takes it).
  if (!EmWindows()) {
    EscreveBytes(programa / "lib" / "NUL.txt", "");
    EXPECT_EQ(recusa(),
              "o caminho lib/NUL.txt" + em + " tem uma parte com um nome que o Windows reserva");
    fs::remove(programa / "lib" / "NUL.txt");
    // Two names that are one file on Windows.
    EscreveBytes(programa / "lib" / "Cliente.dll", "outra");
    EXPECT_TRUE(
        recusa().ends_with(" duas vezes (o Windows não distingue maiúsculas de minúsculas)"))
        << recusa();
    fs::remove(programa / "lib" / "Cliente.dll");
    // A link, to a file or to a directory outside: never followed.
    fs::create_symlink("/etc/passwd", programa / "lib" / "senhas");
    EXPECT_EQ(recusa(), "o lib/senhas" + em + " é um link, que não é publicado");
    fs::remove(programa / "lib" / "senhas");
    fs::create_directory_symlink("/etc", programa / "etc");
    EXPECT_EQ(recusa(), "o etc" + em + " é um link, que não é publicado");
    fs::remove(programa / "etc");
  }
  EXPECT_EQ(recusa(), "");
  const DiretorioTemporario nada;
  fs::create_directories(nada.caminho() / "so" / "pastas");
  EXPECT_EQ(plataforma::ParaUtf8(nucleo::ManifestoDoDiretorio(nada.caminho()).erro().descricao),
            "o diretório " + plataforma::ParaUtf8(plataforma::TextoDeCaminho(nada.caminho())) +
                " não tem nenhum arquivo");
}

}  // namespace
