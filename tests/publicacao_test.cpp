// Publishing a version with the real program's /publicar: the new file whole under the program's
// name, the previous one kept under a backup name, the digest beside it, the log line; going back
// by publishing a backup; a second publication waiting for the first; and, under Wine, the wait
// for workstations that hold the published file open as a copy does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Falhas.h"
#include "Filhos.h"
#include "Instalacao.h"
#include "Sistema.h"
#include "Temporario.h"
#include "Versoes.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Resumo.h"
#include "plataforma/Trava.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Publicacao : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto motivo = SemProgramasDeVersao(); !motivo.empty()) GTEST_SKIP() << motivo;
  }
  Rodada Publica(const fs::path& arquivo) const { return inst_.Publica(arquivo); }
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

  // Going back by the backup's path: the backup published, copied and not moved; the version it
  // replaced kept too.
  std::this_thread::sleep_for(1s);
  rodada = Publica(backups.front());
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: de volta à versão 2.4.1.0 (antes: 2.5.0.0) em " +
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

// The administrator's commands touch only the server: they need Servidor= and Arquivo=, not Local=.
// A refusal of the settings themselves is a publication's line, on the output and in the log,
// never a workstation's.
TEST_F(Publicacao, ConfiguracoesDoAdministrador) {
  const fs::path ini = inst_.Raiz() / "Dorvantel.ini";
  const fs::path programa = ProgramaDeVersao("v2_5_0_0");
  EscreveBytes(ini, "[Parametro]\r\nServidor=" + inst_.Servidor().string() +
                        "\r\nArquivo=Calvorina.exe\r\n");
  Rodada rodada = Publica(programa);
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Publicado(), LeBytes(programa));
  rodada = inst_.Roda({u"/versoes", u"/silencioso"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;

  struct Caso {
    const char* nome;
    std::string ini;
    std::string texto;
  };
  const std::vector<Caso> casos{
      {"sem_servidor",
       "[Parametro]\r\nLocal=" + inst_.Local().string() + "\r\nArquivo=Calvorina.exe\r\n",
       "Publicação do Calvorina.exe: a chave Servidor da seção [Parametro] de " + ini.string() +
           " está vazia ou não existe."},
      // No settings: the default program's name.
      {"sem_configuracoes", "",
       "Publicação do Calvorina.exe: não há configurações em " + ini.string() +
           ": salve os parâmetros na janela, ou escreva Servidor, Local e Arquivo na seção "
           "[Parametro] desse arquivo."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove(ini);
    if (!caso.ini.empty()) EscreveBytes(ini, caso.ini);
    rodada = Publica(programa);
    EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
    EXPECT_EQ(Linhas(rodada.saida).back(), caso.texto);
    const auto log = inst_.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("\t2\t" + caso.texto), std::string::npos) << log.back();
  }
}

// What a publication refuses unless /forcar is given: a file that is no Windows program under a
// program's name, and a version older than the one in place (from anywhere but the server's own
// backups). A refusal touches nothing on the server, and is a publication's line in the log.
TEST_F(Publicacao, RecusaOQueNaoEhProgramaEAVersaoAnterior) {
  const std::string servidor = inst_.Servidor().string();
  const fs::path fonte = inst_.Raiz() / "fonte.c";
  EscreveBytes(fonte, "int main(void) { return 0; }\n");
  // "MZ" and a DOS header that points past the end of the file.
  const fs::path soMz = inst_.Raiz() / "so-mz.exe";
  std::string mz(0x40, '\0');
  mz[0] = 'M';
  mz[1] = 'Z';
  mz[0x3C] = '\x80';
  EscreveBytes(soMz, mz + "PE");
  const fs::path v24 = ProgramaDeVersao("v2_4_1_0");
  const fs::path semVersao = ProgramaDeVersao("sem_recurso");
  ASSERT_EQ(Publica(ProgramaDeVersao("v2_5_0_0")).codigo, std::optional<int>(0));
  const auto naoEhPrograma = [](const fs::path& arquivo) {
    return "Publicação do Calvorina.exe: o arquivo " + arquivo.string() +
           " não é um programa do Windows (não tem os cabeçalhos MZ e PE); para publicá-lo assim "
           "mesmo, use /forcar. Nada foi feito.";
  };
  struct Caso {
    const char* nome;
    fs::path arquivo;
    bool forcar;
    int codigo;
    std::string texto;
    // The log line's last columns: the server's version after it, in both version columns (a
    // refused file is never named there), and the word for how it ended.
    std::string colunas;
  };
  const Caso casos[] = {
      {"fonte", fonte, false, 2, naoEhPrograma(fonte), "\t\t\tpublicacao-recusada"},
      {"so_mz", soMz, false, 2, naoEhPrograma(soMz), "\t\t\tpublicacao-recusada"},
      {"anterior", v24, false, 2,
       "Publicação do Calvorina.exe: a versão 2.4.1.0 é anterior à publicada (2.5.0.0); para "
       "voltar a ela use /voltar. Nada foi feito.",
       "\t2.5.0.0\t2.5.0.0\tpublicacao-recusada"},
      {"anterior_forcada", v24, true, 0,
       "Publicação do Calvorina.exe: versão 2.4.1.0 publicada (antes: 2.5.0.0) em " + servidor +
           ".",
       "\t2.4.1.0\t2.4.1.0\tpublicado"},
      {"fonte_forcada", fonte, true, 0,
       "Publicação do Calvorina.exe: nova cópia publicada (antes: 2.4.1.0) em " + servidor + ".",
       "\t\t\tpublicado"},
      // A program without a version resource is a program.
      {"programa_sem_versao", semVersao, false, 0,
       "Publicação do Calvorina.exe: nova cópia publicada em " + servidor + ".", "\t\t\tpublicado"},
  };
  std::size_t linhasNoLog = inst_.Log().size();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const auto antes = Conteudo(inst_.Servidor());
    std::vector<std::u16string> argumentos{u"/publicar", plataforma::TextoDeCaminho(caso.arquivo),
                                           u"/silencioso"};
    if (caso.forcar) argumentos.push_back(u"/FORCAR");
    const Rodada rodada = inst_.Roda(argumentos);
    EXPECT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    ASSERT_FALSE(Linhas(rodada.saida).empty());
    EXPECT_EQ(Linhas(rodada.saida).back(), caso.texto);
    if (caso.codigo == 2) {
      EXPECT_TRUE(Conteudo(inst_.Servidor()) == antes);
    } else {
      EXPECT_TRUE(Publicado() == LeBytes(caso.arquivo));
    }
    const auto log = inst_.Log();
    ASSERT_EQ(log.size(), ++linhasNoLog);
    EXPECT_NE(log.back().find("\t" + std::to_string(caso.codigo) + "\t" + caso.texto),
              std::string::npos)
        << log.back();
    EXPECT_TRUE(log.back().ends_with(caso.texto + caso.colunas)) << log.back();
  }
}

