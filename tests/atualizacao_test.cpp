// The update run through a recording view, on real files and real processes: the scenarios shared
// with the window, and what only the core can show.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "Cenarios.h"
#include "Falhas.h"
#include "Sistema.h"
#include "Temporario.h"
#include "nucleo/atualizacao/Atualizacao.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Resumo.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nucleo::NomeBackup;

class Atualiza : public testing::TestWithParam<Cenario> {};

TEST_P(Atualiza, MostraCadaEtapaENaoPerdeNada) {
  ConfereCenario(
      GetParam(),
      [](const nucleo::Parametros& parametros) {
        VistaGravada vista;
        nucleo::Atualizacao atualizacao;
        const auto resultado = atualizacao.Executa(parametros, vista);
        return Visto{vista.barras, vista.textos, static_cast<bool>(resultado),
                     resultado ? std::u16string() : resultado.erro().descricao};
      },
      [](const std::u16string& texto) { return texto; });
}

INSTANTIATE_TEST_SUITE_P(Atualizacao, Atualiza, testing::ValuesIn(Cenarios()),
                         [](const auto& p) { return std::string(p.param.nome); });

TEST(NomeBackup, DataEHoraComZerosEExeNoFim) {
  const plataforma::DataHora quando{2026, 3, 7, 9, 5, 2};
  const std::pair<std::u16string, std::u16string> casos[] = {
      {u"Calvorina.exe", u"Calvorina_07032026 090502.exe"},
      {u"Calvorina.dll", u"Calvorina_07032026 090502.exe"},
      {u"Calvorina Nova.exe", u"Calvorina Nova_07032026 090502.exe"},
      {u"Calv", u"_07032026 090502.exe"},
      {u"C.e", u"_07032026 090502.exe"},
      {u"Calvo", u"C_07032026 090502.exe"},
  };
  for (const auto& [arquivo, backup] : casos) {
    EXPECT_EQ(plataforma::ParaUtf8(NomeBackup(arquivo, quando)), plataforma::ParaUtf8(backup));
  }
  EXPECT_EQ(plataforma::ParaUtf8(NomeBackup(u"Calvorina.exe", {2026, 12, 31, 23, 59, 59}, 3)),
            "Calvorina_31122026 235959 (3).exe");
}

TEST(NomeBackup, SomaDeSegundosViraODia) {
  const plataforma::DataHora d = Soma({2024, 2, 28, 23, 59, 59}, 1);
  EXPECT_EQ(std::tie(d.ano, d.mes, d.dia, d.hora, d.minuto, d.segundo),
            std::make_tuple(2024, 2, 29, 0, 0, 0));
  const plataforma::DataHora e = Soma({2026, 12, 31, 23, 59, 30}, 45);
  EXPECT_EQ(std::tie(e.ano, e.mes, e.dia, e.hora, e.minuto, e.segundo),
            std::make_tuple(2027, 1, 1, 0, 0, 15));
}

class Diretorios : public testing::Test {
 protected:
  nucleo::Parametros Parametros(std::u16string arquivo = u"Calvorina.exe") const {
    return {plataforma::TextoDeCaminho(servidor_), plataforma::TextoDeCaminho(local_),
            std::move(arquivo)};
  }
  const ServidorELocal dirs_;
  const fs::path& servidor_ = dirs_.servidor;
  const fs::path& local_ = dirs_.local;
};

