// The real program started from its command line, as login scripts and shortcuts start it, on real
// files: its exit codes, what it leaves in the local directory, its log and its standard output.
// On Linux it runs with no display at all; under Wine, with none either.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "Falhas.h"
#include "Filhos.h"
#include "Instalacao.h"
#include "Sistema.h"
#include "Temporario.h"
#include "Versoes.h"
#include "nucleo/atualizacao/Atualizacao.h"
#include "nucleo/atualizacao/Instancias.h"
#include "nucleo/comandos/Desassistida.h"
#include "nucleo/comum/Causas.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Resumo.h"
#include "plataforma/Trava.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace causa = nucleo::causa;

std::vector<std::string> Colunas(const std::string& linha) {
  std::vector<std::string> colunas;
  std::size_t inicio = 0;
  for (std::size_t tab; (tab = linha.find('\t', inicio)) != std::string::npos; inicio = tab + 1) {
    colunas.push_back(linha.substr(inicio, tab - inicio));
  }
  colunas.push_back(linha.substr(inicio));
  return colunas;
}

// Checks one log line: its columns, its exit code and its text, and the word for how it ended
// where one is given.
void ConfereLinhaDoLog(const std::string& linha, int codigo, const std::string& texto,
                       std::string_view causa = {}) {
  const auto colunas = Colunas(linha);
  ASSERT_EQ(colunas.size(), 8u) << linha;
  if (!causa.empty()) {
    EXPECT_EQ(colunas[7], causa) << linha;
  }
  const std::string& data = colunas[0];
  EXPECT_EQ(data.size(), 19u) << data;
  EXPECT_TRUE(data.size() == 19 && data[4] == '-' && data[7] == '-' && data[10] == ' ' &&
              data[13] == ':' && data[16] == ':')
      << data;
  EXPECT_EQ(colunas[1], MaquinaDoSistema());
  EXPECT_EQ(colunas[2], UsuarioDoSistema());
  EXPECT_EQ(colunas[3], std::to_string(codigo));
  EXPECT_TRUE(CasaComMotivo(colunas[4], texto)) << colunas[4];
}

enum class Preparo { Nada, CopiaInterrompida, LogEhDiretorio, LogGrande };
// What the local directory holds after the run: what it held, or the server's file in place of
// the local copy with the local copy kept as one backup.
enum class Local { Intacto, Novo };

struct Caso {
  const char* nome;
  std::vector<std::u16string> argumentos = {u"/atualizar", u"/silencioso"};
  std::optional<std::string> noServidor = std::string("versao nova");
  std::optional<std::string> noLocal = std::string("versao velha");
  // The local copy's time, against the server file's.
  std::chrono::seconds diferenca = -3600s;
  // Both copies are the sleeping helper, and the local one runs.
  bool rodando = false;
  // The server's file is the helper that writes down how it was started.
  bool eco = false;
  // With `rodando`: whether the running helper is still running after the run.
  std::optional<bool> segueAberto = std::nullopt;
  std::string arquivo = "Calvorina.exe";
  Preparo preparo = Preparo::Nada;

  int codigo = 0;
  Local local = Local::Novo;
  // The closing text, in the log and as the last line of the standard output; where what
  // followed the run added to it, the output's last line is that addition alone (`acrescimo`),
  // after the run's own text said once.
  std::string texto;
  bool naSaida = true;
  std::string acrescimo = {};
  // Whether it is a run, which the log records: a refused command line is none.
  bool registra = true;
  // The log's word for how it ended.
  std::string_view causa = {};
};

std::ostream& operator<<(std::ostream& saida, const Caso& caso) { return saida << caso.nome; }

const std::string kSucesso = "Arquivo Calvorina.exe Atualizado com sucesso!";
const std::string kAtual = "O Calvorina.exe já está atualizado.";
// Arguments that a naive quoting would break.
const std::vector<std::u16string> kArgumentos = {
    u"simples", u"com branco", u"aspas\"no meio", u"C:\\barra no fim\\", u"", u"-x"};

std::vector<std::u16string> ComArgumentos(std::vector<std::u16string> opcoes) {
  opcoes.push_back(u"--");
  opcoes.insert(opcoes.end(), kArgumentos.begin(), kArgumentos.end());
  return opcoes;
}

