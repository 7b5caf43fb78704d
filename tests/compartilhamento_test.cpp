// The real program against a share that stops answering: the tests' FUSE file system, mounted by
// tests/compartilhamento.sh, between the program and its server directory (under Wine, through
// its Z: drive). The settings give the server two seconds to answer a call.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Compartilhamento.h"
#include "Filhos.h"
#include "Instalacao.h"
#include "Sistema.h"
#include "Temporario.h"
#include "nucleo/diretorio/Backups.h"
#include "plataforma/Assinatura.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Resumo.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPrazo = 2;
// What starting the program itself may take before its deadlines begin to run (Wine's start).
constexpr auto kPartida = 2s;

struct Caso {
  const char* nome;
  // The share's order when the run starts.
  std::string ordem;
  bool executar = false;
  // When the share answers again, from the run's start; nothing: once the run has its log line.
  std::optional<Relogio::duration> liberaApos = std::nullopt;
  // The run's log line is written within this time of its start.
  Relogio::duration ate;
  int codigo;
  // The closing text, where "{servidor}" stands for the server directory.
  std::string texto;
  // Whether the run said, once, that the copy was stalled.
  bool parada = false;
  // Whether the server's file is in place afterwards (otherwise the previous version is).
  bool novo = false;
};

std::ostream& operator<<(std::ostream& saida, const Caso& caso) { return saida << caso.nome; }

std::string NomeDoCaso(const testing::TestParamInfo<Caso>& info) { return info.param.nome; }

const std::vector<Caso>& Casos() {
  static const std::vector<Caso> casos = {
      {.nome = "trava_antes_de_tudo",
       .ordem = "trava",
       .executar = true,
       .ate = kPartida + 1s + std::chrono::seconds(kPrazo),
       .codigo = 2,
       .texto = "O servidor não respondeu em 2 s: {servidor}"},
      {.nome = "trava_no_meio_da_copia",
       .ordem = kParaNoMeio,
       .ate = kPartida + 1s + std::chrono::seconds(6 * kPrazo),
       .codigo = 1,
       .texto = "O servidor parou de responder durante a cópia do Calvorina.exe. A versão anterior "
                "foi mantida.",
       .parada = true},
      {.nome = "cada_chamada_falha_apos_30s",
       .ordem = "bloqueia 30",
       .ate = kPartida + 1s + std::chrono::seconds(kPrazo),
       .codigo = 2,
       .texto = "O servidor não respondeu em 2 s: {servidor}"},
      {.nome = "parada_de_7s",
       .ordem = kParaNoMeio,
       .liberaApos = kPartida + 7s,
       .ate = 60s,
       .codigo = 0,
       .texto = "Arquivo Calvorina.exe Atualizado com sucesso!",
       .parada = true,
       .novo = true},
  };
  return casos;
}

class ServidorQueNaoResponde : public testing::TestWithParam<Caso> {
 protected:
  void SetUp() override {
    if (const auto ausente = Compartilhamento::Ausente()) GTEST_SKIP() << *ausente;
    compartilhamento_.emplace();
  }
  std::optional<Compartilhamento> compartilhamento_;
};