// A press that arrives while the run pumps starts nothing, and leaves the running one alone.
TEST_F(Diretorios, SegundaExecucaoDuranteAPrimeiraNaoFazNada) {
  EscreveBytes(servidor_ / "Calvorina.exe", "nova");
  EscreveBytes(local_ / "Calvorina.exe", "velha");
  nucleo::Atualizacao atualizacao;
  VistaGravada vista;
  std::optional<nucleo::Conclusao> segunda;
  vista.aoBombear = [&] {
    if (segunda) return;
    EXPECT_TRUE(atualizacao.EmAndamento());
    VistaGravada outra;
    segunda.emplace(atualizacao.Executa(Parametros(), outra));
    EXPECT_TRUE(outra.barras.empty());
    EXPECT_TRUE(outra.textos.empty());
  };
  ASSERT_TRUE(atualizacao.Executa(Parametros(), vista));
  ASSERT_TRUE(segunda);
  EXPECT_FALSE(*segunda);
  EXPECT_FALSE(atualizacao.EmAndamento());
  EXPECT_EQ(vista.barras, (std::vector<int>{1, 2, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), "nova");
  // The program, its backup and the record of what it came from.
  EXPECT_EQ(Entradas(local_), 3u);
  // And the next run, once this one is over, runs.
  EXPECT_TRUE(atualizacao.Executa(Parametros(), vista));
}

// What a run cut short left behind is cleared by the next one.
TEST_F(Diretorios, TemporarioDeUmaExecucaoInterrompidaSai) {
  EscreveBytes(servidor_ / "Calvorina.exe", "nova");
  EscreveBytes(local_ / plataforma::CaminhoDeTexto(nucleo::NomeTemporario(u"Calvorina.exe")),
               "meia cop");
  VistaGravada vista;
  ASSERT_TRUE(nucleo::Atualizacao().Executa(Parametros(), vista));
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), "nova");
  // The program and the record of what it came from.
  EXPECT_EQ(Entradas(local_), 2u);
}

// The server's file must be a file.
TEST_F(Diretorios, DiretorioComONomeNoServidorNaoEArquivo) {
  fs::create_directory(servidor_ / "Calvorina.exe");
  EscreveBytes(local_ / "Calvorina.exe", "velha");
  VistaGravada vista;
  const auto resultado = nucleo::Atualizacao().Executa(Parametros(), vista);
  ASSERT_FALSE(resultado);
  EXPECT_EQ(plataforma::ParaUtf8(resultado.erro().descricao),
            "Arquivo Calvorina.exe não encontrado no servidor!");
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), "velha");
  EXPECT_EQ(Entradas(local_), 1u);
}

// On Windows a file stays held for a moment after its process ended (and scanners hold new files):
// the rename tries again until it is free.
TEST_F(Diretorios, CopiaLocalPresaPorUmMomentoERenomeada) {
  if (!EmWindows()) GTEST_SKIP() << "nothing holds a file against a rename here";
  EscreveBytes(servidor_ / "Calvorina.exe", "nova");
  EscreveBytes(local_ / "Calvorina.exe", "velha");
  Preso preso(local_ / "Calvorina.exe");
  ASSERT_TRUE(preso.Ativo());
  std::thread solta([&] {
    std::this_thread::sleep_for(1500ms);
    preso.Solta();
  });
  VistaGravada vista;
  const auto resultado = nucleo::Atualizacao().Executa(Parametros(), vista);
  solta.join();
  ASSERT_TRUE(resultado) << plataforma::ParaUtf8(resultado.erro().descricao);
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), "nova");
  // The program, its backup and the record of what it came from.
  EXPECT_EQ(Entradas(local_), 3u);
}

// The administrator writes the server's file while a workstation copies it. Where the system tells
// of the copy's progress, the file is rewritten midway; elsewhere once the bytes are read. Either
// way the copy is a mix of two versions, or of a version and a gap, and is not installed.
class ServidorMudaDuranteACopia : public Diretorios {
 protected:
  void TearDown() override { plataforma::DefineGanchoDeFalha({}); }
};