std::vector<Caso> Casos() {
  std::vector<Caso> c;
  c.push_back({.nome = "atualizado", .texto = kSucesso, .causa = causa::kAtualizado});
  c.push_back({.nome = "ja_atualizado",
               .diferenca = 0s,
               .rodando = true,
               .local = Local::Intacto,
               .texto = kAtual,
               .causa = causa::kAtual});
  c.push_back({.nome = "horario_dentro_da_folga",
               .noLocal = std::string("versao nova"),
               .diferenca = 1s,
               .local = Local::Intacto,
               .texto = kAtual,
               .causa = causa::kAtual});
  c.push_back({.nome = "mesmo_tamanho_outro_horario",
               .noLocal = std::string("versao velh"),
               .diferenca = -10s,
               .texto = kSucesso});
  c.push_back({.nome = "sem_copia_local",
               .noLocal = std::nullopt,
               .texto = kSucesso,
               .causa = causa::kAtualizado});
  c.push_back({.nome = "servidor_sem_o_arquivo",
               .noServidor = std::nullopt,
               .codigo = 2,
               .local = Local::Intacto,
               .texto = "Arquivo Calvorina.exe não encontrado no servidor!",
               .causa = causa::kRecusado});
  c.push_back({.nome = "nome_recusado_nas_configuracoes",
               .arquivo = "Calv|orina.exe",
               .codigo = 2,
               .local = Local::Intacto,
               .texto = "A chave Arquivo da seção [Parametro] de {motivo} não é um nome de "
                        "arquivo válido: Calv|orina.exe.",
               .causa = causa::kRecusado});
  c.push_back({.nome = "opcao_desconhecida",
               .argumentos = {u"/atualizar", u"/naoexiste"},
               .codigo = 2,
               .local = Local::Intacto,
               .texto = "Opção desconhecida: /naoexiste. Use /? para ver as opções.",
               .naSaida = false,
               .registra = false});
  c.push_back({.nome = "silencioso_sem_atualizar",
               .argumentos = {u"-SILENCIOSO"},
               .codigo = 2,
               .local = Local::Intacto,
               .texto = "A opção -SILENCIOSO só pode ser usada com /atualizar, /publicar, /voltar, "
                        "/versoes ou /relatorio.",
               .naSaida = false,
               .registra = false});
  c.push_back({.nome = "copia_interrompida",
               .noServidor = std::string(4 << 20, 'n'),
               .preparo = Preparo::CopiaInterrompida,
               .codigo = 1,
               .local = Local::Intacto,
               .texto = "Falha ao copiar o Calvorina.exe: {motivo}. A versão anterior foi mantida.",
               .causa = causa::kFalhou});
  c.push_back({.nome = "executar",
               .argumentos = ComArgumentos({u"--Atualizar", u"-silencioso", u"/EXECUTAR"}),
               .noLocal = std::nullopt,
               .eco = true,
               .texto = kSucesso});
  // With /executar, a program that was not started is exit 3 whatever the run did: whoever asked
  // for it has none running.
  c.push_back({.nome = "executar_sem_programa",
               .argumentos = ComArgumentos({u"/atualizar", u"/silencioso", u"/executar"}),
               .noServidor = std::nullopt,
               .noLocal = std::nullopt,
               .codigo = 3,
               .local = Local::Intacto,
               .texto = "Arquivo Calvorina.exe não encontrado no servidor!",
               .causa = causa::kRecusado});
  // A program in use is left running, and the new version is in place for its next start; with
  // /fechar it is ended first, as the window's button does.
  c.push_back({.nome = "programa_aberto_segue_aberto",
               .rodando = true,
               .segueAberto = true,
               .texto = kSucesso});
  c.push_back({.nome = "programa_aberto_com_fechar",
               .argumentos = {u"/atualizar", u"/silencioso", u"/fechar"},
               .rodando = true,
               .segueAberto = false,
               .texto = kSucesso});
  // Why the run failed stays in the closing text when the program then cannot be started either.
  c.push_back({.nome = "copia_falha_e_inicio_falha",
               .argumentos = {u"/atualizar", u"/silencioso", u"/executar"},
               .noServidor = std::string(4 << 20, 'n'),
               .preparo = Preparo::CopiaInterrompida,
               .codigo = 3,
               .local = Local::Intacto,
               .texto = "Falha ao copiar o Calvorina.exe: {motivo}. A versão anterior foi mantida. "
                        "Não foi possível iniciar o Calvorina.exe: {motivo}",
               .acrescimo = "Não foi possível iniciar o Calvorina.exe: {motivo}",
               .causa = causa::kFalhou});
  // An update whose program then cannot start stands, and says both.
  c.push_back({.nome = "atualiza_e_inicio_falha",
               .argumentos = ComArgumentos({u"/atualizar", u"/silencioso", u"/executar"}),
               .codigo = 3,
               .texto = kSucesso + " Não foi possível iniciar o Calvorina.exe: {motivo}",
               .acrescimo = "Não foi possível iniciar o Calvorina.exe: {motivo}",
               .causa = causa::kAtualizadoSemInicio});
  c.push_back({.nome = "log_impossivel", .preparo = Preparo::LogEhDiretorio, .texto = kSucesso});
  c.push_back({.nome = "log_grande_roda", .preparo = Preparo::LogGrande, .texto = kSucesso});
  return c;
}

class Desassistida : public testing::TestWithParam<Caso> {};

