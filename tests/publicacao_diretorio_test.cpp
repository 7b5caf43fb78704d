// A program of many files with the real program: /publicar DIRETÓRIO writes each content
// written once to the server's files' directory, named by its SHA-256; the manifest put in place in
// one step with the previous one kept as a backup; nothing left under the main file's own name; and
// the refusals that leave the server as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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
using Arvore = std::map<std::string, std::string>;

Arvore ArvoreDe(const fs::path& raiz) {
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
    for (const auto& [caminho, bytes] : ArvoreDe(programa_)) {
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
    for (const auto& [nome, bytes] : ArvoreDe(Deposito())) {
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
  EXPECT_EQ(ArvoreDe(Deposito()).size(), 3u);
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
  EXPECT_EQ(ArvoreDe(Deposito()).size(), 4u);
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
  const auto deposito = ArvoreDe(Deposito());
  EXPECT_FALSE(deposito.contains(Sha("banco 1")));
  EXPECT_TRUE(deposito.contains(Sha("banco 2")));
  EXPECT_TRUE(deposito.contains(Sha("banco 3")));
  EXPECT_EQ(deposito.at("LEIA-ME.txt"), "do administrador");
  EXPECT_EQ(deposito.size(), 5u);
  EXPECT_EQ(BackupsDoManifesto().size(), 1u);
}

// What stands in the workstation's directory, but the records and backups the runs keep there.
Arvore Instalado(const fs::path& local) {
  Arvore arvore;
  for (const auto& [caminho, bytes] : ArvoreDe(local)) {
    if (caminho.starts_with("Calvorina.exe.") || caminho.starts_with("Calvorina_")) continue;
    arvore[caminho] = bytes;
  }
  return arvore;
}

// A workstation takes the whole program, then only what changed, with one whole version in place
// at every step: the previous files in the run's backup directory, the user's files untouched, and
// a run cut in the middle of its switch put right by the next one.
TEST_F(PublicacaoDeDiretorio, EstacaoInstalaSoOQueMudou) {
  EscreveBytes(programa_ / "lib" / "velha.dll", "velha");
  ASSERT_EQ(Publica().codigo, std::optional<int>(0));
  EscreveBytes(inst_.Local() / "Calvorina.exe", "um programa de um arquivo");
  fs::create_directory(inst_.Local() / "dados");
  EscreveBytes(inst_.Local() / "dados" / "cliente.db", "do usuário");
  const auto estacao = [&](std::vector<Variavel> ambiente = {}) {
    return inst_.Roda({u"/atualizar", u"/silencioso"}, std::move(ambiente));
  };
  const auto esperado = [&] {
    auto arvore = ArvoreDe(programa_);
    arvore["dados/cliente.db"] = "do usuário";
    return arvore;
  };

  Rodada rodada = estacao();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida, "Versão instalada: 2.4.1.0; 4 de 4 arquivos copiados."))
      << rodada.saida;
  EXPECT_EQ(Ultima(rodada), "Arquivo Calvorina.exe Atualizado com sucesso!");
  EXPECT_EQ(Instalado(inst_.Local()), esperado());

  rodada = estacao();
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Ultima(rodada), "O Calvorina.exe já está atualizado (versão 2.4.1.0).");

  // A new version: the program and one library change, one library goes, the rest stays as it is.
  const auto vendas = fs::last_write_time(inst_.Local() / "relatorios" / "Vendas.rpt");
  fs::remove(programa_ / "Calvorina.exe");
  fs::copy_file(ProgramaDeVersao("v2_5_0_0"), programa_ / "Calvorina.exe");
  EscreveBytes(programa_ / "lib" / "banco.dll", "banco 2");
  fs::remove(programa_ / "lib" / "velha.dll");
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(Publica().codigo, std::optional<int>(0));
  rodada = estacao();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida,
                     "Versão instalada: 2.5.0.0 (anterior: 2.4.1.0); 2 de 3 arquivos copiados."))
      << rodada.saida;
  EXPECT_EQ(Instalado(inst_.Local()), esperado());
  EXPECT_EQ(fs::last_write_time(inst_.Local() / "relatorios" / "Vendas.rpt"), vendas);
  bool guardada = false;
  for (const auto& item : fs::directory_iterator(inst_.Local())) {
    const fs::path velha = item.path() / "lib" / "velha.dll";
    if (item.is_directory() && fs::exists(velha)) guardada = LeBytes(velha) == "velha";
  }
  EXPECT_TRUE(guardada) << "the file the new version does not have is not in a backup";

  // Cut once the first new file has its name: the next run puts the previous version back whole,
  // then installs the new one.
  EscreveBytes(programa_ / "lib" / "banco.dll", "banco 3");
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(Publica().codigo, std::optional<int>(0));
  rodada = estacao({{"ATUALIZADOR_PONTO_DE_FALHA", "troca-posto"}});
  ASSERT_NE(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  rodada = estacao();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida,
                     "A atualização anterior do Calvorina.exe foi interrompida; a versão anterior "
                     "foi restaurada."))
      << rodada.saida;
  EXPECT_EQ(Instalado(inst_.Local()), esperado());
}