TEST_F(ServidorMudaDuranteACopia, NaoInstalaEMantemAAnterior) {
  const std::string antiga(40 << 20, 'a');
  const fs::path noServidor = servidor_ / "Calvorina.exe";
  EscreveBytes(noServidor, antiga);
  fs::last_write_time(noServidor, fs::last_write_time(noServidor) - 240h);
  EscreveBytes(local_ / "Calvorina.exe", "versao velha");
  bool reescrito = false;
  plataforma::DefineGanchoDeFalha([&](std::string_view ponto) {
    if (reescrito || (ponto != "copiando" && ponto != "copiado")) return;
    reescrito = true;
    // In place, the same size, other bytes: what a copy over the share's file does.
    std::fstream arquivo(noServidor, std::ios::in | std::ios::out | std::ios::binary);
    const std::string nova(antiga.size(), 'b');
    arquivo.write(nova.data(), static_cast<std::streamsize>(nova.size()));
  });
  VistaGravada vista;
  const auto conclusao = nucleo::Atualizacao().Executa(Parametros(), vista);
  ASSERT_TRUE(reescrito);
  EXPECT_EQ(conclusao.desfecho, nucleo::Desfecho::Falhou);
  EXPECT_EQ(plataforma::ParaUtf8(conclusao.texto),
            "O Calvorina.exe foi alterado no servidor durante a cópia. A versão anterior foi "
            "mantida.");
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), "versao velha");
  EXPECT_EQ(Entradas(local_), 1u);
}

// A publication that puts a new file in the program's place by a rename while the copy reads the
// old one: the copy ends whole, of the file it was reading, and is installed; the next run brings
// the new one. (Windows refuses that rename while the copy holds the file: the publication waits.)
TEST_F(ServidorMudaDuranteACopia, PublicacaoPorRenomeInstalaUmaVersaoInteira) {
  const std::string antiga(40 << 20, 'a');
  const std::string nova(1000, 'n');
  const fs::path noServidor = servidor_ / "Calvorina.exe";
  EscreveBytes(noServidor, antiga);
  fs::last_write_time(noServidor, fs::last_write_time(noServidor) - 240h);
  EscreveBytes(local_ / "Calvorina.exe", "versao velha");
  bool publicado = false;
  plataforma::DefineGanchoDeFalha([&](std::string_view ponto) {
    if (publicado || ponto != "copiando") return;
    EscreveBytes(servidor_ / "Calvorina.exe.publicando", nova);
    std::error_code ec;
    fs::rename(servidor_ / "Calvorina.exe.publicando", noServidor, ec);
    publicado = !ec;
  });
  VistaGravada vista;
  const auto conclusao = nucleo::Atualizacao().Executa(Parametros(), vista);
  plataforma::DefineGanchoDeFalha({});
  if (!publicado) GTEST_SKIP() << "this system refuses a rename over a file being read";
  ASSERT_EQ(conclusao.desfecho, nucleo::Desfecho::Atualizado)
      << plataforma::ParaUtf8(conclusao.texto);
  EXPECT_TRUE(LeBytes(local_ / "Calvorina.exe") == antiga);
  VistaGravada outra;
  ASSERT_TRUE(nucleo::Atualizacao().Executa(Parametros(), outra));
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), nova);
}

// A publication that replaced the file between the run's look at the server and its copy: the
// copy reads the new file whole, against the digest the run read before, which the publication
// writes only after the file. The run reads the digest again until it changes, for up to one
// deadline: the new digest installs the new file; a digest that never changes is a mismatch.
TEST_F(ServidorMudaDuranteACopia, PublicacaoAntesDaCopiaEsperaPeloResumo) {
  const std::string antiga(1000, 'a');
  const std::string nova(2000, 'n');
  const fs::path noServidor = servidor_ / "Calvorina.exe";
  const fs::path resumo = servidor_ / "Calvorina.exe.sha256";
  for (const bool gravaResumo : {true, false}) {
    SCOPED_TRACE(gravaResumo ? "the new digest comes" : "the digest never changes");
    EscreveBytes(noServidor, antiga);
    fs::last_write_time(noServidor, fs::last_write_time(noServidor) - 240h);
    EscreveBytes(resumo, plataforma::Sha256DoArquivo(noServidor).valor() + "  Calvorina.exe\n");
    EscreveBytes(local_ / "Calvorina.exe", "versao velha");
    std::thread publicacao;
    plataforma::DefineGanchoDeFalha([&](std::string_view ponto) {
      if (ponto != "renomeado") return;
      EscreveBytes(servidor_ / "Calvorina.exe.publicando", nova);
      fs::rename(servidor_ / "Calvorina.exe.publicando", noServidor);
      if (!gravaResumo) return;
      publicacao = std::thread([&] {
        std::this_thread::sleep_for(600ms);
        EscreveBytes(servidor_ / "resumo.novo",
                     plataforma::Sha256DoArquivo(noServidor).valor() + "  Calvorina.exe\n");
        fs::rename(servidor_ / "resumo.novo", resumo);
      });
    });
    auto parametros = Parametros();
    parametros.Prazo = 2;
    VistaGravada vista;
    const auto conclusao = nucleo::Atualizacao().Executa(parametros, vista);
    plataforma::DefineGanchoDeFalha({});
    if (publicacao.joinable()) publicacao.join();
    if (gravaResumo) {
      ASSERT_EQ(conclusao.desfecho, nucleo::Desfecho::Atualizado)
          << plataforma::ParaUtf8(conclusao.texto);
      EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), nova);
    } else {
      EXPECT_EQ(conclusao.desfecho, nucleo::Desfecho::Falhou);
      EXPECT_EQ(plataforma::ParaUtf8(conclusao.texto),
                "O Calvorina.exe copiado não confere com o resumo publicado (SHA-256). A versão "
                "anterior foi mantida.");
      EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), "versao velha");
    }
    for (const auto& item : fs::directory_iterator(local_)) {
      if (item.path().filename() != "Calvorina.exe") fs::remove(item.path());
    }
  }
}

