// The fleet's report, from the real program's /relatorio over logs that every workstation (and
// anyone who may write on the share) wrote: its summary and rows from the standard output, what it
// writes and what it leaves alone, and, where Debian's Chromium is to be had, the page as a real
// browser reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "Filhos.h"
#include "Instalacao.h"
#include "Sistema.h"
#include "Temporario.h"
#include "nucleo/comum/Causas.h"
#include "nucleo/relatorio/Log.h"
#include "plataforma/Plataforma.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string L(const std::string& quando, const std::string& maquina, const std::string& usuario,
              int codigo, const std::string& texto) {
  return quando + "\t" + maquina + "\t" + usuario + "\t" + std::to_string(codigo) + "\t" + texto +
         "\n";
}
std::string L(const std::string& quando, const std::string& maquina, const std::string& usuario,
              int codigo, const std::string& texto, const std::string& versao,
              const std::string& servidor) {
  return quando + "\t" + maquina + "\t" + usuario + "\t" + std::to_string(codigo) + "\t" + texto +
         "\t" + versao + "\t" + servidor + "\n";
}

const std::string kOk = "Arquivo Calvorina.exe Atualizado com sucesso!";
const std::string kAtual = "O Calvorina.exe já está atualizado (versão 2.5.0.0).";
const std::string kFalha =
    "Falha ao copiar o Calvorina.exe: sem espaço. A versão anterior foi mantida.";
const std::string kRecusa = "Arquivo Calvorina.exe não encontrado no servidor!";
const std::string kHostil = "<script>alert('x')</script>";
// A publication refused: nothing was published, and the file it names is not the server's.
const std::string kPublicacaoRecusada =
    "Publicação do Calvorina.exe: a versão 2.4.1.0 é anterior à publicada (2.5.0.0); para voltar "
    "a ela use /voltar. Nada foi feito.";

// A log of several workstations with several runs each, every outcome, lines of five and seven
// columns, a publication, lines that are not the log's, bytes that are not UTF-8, a workstation
// gone quiet and a hostile name.
std::string LogDaFrota() {
  return L("2026-12-01 08:00:00", "EST-01", "ana", 0, kOk) +
         L("2026-12-01 08:00:00", "EST-03", "cid", 0, kOk, "2.4.1.0", "2.4.1.0") +
         L("2026-12-09 07:00:00", "ADM", "root", 0,
           "Publicação do Calvorina.exe: versão 2.5.0.0 publicada (antes: 2.4.1.0) em \\\\srv.",
           "2.5.0.0", "2.5.0.0") +
         L("2026-12-09 08:00:00", "ADM", "root", 2, kPublicacaoRecusada, "2.5.0.0", "2.4.1.0") +
         "uma linha que não é do log\n" + "2026-12-10\tEST-09\tx\t0\ttexto\n" +
         L("2026-12-10 08:00:00", "EST-01", "ana", 0, kAtual, "2.5.0.0", "2.5.0.0") +
         L("2026-12-10 09:00:00", "EST-02", "bia", 0, kOk, "2.5.0.0", "2.5.0.0") +
         L("2026-12-10 09:10:00", "EST-02", "bia", 1, kFalha, "2.5.0.0", "") +
         L("2026-12-10 09:30:00", kHostil, "z\xff\xfe", 2, kRecusa) +
         L("2026-12-08 09:40:00", "EST-04", "dan", 0, kOk, "2.4.1.0", "2.4.1.0") +
         L("2026-12-10 09:50:00", "EST-05", "eva", 0,
           "Arquivo Calvorina.exe Atualizado com sucesso!");
}

// The machine of each of the table's rows, in order, from the report's text.
std::vector<std::string> EstacoesDaTabela(const std::vector<std::string>& linhas) {
  std::vector<std::string> estacoes;
  bool tabela = false;
  for (const auto& linha : linhas) {
    if (linha.starts_with("Estação\tUsuário\tQuando\tResultado\tVersão\tMensagem")) {
      tabela = true;
    } else if (tabela && linha.find('\t') != std::string::npos) {
      estacoes.push_back(linha.substr(0, linha.find('\t')));
    }
  }
  return estacoes;
}