TEST_P(Desassistida, CodigoDiretorioELog) {
  const Caso& caso = GetParam();
  const Instalacao inst;
  inst.Configura(caso.arquivo);
  const fs::path noServidor = inst.Servidor() / "Calvorina.exe";
  const fs::path noLocal = inst.Local() / "Calvorina.exe";
  std::unique_ptr<Filho> rodando;
  // Where nothing may be started, the programs in place are the helper that writes down how it
  // was started, each with its row's bytes after it: a start would be seen.
  const bool executa = std::any_of(caso.argumentos.begin(), caso.argumentos.end(), [](auto a) {
    std::transform(a.begin(), a.end(), a.begin(),
                   [](char16_t c) { return static_cast<char16_t>(c | 0x20); });
    return a.ends_with(u"executar");
  });
  const std::string eco = executa ? std::string() : LeBytes(CaminhoDoAuxiliar("eco"));
  const auto escreve = [&](const fs::path& caminho, const std::string& bytes) {
    EscreveBytes(caminho, eco + bytes);
    fs::permissions(caminho, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
  };
  if (caso.rodando || caso.eco) {
    fs::copy_file(CaminhoDoAuxiliar(caso.eco ? "eco" : "dorme"), noServidor);
  } else if (caso.noServidor) {
    escreve(noServidor, *caso.noServidor);
  }
  if (caso.rodando) {
    fs::copy_file(noServidor, noLocal);
  } else if (caso.noLocal) {
    escreve(noLocal, *caso.noLocal);
  }
  if (fs::exists(noServidor)) {
    fs::last_write_time(noServidor, fs::last_write_time(noServidor) - 240h);
    if (fs::exists(noLocal)) {
      fs::last_write_time(noLocal, fs::last_write_time(noServidor) + caso.diferenca);
    }
  }
  if (caso.rodando) rodando = std::make_unique<Filho>(noLocal);

  const std::string logAntigo(nucleo::kLimiteLog + 1, 'x');
  if (caso.preparo == Preparo::LogEhDiretorio) fs::create_directory(inst.Log_());
  if (caso.preparo == Preparo::LogGrande) EscreveBytes(inst.Log_(), logAntigo);
  const auto antes = Conteudo(inst.Local());
  const fs::path ecoTxt = inst.Raiz() / "eco.txt";
  std::optional<CopiaInterrompida> interrompida;
  if (caso.preparo == Preparo::CopiaInterrompida) {
    interrompida.emplace(inst.Local() / "Calvorina.exe.atualizando");
    if (!interrompida->Ativa()) GTEST_SKIP() << "this system cannot break a copy off";
  }

  const Rodada rodada = inst.Roda(caso.argumentos, {{"ATUALIZADOR_ECO", ecoTxt.string()}});
  interrompida.reset();

  ASSERT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
  const auto depois = Conteudo(inst.Local());
  if (caso.local == Local::Intacto) {
    EXPECT_TRUE(depois == antes) << "the local directory changed";
  } else {
    EXPECT_EQ(depois.at("Calvorina.exe"), LeBytes(noServidor));
    // And the record of the server's file it came from.
    EXPECT_TRUE(depois.contains("Calvorina.exe.origem"));
    std::size_t backups = 0;
    for (const auto& [nome, bytes] : depois) {
      if (nome == "Calvorina.exe" || nome == "Calvorina.exe.origem") continue;
      EXPECT_TRUE(nucleo::LeNomeBackup(u"Calvorina.exe", plataforma::DeUtf8(nome)).has_value())
          << nome << " was left behind";
      EXPECT_EQ(bytes, antes.at("Calvorina.exe"));
      ++backups;
    }
    EXPECT_EQ(backups, antes.contains("Calvorina.exe") ? 1u : 0u);
  }
  if (rodando && !caso.segueAberto) {
    EXPECT_FALSE(rodando->Terminou(0ms)) << "a current program was ended for nothing";
  }

  auto saida = Linhas(rodada.saida);
  if (caso.preparo == Preparo::LogEhDiretorio) {
    // The run says, after its closing text, that its line could not be written.
    ASSERT_FALSE(saida.empty());
    EXPECT_TRUE(CasaComMotivo(saida.back(),
                              "O log não pôde ser gravado em " +
                                  plataforma::ParaUtf8(plataforma::TextoDeCaminho(inst.Log_())) +
                                  ": {motivo}."))
        << saida.back();
    saida.pop_back();
  }
  if (!caso.acrescimo.empty()) {
    // The run's own text once, then what followed it.
    ASSERT_GE(saida.size(), 2u);
    const std::string daCorrida =
        caso.texto.substr(0, caso.texto.size() - caso.acrescimo.size() - 1);
    EXPECT_TRUE(CasaComMotivo(saida.back(), caso.acrescimo)) << saida.back();
    EXPECT_TRUE(CasaComMotivo(saida[saida.size() - 2], daCorrida)) << rodada.saida;
    EXPECT_EQ(
        std::count_if(saida.begin(), saida.end(),
                      [&](const std::string& linha) { return CasaComMotivo(linha, daCorrida); }),
        1)
        << rodada.saida;
  } else if (caso.naSaida) {
    ASSERT_FALSE(saida.empty());
    EXPECT_TRUE(CasaComMotivo(saida.back(), caso.texto)) << saida.back();
  } else {
    EXPECT_TRUE(saida.empty()) << rodada.saida;
  }
  if (caso.preparo == Preparo::LogEhDiretorio) {
    EXPECT_TRUE(fs::is_directory(inst.Log_()));
  } else if (!caso.registra) {
    EXPECT_FALSE(fs::exists(inst.Log_())) << LeBytes(inst.Log_());
  } else {
    const auto log = inst.Log();
    ASSERT_EQ(log.size(), 1u) << LeBytes(inst.Log_());
    ConfereLinhaDoLog(log.back(), caso.codigo, caso.texto, caso.causa);
  }
  if (caso.preparo == Preparo::LogGrande) {
    EXPECT_EQ(LeBytes(inst.Raiz() / "Atualizador.log.1"), logAntigo);
  }
  if (caso.segueAberto) {
    EXPECT_EQ(!rodando->Terminou(*caso.segueAberto ? 0ms : 10s), *caso.segueAberto);
    const auto linhas = Linhas(rodada.saida);
    const std::string aberto =
        "O Calvorina.exe está aberto e não será fechado: a versão nova vale a partir da próxima "
        "vez que ele for aberto.";
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(linhas[linhas.size() - 2] == aberto, *caso.segueAberto) << linhas[linhas.size() - 2];
  }

  if (caso.eco) {
    // Started from the local directory, with every argument after "--" as it was given.
    std::vector<std::string> esperadas;
    for (const auto& a : kArgumentos) esperadas.push_back(plataforma::ParaUtf8(a));
    for (int i = 0; i < 500 && !fs::exists(ecoTxt); ++i) std::this_thread::sleep_for(20ms);
    const auto linhas = Linhas(LeBytes(ecoTxt));
    ASSERT_FALSE(linhas.empty()) << "the program was not started";
    EXPECT_TRUE(
        fs::equivalent(plataforma::CaminhoDeTexto(plataforma::DeUtf8(linhas[0])), inst.Local()))
        << linhas[0];
    EXPECT_EQ(std::vector<std::string>(linhas.begin() + 1, linhas.end()), esperadas);
  } else {
    // Time enough for a program started by mistake to write.
    if (!executa) std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(ecoTxt)) << "a program was started";
  }
}

INSTANTIATE_TEST_SUITE_P(Linha, Desassistida, testing::ValuesIn(Casos()),
                         [](const auto& p) { return std::string(p.param.nome); });

// Over SSH, with no display or with one that no server answers: a command runs as with
// /silencioso, its texts on the standard output; the window alone cannot open, says so on the
// standard error and touches nothing. Never an abort.
TEST(Linha, SemTela) {
  if (EmWindows()) GTEST_SKIP() << "Windows always has a display";
  struct SemTela {
    const char* nome;
    std::vector<std::u16string> argumentos;
    std::string display;
    int codigo;
    std::string ultima;
    bool noLog;
  };
  const std::string semTela =
      "Não há tela para abrir a janela do Atualizador; use /atualizar /silencioso.";
  const SemTela casos[] = {
      {"janela", {}, "", 2, semTela, false},
      {"janela_com_tela_que_nao_responde", {}, ":97", 2, semTela, false},
      {"atualizar", {u"/atualizar"}, "", 0, kSucesso, true},
      {"atualizar_com_tela_que_nao_responde", {u"/atualizar"}, ":97", 0, kSucesso, true},
      // The administrator's commands too, on the standard streams: a publication refused (a
      // file that is no program), going back with nothing to go back to.
      {"publicar",
       {u"/publicar", u"{ini}"},
       "",
       2,
       "Publicação do Calvorina.exe: o arquivo {ini} não é um programa do Windows (não "
       "tem os cabeçalhos MZ e PE); para publicá-lo assim mesmo, use /forcar. Nada foi feito.",
       true},
      {"voltar",
       {u"/voltar"},
       ":97",
       2,
       "Publicação do Calvorina.exe: não há backup no servidor para onde voltar. Nada foi feito.",
       true},
  };
  for (const SemTela& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Instalacao inst;
    EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
    EscreveBytes(inst.Local() / "Calvorina.exe", "versao velha");
    const auto antes = Conteudo(inst.Local());
    const auto servidorAntes = Conteudo(inst.Servidor());
    // Both streams, as a terminal shows them.
    std::vector<std::u16string> argumentos{u"-c", u"exec \"$0\" \"$@\" 2>&1",
                                           plataforma::TextoDeCaminho(inst.Programa())};
    const fs::path ini = inst.Raiz() / "Dorvantel.ini";
    for (const auto& argumento : caso.argumentos) {
      argumentos.push_back(argumento == u"{ini}" ? plataforma::TextoDeCaminho(ini) : argumento);
    }
    std::string ultima = caso.ultima;
    if (const auto onde = ultima.find("{ini}"); onde != std::string::npos) {
      ultima.replace(onde, 5, ini.string());
    }
    const Rodada rodada =
        Roda("/bin/sh", argumentos,
             {{"DISPLAY", caso.display}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, 120s);
    EXPECT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    const auto linhas = Linhas(rodada.saida);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.back(), ultima) << rodada.saida;
    EXPECT_EQ(fs::exists(inst.Log_()), caso.noLog);
    if (caso.codigo != 0) {
      // Nothing touched: the workstation's directory, and the server's (where a publication or
      // going back would write).
      EXPECT_TRUE(Conteudo(inst.Local()) == antes);
      EXPECT_TRUE(Conteudo(inst.Servidor()) == servidorAntes);
    }
  }
}