TEST_P(ServidorQueNaoResponde, DesisteNoPrazoEGuardaAVersaoAnterior) {
  const Caso& caso = GetParam();
  Compartilhamento& share = *compartilhamento_;
  const Instalacao inst;
  const auto [servidor, fundo] = share.NovoDiretorio();
  inst.Configura("Calvorina.exe", 0, {}, servidor, kPrazo);
  const std::string novo = ConteudoQuePara();
  EscreveBytes(fundo / "Calvorina.exe", novo);
  const fs::path local = inst.Local() / "Calvorina.exe";
  // With /executar the local program is the helper that writes down that it was started.
  if (caso.executar) {
    fs::copy_file(CaminhoDoAuxiliar("eco"), local);
  } else {
    EscreveBytes(local, "versao velha");
  }
  const std::string velho = LeBytes(local);
  const fs::path eco = inst.Raiz() / "eco.txt";
  std::vector<std::u16string> argumentos = {u"/atualizar", u"/silencioso"};
  if (caso.executar) argumentos.emplace_back(u"/executar");

  share.Ordena(caso.ordem);
  const auto inicio = Relogio::now();
  auto rodando = std::async(std::launch::async, [&] {
    return inst.Roda(argumentos, {{"ATUALIZADOR_ECO", eco.string()}});
  });
  const Liberacao liberacao{share};

  if (caso.liberaApos) {
    std::this_thread::sleep_until(inicio + *caso.liberaApos);
    share.Ordena("passa");
  }
  ASSERT_TRUE(Espera([&] { return !inst.Log().empty(); }, caso.ate))
      << "no closing line in the log after "
      << std::chrono::duration_cast<std::chrono::seconds>(caso.ate).count() << " s";
  if (caso.executar) {
    EXPECT_TRUE(Espera([&] { return fs::exists(eco); }, 1s)) << "the program was not started";
  }
  // While the share may still hold a call of the run: the local copy is whole, the old one or
  // the new one, and no backup is left beside it.
  EXPECT_EQ(LeBytes(local), caso.novo ? novo : velho);
  std::size_t backups = 0;
  for (const auto& item : fs::directory_iterator(inst.Local())) {
    const auto nome = plataforma::DeUtf8(item.path().filename().string());
    if (nucleo::LeNomeBackup(u"Calvorina.exe", nome)) ++backups;
  }
  EXPECT_EQ(backups, caso.novo ? 1u : 0u);

  share.Ordena("passa");
  const Rodada rodada = rodando.get();
  ASSERT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
  std::string texto = caso.texto;
  if (const auto marca = texto.find("{servidor}"); marca != std::string::npos) {
    texto.replace(marca, 10, servidor.string());
  }
  const auto linhas = Linhas(rodada.saida);
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.back(), texto);
  const auto log = inst.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log.back().find("\t" + std::to_string(caso.codigo) + "\t" + texto), std::string::npos)
      << log.back();
  // The silent run says the stall once, as it begins.
  const std::regex parada(
      R"(Atualizando Calvorina\.exe\.\.\. \d+% \(o servidor não responde há 5 s\))");
  std::size_t paradas = 0;
  for (const auto& linha : linhas) paradas += std::regex_match(linha, parada) ? 1 : 0;
  EXPECT_EQ(paradas, caso.parada ? 1u : 0u) << rodada.saida;

  // What the run given up left (a temporary copy that its stuck call held) is the next run's to
  // remove: with the share answering, the next run updates and leaves nothing else behind.
  if (caso.codigo != 0) {
    const Rodada seguinte = inst.Roda({u"/atualizar", u"/silencioso"});
    ASSERT_EQ(seguinte.codigo, std::optional<int>(0)) << seguinte.saida;
    EXPECT_EQ(LeBytes(local), novo);
    EXPECT_EQ(Entradas(inst.Local()), 3u)
        << "the program, its one backup and the record of what it came from";
  }
}

INSTANTIATE_TEST_SUITE_P(Compartilhamento, ServidorQueNaoResponde, testing::ValuesIn(Casos()),
                         NomeDoCaso);

// A digest published beside the program, against a share that damages the copy in transit (one
// byte turned, the size intact) and against digests that change during the copy, as when an
// administrator publishes by hand the program first and its digest after it.
TEST(Compartilhamento, ResumoPublicadoContraOQueChegaDoServidor) {
  if (const auto ausente = Compartilhamento::Ausente()) GTEST_SKIP() << *ausente;
  Compartilhamento share;
  const std::string kMantida = " A versão anterior foi mantida.";
  struct CasoDeResumo {
    const char* nome;
    std::string ordem;
    // The digest when the run starts: the new program's, or the previous one's.
    bool resumoDoNovo;
    // What the digest file becomes while the copy is held a third of the way.
    std::optional<std::string> durante;
    int codigo;
    std::string texto;
  };
  const std::string resumoNovo = "{novo}";
  const CasoDeResumo casos[] = {
      {"copia_danificada_no_caminho", "vira 300000", true, std::nullopt, 1,
       "O Calvorina.exe copiado não confere com o resumo publicado (SHA-256)." + kMantida},
      {"resumo_publicado_depois_do_programa", kParaNoMeio, false, resumoNovo, 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!"},
      {"resumo_trocado_por_outro", kParaNoMeio, false, std::string(64, 'f'), 1,
       "O Calvorina.exe foi alterado no servidor durante a cópia." + kMantida},
  };
  for (const CasoDeResumo& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Instalacao inst;
    const auto [servidor, fundo] = share.NovoDiretorio();
    inst.Configura("Calvorina.exe", 0, {}, servidor, kPrazo);
    const std::string novo = ConteudoQuePara();
    EscreveBytes(fundo / "Calvorina.exe", novo);
    EscreveBytes(inst.Raiz() / "velho", "versao velha");
    const auto resumoDe = [](const fs::path& arquivo) {
      return plataforma::Sha256DoArquivo(arquivo).valor() + "  Calvorina.exe\n";
    };
    const fs::path digest = fundo / "Calvorina.exe.sha256";
    EscreveBytes(digest,
                 resumoDe(caso.resumoDoNovo ? fundo / "Calvorina.exe" : inst.Raiz() / "velho"));
    const fs::path local = inst.Local() / "Calvorina.exe";
    EscreveBytes(local, "versao velha");

    share.Ordena(caso.ordem);
    const Liberacao liberacao{share};
    auto rodando = std::async(std::launch::async, [&] {
      return inst.Roda({u"/atualizar", u"/silencioso"});
    });
    if (caso.durante) {
      const fs::path temporario = inst.Local() / "Calvorina.exe.atualizando";
      EXPECT_TRUE(Espera([&] {
        std::error_code ec;
        return fs::file_size(temporario, ec) >= (std::size_t{1} << 20) && !ec;
      })) << "the copy never reached the share's stall";
      EscreveBytes(digest, *caso.durante == resumoNovo ? resumoDe(fundo / "Calvorina.exe")
                                                       : *caso.durante + "  Calvorina.exe\n");
      share.Ordena("passa");
    }
    const Rodada rodada = rodando.get();
    ASSERT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    const auto linhas = Linhas(rodada.saida);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.back(), caso.texto);
    EXPECT_EQ(LeBytes(local), caso.codigo == 0 ? novo : "versao velha");
    EXPECT_EQ(Entradas(inst.Local()), caso.codigo == 0 ? 3u : 1u)
        << "the program, and after an update its backup and the record of what it came from";
  }
}