struct Caso {
  const char* nome;
  std::optional<std::string> log;
  std::optional<std::string> anterior = std::nullopt;
  int codigo = 0;
  // The summary, then the machine of each row in order.
  std::string resumo = {};
  std::vector<std::string> estacoes = {};
};

std::ostream& operator<<(std::ostream& saida, const Caso& caso) { return saida << caso.nome; }

std::vector<Caso> Casos() {
  return {
      {"frota",
       LogDaFrota(),
       std::nullopt,
       0,
       "6 estações: 2 na versão 2.5.0.0 (a do servidor), 2 na 2.4.1.0, 2 sem versão; 1 falhou "
       "na última execução; 2 fora da versão do servidor; 1 sem notícias há mais de 7 dias; 2 "
       "linhas ilegíveis.",
       {"EST-02", kHostil, "EST-03", "EST-04", "EST-05", "EST-01"}},
      // The previous part of the log is read first: a workstation's newer line is in the log.
      {"com_o_log_anterior",
       L("2026-12-10 08:00:00", "EST-01", "ana", 0, kAtual, "2.5.0.0", "2.5.0.0"),
       L("2026-12-01 08:00:00", "EST-01", "ana", 1, kFalha, "2.4.1.0", "") +
           L("2026-12-02 08:00:00", "EST-02", "bia", 0, kOk, "2.4.1.0", "2.4.1.0"),
       0,
       "2 estações: 1 na versão 2.5.0.0 (a do servidor), 1 na 2.4.1.0; 1 fora da versão do "
       "servidor; 1 sem notícias há mais de 7 dias.",
       {"EST-02", "EST-01"}},
      {"so_o_log_anterior",
       std::nullopt,
       L("2026-12-02 08:00:00", "EST-02", "bia", 0, kOk),
       0,
       "1 estação: 1 sem versão.",
       {"EST-02"}},
      // What anyone who writes the share may write: lines too long to be the log's (one longer
      // than a piece of the reading), names longer than the systems allow. Each is illegible and
      // costs nothing but its count; the lines around them are read.
      {"linhas_hostis",
       L("2026-12-10 08:00:00", "EST-01", "ana", 0, kOk, "2.5.0.0", "2.5.0.0") +
           L("2026-12-10 08:01:00", "EST-02", "bia", 0, std::string(20 * 1024, 'x')) +
           L("2026-12-10 08:02:00", "EST-03", "cid", 0, std::string(300 * 1024, 'y')) +
           L("2026-12-10 08:03:00", std::string(64, 'M'), "dan", 0, kOk) +
           L("2026-12-10 08:04:00", "EST-04", std::string(257, 'u'), 0, kOk) +
           L("2026-12-10 08:05:00", std::string(63, 'M'), std::string(256, 'u'), 0, kOk, "2.5.0.0",
             "2.5.0.0") +
           L("2026-12-10 08:06:00", "EST-05", "eva", 0, kOk, "2.5.0.0", "2.5.0.0") +
           "2026-12-10 08:07:00\tEST-06\tfim\t0\t" + std::string(40 * 1024, 'z'),
       std::nullopt,
       0,
       "3 estações: 3 na versão 2.5.0.0 (a do servidor); 5 linhas ilegíveis.",
       {"EST-01", "EST-05", std::string(63, 'M')}},
      // A program updated, or current, that then did not start: among those that need a look.
      {"inicio_falhou",
       L("2026-12-10 08:00:00", "EST-01", "ana", 0, kOk, "2.5.0.0", "2.5.0.0") +
           L("2026-12-10 08:01:00", "EST-02", "bia", 1,
             kOk + " Não foi possível iniciar o Calvorina.exe: negado", "2.5.0.0", "2.5.0.0") +
           L("2026-12-10 08:02:00", "EST-03", "cid", 1,
             kAtual + " Não foi possível iniciar o Calvorina.exe: negado", "2.5.0.0", "2.5.0.0"),
       std::nullopt,
       0,
       "3 estações: 3 na versão 2.5.0.0 (a do servidor); 2 falharam na última execução.",
       {"EST-02", "EST-03", "EST-01"}},
      // The server's version after a refused publication is still the one in place.
      {"publicacao_recusada",
       L("2026-12-10 07:00:00", "EST-02", "bia", 0, kOk, "2.4.1.0", "2.4.1.0") +
           L("2026-12-10 08:00:00", "EST-01", "ana", 0, kOk, "2.5.0.0", "2.5.0.0") +
           L("2026-12-10 09:00:00", "ADM", "root", 0,
             "Publicação do Calvorina.exe: versão 2.5.0.0 publicada em \\\\srv.", "2.5.0.0",
             "2.5.0.0") +
           L("2026-12-10 10:00:00", "ADM", "root", 2, kPublicacaoRecusada, "2.5.0.0", "2.4.1.0"),
       std::nullopt,
       0,
       "2 estações: 1 na versão 2.5.0.0 (a do servidor), 1 na 2.4.1.0; 1 fora da versão do "
       "servidor.",
       {"EST-02", "EST-01"}},
      {"sem_log", std::nullopt, std::nullopt, 2},
  };
}

