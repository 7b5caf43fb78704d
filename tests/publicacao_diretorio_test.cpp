// Publishing a program of many files with the real program's /publicar DIRETÓRIO: each content
// written once to the server's files' directory, named by its SHA-256; the manifest put in place in
// one step with the previous one kept as a backup; nothing left under the main file's own name; and
// the refusals that leave the server as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Instalacao.h"
#include "Temporario.h"
#include "Versoes.h"
#include "nucleo/diretorio/Backups.h"
#include "nucleo/servidor/DepositoDeArquivos.h"
#include "plataforma/Resumo.h"
#include "plataforma/Texto.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Sha(const std::string& bytes) { return plataforma::Sha256DoTexto(bytes).valor(); }

// What stands in a directory and below it, by path from it ("/" between parts).
std::map<std::string, std::string> Arvore(const fs::path& raiz) {
  std::map<std::string, std::string> arvore;
  if (!fs::exists(raiz)) return arvore;
  for (const auto& item : fs::recursive_directory_iterator(raiz)) {
    if (item.is_regular_file()) {
      arvore[fs::relative(item.path(), raiz).generic_string()] = LeBytes(item.path());
    }
  }
  return arvore;
}

class PublicacaoDeDiretorio : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto motivo = SemProgramasDeVersao(); !motivo.empty()) GTEST_SKIP() << motivo;
    fs::create_directories(programa_ / "lib");
    fs::create_directories(programa_ / "relatorios");
    fs::copy_file(ProgramaDeVersao("v2_4_1_0"), programa_ / "Calvorina.exe");
    EscreveBytes(programa_ / "lib" / "banco.dll", "banco 1");
    EscreveBytes(programa_ / "relatorios" / "Vendas.rpt", "vendas");
  }
  Rodada Publica(std::vector<std::u16string> mais = {}) const {
    return inst_.Publica(programa_, std::move(mais));
  }
  std::string Ultima(const Rodada& rodada) const {
    const auto linhas = Linhas(rodada.saida);
    return linhas.empty() ? std::string() : linhas.back();
  }
  // The manifest the program's directory should have on the server, written out by hand.
  std::string ManifestoEsperado() const {
    std::string texto = "Manifesto do Atualizador 1\n";
    for (const auto& [caminho, bytes] : Arvore(programa_)) {
      texto += Sha(bytes) + "  " + std::to_string(bytes.size()) + "  " + caminho + "\n";
    }
    return texto;
  }
  fs::path Deposito() const { return inst_.Servidor() / "Calvorina.exe.arquivos"; }
  fs::path Manifesto() const { return inst_.Servidor() / "Calvorina.exe.manifesto"; }
  std::vector<fs::path> BackupsDoManifesto() const {
    std::vector<fs::path> backups;
    for (const auto& item : fs::directory_iterator(inst_.Servidor())) {
      const auto nome = plataforma::DeUtf8(item.path().filename().string());
      if (nucleo::LeNomeBackup(u"Calvorina.exe.manifesto", nome)) backups.push_back(item.path());
    }
    return backups;
  }
  // Every content in the files' directory is named by its own SHA-256, as `sha256sum -c` checks.
  void ConfereODeposito() const {
    for (const auto& [nome, bytes] : Arvore(Deposito())) {
      if (nucleo::NomeDeConteudo(plataforma::DeUtf8(nome))) {
        EXPECT_EQ(nome, Sha(bytes));
      }
    }
  }

  const Instalacao inst_;
  const fs::path programa_ = inst_.Raiz() / "programa";
};

TEST_F(PublicacaoDeDiretorio, SoOQueMudouVaiAoServidor) {
  const std::string servidor = inst_.Servidor().string();
  Rodada rodada = Publica();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Ultima(rodada),
            "Publicação do Calvorina.exe: primeira publicação do Calvorina.exe em " + servidor +
                ": versão 2.4.1.0; 3 de 3 arquivos enviados.");
  // Nothing under the main file's own name: an updater of one file finds nothing to take alone.
  EXPECT_FALSE(fs::exists(inst_.Servidor() / "Calvorina.exe"));
  EXPECT_EQ(LeBytes(Manifesto()), ManifestoEsperado());
  EXPECT_EQ(LeBytes(inst_.Servidor() / "Calvorina.exe.manifesto.sha256"),
            Sha(ManifestoEsperado()) + "  Calvorina.exe.manifesto\n");
  EXPECT_EQ(Arvore(Deposito()).size(), 3u);
  ConfereODeposito();
  const std::string primeiro = LeBytes(Manifesto());
  std::map<std::string, fs::file_time_type> antes;
  for (const auto& item : fs::directory_iterator(Deposito())) {
    antes[item.path().filename().string()] = fs::last_write_time(item.path());
  }

  // One library changed: that file and the manifest, and nothing that stood there rewritten.
  std::this_thread::sleep_for(1s);
  EscreveBytes(programa_ / "lib" / "banco.dll", "banco 2");
  rodada = Publica();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Ultima(rodada),
            "Publicação do Calvorina.exe: versão 2.4.1.0 publicada (antes: "
            "2.4.1.0) em " +
                servidor + "; 1 de 3 arquivos enviados.");
  EXPECT_EQ(LeBytes(Manifesto()), ManifestoEsperado());
  EXPECT_EQ(Arvore(Deposito()).size(), 4u);
  for (const auto& [nome, quando] : antes) {
    EXPECT_EQ(fs::last_write_time(Deposito() / nome), quando) << nome << " was written again";
  }
  ConfereODeposito();
  auto backups = BackupsDoManifesto();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(LeBytes(backups.front()), primeiro);

  // The same directory again: nothing to do.
  rodada = Publica();
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Ultima(rodada),
            "Publicação do Calvorina.exe: o Calvorina.exe publicado já é este diretório. Nada foi "
            "feito.");
  EXPECT_EQ(BackupsDoManifesto().size(), 1u);

  // Pruning to one backup: the contents only the pruned manifest named go; what else stands in the
  // files' directory stays.
  EscreveBytes(Deposito() / "LEIA-ME.txt", "do administrador");
  inst_.Configura("Calvorina.exe", 1);
  std::this_thread::sleep_for(1s);
  EscreveBytes(programa_ / "lib" / "banco.dll", "banco 3");
  rodada = Publica();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Ultima(rodada),
            "Publicação do Calvorina.exe: versão 2.4.1.0 publicada (antes: "
            "2.4.1.0) em " +
                servidor +
                "; 1 de 3 arquivos enviados; 1 backup mais antigo apagado do "
                "servidor (Backups=1).");
  const auto deposito = Arvore(Deposito());
  EXPECT_FALSE(deposito.contains(Sha("banco 1")));
  EXPECT_TRUE(deposito.contains(Sha("banco 2")));
  EXPECT_TRUE(deposito.contains(Sha("banco 3")));
  EXPECT_EQ(deposito.at("LEIA-ME.txt"), "do administrador");
  EXPECT_EQ(deposito.size(), 5u);
  EXPECT_EQ(BackupsDoManifesto().size(), 1u);
}