// A start through the launcher when the program is current costs the share one look at the server
// file, no more than the least any check can cost: its state taken once, by this program, through
// the same calls (under Wine, Wine's own). A missing file and a missing directory still have their
// own texts.
TEST(Compartilhamento, ProgramaAtualCustaUmaOlhada) {
  if (const auto ausente = Compartilhamento::Ausente()) GTEST_SKIP() << *ausente;
  Compartilhamento share;
  const Instalacao inst;
  const auto [servidor, fundo] = share.NovoDiretorio();
  inst.Configura("Calvorina.exe", 0, {}, servidor, kPrazo);
  EscreveBytes(fundo / "Calvorina.exe", "versao atual");
  const fs::path local = inst.Local() / "Calvorina.exe";
  EscreveBytes(local, "versao atual");
  fs::last_write_time(local, fs::last_write_time(fundo / "Calvorina.exe"));
  const Liberacao liberacao{share};
  share.Ordena("conta");

  share.ZeraChamadas();
  ASSERT_TRUE(plataforma::EstadoDoArquivo(servidor / "Calvorina.exe"));
  const long olhada = share.Chamadas();
  share.ZeraChamadas();
  const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
  const long corrida = share.Chamadas();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(), "O Calvorina.exe já está atualizado.");
  std::printf("share calls: %ld (one look at the file: %ld)\n", corrida, olhada);
  EXPECT_GT(olhada, 0) << "the share counted nothing";
  EXPECT_LE(corrida, olhada);

  // With the administrator's key in the settings, the same once the local directory records the
  // signed publication installed: a current program then needs no statement.
  const auto par = plataforma::GeraParDeChaves();
  ASSERT_TRUE(par);
  const fs::path ini = inst.Raiz() / "Dorvantel.ini";
  const std::string chave = plataforma::codificacao::Base64(par.valor().publicaDer);
  EscreveBytes(ini, LeBytes(ini) + "Chave=" + chave + "\r\n");
  EscreveBytes(inst.Local() / "Calvorina.exe.assinada", chave + " 1797520811\n");
  share.ZeraChamadas();
  const Rodada assinada = inst.Roda({u"/atualizar", u"/silencioso"});
  const long comChave = share.Chamadas();
  ASSERT_EQ(assinada.codigo, std::optional<int>(0)) << assinada.saida;
  EXPECT_EQ(Linhas(assinada.saida).back(), "O Calvorina.exe já está atualizado.");
  std::printf("share calls with the key: %ld\n", comChave);
  EXPECT_LE(comChave, olhada);
  inst.Configura("Calvorina.exe", 0, {}, servidor, kPrazo);

  fs::remove(fundo / "Calvorina.exe");
  const Rodada semArquivo = inst.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(semArquivo.codigo, std::optional<int>(2));
  EXPECT_EQ(Linhas(semArquivo.saida).back(), "Arquivo Calvorina.exe não encontrado no servidor!");
  const fs::path ausente = servidor.parent_path() / "nao-existe";
  inst.Configura("Calvorina.exe", 0, {}, ausente, kPrazo);
  const Rodada semDiretorio = inst.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(semDiretorio.codigo, std::optional<int>(2));
  EXPECT_EQ(Linhas(semDiretorio.saida).back(),
            "Caminho do servidor não encontrado: " + ausente.string());
  EXPECT_EQ(LeBytes(local), "versao atual");
}

}  // namespace