// Settings that are missing, or under a misspelt section, say which file and which key to look at.
TEST(Linha, ConfiguracoesQueFaltamDizemOnde) {
  const std::pair<std::optional<std::string>, std::string> casos[] = {
      {std::nullopt,
       "Não há configurações em {ini}: salve os parâmetros na janela, ou escreva "
       "Servidor, Local e Arquivo na seção [Parametro] desse arquivo."},
      {"[Parametros]\r\nServidor=S\r\nLocal=L\r\n",
       "A chave Servidor da seção [Parametro] de {ini} está vazia ou não existe."},
  };
  for (const auto& [ini, texto] : casos) {
    const Instalacao inst;
    const fs::path arquivo = inst.Raiz() / "Dorvantel.ini";
    fs::remove(arquivo);
    if (ini) EscreveBytes(arquivo, *ini);
    const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
    EXPECT_EQ(rodada.codigo, std::optional<int>(2));
    const auto linhas = Linhas(rodada.saida);
    ASSERT_FALSE(linhas.empty());
    std::string esperado = texto;
    esperado.replace(esperado.find("{ini}"), 5,
                     plataforma::ParaUtf8(plataforma::TextoDeCaminho(arquivo)));
    EXPECT_EQ(linhas.back(), esperado);
    EXPECT_EQ(fs::exists(arquivo), ini.has_value());
  }
}

// Log= puts the log in a directory of its own (a relative one from the settings' directory), so
// that the updater and its settings may stand where users only read; the report reads it there.
TEST(Linha, LogOndeAsConfiguracoesDizem) {
  for (const bool relativo : {false, true}) {
    SCOPED_TRACE(relativo ? "relative" : "absolute");
    const Instalacao inst;
    const fs::path logs = inst.Raiz() / "logs";
    fs::create_directory(logs);
    EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
    const std::string ini = LeBytes(inst.Raiz() / "Dorvantel.ini");
    EscreveBytes(inst.Raiz() / "Dorvantel.ini",
                 ini + "Log=" + (relativo ? std::string("logs") : logs.string()) + "\r\n");
    // Started from another directory, which has one of the same name: a relative Log= is the
    // settings' directory's, never the working directory's.
    const fs::path outro = inst.Raiz() / "outro";
    fs::create_directories(outro / "logs");
    ASSERT_EQ(inst.Roda({u"/atualizar", u"/silencioso"}, {}, {}, outro).codigo,
              std::optional<int>(0));
    EXPECT_FALSE(fs::exists(inst.Log_()));
    EXPECT_FALSE(fs::exists(outro / "logs" / "Atualizador.log"));
    const auto linhas = Linhas(LeBytes(logs / "Atualizador.log"));
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_NE(linhas.front().find("\t0\t" + kSucesso), std::string::npos);
    const Rodada relatorio = inst.Roda({u"/relatorio", u"/silencioso"}, {}, {}, outro);
    EXPECT_EQ(relatorio.codigo, std::optional<int>(0)) << relatorio.saida;
    EXPECT_TRUE(relatorio.saida.starts_with("1 estação: ")) << relatorio.saida;
    EXPECT_TRUE(fs::exists(logs / "Atualizador.html"));
    EXPECT_FALSE(fs::exists(outro / "logs" / "Atualizador.html"));
  }
}

// A log that cannot be written is said after the run's text, with the system's reason in the
// program's language: a Log= directory that does not exist, and one on a disk that is full (a
// real one: a small tmpfs filled up, where the system lets the tests mount it). The run's exit
// code stays.
TEST(Linha, LogQueNaoSeGravaDizPorQue) {
  struct LogQueFalha {
    const char* nome;
    bool cheio;
    // On Windows the system's own text, in its own language.
    std::string motivo;
  };
  const LogQueFalha casos[] = {
      {"diretorio_que_nao_existe", false, "o arquivo ou diretório não existe"},
      {"disco_cheio", true, "não há espaço no disco"},
  };
  for (const LogQueFalha& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Instalacao inst;
    const fs::path logs = inst.Raiz() / "logs";
    struct Montagem {
      fs::path onde;
      ~Montagem() {
        if (!onde.empty()) std::system(("umount '" + onde.string() + "'").c_str());
      }
    } montagem;
    if (caso.cheio) {
      if (EmWindows()) continue;
      fs::create_directory(logs);
      if (std::system(
              ("mount -t tmpfs -o size=64k tmpfs '" + logs.string() + "' 2>/dev/null").c_str()) !=
          0) {
        GTEST_SKIP() << "this system does not let the tests mount a small file system";
      }
      montagem.onde = logs;
      // Every block taken.
      std::ofstream enche(logs / "enche", std::ios::binary);
      const std::string bloco(4096, 'x');
      for (int i = 0; i < 64 && enche.write(bloco.data(), bloco.size()); ++i) {
      }
    }
    EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
    const std::string ini = LeBytes(inst.Raiz() / "Dorvantel.ini");
    EscreveBytes(inst.Raiz() / "Dorvantel.ini", ini + "Log=" + logs.string() + "\r\n");
    const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
    EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    const auto linhas = Linhas(rodada.saida);
    ASSERT_GE(linhas.size(), 2u) << rodada.saida;
    EXPECT_EQ(linhas[linhas.size() - 2], kSucesso) << rodada.saida;
    const std::string log =
        plataforma::ParaUtf8(plataforma::TextoDeCaminho(logs / "Atualizador.log"));
    EXPECT_TRUE(CasaComMotivo(linhas.back(), "O log não pôde ser gravado em " + log + ": " +
                                                 (EmWindows() ? "{motivo}" : caso.motivo) + "."))
        << linhas.back();
  }
}

