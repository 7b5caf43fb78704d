// Publishing a version with the real program's /publicar: the new file whole under the program's
// name, the previous one kept under a backup name, the digest beside it, the log line; going back
// by publishing a backup; a second publication waiting for the first; and, under Wine, the wait
// for workstations that hold the published file open as a copy does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Falhas.h"
#include "Filhos.h"
#include "Instalacao.h"
#include "Plataforma.h"
#include "Resumo.h"
#include "Sistema.h"
#include "Temporario.h"
#include "Versoes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Publicacao : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto motivo = SemProgramasDeVersao(); !motivo.empty()) GTEST_SKIP() << motivo;
  }
  Rodada Publica(const fs::path& arquivo) const {
    return inst_.Roda({u"/publicar", plataforma::TextoDeCaminho(arquivo), u"/silencioso"});
  }
  std::string Publicado() const { return LeBytes(inst_.Servidor() / "Calvorina.exe"); }
  const Instalacao inst_;
};

// Two builds of one size (a program is aligned to 512 bytes), the second a second newer than the
// first: a workstation that has the first takes the second all the same, since every publication
// has a time of its own.
TEST_F(Publicacao, MesmoTamanhoLogoDepoisEhInstalado) {
  const fs::path a = inst_.Raiz() / "a.exe";
  const fs::path b = inst_.Raiz() / "b.exe";
  fs::copy_file(ProgramaDeVersao("v2_4_1_0"), a);
  fs::copy_file(ProgramaDeVersao("v2_5_0_0"), b);
  ASSERT_EQ(fs::file_size(a), fs::file_size(b));
  fs::last_write_time(b, fs::last_write_time(a) + 1s);
  ASSERT_EQ(Publica(a).codigo, std::optional<int>(0));
  ASSERT_EQ(inst_.Roda({u"/atualizar", u"/silencioso"}).codigo, std::optional<int>(0));
  ASSERT_TRUE(LeBytes(inst_.Local() / "Calvorina.exe") == LeBytes(a));
  const Rodada publicou = Publica(b);
  ASSERT_EQ(publicou.codigo, std::optional<int>(0)) << publicou.saida;
  const Rodada estacao = inst_.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(estacao.codigo, std::optional<int>(0)) << estacao.saida;
  EXPECT_TRUE(LeBytes(inst_.Local() / "Calvorina.exe") == LeBytes(b)) << estacao.saida;
}

TEST_F(Publicacao, PublicaGuardaAAnteriorGravaOResumoEVolta) {
  const std::string servidor = inst_.Servidor().string();
  const fs::path v24 = ProgramaDeVersao("v2_4_1_0");
  const fs::path v25 = ProgramaDeVersao("v2_5_0_0");

  // The first publication: nothing to keep.
  Rodada rodada = Publica(v24);
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: primeira publicação do Calvorina.exe em " + servidor +
                ": versão 2.4.1.0.");
  EXPECT_TRUE(Publicado() == LeBytes(v24));
  EXPECT_TRUE(BackupsEm(inst_.Servidor()).empty());

  // The next keeps the previous one, and its digest is the new file's, as sha256sum writes it.
  rodada = Publica(v25);
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: versão 2.5.0.0 publicada "
            "(antes: 2.4.1.0) em " +
                servidor + ".");
  EXPECT_TRUE(Publicado() == LeBytes(v25));
  auto backups = BackupsEm(inst_.Servidor());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(LeBytes(backups.front()) == LeBytes(v24));
  EXPECT_EQ(LeBytes(inst_.Servidor() / "Calvorina.exe.sha256"),
            plataforma::Sha256DoArquivo(v25).valor() + "  Calvorina.exe\n");
  EXPECT_FALSE(fs::exists(inst_.Servidor() / "Calvorina.exe.publicando"));
  const auto log = inst_.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log.back().find("\t0\tPublicação do Calvorina.exe: versão 2.5.0.0 publicada (antes: "
                            "2.4.1.0) em " +
                            servidor + ".\t2.5.0.0\t2.5.0.0"),
            std::string::npos)
      << log.back();

  // A workstation takes it, checked against the digest.
  const Rodada estacao = inst_.Roda({u"/atualizar", u"/silencioso"});
  ASSERT_EQ(estacao.codigo, std::optional<int>(0)) << estacao.saida;
  EXPECT_TRUE(LeBytes(inst_.Local() / "Calvorina.exe") == LeBytes(v25));

  // Going back: the backup published, copied and not moved; the version it replaced kept too.
  std::this_thread::sleep_for(1s);
  rodada = Publica(backups.front());
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: versão 2.4.1.0 publicada "
            "(antes: 2.5.0.0) em " +
                servidor + ".");
  EXPECT_TRUE(Publicado() == LeBytes(v24));
  EXPECT_TRUE(fs::exists(backups.front()));
  EXPECT_EQ(BackupsEm(inst_.Servidor()).size(), 2u);

  // The published file given again: nothing to do, and no backup of it.
  rodada = Publica(v24);
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: o Calvorina.exe publicado já é este arquivo. Nada foi "
            "feito.");
  EXPECT_EQ(BackupsEm(inst_.Servidor()).size(), 2u);

  // Pruning says what it deleted.
  inst_.Configura("Calvorina.exe", 1);
  std::this_thread::sleep_for(1s);
  rodada = Publica(v25);
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: versão 2.5.0.0 publicada (antes: 2.4.1.0) em " +
                servidor + "; 2 backups mais antigos apagados do servidor (Backups=1).");
  EXPECT_EQ(BackupsEm(inst_.Servidor()).size(), 1u);
}