// Backups=2: after four runs only the two newest backups are left, and nothing that merely looks
// like a backup is ever touched.
TEST_F(Diretorios, BackupsLimitadosAosMaisNovos) {
  const std::vector<std::string> parecidos = {
      "Calvorina_01012020 000000.exe.bak", "Calvorina_0101202 000000.exe",
      "calvorina_02012020 000000.exe",     "Calvorina_01012020 000000 (x).exe",
      "Calvorina_01012020 000000 (0).exe", "Outro_01012020 000000.exe",
      "Calvorina_01012020_000000.exe"};
  for (const auto& nome : parecidos) EscreveBytes(local_ / nome, "nao e backup");
  // A backup of long ago, older than any the runs make.
  EscreveBytes(local_ / "Calvorina_31122019 235959 (7).exe", "muito velho");
  EscreveBytes(local_ / "Calvorina.exe", "versao 0");
  auto parametros = Parametros();
  parametros.Backups = 2;
  nucleo::Modo rapido;
  rapido.pausa = false;
  for (int i = 1; i <= 4; ++i) {
    EscreveBytes(servidor_ / "Calvorina.exe", "versao " + std::to_string(i));
    VistaGravada vista;
    ASSERT_TRUE(nucleo::Atualizacao().Executa(parametros, vista, rapido));
  }
  std::vector<std::string> backups;
  for (const auto& item : fs::directory_iterator(local_)) {
    const auto nome = item.path().filename().string();
    if (nucleo::LeNomeBackup(u"Calvorina.exe", plataforma::DeUtf8(nome))) {
      backups.push_back(LeBytes(item.path()));
    }
  }
  std::sort(backups.begin(), backups.end());
  EXPECT_EQ(backups, (std::vector<std::string>{"versao 2", "versao 3"}));
  for (const auto& nome : parecidos) EXPECT_EQ(LeBytes(local_ / nome), "nao e backup") << nome;
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe"), "versao 4");
}