// What a writer of the share put among the server's files is never installed: the run ends with
// the version in place whole and nothing of the copies left beside it.
TEST_F(PublicacaoDeDiretorio, EscritorDoCompartilhamentoNaoInstalaNada) {
  ASSERT_EQ(Publica().codigo, std::optional<int>(0));
  ASSERT_EQ(inst_.Roda({u"/atualizar", u"/silencioso"}).codigo, std::optional<int>(0));
  const Arvore antes = ArvoreDe(inst_.Local());
  EscreveBytes(programa_ / "lib" / "banco.dll", "banco 2");
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(Publica().codigo, std::optional<int>(0));
  const std::string manifesto = LeBytes(Manifesto());
  struct Caso {
    const char* nome;
    // What the writer changes on the server.
    std::function<void()> escreve;
    int codigo;
    std::string inicio;
  };
  const Caso casos[] = {
      {"conteudo_trocado", [&] { EscreveBytes(Deposito() / Sha("banco 2"), "banco X"); }, 1,
       "O lib/banco.dll copiado não confere com o manifesto (SHA-256). A versão anterior foi "
       "mantida."},
      {"caminho_para_fora",
       [&] { EscreveBytes(Manifesto(), manifesto + Sha("fora") + "  4  ../fora.txt\n"); }, 2,
       "O Calvorina.exe.manifesto no servidor foi recusado: "},
      {"nome_do_atualizador",
       [&] { EscreveBytes(Manifesto(), manifesto + Sha("x") + "  1  Calvorina.exe.troca\n"); }, 2,
       "O Calvorina.exe.manifesto no servidor nomeia Calvorina.exe.troca, um arquivo do "
       "Atualizador. Nada foi feito."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    caso.escreve();
    const Rodada rodada = inst_.Roda({u"/atualizar", u"/silencioso"});
    EXPECT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    EXPECT_TRUE(Ultima(rodada).starts_with(caso.inicio)) << rodada.saida;
    EXPECT_EQ(ArvoreDe(inst_.Local()), antes);
    EscreveBytes(Deposito() / Sha("banco 2"), "banco 2");
    EscreveBytes(Manifesto(), manifesto);
  }
}

// A program published as one file before: the directory's publication puts it aside as a backup,
// and an updater of one file then finds nothing to install alone.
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

  // One file, or going back to the one kept, would have workstations run it beside the other
  // version's files.
  const std::string muitos =
      "Publicação do Calvorina.exe: o Calvorina.exe está publicado como um programa de muitos "
      "arquivos (Calvorina.exe.manifesto); publique o diretório inteiro, ou apague o "
      "Calvorina.exe.manifesto do servidor para voltar a publicar só um arquivo. Nada foi feito.";
  for (const Rodada& recusa :
       {inst_.Publica(ProgramaDeVersao("v2_5_0_0")), inst_.Roda({u"/voltar", u"/silencioso"})}) {
    EXPECT_EQ(recusa.codigo, std::optional<int>(2)) << recusa.saida;
    EXPECT_EQ(Ultima(recusa), muitos);
  }
  EXPECT_FALSE(fs::exists(inst_.Servidor() / "Calvorina.exe"));
  EXPECT_EQ(BackupsEm(inst_.Servidor()).size(), 1u);

  // The workstation that had the one file takes the whole program.
  const Rodada estacao = inst_.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(estacao.codigo, std::optional<int>(0)) << estacao.saida;
  EXPECT_EQ(Instalado(inst_.Local()), ArvoreDe(programa_));
}

// What a directory's publication refuses leaves the server as it was.
TEST_F(PublicacaoDeDiretorio, RecusasNaoTocamEmNada) {
  fs::remove(programa_ / "Calvorina.exe");
  fs::copy_file(ProgramaDeVersao("v2_5_0_0"), programa_ / "Calvorina.exe");
  ASSERT_EQ(Publica().codigo, std::optional<int>(0));
  const auto servidorAntes = ArvoreDe(inst_.Servidor());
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
    EXPECT_EQ(ArvoreDe(inst_.Servidor()), servidorAntes);
    fs::remove_all(programa_);
    fs::rename(copia, programa_);
  }
}

}  // namespace