// A program published as one file before: the directory's publication puts it aside as a backup,
// and an updater of one file then finds nothing to install and keeps the program it has.
TEST_F(PublicacaoDeDiretorio, UmArquivoDeAntesVaiParaUmBackup) {
  const std::string servidor = inst_.Servidor().string();
  const fs::path v24 = ProgramaDeVersao("v2_4_1_0");
  ASSERT_EQ(inst_.Publica(v24).codigo, std::optional<int>(0));
  ASSERT_EQ(inst_.Roda({u"/atualizar", u"/silencioso"}).codigo, std::optional<int>(0));
  fs::remove(programa_ / "Calvorina.exe");
  fs::copy_file(ProgramaDeVersao("v2_5_0_0"), programa_ / "Calvorina.exe");
  std::this_thread::sleep_for(1s);
  const Rodada rodada = Publica();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Ultima(rodada),
            "Publicação do Calvorina.exe: versão 2.5.0.0 publicada (antes: "
            "2.4.1.0) em " +
                servidor + "; 3 de 3 arquivos enviados.");
  EXPECT_FALSE(fs::exists(inst_.Servidor() / "Calvorina.exe"));
  const auto backups = BackupsEm(inst_.Servidor());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(LeBytes(backups.front()) == LeBytes(v24));

  const Rodada estacao = inst_.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_NE(estacao.codigo, std::optional<int>(0)) << estacao.saida;
  EXPECT_TRUE(LeBytes(inst_.Local() / "Calvorina.exe") == LeBytes(v24)) << estacao.saida;
}

// What a directory's publication refuses leaves the server as it was.
TEST_F(PublicacaoDeDiretorio, RecusasNaoTocamEmNada) {
  fs::remove(programa_ / "Calvorina.exe");
  fs::copy_file(ProgramaDeVersao("v2_5_0_0"), programa_ / "Calvorina.exe");
  ASSERT_EQ(Publica().codigo, std::optional<int>(0));
  const auto servidorAntes = Arvore(inst_.Servidor());
  const std::string nome = programa_.string();
  struct Caso {
    const char* nome;
    // Changes the program's directory before the publication.
    void (*prepara)(const fs::path& programa);
    std::vector<std::u16string> mais;
    std::string texto;
  };
  const Caso casos[] = {
      {"sem_o_programa_no_topo",
       [](const fs::path& p) { fs::rename(p / "Calvorina.exe", p / "lib" / "Calvorina.exe"); },
       {},
       "Publicação do Calvorina.exe: o diretório " + nome +
           " não tem o Calvorina.exe. Nada foi feito."},
      {"nao_eh_programa",
       [](const fs::path& p) { EscreveBytes(p / "Calvorina.exe", "texto"); },
       {},
       "Publicação do Calvorina.exe: o arquivo " + (programa_ / "Calvorina.exe").string() +
           " não é um programa do Windows (não tem os cabeçalhos MZ e PE); para publicá-lo assim "
           "mesmo, use /forcar. Nada foi feito."},
      {"versao_anterior",
       [](const fs::path& p) {
         fs::remove(p / "Calvorina.exe");
         fs::copy_file(ProgramaDeVersao("v2_4_1_0"), p / "Calvorina.exe");
       },
       {},
       "Publicação do Calvorina.exe: a versão 2.4.1.0 é anterior à publicada (2.5.0.0); para "
       "voltar a ela use /voltar. Nada foi feito."},
      {"assinada",
       [](const fs::path&) {},
       {u"/assinar", u"chave.pem"},
       "Publicação do Calvorina.exe: um diretório ainda não pode ser publicado com /assinar. "
       "Nada foi feito."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const fs::path copia = inst_.Raiz() / caso.nome;
    fs::copy(programa_, copia, fs::copy_options::recursive);
    caso.prepara(programa_);
    const Rodada rodada = Publica(caso.mais);
    EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
    EXPECT_EQ(Ultima(rodada), caso.texto);
    EXPECT_EQ(Arvore(inst_.Servidor()), servidorAntes);
    fs::remove_all(programa_);
    fs::rename(copia, programa_);
  }
}

}  // namespace