// Going back in one step, and the list of what the server holds: /voltar publishes again the
// newest backup of an older version (or of the version asked for) with every guarantee of a
// publication, and the workstations take it; /versoes lists the published file and the backups,
// newest first, each checked against the digest published for it, and writes nothing to the log.
TEST_F(Publicacao, VoltaEListaAsVersoes) {
  const std::string servidor = inst_.Servidor().string();
  const fs::path v24 = ProgramaDeVersao("v2_4_1_0");
  const fs::path v25 = ProgramaDeVersao("v2_5_0_0");
  const auto roda = [&](std::vector<std::u16string> argumentos) {
    argumentos.push_back(u"/silencioso");
    return inst_.Roda(argumentos);
  };
  // Nothing to go back to yet.
  Rodada rodada = roda({u"/voltar"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  rodada = roda({u"/versoes"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;

  ASSERT_EQ(Publica(v24).codigo, std::optional<int>(0));
  ASSERT_EQ(Publica(v25).codigo, std::optional<int>(0));
  ASSERT_EQ(inst_.Roda({u"/atualizar", u"/silencioso"}).codigo, std::optional<int>(0));

  // One line for each file, newest first, with its version, time, size and digest.
  const std::string tamanho = std::to_string(fs::file_size(v25));
  const auto confere = [&](const std::vector<std::string>& esperadas, int codigo) {
    const std::size_t noLog = inst_.Log().size();
    const Rodada lista = roda({u"--versoes"});
    EXPECT_EQ(lista.codigo, std::optional<int>(codigo)) << lista.saida;
    const auto linhas = Linhas(lista.saida);
    ASSERT_EQ(linhas.size(), esperadas.size() + 1) << lista.saida;
    EXPECT_EQ(linhas.front(), "Versões do Calvorina.exe em " + servidor + ":");
    for (std::size_t i = 0; i < esperadas.size(); ++i) {
      EXPECT_TRUE(std::regex_match(linhas[i + 1], std::regex(esperadas[i]))) << linhas[i + 1];
    }
    EXPECT_EQ(inst_.Log().size(), noLog);
  };
  const std::string data = R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)";
  const auto linha = [&](const std::string& papel, const std::string& versao,
                         const std::string& resumo, const std::string& nome) {
    std::string tam = tamanho;
    for (int i = static_cast<int>(tam.size()) - 3; i > 0; i -= 3) tam.insert(i, ".");
    return R"(  )" + papel + R"( +)" + versao + R"(  )" + data + R"(  )" + tam +
           R"( bytes  resumo )" + resumo + R"( +)" + nome;
  };
  const std::string backup = R"(Calvorina_\d{8} \d{6}( \(\d+\))?\.exe)";
  confere({linha("publicada", R"(2\.5\.0\.0)", "confere", "Calvorina\\.exe"),
           linha("backup   ", R"(2\.4\.1\.0)", "confere", backup)},
          0);

  // Back to the older version: a publication of its own, which the workstations take.
  rodada = roda({u"/voltar"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: de volta à versão 2.4.1.0 (antes: 2.5.0.0) em " +
                servidor + ".");
  EXPECT_TRUE(Publicado() == LeBytes(v24));
  EXPECT_NE(inst_.Log().back().find("\t0\tPublicação do Calvorina.exe: de volta"),
            std::string::npos);
  rodada = inst_.Roda({u"/atualizar", u"/silencioso"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(LeBytes(inst_.Local() / "Calvorina.exe") == LeBytes(v24)) << rodada.saida;
  confere({linha("publicada", R"(2\.4\.1\.0)", "confere", "Calvorina\\.exe"),
           linha("backup   ", R"(2\.5\.0\.0)", "confere", backup),
           linha("backup   ", R"(2\.4\.1\.0)", "confere", backup)},
          0);

  // Nothing older than the oldest; a version asked for, found or not.
  rodada = roda({u"/voltar"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2));
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: não há backup de versão anterior à 2.4.1.0 no "
            "servidor. Nada foi feito.");
  rodada = roda({u"/voltar", u"9.9"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2));
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: não há backup da versão 9.9.0.0 no servidor. Nada foi "
            "feito.");
  rodada = roda({u"--voltar=2.5"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: de volta à versão 2.5.0.0 (antes: 2.4.1.0) em " +
                servidor + ".");
  EXPECT_TRUE(Publicado() == LeBytes(v25));

  // A backup damaged on the server is listed as such, and never published again.
  std::vector<fs::path> de24;
  for (const auto& b : BackupsEm(inst_.Servidor())) {
    if (LeBytes(b) == LeBytes(v24)) de24.push_back(b);
  }
  ASSERT_EQ(de24.size(), 2u);
  for (const auto& b : de24) {
    std::string bytes = LeBytes(b);
    bytes[bytes.size() / 2] ^= 1;
    const auto quando = fs::last_write_time(b);
    EscreveBytes(b, bytes);
    fs::last_write_time(b, quando);
  }
  confere({linha("publicada", R"(2\.5\.0\.0)", "confere     ", "Calvorina\\.exe"),
           linha("backup   ", R"(2\.4\.1\.0)", "NÃO CONFERE", backup),
           linha("backup   ", R"(2\.5\.0\.0)", "confere     ", backup),
           linha("backup   ", R"(2\.4\.1\.0)", "NÃO CONFERE", backup)},
          1);
  rodada = roda({u"/voltar"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_TRUE(std::regex_match(
      Linhas(rodada.saida).back(),
      std::regex("Publicação do Calvorina\\.exe: o backup " + backup +
                 " não confere com o resumo publicado para ele; ele não foi publicado de novo\\. "
                 "Nada foi feito\\.")))
      << rodada.saida;
  EXPECT_TRUE(Publicado() == LeBytes(v25));

  // Pruning takes the digests of the backups it deleted off their list.
  inst_.Configura("Calvorina.exe", 1);
  ASSERT_EQ(roda({u"/publicar", plataforma::TextoDeCaminho(v24), u"/forcar"}).codigo,
            std::optional<int>(0));
  confere({linha("publicada", R"(2\.4\.1\.0)", "confere", "Calvorina\\.exe"),
           linha("backup   ", R"(2\.5\.0\.0)", "confere", backup)},
          0);
  EXPECT_EQ(Linhas(LeBytes(inst_.Servidor() / "Calvorina.exe.backups.sha256")).size(), 1u);

  // The report's page shows the same beside the versions' bars.
  const fs::path pagina = inst_.Raiz() / "frota.html";
  ASSERT_EQ(roda({u"/relatorio", plataforma::TextoDeCaminho(pagina)}).codigo,
            std::optional<int>(0));
  const std::string html = LeBytes(pagina);
  EXPECT_NE(html.find("<td>publicada</td><td>2.4.1.0</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>backup</td><td>2.5.0.0</td>"), std::string::npos) << html;
  EXPECT_LT(html.find("class=\"barras\""), html.find("class=\"servidor\""));
}

// What a writer of the share puts under backup names never holds the administrator's tools: a link
// to a device, a pipe and a huge sparse file are listed, not read (the last one past the listing's
// bound, which a file that keeps giving bytes cannot stretch), and the report reads no backup.
TEST_F(Publicacao, ListagemLimitadaContraOEscritor) {
  if (EmWindows()) GTEST_SKIP() << "links, pipes and sparse files made from Linux";
  inst_.Configura("Calvorina.exe", 0, {}, {}, 1);
  EscreveBytes(inst_.Servidor() / "Calvorina.exe", "versao publicada");
  plataforma::DataHora quando = plataforma::AgoraLocal();
  const auto backup = [&](int vez) {
    return inst_.Servidor() /
           plataforma::CaminhoDeTexto(nucleo::NomeBackup(u"Calvorina.exe", quando, vez));
  };
  fs::create_symlink("/dev/zero", backup(1));
  ASSERT_EQ(std::system(("mkfifo '" + backup(2).string() + "'").c_str()), 0);
  { std::ofstream(backup(3)).close(); }
  fs::resize_file(backup(3), std::uintmax_t{200} << 30);

  for (const std::u16string& comando : {std::u16string(u"/versoes"), std::u16string(u"/voltar")}) {
    SCOPED_TRACE(plataforma::ParaUtf8(comando));
    const auto inicio = std::chrono::steady_clock::now();
    const Rodada rodada = inst_.Roda({comando, u"/silencioso"});
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    ASSERT_TRUE(rodada.codigo.has_value()) << "it did not end";
    EXPECT_LT(duracao, 30s);
    EXPECT_TRUE(Publicado() == "versao publicada");
    if (comando != u"/versoes") {
      EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
      EXPECT_NE(rodada.saida.find("); ele não foi publicado de novo. Nada foi feito."),
                std::string::npos)
          << rodada.saida;
      continue;
    }
    EXPECT_EQ(rodada.codigo, std::optional<int>(1)) << rodada.saida;
    const auto linhaDe = [&](const fs::path& arquivo) {
      for (const auto& linha : Linhas(rodada.saida)) {
        if (linha.ends_with("  " + arquivo.filename().string())) return linha;
      }
      return std::string();
    };
    EXPECT_NE(linhaDe(backup(1)).find("resumo não lido (o arquivo do servidor é um link, que não é "
                                      "seguido)"),
              std::string::npos)
        << rodada.saida;
    EXPECT_NE(linhaDe(backup(2)).find("resumo não lido (o arquivo do servidor não é um arquivo "
                                      "comum)"),
              std::string::npos)
        << rodada.saida;
    EXPECT_NE(linhaDe(backup(3)).find("resumo não lido (o tempo da listagem acabou)"),
              std::string::npos)
        << rodada.saida;
  }
  const auto inicio = std::chrono::steady_clock::now();
  const Rodada relatorio =
      inst_.Roda({u"/relatorio", plataforma::TextoDeCaminho(inst_.Raiz() / "frota.html")});
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
  const std::string html = LeBytes(inst_.Raiz() / "frota.html");
  EXPECT_NE(html.find("não lido (o relatório não lê os backups)"), std::string::npos) << html;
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