// Whoever may open the log may hold its lock, or put links where the run writes: a run then
// waits a couple of seconds at most, says that its line was not written (the exit code stays), and
// never writes, creates or removes anything through a link.
TEST(Linha, LogTravadoELinksNaoPrendemNemDesviam) {
  struct Ligacao {
    const char* nome;
    bool trava;
    // The log, or the local directory's lock file, a link to another file.
    bool logLigado;
    bool travaLigada;
  };
  const Ligacao casos[] = {
      {"log_travado", true, false, false},
      {"log_ligado_a_outro_arquivo", false, true, false},
      {"trava_ligada_a_outro_arquivo", false, false, true},
  };
  for (const Ligacao& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if ((caso.logLigado || caso.travaLigada) && EmWindows()) continue;
    const Instalacao inst;
    EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
    const fs::path alvo = inst.Raiz() / "alvo.txt";
    if (caso.logLigado) {
      EscreveBytes(alvo, "intacto");
      fs::create_symlink(alvo, inst.Log_());
    }
    if (caso.travaLigada) fs::create_symlink(alvo, inst.Local() / "Atualizador.trava");
    const auto travada = caso.trava ? SeguraTravaDoLog(inst.Log_()) : nullptr;
    if (caso.trava) {
      ASSERT_TRUE(travada) << "the test could not lock the log";
    }
    const auto inicio = std::chrono::steady_clock::now();
    const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 20s) << "the run waited for the lock";
    EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida, kSucesso)) << rodada.saida;
    EXPECT_EQ(LeBytes(inst.Local() / "Calvorina.exe"), "versao nova");
    const std::string naoGravou = "O log não pôde ser gravado em " +
                                  plataforma::ParaUtf8(plataforma::TextoDeCaminho(inst.Log_())) +
                                  ": ";
    EXPECT_EQ(rodada.saida.find(naoGravou) != std::string::npos, caso.trava || caso.logLigado)
        << rodada.saida;
    if (caso.trava) {
      EXPECT_TRUE(
          Contem(rodada.saida, naoGravou + "ele está travado por outro processo há mais de 2 s."))
          << rodada.saida;
      EXPECT_EQ(LeBytes(inst.Log_()), "");
    }
    if (caso.logLigado) {
      EXPECT_EQ(LeBytes(alvo), "intacto");
    }
    if (caso.travaLigada) {
      EXPECT_FALSE(fs::exists(alvo)) << "the run created a file through the link";
      EXPECT_EQ(inst.Log().size(), 1U);
    }
  }
}

// Whatever bytes a workstation's line carries, the report on a terminal obeys none of them.
TEST(Linha, RelatorioSemControlesNoTerminal) {
  const Instalacao inst;
  EscreveBytes(inst.Log_(),
               "2026-12-16 07:58:02\tESTACAO\x1b[2K\x1b[1A-12\tmaria\x07\t0\tArquivo "
               "Calvorina.exe Atualizado com sucesso!\xc2\x9b"
               "31m\t2.5.0.0\t2.5.0.0\n");
  const Rodada rodada = inst.Roda({u"/relatorio", u"/silencioso"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  for (const char c : rodada.saida) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b < 0x20 && c != '\n' && c != '\t' && c != '\r') << static_cast<int>(b);
  }
  EXPECT_EQ(rodada.saida.find("\xc2\x9b"), std::string::npos);
  EXPECT_NE(rodada.saida.find("ESTACAO\xEF\xBF\xBD[2K"), std::string::npos) << rodada.saida;
}

TEST(Linha, AjudaNaoTocaEmNada) {
  const Instalacao inst;
  for (const char16_t* opcao : {u"/?", u"--AJUDA", u"-ajuda", u"--help", u"-h"}) {
    const Rodada rodada = inst.Roda({opcao, u"/silencioso"});
    EXPECT_EQ(rodada.codigo, std::optional<int>(0));
    EXPECT_NE(rodada.saida.find("/atualizar"), std::string::npos) << rodada.saida;
    // Where the settings are, and every key of theirs, each with its line.
    EXPECT_NE(rodada.saida.find("Dorvantel.ini"), std::string::npos) << rodada.saida;
    for (const char* chave : {"Servidor", "Local", "Arquivo", "Prazo", "Backups", "Chave", "Log"}) {
      EXPECT_TRUE(
          std::regex_search(rodada.saida, std::regex(std::string("\n  ") + chave + " +\\S")))
          << chave;
    }
    // The updater's own version, as the project gives it.
    const auto linhas = Linhas(rodada.saida);
    ASSERT_FALSE(linhas.empty());
    EXPECT_TRUE(std::regex_match(linhas.front(), std::regex(R"(Atualizador \d+\.\d+\.\d+)")))
        << linhas.front();
  }
  // --version says that line alone.
  const Rodada versao = inst.Roda({u"--version", u"/silencioso"});
  EXPECT_EQ(versao.codigo, std::optional<int>(0));
  const auto linhas = Linhas(versao.saida);
  ASSERT_EQ(linhas.size(), 1u) << versao.saida;
  EXPECT_TRUE(std::regex_match(linhas.front(), std::regex(R"(Atualizador \d+\.\d+\.\d+)")));
  EXPECT_FALSE(fs::exists(inst.Log_()));
}

// The window's own mode: it opens, updates at once, and closes by itself after the success.
TEST(Linha, JanelaAtualizaEFechaSozinha) {
  if (EmWindows()) GTEST_SKIP() << "the Windows window's own test drives this one";
  const Instalacao inst;
  EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
  const Rodada rodada =
      ::Roda(inst.Raiz() / "Atualizador", {u"/atualizar"}, {{"QT_QPA_PLATFORM", "offscreen"}}, 60s);
  ASSERT_EQ(rodada.codigo, std::optional<int>(0));
  EXPECT_EQ(LeBytes(inst.Local() / "Calvorina.exe"), "versao nova");
  ASSERT_EQ(inst.Log().size(), 1u);
  ConfereLinhaDoLog(inst.Log().back(), 0, kSucesso);
}

// ---- A run cut short, and two runs at once -----------------------------------------------------

std::string Padrao(std::size_t tamanho, char semente) {
  std::string bytes(tamanho, '\0');
  for (std::size_t i = 0; i < tamanho; ++i) bytes[i] = static_cast<char>(semente + i % 251);
  return bytes;
}

struct Corte {
  const char* ponto;
  // The new version was in place already: it stays, and the old one stays as its backup.
  bool novaFica;
};

std::ostream& operator<<(std::ostream& saida, const Corte& corte) { return saida << corte.ponto; }

class Interrompida : public testing::TestWithParam<Corte> {};