class Relatorio : public testing::TestWithParam<Caso> {};

TEST_P(Relatorio, ResumoELinhasNaOrdem) {
  const Caso& caso = GetParam();
  const Instalacao inst;
  if (caso.log) EscreveBytes(inst.Log_(), *caso.log);
  if (caso.anterior) EscreveBytes(inst.Raiz() / "Atualizador.log.1", *caso.anterior);
  // What is there besides the program, and the logs' bytes.
  const auto estado = [&] {
    std::vector<std::string> nomes;
    for (const auto& item : fs::directory_iterator(inst.Raiz())) {
      nomes.push_back(item.path().filename().string());
    }
    std::sort(nomes.begin(), nomes.end());
    std::erase(nomes, "Atualizador.html");
    return std::tuple(nomes, LeBytes(inst.Log_()), LeBytes(inst.Raiz() / "Atualizador.log.1"));
  };
  const auto antes = estado();
  const Rodada rodada = inst.Roda({u"/relatorio"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
  const auto linhas = Linhas(rodada.saida);
  ASSERT_FALSE(linhas.empty());
  const fs::path pagina = inst.Raiz() / "Atualizador.html";
  if (caso.codigo != 0) {
    EXPECT_TRUE(linhas.back().starts_with("Não há log para o relatório em ")) << linhas.back();
    EXPECT_NE(linhas.back().find("Atualizador.log"), std::string::npos) << linhas.back();
    EXPECT_FALSE(fs::exists(pagina));
    return;
  }
  EXPECT_EQ(linhas.front(), caso.resumo);
  EXPECT_EQ(EstacoesDaTabela(linhas), caso.estacoes);
  EXPECT_TRUE(fs::exists(pagina));
  // It reads the log and writes nothing to it.
  EXPECT_TRUE(estado() == antes) << "the report changed what was there";
}

INSTANTIATE_TEST_SUITE_P(Relatorio, Relatorio, testing::ValuesIn(Casos()),
                         [](const auto& p) { return std::string(p.param.nome); });

// Runs refused for the signature of what the server held count over the whole log, not only each
// workstation's newest line: a line of their own, before everything else, and at the page's top.
TEST(Relatorio, RecusasPorAssinaturaEmTodoOLog) {
  const Instalacao inst;
  const std::string semAssinatura =
      "A publicação do Calvorina.exe no servidor não tem a assinatura da chave das "
      "configurações. Nada foi feito.";
  const std::string anterior =
      "A publicação do Calvorina.exe no servidor (número 10) é anterior à já instalada (número "
      "20). Nada foi feito.";
  EscreveBytes(inst.Log_(),
               L("2026-12-10 07:00:00", "EST-01", "ana", 2, semAssinatura, "2.5.0.0", "") +
                   L("2026-12-10 08:00:00", "EST-01", "ana", 0, kAtual, "2.5.0.0", "2.5.0.0") +
                   L("2026-12-10 08:30:00", "EST-02", "bia", 2, anterior, "2.5.0.0", "") +
                   L("2026-12-10 09:00:00", "EST-02", "bia", 2, semAssinatura, "2.5.0.0", "") +
                   // A failure of another kind, and a workstation's text that only looks alike.
                   L("2026-12-10 09:10:00", "EST-03", "cid", 1, kFalha, "2.5.0.0", "") +
                   L("2026-12-10 09:20:00", "EST-04", "dan", 0, kOk + " " + semAssinatura,
                     "2.5.0.0", "2.5.0.0"));
  const fs::path pagina = inst.Raiz() / "frota.html";
  const Rodada rodada = inst.Roda({u"/relatorio", plataforma::TextoDeCaminho(pagina)});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  const std::string alarme =
      "3 recusas por assinatura, de 2 estações; a última em 2026-12-10 09:00:00, em EST-02: " +
      semAssinatura;
  const auto linhas = Linhas(rodada.saida);
  ASSERT_GE(linhas.size(), 2u);
  EXPECT_EQ(linhas[1], alarme) << rodada.saida;
  EXPECT_NE(LeBytes(pagina).find("<p class=\"alarme\">" + alarme + "</p>"), std::string::npos);
  // Without any, no such line.
  EscreveBytes(inst.Log_(), L("2026-12-10 09:10:00", "EST-03", "cid", 1, kFalha, "2.5.0.0", ""));
  const Rodada limpa = inst.Roda({u"/relatorio", plataforma::TextoDeCaminho(pagina)});
  EXPECT_EQ(limpa.saida.find("por assinatura"), std::string::npos) << limpa.saida;
  EXPECT_EQ(LeBytes(pagina).find("class=\"alarme\""), std::string::npos);
}

// The alarm counts by the log's own words, as the program writes its lines: every word of a
// writer's refusal, none of the others (however alike their sentence), and the last refusal's
// machine and text, whoever wrote them, escaped on the page.
TEST(Relatorio, AlarmePelasPalavrasDoLog) {
  namespace causa = nucleo::causa;
  const Instalacao inst;
  const std::string semAssinatura =
      "A publicação do Calvorina.exe no servidor não tem a assinatura da chave das "
      "configurações. Nada foi feito.";
  struct Linha {
    int minuto;
    const char* maquina;
    int codigo;
    std::string texto;
    std::string_view causa;
  };
  const Linha linhas[] = {
      {1, "EST-01", 2, "qualquer texto", causa::kRecusadoAssinatura},
      {2, "EST-02", 1, "outro texto", causa::kCopiaNaoConfere},
      // Neither is a writer's: an expired publication, a clock ahead.
      {3, "EST-03", 2, "vencida", causa::kRecusadoValidade},
      {4, "EST-04", 2, "no futuro", causa::kRecusadoData},
      // A sentence alike, with a word of its own.
      {5, "EST-05", 2, semAssinatura, causa::kRecusado},
      {6, "EST<b>&6", 2, "<script>alert(1)</script>", causa::kRecusadoAssinatura},
  };
  std::string log;
  for (const Linha& l : linhas) {
    log += nucleo::LinhaDoLog({2026, 12, 10, 9, l.minuto, 0}, plataforma::DeUtf8(l.maquina), u"ana",
                              l.codigo, plataforma::DeUtf8(l.texto), u"2.5.0.0", u"", l.causa);
  }
  EscreveBytes(inst.Log_(), log);
  const fs::path pagina = inst.Raiz() / "frota.html";
  const Rodada rodada = inst.Roda({u"/relatorio", plataforma::TextoDeCaminho(pagina)});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  const auto saida = Linhas(rodada.saida);
  ASSERT_GE(saida.size(), 3u) << rodada.saida;
  EXPECT_EQ(saida[1],
            "3 recusas por assinatura, de 3 estações; a última em 2026-12-10 09:06:00, em "
            "EST<b>&6: <script>alert(1)</script>")
      << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida,
                     "1 recusa por publicação vencida: renove a assinatura com /publicar … "
                     "/assinar."))
      << rodada.saida;
  const std::string html = LeBytes(pagina);
  EXPECT_NE(html.find("<p class=\"alarme\">3 recusas por assinatura, de 3 estações; a última em "
                      "2026-12-10 09:06:00, em EST&lt;b&gt;&amp;6: "
                      "&lt;script&gt;alert(1)&lt;/script&gt;</p>"),
            std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
}

// What each row says, in the text the standard output carries.
TEST(Relatorio, CadaLinhaDizOResultadoEAVersao) {
  const Instalacao inst;
  EscreveBytes(inst.Log_(), LogDaFrota());
  const Rodada rodada = inst.Roda({u"/relatorio", u"/silencioso"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  const auto linhas = Linhas(rodada.saida);
  const auto tem = [&](const std::string& esperada) {
    return std::find(linhas.begin(), linhas.end(), esperada) != linhas.end();
  };
  EXPECT_TRUE(
      tem("Última publicação: versão 2.5.0.0, em 2026-12-09 07:00:00, de ADM por root: "
          "Publicação do Calvorina.exe: versão 2.5.0.0 publicada (antes: 2.4.1.0) em "
          "\\\\srv."))
      << rodada.saida;
  EXPECT_TRUE(tem("EST-02\tbia\t2026-12-10 09:10:00\tFalhou\t2.5.0.0\t" + kFalha)) << rodada.saida;
  EXPECT_TRUE(
      tem(kHostil + "\tz\xEF\xBF\xBD\xEF\xBF\xBD\t2026-12-10 09:30:00\tNada feito\t\t" + kRecusa))
      << rodada.saida;
  EXPECT_TRUE(
      tem("EST-03\tcid\t2026-12-01 08:00:00 (sem notícias)\tVersão anterior à do "
          "servidor\t2.4.1.0\t" +
          kOk))
      << rodada.saida;
  EXPECT_TRUE(tem("EST-01\tana\t2026-12-10 08:00:00\tJá atualizado\t2.5.0.0\t" + kAtual))
      << rodada.saida;
  // An update that stands, its program not started.
  EscreveBytes(inst.Log_(),
               L("2026-12-10 08:01:00", "EST-02", "bia", 1,
                 kOk + " Não foi possível iniciar o Calvorina.exe: negado", "2.5.0.0", "2.5.0.0"));
  const Rodada outra = inst.Roda({u"/relatorio", u"/silencioso"});
  EXPECT_TRUE(
      Contem(outra.saida, "EST-02\tbia\t2026-12-10 08:01:00\tAtualizado, não iniciou\t2.5.0.0\t" +
                              kOk + " Não foi possível iniciar o Calvorina.exe: negado"))
      << outra.saida;
}

// Thousands of workstations, each with an older failure and a newer success, their lines
// interleaved: one row each, the newest line's.
TEST(Relatorio, MilharesDeEstacoesUmaLinhaCada) {
  const Instalacao inst;
  constexpr int kEstacoes = 2500;
  std::string log;
  for (const char* quando : {"2026-12-10 08:00:00", "2026-12-10 09:00:00"}) {
    for (int i = 0; i < kEstacoes; ++i) {
      const bool nova = quando[12] == '9';
      log += L(quando, "EST-" + std::to_string((i * 7919) % kEstacoes), "u", nova ? 0 : 1,
               nova ? kOk : kFalha, nova ? "2.5.0.0" : "2.4.1.0", nova ? "2.5.0.0" : "");
    }
  }
  EscreveBytes(inst.Log_(), log);
  const Rodada rodada = inst.Roda({u"/relatorio"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida.substr(0, 2000);
  const auto linhas = Linhas(rodada.saida);
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.front(), "2500 estações: 2500 na versão 2.5.0.0 (a do servidor).");
}

// A log large enough to be read in parts at once reads as one: each workstation's row is its last
// line wherever the parts were cut, and the alarm counts from the last publication, which stands
// in a part after the refusals before it.
TEST(Relatorio, LogEmPartesLidoComoUm) {
  const Instalacao inst;
  constexpr int kEstacoes = 3000;
  const std::string recusa =
      "O Calvorina.exe no servidor não tem publicação assinada. Nada foi feito.";
  std::string log;
  int rodada = 0;
  const auto volta = [&](int codigo, const std::string& texto) {
    for (int i = 0; i < kEstacoes; ++i) {
      log += L("2026-12-10 08:00:00", "EST-" + std::to_string((i * 7919) % kEstacoes), "u", codigo,
               texto + " " + std::to_string(rodada), "2.5.0.0", "2.5.0.0");
    }
    ++rodada;
  };
  // Refusals all through the first half, then a publication, then two more.
  while (log.size() < (std::size_t{12} << 20)) volta(2, recusa);
  const int antes = rodada * kEstacoes;
  log += L("2026-12-10 08:00:00", "ADM", "root", 0, "Publicação do Calvorina.exe: versão 2.5.0.0",
           "2.5.0.0", "2.5.0.0");
  log += L("2026-12-10 08:00:00", "EST-1", "u", 2, recusa, "2.5.0.0", "");
  log += L("2026-12-10 08:00:00", "EST-2", "u", 2, recusa, "2.5.0.0", "");
  while (log.size() < (std::size_t{26} << 20)) volta(0, kOk);
  EscreveBytes(inst.Log_(), log);
  const Rodada relatorio = inst.Roda({u"/relatorio"});
  ASSERT_EQ(relatorio.codigo, std::optional<int>(0)) << relatorio.saida.substr(0, 2000);
  const auto linhas = Linhas(relatorio.saida);
  ASSERT_GE(linhas.size(), 4u);
  EXPECT_EQ(linhas[0], std::to_string(kEstacoes) + " estações: " + std::to_string(kEstacoes) +
                           " na versão 2.5.0.0 (a do servidor).");
  EXPECT_EQ(linhas[1],
            "2 recusas por assinatura, de 2 estações; a última em 2026-12-10 "
            "08:00:00, em EST-2: " +
                recusa);
  EXPECT_EQ(linhas[2], std::to_string(antes) +
                           " recusas por assinatura antes da última "
                           "publicação.");
  // Every row the last round's.
  const std::string ultima = kOk + " " + std::to_string(rodada - 1);
  std::size_t linhasDaTabela = 0;
  for (const auto& linha : linhas) {
    if (!linha.starts_with("EST-")) continue;
    ++linhasDaTabela;
    EXPECT_TRUE(linha.ends_with("\t" + ultima)) << linha;
  }
  EXPECT_EQ(linhasDaTabela, static_cast<std::size_t>(kEstacoes));
}

// A log past the size at which a run would rotate it is read whole, and stays as it is; the page
// goes where it is asked to.
TEST(Relatorio, LogGrandeNaoRodaEPaginaOndePedida) {
  const Instalacao inst;
  std::string log;
  while (log.size() <= nucleo::kLimiteLog) {
    log += L("2026-12-10 08:00:00", "EST-" + std::to_string(log.size() % 500), "u", 0, kOk,
             "2.5.0.0", "2.5.0.0");
  }
  EscreveBytes(inst.Log_(), log);
  const fs::path pagina = inst.Raiz() / "frota.html";
  const Rodada rodada = inst.Roda({u"/relatorio", plataforma::TextoDeCaminho(pagina)});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(LeBytes(inst.Log_()) == log);
  EXPECT_FALSE(fs::exists(inst.Raiz() / "Atualizador.log.1"));
  EXPECT_TRUE(LeBytes(pagina).starts_with("<!DOCTYPE html>"));
  EXPECT_FALSE(fs::exists(inst.Raiz() / "Atualizador.html"));
}

// Lines as the runs write them (the log's own writer, and its words for how each run ended), with
// closing texts that say nothing a reader could match: the report goes by the log's order and by
// those words alone.
TEST(Relatorio, PelaOrdemDoLogEPelasCausas) {
  namespace causa = nucleo::causa;
  const auto linha = [](const std::string& quando, const std::string& maquina, int codigo,
                        std::string_view c, const std::string& versao = "2.0.0.0",
                        const std::string& servidor = "2.0.0.0") {
    plataforma::DataHora d;
    std::sscanf(quando.c_str(), "%d-%d-%d %d:%d:%d", &d.ano, &d.mes, &d.dia, &d.hora, &d.minuto,
                &d.segundo);
    return nucleo::LinhaDoLog(d, plataforma::DeUtf8(maquina), u"u", codigo,
                              u"texto de " + plataforma::DeUtf8(maquina),
                              plataforma::DeUtf8(versao), plataforma::DeUtf8(servidor), c);
  };
  const std::string publicacao =
      linha("2026-12-10 08:00:00", "ADM", 0, causa::kPublicado, "2.0.0.0", "2.0.0.0");
  struct CasoDaOrdem {
    const char* nome;
    std::string log;
    // Lines the report prints, each whole; the rows' machines in order.
    std::vector<std::string> linhas;
    std::vector<std::string> estacoes;
  };
  const CasoDaOrdem casos[] = {
      // Its clock two days ahead, then set right: its last line is its row, and the server's
      // version is the one published after its wrong line.
      {"relogio_adiantado",
       linha("2026-12-12 08:00:00", "EST-01", 0, causa::kAtualizado, "1.0.0.0", "1.0.0.0") +
           publicacao + linha("2026-12-10 09:00:00", "EST-01", 0, causa::kAtualizado) +
           linha("2026-12-10 09:05:00", "EST-02", 0, causa::kAtual),
       {"2 estações: 2 na versão 2.0.0.0 (a do servidor); 1 com o relógio adiantado.",
        "Última publicação: versão 2.0.0.0, em 2026-12-10 08:00:00, de ADM por u: texto de ADM",
        "EST-01\tu\t2026-12-10 09:00:00 (relógio adiantado)\tAtualizado\t2.0.0.0\ttexto de "
        "EST-01",
        "EST-02\tu\t2026-12-10 09:05:00\tJá atualizado\t2.0.0.0\ttexto de EST-02"},
       {"EST-01", "EST-02"}},
      // A run that ended well on a version older than the server's needs a look.
      {"versao_anterior",
       linha("2026-12-10 07:00:00", "EST-01", 0, causa::kAtual, "1.0.0.0", "1.0.0.0") + publicacao +
           linha("2026-12-10 09:00:00", "EST-02", 0, causa::kAtualizado),
       {"2 estações: 1 na versão 2.0.0.0 (a do servidor), 1 na 1.0.0.0; 1 fora da versão do "
        "servidor.",
        "EST-01\tu\t2026-12-10 07:00:00\tVersão anterior à do servidor\t1.0.0.0\ttexto de "
        "EST-01"},
       {"EST-01", "EST-02"}},
      // The administrator's publications, failed or refused, are never workstations; a refused one
      // is not the last publication.
      {"publicacoes_que_falharam",
       publicacao + linha("2026-12-10 09:00:00", "EST-01", 0, causa::kAtualizado) +
           linha("2026-12-10 10:00:00", "ADM", 2, causa::kPublicacaoRecusada, "", "") +
           linha("2026-12-10 11:00:00", "ADM2", 1, causa::kPublicacaoFalhou),
       {"1 estação: 1 na versão 2.0.0.0 (a do servidor).",
        "Última publicação: versão 2.0.0.0, em 2026-12-10 11:00:00, de ADM2 por u (falhou): texto "
        "de ADM2"},
       {"EST-01"}},
      // The writer's alarm counts what came after the last publication; what came before it, and
      // the expired publications, are lines of their own.
      {"recusas_antes_e_depois",
       linha("2026-12-10 07:00:00", "EST-01", 2, causa::kRecusadoAssinatura) +
           linha("2026-12-10 07:30:00", "EST-02", 1, causa::kCopiaNaoConfere) + publicacao +
           linha("2026-12-10 09:00:00", "EST-01", 2, causa::kRecusadoAssinatura) +
           linha("2026-12-10 09:10:00", "EST-03", 1, causa::kCopiaNaoConfere) +
           linha("2026-12-10 09:20:00", "EST-02", 2, causa::kRecusadoValidade),
       {"2 recusas por assinatura, de 2 estações; a última em 2026-12-10 09:10:00, em EST-03: "
        "texto de EST-03",
        "1 recusa por publicação vencida: renove a assinatura com /publicar … /assinar.",
        "2 recusas por assinatura antes da última publicação."},
       {"EST-03", "EST-01", "EST-02"}},
      {"so_vencidas",
       publicacao + linha("2026-12-10 09:20:00", "EST-02", 2, causa::kRecusadoValidade),
       {"1 recusa por publicação vencida: renove a assinatura com /publicar … /assinar."},
       {"EST-02"}},
  };
  for (const CasoDaOrdem& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Instalacao inst;
    EscreveBytes(inst.Log_(), caso.log);
    const Rodada rodada = inst.Roda({u"/relatorio"});
    ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    const auto linhas = Linhas(rodada.saida);
    for (const auto& esperada : caso.linhas) {
      EXPECT_NE(std::find(linhas.begin(), linhas.end(), esperada), linhas.end()) << esperada << "\n"
                                                                                 << rodada.saida;
    }
    EXPECT_EQ(EstacoesDaTabela(linhas), caso.estacoes) << rodada.saida;
    // Only the alarm's case has one.
    EXPECT_EQ(rodada.saida.find(" por assinatura, de ") != std::string::npos,
              caso.nome == std::string("recusas_antes_e_depois"))
        << rodada.saida;
  }
}

// The page in a real browser: the rows in their order and the summary in the DOM, the hostile
// name a text node, and no script element at all.
TEST(Relatorio, PaginaNumNavegadorDeVerdade) {
  if (EmWindows()) GTEST_SKIP() << "the browser runs in the Linux lane";
  const char* chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "Debian's chromium is not installed";
  const Instalacao inst;
  EscreveBytes(inst.Log_(), LogDaFrota());
  const Rodada rodada = inst.Roda({u"/relatorio"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  const DiretorioTemporario perfil;
  std::vector<std::u16string> argumentos = {
      u"--headless",
      u"--disable-gpu",
      u"--no-first-run",
      u"--disable-background-networking",
      u"--disable-component-update",
      u"--disable-sync",
      u"--user-data-dir=" + plataforma::TextoDeCaminho(perfil.caminho()),
      u"--dump-dom",
      u"file://" + plataforma::TextoDeCaminho(inst.Raiz() / "Atualizador.html")};
  // Chromium refuses to start as root without this; the tests run as root on a fresh machine.
  if (UsuarioComum()) argumentos.insert(argumentos.begin(), u"--no-sandbox");
  const Rodada navegador = Roda(chromium, argumentos, {}, 90s);
  ASSERT_EQ(navegador.codigo, std::optional<int>(0)) << navegador.saida;
  const std::string& dom = navegador.saida;
  EXPECT_EQ(dom.find("<script"), std::string::npos) << "the DOM has a script element";
  EXPECT_NE(dom.find("&lt;script&gt;alert('x')&lt;/script&gt;"), std::string::npos)
      << "the hostile name is not a text node";
  EXPECT_NE(dom.find("6 estações: 2 na versão 2.5.0.0 (a do servidor)"), std::string::npos);
  std::vector<std::string> ordem;
  const std::regex linha(R"(<tr class="[^"]*"><td>([^<]*)</td>)");
  for (auto i = std::sregex_iterator(dom.begin(), dom.end(), linha); i != std::sregex_iterator();
       ++i) {
    ordem.push_back((*i)[1]);
  }
  EXPECT_EQ(ordem, (std::vector<std::string>{"EST-02", "&lt;script&gt;alert('x')&lt;/script&gt;",
                                             "EST-03", "EST-04", "EST-05", "EST-01"}));
  // What it is the report of, and when it was made; the rows off the server's version marked.
  EXPECT_NE(dom.find("<title>Estações e versões do Calvorina.exe</title>"), std::string::npos);
  EXPECT_NE(dom.find("<h1>Estações e versões do Calvorina.exe</h1>"), std::string::npos);
  const std::regex origem(
      "<p class=\"origem\">Servidor: " +
      std::regex_replace(inst.Servidor().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
      R"(\. Log: .*Atualizador\.log\. Relatório feito em \d{4}-\d\d-\d\d )"
      R"(\d\d:\d\d:\d\d\.</p>)");
  EXPECT_TRUE(std::regex_search(dom, origem)) << dom.substr(0, 1500);
  EXPECT_NE(dom.find("<tr class=\"fora-da-versao sem-noticias\"><td>EST-03</td>"),
            std::string::npos);
  EXPECT_NE(dom.find("<tr class=\"fora-da-versao\"><td>EST-04</td>"), std::string::npos);
}

}  // namespace