TEST_F(Publicacao, RecusasNaoTocamEmNada) {
  EscreveBytes(inst_.Servidor() / "Calvorina.exe", "publicado");
  const fs::path ausente = inst_.Raiz() / "nao-existe.exe";
  Rodada rodada = Publica(ausente);
  EXPECT_EQ(rodada.codigo, std::optional<int>(2));
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: o arquivo " + ausente.string() + " não foi encontrado.");
  const fs::path sem = inst_.Raiz() / "sem-servidor";
  inst_.Configura("Calvorina.exe", 0, {}, sem);
  rodada = Publica(ProgramaDeVersao("v2_5_0_0"));
  EXPECT_EQ(rodada.codigo, std::optional<int>(2));
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: caminho do servidor não encontrado: " + sem.string());
  EXPECT_EQ(Publicado(), "publicado");
  EXPECT_EQ(Entradas(inst_.Servidor()), 1u);
}

// One publication at a time per server directory: the second waits, says so, then runs.
TEST_F(Publicacao, SegundaPublicacaoEspera) {
  auto trava = plataforma::Trava::Tenta(inst_.Servidor() / "Atualizador.publicacao");
  ASSERT_TRUE(trava && trava.valor()) << "the lock cannot be had here";
  std::thread solta([&] {
    std::this_thread::sleep_for(1500ms);
    trava = std::optional<plataforma::Trava>();
  });
  const Rodada rodada = Publica(ProgramaDeVersao("v2_5_0_0"));
  solta.join();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida, "Aguardando outra publicação do Calvorina.exe..."))
      << rodada.saida;
  EXPECT_TRUE(Publicado() == LeBytes(ProgramaDeVersao("v2_5_0_0")));
}

// Under Wine, as on Windows, a file that a workstation holds open as its copy does cannot be
// replaced: the publication waits, says so once, and completes once it is let go; held past six
// deadlines, it gives up with the published file as it was.
TEST_F(Publicacao, EsperaAsEstacoesQueCopiam) {
  if (!EmWindows()) GTEST_SKIP() << "a reader holds a file back from a rename only on Windows";
  inst_.Configura("Calvorina.exe", 0, {}, {}, 1);
  const std::string anterior = LeBytes(ProgramaDeVersao("v2_4_1_0"));
  for (const bool solta : {true, false}) {
    SCOPED_TRACE(solta ? "let go after 1.5 s" : "never let go");
    EscreveBytes(inst_.Servidor() / "Calvorina.exe", anterior);
    std::optional<Preso> copiando(std::in_place, inst_.Servidor() / "Calvorina.exe");
    ASSERT_TRUE(copiando->Ativo());
    std::thread soltura([&] {
      std::this_thread::sleep_for(solta ? 1500ms : 8s);
      copiando.reset();
    });
    const Rodada rodada = Publica(ProgramaDeVersao("v2_5_0_0"));
    soltura.join();
    const auto linhas = Linhas(rodada.saida);
    EXPECT_TRUE(
        Contem(rodada.saida, "Aguardando as estações que estão copiando o Calvorina.exe..."))
        << rodada.saida;
    if (solta) {
      ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
      EXPECT_TRUE(Publicado() == LeBytes(ProgramaDeVersao("v2_5_0_0")));
    } else {
      ASSERT_EQ(rodada.codigo, std::optional<int>(1)) << rodada.saida;
      EXPECT_EQ(linhas.back(),
                "Publicação do Calvorina.exe: o arquivo no servidor continua em uso "
                "pelas estações. Nada foi publicado.");
      EXPECT_TRUE(Publicado() == anterior);
      EXPECT_FALSE(fs::exists(inst_.Servidor() / "Calvorina.exe.publicando"));
    }
    for (const auto& backup : BackupsEm(inst_.Servidor())) fs::remove(backup);
  }
}

}  // namespace
