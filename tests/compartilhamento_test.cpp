// The real program against a share that stops answering: the tests' FUSE file system, mounted by
// tests/compartilhamento.sh, between the program and its server directory (under Wine, through
// its Z: drive). The settings give the server two seconds to answer a call.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Backups.h"
#include "Compartilhamento.h"
#include "Filhos.h"
#include "Instalacao.h"
#include "Plataforma.h"
#include "Sistema.h"
#include "Temporario.h"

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
  std::string novo(kTamanhoQuePara, '\0');
  for (std::size_t i = 0; i < novo.size(); ++i) novo[i] = static_cast<char>('a' + i % 26);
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
    EXPECT_EQ(Entradas(inst.Local()), 2u) << "the program and its one backup";
  }
}

INSTANTIATE_TEST_SUITE_P(Compartilhamento, ServidorQueNaoResponde, testing::ValuesIn(Casos()),
                         NomeDoCaso);

}  // namespace
