// The switch of a program of many files in a real local directory: the new version whole, the
// previous one mirrored in the run's backup directory, the user's files untouched; and a switch cut
// at each of its steps, or failing, repaired to one whole version, never a mix.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Temporario.h"
#include "nucleo/diretorio/TrocaDeArquivos.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"

namespace {

namespace fs = std::filesystem;
using nucleo::Mudanca;
using Tipo = nucleo::Mudanca::Tipo;
using Arvore = std::map<std::string, std::string>;

const std::u16string F = u"Calvorina.exe";
const plataforma::DataHora kAgora{2027, 1, 5, 10, 20, 30};
const std::string kBackup = "Calvorina_05012027 102030";

// What stands under `raiz`, by path ("/" between parts), but the backup directories.
Arvore Le(const fs::path& raiz) {
  Arvore arvore;
  for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string caminho = fs::relative(it->path(), raiz).generic_string();
    if (caminho.starts_with("Calvorina_")) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) arvore[caminho] = LeBytes(it->path());
  }
  return arvore;
}

void Escreve(const fs::path& raiz, const Arvore& arvore) {
  for (const auto& [caminho, bytes] : arvore) {
    fs::create_directories((raiz / caminho).parent_path());
    EscreveBytes(raiz / caminho, bytes);
  }
}

// A cut where the test says: what a run ended by the system at that step leaves.
struct Corte {};

class Troca : public testing::Test {
 protected:
  void SetUp() override {
    Escreve(local_, kAnterior);
    for (const auto& m : kMudancas) {
      if (m.tipo == Tipo::Sai) continue;
      const fs::path preparado = nucleo::Preparado(local_, m.caminho);
      fs::create_directories(preparado.parent_path());
      EscreveBytes(preparado, kNova.at(m.caminho));
    }
  }
  void TearDown() override { plataforma::DefineGanchoDeFalha({}); }
  Resultado<fs::path> Troca_() const {
    return nucleo::TrocaArquivos(local_, F, kMudancas, "registro 2", kAgora);
  }

  const DiretorioTemporario raiz_;
  const fs::path local_ = raiz_.caminho();
  // The version in place; the user's data and the settings are no file of it.
  const Arvore kAnterior{
      {"Calvorina.exe", "exe 1"},          {"Calvorina.exe.manifesto", "registro 1"},
      {"lib/banco.dll", "banco 1"},        {"lib/velha.dll", "velha"},
      {"relatorios/Vendas.rpt", "vendas"}, {"dados/cliente.db", "do usuário"},
      {"Dorvantel.ini", "[Parametro]"}};
  const std::vector<Mudanca> kMudancas{{Tipo::Muda, "Calvorina.exe"},
                                       {Tipo::Muda, "lib/banco.dll"},
                                       {Tipo::Novo, "plugins/nova.dll"},
                                       {Tipo::Sai, "lib/velha.dll"}};
  const Arvore kNova{{"Calvorina.exe", "exe 2"},          {"Calvorina.exe.manifesto", "registro 2"},
                     {"lib/banco.dll", "banco 2"},        {"plugins/nova.dll", "nova"},
                     {"relatorios/Vendas.rpt", "vendas"}, {"dados/cliente.db", "do usuário"},
                     {"Dorvantel.ini", "[Parametro]"}};
};

TEST_F(Troca, NovaVersaoInteiraEAAnteriorNoBackup) {
  const auto trocou = Troca_();
  ASSERT_TRUE(trocou) << plataforma::ParaUtf8(trocou.erro().descricao);
  EXPECT_EQ(trocou.valor(), local_ / kBackup);
  EXPECT_EQ(Le(local_), kNova);
  EXPECT_EQ(Le(local_ / kBackup), (Arvore{{"Calvorina.exe", "exe 1"},
                                          {"Calvorina.exe.manifesto", "registro 1"},
                                          {"lib/banco.dll", "banco 1"},
                                          {"lib/velha.dll", "velha"}}));
  EXPECT_FALSE(nucleo::ReparaTroca(local_, F)) << "the journal stayed";
}