// The run is ended at once at a point that matters, as a power cut would end it; the next start of
// the updater, whatever its own run then does, puts the program back.
TEST_P(Interrompida, ProximoInicioRestaura) {
  const Corte& corte = GetParam();
  if (std::string_view(corte.ponto) == "copiando" && EmWindows()) {
    GTEST_SKIP() << "Wine's CopyFileExW calls no progress routine, and the watch that stands in "
                    "for it looks every 100 ms: this copy is over before it looks";
  }
  const Instalacao inst;
  // Several pieces of the kernel's copy, so that one can be cut off midway.
  const std::string nova = Padrao(40 << 20, 'n');
  const std::string velha = Padrao(1 << 20, 'v');
  EscreveBytes(inst.Servidor() / "Calvorina.exe", nova);
  EscreveBytes(inst.Local() / "Calvorina.exe", velha);

  const Rodada cortada =
      inst.Roda({u"/atualizar", u"/silencioso"}, {{"ATUALIZADOR_PONTO_DE_FALHA", corte.ponto}});
  ASSERT_EQ(cortada.codigo, std::optional<int>(99)) << "the run was not cut off";

  // The next start finds the server gone: its own run is refused, the repair is done anyway.
  fs::remove_all(inst.Servidor());
  const Rodada proxima = inst.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(proxima.codigo, std::optional<int>(2)) << proxima.saida;

  const auto depois = Conteudo(inst.Local());
  if (corte.novaFica) {
    ASSERT_EQ(depois.size(), 2u);
    EXPECT_EQ(depois.at("Calvorina.exe"), nova);
    for (const auto& [nome, bytes] : depois) {
      if (nome == "Calvorina.exe") continue;
      EXPECT_TRUE(nucleo::LeNomeBackup(u"Calvorina.exe", plataforma::DeUtf8(nome))) << nome;
      EXPECT_EQ(bytes, velha);
    }
  } else {
    // The old version back in its place, and nowhere else; nothing else left behind.
    ASSERT_EQ(depois.size(), 1u) << depois.begin()->first;
    EXPECT_EQ(depois.at("Calvorina.exe"), velha);
    const std::string texto =
        "A atualização anterior do Calvorina.exe foi interrompida; a versão anterior foi "
        "restaurada.";
    const auto saida = Linhas(proxima.saida);
    EXPECT_EQ(saida.empty() ? std::string() : saida.front(), texto);
    const auto log = inst.Log();
    ASSERT_FALSE(log.empty());
    ConfereLinhaDoLog(log.front(), 0, texto);
  }
}

INSTANTIATE_TEST_SUITE_P(Linha, Interrompida,
                         testing::Values(Corte{"renomeado", false}, Corte{"copiando", false},
                                         Corte{"descarregado", false}, Corte{"instalado", true}),
                         [](const auto& p) { return std::string(p.param.ponto); });

// A repair that cannot put the program back is logged once, with its own code, and the silent run
// says so and stops there.
TEST(Linha, ReparoQueFalhaUmaLinhaNoLog) {
  const Instalacao inst;
  EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
  const std::string backup = "Calvorina_01022026 101010.exe";
  EscreveBytes(inst.Local() / backup, "versao velha");
  EscreveBytes(inst.Local() / "Calvorina.exe.em-andamento", backup + "\n");
  fs::create_directory(inst.Local() / "Calvorina.exe");
  const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(1)) << rodada.saida;
  const std::string texto =
      "A atualização anterior do Calvorina.exe foi interrompida, e não foi possível restaurar a "
      "versão anterior ({motivo}): ela está em " +
      backup + ".";
  const auto log = inst.Log();
  ASSERT_EQ(log.size(), 1u);
  ConfereLinhaDoLog(log.front(), 1, texto);
  EXPECT_EQ(LeBytes(inst.Local() / backup), "versao velha");
}

// The program /executar starts holds nothing of its caller's: a caller that reads the updater's
// output to its end gets it back at once, and the program's streams, signals and descriptors are
// its own.
TEST(Linha, ExecutarComoDaAreaDeTrabalho) {
  if (EmWindows()) GTEST_SKIP() << "the helper reads what it inherited from /proc";
  const Instalacao inst;
  const fs::path noServidor = inst.Servidor() / "Calvorina.exe";
  fs::copy_file(CaminhoDoAuxiliar("eco"), noServidor);
  const fs::path eco = inst.Raiz() / "eco.txt";
  const fs::path heranca = inst.Raiz() / "heranca.txt";
  const auto inicio = std::chrono::steady_clock::now();
  const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso", u"/executar"},
                                  {{"ATUALIZADOR_ECO", eco.string()},
                                   {"ATUALIZADOR_ECO_HERANCA", heranca.string()},
                                   {"ATUALIZADOR_ECO_FICA", "30"}});
  const auto levou = std::chrono::steady_clock::now() - inicio;
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(rodada.saidaFechada) << "the started program holds the caller's output";
  // The started program stays 30 s: the caller has the output back long before, however slow
  // this machine is.
  EXPECT_LT(levou, 10s) << "the caller waited for the started program";
  for (int i = 0; i < 500 && !fs::exists(heranca); ++i) std::this_thread::sleep_for(20ms);
  const auto linhas = Linhas(LeBytes(heranca));
  EXPECT_EQ(linhas,
            (std::vector<std::string>{"fd0=/dev/null", "fd1=/dev/null", "fd2=/dev/null",
                                      "SigBlk=0000000000000000", "SigIgn=0000000000000000"}));
  // The helper stays for a while, as a program in use does: it is ended before the next case.
  const auto encerrados = nucleo::ApagaProcessos(u"Calvorina.exe");
  EXPECT_TRUE(plataforma::EsperaTermino(encerrados, 10s).empty());
}

// A program held a moment after it was written, as a scanner holds a file just copied: its start
// waits for it, and it runs.
TEST(Linha, InicioEsperaOProgramaSerSolto) {
  const Instalacao inst;
  fs::copy_file(inst.ProgramaMarcado("um"), inst.Servidor() / "Calvorina.exe");
  Rodada rodada = inst.Executa();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  ASSERT_TRUE(inst.Iniciou());
  {
    EmExame exame(inst.Local() / "Calvorina.exe");
    ASSERT_TRUE(exame.Ativo());
    std::thread solta([&] {
      std::this_thread::sleep_for(1500ms);
      exame.Solta();
    });
    rodada = inst.Executa();
    solta.join();
  }
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida, kAtual)) << rodada.saida;
  EXPECT_TRUE(inst.Iniciou());
}