// Two programs of one local directory whose names agree up to their last four characters have
// backups of the same names: the runs of each prune only the backups they made, and one that was
// there before either began to keep its list, which may be either's, is left alone.
TEST_F(Diretorios, BackupsDeDoisProgramasDeNomesParecidos) {
  const std::string kDeQuem = "de um dos dois";
  EscreveBytes(local_ / "Calvorina_31122019 235959.exe", kDeQuem);
  const std::u16string programas[] = {u"Calvorina.exe", u"Calvorina.dll"};
  for (const auto& programa : programas) {
    EscreveBytes(local_ / plataforma::CaminhoDeTexto(programa), "versao 0");
  }
  nucleo::Modo rapido;
  rapido.pausa = false;
  for (int i = 1; i <= 3; ++i) {
    for (const auto& programa : programas) {
      const std::string nome = plataforma::ParaUtf8(programa);
      EscreveBytes(servidor_ / nome, "versao " + std::to_string(i) + " de " + nome);
      auto parametros = Parametros(programa);
      parametros.Backups = 1;
      VistaGravada vista;
      ASSERT_TRUE(nucleo::Atualizacao().Executa(parametros, vista, rapido));
    }
  }
  std::vector<std::string> backups;
  for (const auto& item : fs::directory_iterator(local_)) {
    if (nucleo::LeNomeBackup(u"Calvorina.exe",
                             plataforma::DeUtf8(item.path().filename().string()))) {
      backups.push_back(LeBytes(item.path()));
    }
  }
  std::sort(backups.begin(), backups.end());
  EXPECT_EQ(backups, (std::vector<std::string>{kDeQuem, "versao 2 de Calvorina.dll",
                                               "versao 2 de Calvorina.exe"}));
}

TEST(NomeBackup, SoONomeExatoEBackup) {
  const std::pair<std::u16string, std::optional<nucleo::OrdemBackup>> casos[] = {
      {u"Calvorina_07032026 090502.exe", nucleo::OrdemBackup{20260307090502, 1}},
      {u"Calvorina_07032026 090502 (12).exe", nucleo::OrdemBackup{20260307090502, 12}},
      {u"Calvorina_07032026 090502 ().exe", std::nullopt},
      {u"Calvorina_07032026 090502 (01).exe", std::nullopt},
      {u"Calvorina_07032026 090502(2).exe", std::nullopt},
      {u"Calvorina_07032026 090502.EXE", std::nullopt},
      {u"Calvorina_0703202a 090502.exe", std::nullopt},
      {u"Calvorina_07032026 090502.exe ", std::nullopt},
      {u"Calvorinas_07032026 090502.exe", std::nullopt},
      {u"Calvorina.exe", std::nullopt},
  };
  for (const auto& [nome, ordem] : casos) {
    EXPECT_EQ(nucleo::LeNomeBackup(u"Calvorina.exe", nome), ordem) << plataforma::ParaUtf8(nome);
  }
  // Later moments order later, across days, months and years.
  EXPECT_LT(*nucleo::LeNomeBackup(u"Calvorina.exe", u"Calvorina_31122025 235959 (9).exe"),
            *nucleo::LeNomeBackup(u"Calvorina.exe", u"Calvorina_01012026 000000.exe"));
  EXPECT_EQ(nucleo::LeNomeBackup(u"Calv", u"_01012026 000000.exe"),
            (nucleo::OrdemBackup{20260101000000, 1}));
}

// A previous version that a repair cannot put back (something else stands under its name) is never
// lost track of: its record stays and the run touches nothing.
TEST_F(Diretorios, ReparoImpossivelNaoMexeEmNada) {
  EscreveBytes(servidor_ / "Calvorina.exe", "nova");
  const std::string backup = "Calvorina_01022026 101010.exe";
  EscreveBytes(local_ / backup, "velha");
  EscreveBytes(local_ / "Calvorina.exe.em-andamento", backup + "\n");
  fs::create_directory(local_ / "Calvorina.exe");
  VistaGravada vista;
  const auto conclusao = nucleo::Atualizacao().Executa(Parametros(), vista);
  EXPECT_EQ(conclusao.desfecho, nucleo::Desfecho::Falhou);
  EXPECT_TRUE(plataforma::ParaUtf8(conclusao.texto)
                  .starts_with("A atualização anterior do Calvorina.exe foi interrompida, e não "
                               "foi possível restaurar a versão anterior ("))
      << plataforma::ParaUtf8(conclusao.texto);
  EXPECT_EQ(LeBytes(local_ / backup), "velha");
  EXPECT_EQ(LeBytes(local_ / "Calvorina.exe.em-andamento"), backup + "\n");
  EXPECT_TRUE(fs::is_directory(local_ / "Calvorina.exe"));
  EXPECT_EQ(Entradas(local_), 3u);
}

}  // namespace