// Cut after the n-th time it passes `ponto`: the repair at the next start leaves one whole
// version, the previous one until the record takes its name.
TEST_F(Troca, CortadaEmCadaPassoVoltaAUmaVersaoInteira) {
  struct Caso {
    const char* ponto;
    int vez;
    bool nova;
  };
  const Caso casos[] = {
      {"troca-diario", 1, false}, {"troca-afastado", 1, false}, {"troca-afastado", 3, false},
      {"troca-posto", 1, false},  {"troca-posto", 3, false},    {"troca-registrada", 1, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.ponto) + " " + std::to_string(caso.vez));
    fs::remove_all(local_);
    fs::create_directory(local_);
    SetUp();
    int vezes = 0;
    plataforma::DefineGanchoDeFalha([&](std::string_view ponto) {
      if (ponto == caso.ponto && ++vezes == caso.vez) throw Corte{};
    });
    EXPECT_THROW((void)Troca_(), Corte);
    plataforma::DefineGanchoDeFalha({});
    const auto reparo = nucleo::ReparaTroca(local_, F);
    ASSERT_TRUE(reparo && *reparo);
    EXPECT_EQ(reparo->valor().voltou, !caso.nova);
    // The previous version, its new files waiting beside it no more; or the new one.
    EXPECT_EQ(Le(local_), caso.nova ? kNova : kAnterior);
    EXPECT_FALSE(nucleo::ReparaTroca(local_, F));
  }
}

// The directory as the user left it, not as the record says: a file that changes was deleted by
// hand, and a new one stands there already. The switch still ends whole, the file found kept in
// the backup, and a cut after every file is in place still goes back to what was there.
TEST_F(Troca, DiretorioDiferenteDoRegistro) {
  auto encontrada = kAnterior;
  encontrada.erase("lib/banco.dll");
  encontrada["plugins/nova.dll"] = "do usuário";
  fs::remove(local_ / "lib" / "banco.dll");
  EscreveBytes(local_ / "plugins" / "nova.dll", "do usuário");
  const auto preparados = [&] {
    for (const auto& m : kMudancas) {
      if (m.tipo != Tipo::Sai)
        EscreveBytes(nucleo::Preparado(local_, m.caminho), kNova.at(m.caminho));
    }
  };
  int vezes = 0;
  plataforma::DefineGanchoDeFalha([&](std::string_view ponto) {
    if (ponto == "troca-posto" && ++vezes == 3) throw Corte{};
  });
  EXPECT_THROW((void)Troca_(), Corte);
  plataforma::DefineGanchoDeFalha({});
  const auto reparo = nucleo::ReparaTroca(local_, F);
  ASSERT_TRUE(reparo && *reparo);
  EXPECT_EQ(Le(local_), encontrada);

  preparados();
  const auto trocou = Troca_();
  ASSERT_TRUE(trocou) << plataforma::ParaUtf8(trocou.erro().descricao);
  EXPECT_EQ(Le(local_), kNova);
  EXPECT_EQ(LeBytes(trocou.valor() / "plugins" / "nova.dll"), "do usuário");
}

// A new file that cannot take its name (a directory stands there): the switch puts the previous
// version back before it answers.
TEST_F(Troca, FalhaDeixaAAnteriorInteira) {
  fs::create_directories(local_ / "plugins" / "nova.dll");
  const auto trocou = Troca_();
  EXPECT_FALSE(trocou);
  auto esperada = kAnterior;
  EXPECT_EQ(Le(local_), esperada);
  EXPECT_TRUE(fs::is_directory(local_ / "plugins" / "nova.dll"));
  EXPECT_FALSE(nucleo::ReparaTroca(local_, F)) << "the journal stayed";
}

// A journal someone else wrote never reaches out of the program's directory.
TEST_F(Troca, DiarioQueSaiDoDiretorioEhRecusado) {
  const fs::path fora = raiz_.caminho().parent_path() / "fora-da-troca.txt";
  EscreveBytes(fora, "de outro");
  struct Caso {
    const char* nome;
    std::string diario;
  };
  const Caso casos[] = {
      {"caminho_para_fora", "Troca do Atualizador 1\n" + kBackup + "\nN ../fora-da-troca.txt\n"},
      {"backup_fora", "Troca do Atualizador 1\n..\nM fora-da-troca.txt\n"},
      {"cortado", "Troca do Atualizador 1\n" + kBackup + "\nN plugins/nova.dll"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EscreveBytes(local_ / "Calvorina.exe.troca", caso.diario);
    EscreveBytes(local_ / "Calvorina.exe.manifesto.novo", "registro 2");
    const auto reparo = nucleo::ReparaTroca(local_, F);
    ASSERT_TRUE(reparo);
    EXPECT_FALSE(*reparo);
    EXPECT_EQ(LeBytes(fora), "de outro");
  }
  fs::remove(fora);
}

}  // namespace