// A copy deleted by its own user is no run cut short: without the run's record, nothing is done.
TEST(Linha, ProgramaApagadoPeloUsuarioNaoVolta) {
  const Instalacao inst;
  EscreveBytes(inst.Local() / "Calvorina_01022026 101010.exe", "um backup");
  fs::remove_all(inst.Servidor());
  const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2));
  EXPECT_EQ(Conteudo(inst.Local()).size(), 1u);
  EXPECT_FALSE(fs::exists(inst.Local() / "Calvorina.exe"));
}

// Two runs on one local directory at once, as two users of one terminal server at logon: one
// copy, one backup, and both succeed.
TEST(Linha, DuasExecucoesJuntas) {
  const Instalacao inst;
  const std::string nova = Padrao(40 << 20, 'n');
  EscreveBytes(inst.Servidor() / "Calvorina.exe", nova);
  EscreveBytes(inst.Local() / "Calvorina.exe", "versao velha");
  Rodada primeira;
  std::thread outra([&] { primeira = inst.Roda({u"/atualizar", u"/silencioso"}); });
  const Rodada segunda = inst.Roda({u"/atualizar", u"/silencioso"});
  outra.join();
  EXPECT_EQ(primeira.codigo, std::optional<int>(0)) << primeira.saida;
  EXPECT_EQ(segunda.codigo, std::optional<int>(0)) << segunda.saida;
  // The program, its backup, and the record of what it came from.
  auto depois = Conteudo(inst.Local());
  ASSERT_EQ(depois.erase("Calvorina.exe.origem"), 1u);
  ASSERT_EQ(depois.size(), 2u);
  EXPECT_EQ(depois.at("Calvorina.exe"), nova);
  for (const auto& [nome, bytes] : depois) {
    if (nome != "Calvorina.exe") {
      EXPECT_EQ(bytes, "versao velha") << nome;
    }
  }
  // One of them updated, the other found the program current.
  std::vector<std::string> fins{Linhas(primeira.saida).back(), Linhas(segunda.saida).back()};
  std::sort(fins.begin(), fins.end());
  EXPECT_EQ(fins, (std::vector<std::string>{kSucesso, kAtual}));
}

// A lock that stays held past the wait: the run gives up, and touches nothing.
TEST(Linha, OutraExecucaoQueNaoTermina) {
  const Instalacao inst;
  EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
  EscreveBytes(inst.Local() / "Calvorina.exe", "versao velha");
  auto trava = plataforma::Trava::Tenta(inst.Local() / "Atualizador.trava");
  ASSERT_TRUE(trava && trava.valor());
  const auto antes = Conteudo(inst.Local());
  const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2));
  const auto saida = Linhas(rodada.saida);
  ASSERT_GE(saida.size(), 2u);
  EXPECT_EQ(saida[saida.size() - 2], "Aguardando outra atualização do Calvorina.exe...");
  EXPECT_EQ(saida.back(), "Outra atualização do Calvorina.exe está em andamento.");
  EXPECT_TRUE(Conteudo(inst.Local()) == antes);
}

}  // namespace

