// The real program run as an ordinary user would run it, on files only administrators may change:
// read-only files (a read-only publication, what a run left of one), a local directory the user
// may not write, a set-user-id file on the share. Run as root, the program runs as "nobody" here;
// under Wine the whole test program runs as an unprivileged user (direitos_wine.sh), since Wine run
// by root writes anything.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <functional>

#include "Instalacao.h"
#include "plataforma/Resumo.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSucesso = "Arquivo Calvorina.exe Atualizado com sucesso!";
const std::string kAtual = "O Calvorina.exe já está atualizado.";

void SoLeitura(const fs::path& arquivo) {
  fs::permissions(arquivo,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

bool EhSoLeitura(const fs::path& arquivo) {
  return (fs::status(arquivo).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// A local directory the user may not write, with a copy of the program in it. On Linux the tests
// make it (owned by root, or without the write bit for the tests' own user); under Wine the
// wrapper made it beforehand, as root, and names it.
std::optional<fs::path> DiretorioTrancado(const fs::path& onde) {
  if (EmWindows()) {
    const char* nome = std::getenv("ATUALIZADOR_DIRETORIO_TRANCADO");
    if (nome == nullptr) return std::nullopt;
    return fs::path(nome);
  }
  const fs::path trancado = onde / "trancado";
  fs::create_directory(trancado);
  EscreveBytes(trancado / "Calvorina.exe", "versao instalada");
  fs::permissions(trancado, fs::perms(0555));
  return trancado;
}

// The settings name that directory as the local one.
bool UsaDiretorioTrancado(Instalacao& inst, fs::path& local) {
  const auto trancado = DiretorioTrancado(inst.Raiz());
  if (!trancado) return false;
  local = *trancado;
  inst.Configura("Calvorina.exe", 0, local);
  return true;
}
constexpr const char* kSemTrancado =
    "no local directory that this user may not write (ATUALIZADOR_DIRETORIO_TRANCADO)";

struct CasoDireitos {
  const char* nome;
  // Sets the case up; nothing when it cannot be had here (the reason is then `pula`).
  std::function<bool(Instalacao&, fs::path& local)> prepara;
  const char* pula;
  int codigo;
  std::string ultimo;
  // What the local directory must show afterwards.
  std::function<void(const Instalacao&, const fs::path& local)> confere;
};

std::ostream& operator<<(std::ostream& saida, const CasoDireitos& caso) {
  return saida << caso.nome;
}

std::vector<CasoDireitos> Casos() {
  std::vector<CasoDireitos> c;
  c.push_back(
      {"servidor_so_leitura",
       [](Instalacao& inst, fs::path&) {
         EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
         SoLeitura(inst.Servidor() / "Calvorina.exe");
         EscreveBytes(inst.Local() / "Calvorina.exe", "versao velha");
         return true;
       },
       "", 0, kSucesso,
       [](const Instalacao& inst, const fs::path& local) {
         // The program, its backup and the record of what it came from.
         const auto depois = Conteudo(local);
         EXPECT_EQ(depois.size(), 3u);
         EXPECT_EQ(depois.count("Calvorina.exe.origem"), 1u);
         EXPECT_EQ(depois.at("Calvorina.exe"), "versao nova");
         // And the next run finds the program current.
         const Rodada outra = inst.Roda({u"/atualizar", u"/silencioso"}, {}, UsuarioComum());
         EXPECT_EQ(outra.codigo, std::optional<int>(0)) << outra.saida;
         EXPECT_EQ(LinhasDaCorrida(outra.saida).back(), kAtual);
         EXPECT_EQ(Conteudo(local), depois);
       }});
  c.push_back({"temporario_so_leitura_de_outra_execucao",
               [](Instalacao& inst, fs::path&) {
                 EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
                 EscreveBytes(inst.Local() / "Calvorina.exe", "versao velha");
                 EscreveBytes(inst.Local() / "Calvorina.exe.atualizando", "meia copia");
                 SoLeitura(inst.Local() / "Calvorina.exe.atualizando");
                 return true;
               },
               "", 0, kSucesso,
               [](const Instalacao&, const fs::path& local) {
                 // The program, its backup and the record of what it came from.
                 const auto depois = Conteudo(local);
                 EXPECT_EQ(depois.size(), 3u);
                 EXPECT_EQ(depois.count("Calvorina.exe.origem"), 1u);
                 EXPECT_EQ(depois.count("Calvorina.exe.atualizando"), 0u);
                 EXPECT_EQ(depois.at("Calvorina.exe"), "versao nova");
               }});
  c.push_back({"backups_so_leitura",
               [](Instalacao& inst, fs::path&) {
                 inst.Configura("Calvorina.exe", 1);
                 EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
                 EscreveBytes(inst.Local() / "Calvorina.exe", "versao velha");
                 for (const char* nome :
                      {"Calvorina_01012020 000000.exe", "Calvorina_02012020 000000.exe"}) {
                   EscreveBytes(inst.Local() / nome, "backup antigo");
                   SoLeitura(inst.Local() / nome);
                 }
                 return true;
               },
               "", 0, kSucesso,
               [](const Instalacao&, const fs::path& local) {
                 // The program, its one backup, the list of the backups its runs made, and the
                 // record of what the program came from.
                 const auto depois = Conteudo(local);
                 ASSERT_EQ(depois.size(), 4u);
                 EXPECT_EQ(depois.at("Calvorina.exe"), "versao nova");
                 for (const auto& [nome, bytes] : depois) {
                   if (nome == "Calvorina.exe.backups") {
                     EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1) << bytes;
                   } else if (nome != "Calvorina.exe" && nome != "Calvorina.exe.origem") {
                     EXPECT_EQ(bytes, "versao velha") << nome;
                   }
                 }
               }});
  c.push_back({"local_trancado_e_atual",
               [](Instalacao& inst, fs::path& local) {
                 if (!UsaDiretorioTrancado(inst, local)) return false;
                 fs::remove(inst.Servidor() / "Calvorina.exe");
                 // The server's copy with the installed one's size and time: current.
                 fs::copy_file(local / "Calvorina.exe", inst.Servidor() / "Calvorina.exe");
                 fs::last_write_time(inst.Servidor() / "Calvorina.exe",
                                     fs::last_write_time(local / "Calvorina.exe"));
                 return true;
               },
               kSemTrancado, 0, kAtual, nullptr});
  c.push_back({"local_trancado_com_versao_nova",
               [](Instalacao& inst, fs::path& local) {
                 if (!UsaDiretorioTrancado(inst, local)) return false;
                 EscreveBytes(inst.Servidor() / "Calvorina.exe", "uma versao nova e maior");
                 return true;
               },
               kSemTrancado, 1, "Não foi possível renomear o Calvorina.exe: {motivo}", nullptr});
  c.push_back({"servidor_com_set_user_id",
               [](Instalacao& inst, fs::path&) {
                 if (EmWindows()) return false;
                 EscreveBytes(inst.Servidor() / "Calvorina.exe", "versao nova");
                 fs::permissions(inst.Servidor() / "Calvorina.exe", fs::perms(04755));
                 return true;
               },
               "Windows has no set-user-id bit", 0, kSucesso,
               [](const Instalacao&, const fs::path& local) {
                 EXPECT_EQ(fs::status(local / "Calvorina.exe").permissions(), fs::perms(0755));
               }});
  return c;
}

class Direitos : public testing::TestWithParam<CasoDireitos> {};

TEST_P(Direitos, UsuarioComumAtualizaSemTravar) {
  const CasoDireitos& caso = GetParam();
  Instalacao inst;
  fs::path local = inst.Local();
  if (!caso.prepara(inst, local)) GTEST_SKIP() << caso.pula;
  if (local == inst.Local()) EntregaAoUsuario(local);
  const auto antes = Conteudo(local);

  const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"}, {}, UsuarioComum());
  EXPECT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
  const auto saida = LinhasDaCorrida(rodada.saida);
  ASSERT_FALSE(saida.empty());
  EXPECT_TRUE(CasaComMotivo(saida.back(), caso.ultimo)) << saida.back();
  // Never taken for another run.
  for (const auto& linha : saida) EXPECT_EQ(linha.find("Aguardando"), std::string::npos) << linha;
  if (caso.confere) {
    caso.confere(inst, local);
  } else {
    EXPECT_EQ(Conteudo(local), antes);
  }
  // What is installed can be deleted by whoever may delete in the directory.
  if (caso.codigo == 0 && local == inst.Local() && EmWindows()) {
    EXPECT_FALSE(EhSoLeitura(local / "Calvorina.exe"));
  }
}

INSTANTIATE_TEST_SUITE_P(Direitos, Direitos, testing::ValuesIn(Casos()),
                         [](const auto& p) { return std::string(p.param.nome); });

// An ordinary user who may write the server directory writes a program of its own there with its
// own digest: a workstation, run by an ordinary user, whose settings hold the administrator's key
// installs none of it, and keeps the version the administrator signed.
TEST(Direitos, EscritorDoCompartilhamentoNaoPassaDaChave) {
  Instalacao inst;
  const fs::path chave = inst.Raiz() / "admin.pem";
  const Rodada gerou = inst.Roda({u"/chave", plataforma::TextoDeCaminho(chave), u"/silencioso"});
  ASSERT_EQ(gerou.codigo, std::optional<int>(0)) << gerou.saida;
  std::string linha;
  for (const auto& l : Linhas(gerou.saida)) {
    if (l.starts_with("Chave=")) linha = l;
  }
  ASSERT_FALSE(linha.empty());
  EscreveBytes(inst.Raiz() / "Dorvantel.ini",
               LeBytes(inst.Raiz() / "Dorvantel.ini") + linha + "\r\n");
  const fs::path assinado = inst.Raiz() / "assinado.exe";
  EscreveBytes(assinado, "a versão que o administrador assinou");
  const Rodada publicou =
      inst.Roda({u"/publicar", plataforma::TextoDeCaminho(assinado), u"/assinar",
                 plataforma::TextoDeCaminho(chave), u"/forcar", u"/silencioso"});
  ASSERT_EQ(publicou.codigo, std::optional<int>(0)) << publicou.saida;
  EntregaAoUsuario(inst.Local());
  ASSERT_EQ(inst.Roda({u"/atualizar", u"/silencioso"}, {}, UsuarioComum()).codigo,
            std::optional<int>(0));
  ASSERT_EQ(LeBytes(inst.Local() / "Calvorina.exe"), LeBytes(assinado));

  // The writer, an ordinary user: its program and its digest, the statement left as it was.
  EntregaAoUsuario(inst.Servidor());
  for (const auto& item : fs::directory_iterator(inst.Servidor())) EntregaAoUsuario(item.path());
  const std::string F = (inst.Servidor() / "Calvorina.exe").string();
  if (const auto usuario = UsuarioComum()) {
    const Rodada escreveu =
        Roda("/bin/sh",
             {u"-c", plataforma::DeUtf8("printf 'o programa de outro' > '" + F + "' && cd '" +
                                        inst.Servidor().string() +
                                        "' && sha256sum Calvorina.exe > Calvorina.exe.sha256")},
             {}, 60s, usuario);
    ASSERT_EQ(escreveu.codigo, std::optional<int>(0)) << "the ordinary user could not write";
  } else {
    // Under Wine the whole test runs as an ordinary user.
    EscreveBytes(F, "o programa de outro");
    EscreveBytes(inst.Servidor() / "Calvorina.exe.sha256",
                 plataforma::Sha256DoArquivo(F).valor() + "  Calvorina.exe\n");
  }
  fs::last_write_time(inst.Local() / "Calvorina.exe",
                      fs::last_write_time(F) - std::chrono::hours(1));
  const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"}, {}, UsuarioComum());
  EXPECT_EQ(rodada.codigo, std::optional<int>(1)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida,
                     "O Calvorina.exe copiado não confere com a publicação assinada (SHA-256). A "
                     "versão anterior foi mantida."))
      << rodada.saida;
  EXPECT_EQ(LeBytes(inst.Local() / "Calvorina.exe"), LeBytes(assinado));
}

}  // namespace