namespace {

// The versions of the program a run installs, keeps or finds current: the line before the
// success, the text of a current program, and the log's last two columns.
TEST(Linha, VersoesNaNarracaoENoLog) {
  if (const auto motivo = SemProgramasDeVersao(); !motivo.empty()) GTEST_SKIP() << motivo;
  struct CasoDeVersao {
    const char* nome;
    // Programs of tests/versoes, or a plain text (no version) when it has no such name.
    std::string servidor;
    std::optional<std::string> local = std::nullopt;
    bool atual = false;
    bool interrompida = false;
    int codigo = 0;
    // The line before the last one, and the last one.
    std::string penultima = {};
    std::string ultima = kSucesso;
    std::string versao = {};
    std::string versaoServidor = {};
  };
  const CasoDeVersao casos[] = {
      {.nome = "nova_sobre_anterior",
       .servidor = "v2_5_0_0",
       .local = "v2_4_1_0",
       .penultima = "Versão instalada: 2.5.0.0 (anterior: 2.4.1.0).",
       .versao = "2.5.0.0",
       .versaoServidor = "2.5.0.0"},
      {.nome = "nova_sobre_uma_sem_versao",
       .servidor = "v2_5_0_0",
       .local = "texto",
       .penultima = "Versão instalada: 2.5.0.0.",
       .versao = "2.5.0.0",
       .versaoServidor = "2.5.0.0"},
      {.nome = "nova_sem_copia_local",
       .servidor = "v2_5_0_0",
       .penultima = "Versão instalada: 2.5.0.0.",
       .versao = "2.5.0.0",
       .versaoServidor = "2.5.0.0"},
      {.nome = "nova_sem_versao",
       .servidor = "sem_recurso",
       .local = "v2_4_1_0",
       .penultima = "Atualizando Calvorina.exe..."},
      {.nome = "ja_atualizado",
       .servidor = "v2_5_0_0",
       .local = "v2_5_0_0",
       .atual = true,
       .penultima = "Preparando Atualização do arquivo Calvorina.exe",
       .ultima = "O Calvorina.exe já está atualizado (versão 2.5.0.0).",
       .versao = "2.5.0.0",
       .versaoServidor = "2.5.0.0"},
      // The previous version kept, and the server's left unknown: it was never copied whole.
      {.nome = "falha_guarda_a_anterior",
       .servidor = "v2_5_0_0",
       .local = "v2_4_1_0",
       .interrompida = true,
       .codigo = 1,
       .versao = "2.4.1.0"},
  };
  for (const CasoDeVersao& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Instalacao inst;
    const fs::path noServidor = inst.Servidor() / "Calvorina.exe";
    const fs::path noLocal = inst.Local() / "Calvorina.exe";
    // Past the copy's first MiB, where an interrupted copy stops; the version resource is in the
    // headers, and what follows the program's image changes nothing of it.
    EscreveBytes(noServidor, LeBytes(ProgramaDeVersao(caso.servidor)) + std::string(2 << 20, 'p'));
    if (caso.local) {
      EscreveBytes(noLocal, *caso.local == "texto" ? "versao velha"
                            : caso.atual           ? LeBytes(noServidor)
                                                   : LeBytes(ProgramaDeVersao(*caso.local)));
      fs::last_write_time(noLocal, fs::last_write_time(noServidor) - (caso.atual ? 0h : 24h));
    }
    std::optional<CopiaInterrompida> interrompida;
    if (caso.interrompida) {
      interrompida.emplace(inst.Local() / "Calvorina.exe.atualizando");
      if (!interrompida->Ativa()) continue;
    }
    const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
    interrompida.reset();
    ASSERT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    const auto linhas = Linhas(rodada.saida);
    ASSERT_GE(linhas.size(), 2u) << rodada.saida;
    if (caso.codigo == 0) {
      EXPECT_EQ(linhas[linhas.size() - 2], caso.penultima);
      EXPECT_EQ(linhas.back(), caso.ultima);
    }
    const auto log = inst.Log();
    ASSERT_EQ(log.size(), 1u);
    const auto colunas = Colunas(log.back());
    ASSERT_EQ(colunas.size(), 8u) << log.back();
    EXPECT_EQ(colunas[4], linhas.back());
    EXPECT_EQ(colunas[5], caso.versao);
    EXPECT_EQ(colunas[6], caso.versaoServidor);
  }
}

// A digest published beside the server's program: the copy is installed only when it matches;
// a digest that cannot be read refuses the run, with nothing touched.
TEST(Linha, ResumoPublicado) {
  const std::string novo = "versao nova, publicada com resumo";
  DiretorioTemporario calculo;
  EscreveBytes(calculo / "novo", novo);
  const std::string resumo = plataforma::Sha256DoArquivo(calculo / "novo").valor();
  std::string maiusculo = resumo;
  for (char& c : maiusculo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::u16string maiusculo16(maiusculo.begin(), maiusculo.end());
  const std::string kMantida = " A versão anterior foi mantida.";

  struct CasoDeResumo {
    const char* nome;
    // The digest file's bytes; nothing: a directory stands under its name.
    std::optional<std::string> arquivo;
    int codigo;
    std::string texto;
  };
  const CasoDeResumo casos[] = {
      {"sha256sum", resumo + "  Calvorina.exe\n", 0, kSucesso},
      {"sha256sum_binario", resumo + " *Calvorina.exe\n", 0, kSucesso},
      {"certutil",
       "SHA256 hash of C:\\build\\Calvorina.exe:\r\n" + resumo +
           "\r\nCertUtil: -hashfile command completed successfully.\r\n",
       0, kSucesso},
      {"get_filehash_powershell_5", Utf16(maiusculo16 + u"\r\n", false), 0, kSucesso},
      {"get_filehash_tabela",
       "\xEF\xBB\xBF\r\nAlgorithm       Hash\r\n---------       ----\r\nSHA256          " +
           maiusculo + "\r\n",
       0, kSucesso},
      {"outro_resumo", std::string(64, '0') + "  Calvorina.exe\n", 1,
       "O Calvorina.exe copiado não confere com o resumo publicado (SHA-256)." + kMantida},
      {"resumo_curto", resumo.substr(1) + "  Calvorina.exe\n", 2,
       "O resumo publicado do Calvorina.exe não pôde ser lido: não há nele um resumo SHA-256 (64 "
       "dígitos hexadecimais)"},
      {"vazio", "", 2,
       "O resumo publicado do Calvorina.exe não pôde ser lido: não há nele um resumo SHA-256 (64 "
       "dígitos hexadecimais)"},
      {"ilegivel", std::nullopt, 2,
       "O resumo publicado do Calvorina.exe não pôde ser lido: {motivo}"},
  };
  for (const CasoDeResumo& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Instalacao inst;
    EscreveBytes(inst.Servidor() / "Calvorina.exe", novo);
    EscreveBytes(inst.Local() / "Calvorina.exe", "versao velha");
    fs::last_write_time(inst.Local() / "Calvorina.exe",
                        fs::last_write_time(inst.Servidor() / "Calvorina.exe") - 24h);
    const fs::path digest = inst.Servidor() / "Calvorina.exe.sha256";
    if (caso.arquivo) {
      EscreveBytes(digest, *caso.arquivo);
    } else {
      fs::create_directory(digest);
    }
    const auto antes = Conteudo(inst.Local());
    const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
    ASSERT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    const auto linhas = Linhas(rodada.saida);
    ASSERT_FALSE(linhas.empty());
    EXPECT_TRUE(CasaComMotivo(linhas.back(), caso.texto)) << linhas.back();
    if (caso.codigo == 0) {
      EXPECT_EQ(LeBytes(inst.Local() / "Calvorina.exe"), novo);
    } else {
      EXPECT_TRUE(Conteudo(inst.Local()) == antes) << "the local directory changed";
    }
  }
}

// The system refuses a wait its thread, or the wait's work throws (a string that cannot be
// allocated), at each wait of the run in turn: the run ends with its stage's failure text and
// code, the previous version whole in its place and nothing left beside it, never by the end of
// the process.
TEST(Linha, EsperaQueFalhaEncerraACorrida) {
  for (const char* tipo : {"thread", "excecao"}) {
    bool concluiu = false;
    int falhas = 0;
    for (int n = 1; n <= 60 && !concluiu; ++n) {
      SCOPED_TRACE(std::string(tipo) + " at wait " + std::to_string(n));
      const Instalacao inst;
      EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
      EscreveBytes(inst.Local() / "Calvorina.exe", "versao velha");
      fs::last_write_time(inst.Local() / "Calvorina.exe",
                          fs::last_write_time(inst.Servidor() / "Calvorina.exe") - 24h);
      const auto antes = Conteudo(inst.Local());
      const Rodada rodada =
          inst.Roda({u"/atualizar", u"/silencioso"},
                    {{"ATUALIZADOR_FALHA_NA_ESPERA", std::to_string(n) + ":" + tipo}});
      ASSERT_TRUE(rodada.codigo.has_value());
      const auto linhas = Linhas(rodada.saida);
      ASSERT_FALSE(linhas.empty());
      if (*rodada.codigo == 0) {
        // Past the run's last wait that matters: the update went through.
        EXPECT_EQ(LeBytes(inst.Local() / "Calvorina.exe"), "versao nova");
        concluiu = true;
        break;
      }
      ++falhas;
      ASSERT_TRUE(*rodada.codigo == 1 || *rodada.codigo == 2) << rodada.saida;
      EXPECT_TRUE(Conteudo(inst.Local()) == antes) << "the local directory changed";
      const bool deCopia = linhas.back().starts_with("Falha ao copiar o Calvorina.exe: ");
      EXPECT_TRUE(deCopia ||
                  linhas.back().starts_with("Não foi possível atualizar o Calvorina.exe: "))
          << linhas.back();
      if (deCopia) {
        EXPECT_TRUE(linhas.back().ends_with(" A versão anterior foi mantida.")) << linhas.back();
      }
      const auto log = inst.Log();
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(Colunas(log.back())[3], std::to_string(*rodada.codigo));
    }
    EXPECT_TRUE(concluiu) << "a wait failed beyond the 60th";
    EXPECT_GE(falhas, 8) << "the run made fewer waits than it should";
  }
}

}  // namespace
