// Publishing through the shares a server directory lives on, with the real program's /publicar:
// the tests' failing share (tests/compartilhamento.sh), which can damage, stall or slow what
// passes, and a real SMB share (tests/smb.sh), where a file being read cannot be renamed away or
// over and there are no hard links. Workstations copy while the publication replaces the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Compartilhamento.h"
#include "Filhos.h"
#include "Instalacao.h"
#include "Temporario.h"
#include "Versoes.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Resumo.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program of the version `nome`, grown to some 8 MiB (data past a program's end does not change
// its version), so that copies last long enough to meet a publication; each version's size is
// its own, as a new build's is.
fs::path Programa(const fs::path& diretorio, const std::string& nome) {
  std::string bytes = LeBytes(ProgramaDeVersao(nome));
  const std::size_t inicio = bytes.size();
  bytes.resize((std::size_t{8} << 20) + nome.size() * 4096 + static_cast<std::size_t>(nome[3]));
  for (std::size_t i = inicio; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 131 + nome.size()) % 251);
  }
  const fs::path caminho = diretorio / (nome + ".exe");
  EscreveBytes(caminho, bytes);
  return caminho;
}

// The administrator's program, publishing in a server directory of a share.
class Administrador {
 public:
  Administrador(const fs::path& servidor, int prazo) {
    inst_.Configura("Calvorina.exe", 0, {}, servidor, prazo);
  }
  Rodada Publica(const fs::path& arquivo) const { return inst_.Publica(arquivo); }
  const Instalacao& Inst() const { return inst_; }

 private:
  const Instalacao inst_;
};

// The shares these cases run through, by name: the failing one and the SMB one.
struct Share {
  std::optional<Compartilhamento> falha;
  std::optional<Smb> smb;
  Montagem& Dele() { return falha ? static_cast<Montagem&>(*falha) : *smb; }
};

class PublicacaoNoCompartilhamento : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (const auto motivo = SemProgramasDeVersao(); !motivo.empty()) GTEST_SKIP() << motivo;
    const bool smb = std::string(GetParam()) == "smb";
    if (const auto ausente = smb ? Smb::Ausente() : Compartilhamento::Ausente()) {
      GTEST_SKIP() << *ausente;
    }
    if (smb) {
      share_.smb.emplace();
    } else {
      share_.falha.emplace();
    }
    std::tie(servidor_, fundo_) = share_.Dele().NovoDiretorio();
    if (smb && EmWindows()) {
      // Wine renames a file through a handle it holds open on it, which the SMB server refuses.
      EscreveBytes(servidor_ / "teste", "");
      std::error_code ec;
      fs::rename(servidor_ / "teste", servidor_ / "teste.renomeado", ec);
      if (ec) {
        semPublicar_ = "Wine cannot rename a file on this SMB mount (" + ec.message() +
                       "): only real Windows, which speaks SMB itself, can publish there";
      }
    }
  }
  std::string NoServidor() const { return LeBytes(fundo_ / "Calvorina.exe"); }
  // The publication of `versao`: by the program, or, where it cannot publish through this share,
  // by the file server beside the data, in the program's steps (the previous version linked to a
  // backup name, the new file renamed over the name, then its digest).
  std::optional<Rodada> Publica(const Administrador& admin, const fs::path& versao) const {
    if (semPublicar_.empty()) return admin.Publica(versao);
    const fs::path publicado = fundo_ / "Calvorina.exe";
    fs::copy_file(versao, fundo_ / "Calvorina.exe.publicando");
    if (fs::exists(publicado))
      fs::create_hard_link(publicado, fundo_ / "Calvorina_01012026 000000.exe");
    fs::rename(fundo_ / "Calvorina.exe.publicando", publicado);
    EscreveBytes(fundo_ / "resumo.novo",
                 plataforma::Sha256DoArquivo(versao).valor() + "  Calvorina.exe\n");
    fs::rename(fundo_ / "resumo.novo", fundo_ / "Calvorina.exe.sha256");
    return std::nullopt;
  }

  // Why the program cannot publish through this share, or empty.
  std::string semPublicar_;
  Share share_;
  fs::path servidor_;
  fs::path fundo_;
  const DiretorioTemporario versoes_;
};

// The whole publication: the new file whole under the program's name, the previous one under its
// backup name, the digest beside it and the log line; and, while it runs, the name never missing
// and workstations that copy from it each installing one version whole. (Under Wine on the SMB
// mount the file server publishes, and the workstations are what is proven.)
TEST_P(PublicacaoNoCompartilhamento, EstacoesCopiandoDuranteAPublicacao) {
  const fs::path v24 = Programa(versoes_.caminho(), "v2_4_1_0");
  const fs::path v25 = Programa(versoes_.caminho(), "v2_5_0_0");
  const Administrador admin(servidor_, 5);
  std::optional<Rodada> rodada = Publica(admin, v24);
  if (rodada) {
    ASSERT_EQ(rodada->codigo, std::optional<int>(0)) << rodada->saida;
  }
  ASSERT_TRUE(NoServidor() == LeBytes(v24));

  // Through the failing share every copy takes about a second.
  if (share_.falha) share_.falha->Ordena("limita 30000000 1");
  constexpr int kEstacoes = 5;
  std::vector<std::unique_ptr<Instalacao>> estacoes;
  for (int i = 0; i < kEstacoes; ++i) {
    estacoes.push_back(std::make_unique<Instalacao>());
    estacoes.back()->Configura("Calvorina.exe", 0, {}, servidor_, 5);
  }
  // Looks at the name through the share every 5 ms until it goes, however the case ends.
  struct Olho {
    explicit Olho(fs::path arquivo)
        : olhando([this, arquivo = std::move(arquivo)] {
            while (!fim) {
              std::error_code ec;
              if (!fs::exists(arquivo, ec)) ++ausente;
              ++olhadas;
              std::this_thread::sleep_for(5ms);
            }
          }) {}
    ~Olho() { Para(); }
    void Para() {
      fim = true;
      if (olhando.joinable()) olhando.join();
    }
    std::atomic<bool> fim{false};
    std::atomic<int> olhadas{0};
    std::atomic<int> ausente{0};
    std::thread olhando;
  };
  Olho olho(servidor_ / "Calvorina.exe");
  std::vector<std::future<Rodada>> copiando;
  for (int i = 0; i < kEstacoes; ++i) {
    copiando.push_back(std::async(std::launch::async, [&, i] {
      std::this_thread::sleep_for(i * 300ms);
      return estacoes[i]->Roda({u"/atualizar", u"/silencioso"});
    }));
  }
  std::this_thread::sleep_for(400ms);
  rodada = Publica(admin, v25);
  std::vector<Rodada> rodadas;
  for (auto& estacao : copiando) rodadas.push_back(estacao.get());
  olho.Para();
  if (share_.falha) share_.falha->Ordena("passa");

  if (rodada) {
    ASSERT_EQ(rodada->codigo, std::optional<int>(0)) << rodada->saida;
    EXPECT_EQ(Linhas(rodada->saida).back(),
              "Publicação do Calvorina.exe: versão 2.5.0.0 publicada "
              "(antes: 2.4.1.0) em " +
                  servidor_.string() + ".");
    const auto log = admin.Inst().Log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("\t2.5.0.0\t2.5.0.0"), std::string::npos) << log.back();
  }
  EXPECT_TRUE(NoServidor() == LeBytes(v25));
  const auto backups = BackupsEm(fundo_);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(LeBytes(backups.front()) == LeBytes(v24));
  EXPECT_EQ(LeBytes(fundo_ / "Calvorina.exe.sha256"),
            plataforma::Sha256DoArquivo(v25).valor() + "  Calvorina.exe\n");
  EXPECT_FALSE(fs::exists(fundo_ / "Calvorina.exe.publicando"));
  EXPECT_GT(olho.olhadas.load(), 10);
  EXPECT_EQ(olho.ausente.load(), 0) << "the program's name was missing from the server";

  // Each workstation took one version whole, and its next run brings it the new one.
  for (int i = 0; i < kEstacoes; ++i) {
    SCOPED_TRACE("workstation " + std::to_string(i));
    EXPECT_EQ(rodadas[i].codigo, std::optional<int>(0)) << rodadas[i].saida;
    const std::string local = LeBytes(estacoes[i]->Local() / "Calvorina.exe");
    EXPECT_TRUE(local == LeBytes(v24) || local == LeBytes(v25));
    const Rodada depois = estacoes[i]->Roda({u"/atualizar", u"/silencioso"});
    EXPECT_EQ(depois.codigo, std::optional<int>(0)) << depois.saida;
    EXPECT_TRUE(LeBytes(estacoes[i]->Local() / "Calvorina.exe") == LeBytes(v25));
  }
}

// Where a workstation holds the file past six deadlines (on SMB a file being read cannot be
// renamed over), the publication gives up with the published file as it was, and leaves nothing.
TEST_P(PublicacaoNoCompartilhamento, EstacaoQueNaoSoltaOArquivo) {
  const fs::path v24 = Programa(versoes_.caminho(), "v2_4_1_0");
  if (!semPublicar_.empty()) GTEST_SKIP() << semPublicar_;
  {
    // Asked of the share first, by the swap a publication makes, on files of their own.
    EscreveBytes(servidor_ / "sonda", "lida");
    EscreveBytes(servidor_ / "sonda.nova", "nova");
    std::ifstream lendo(servidor_ / "sonda", std::ios::binary);
    ASSERT_TRUE(lendo.get() != EOF);
    if (plataforma::SubstituiGuardando(servidor_ / "sonda.nova", servidor_ / "sonda",
                                       servidor_ / "sonda.anterior")) {
      GTEST_SKIP() << "this share lets a file being read be replaced";
    }
  }
  // A deadline that one rename on the share meets even on a loaded machine: the case is the file
  // held past six of them, not a slow rename.
  const Administrador admin(servidor_, 2);
  ASSERT_EQ(admin.Publica(v24).codigo, std::optional<int>(0));
  std::ifstream leitor(servidor_ / "Calvorina.exe", std::ios::binary);
  ASSERT_TRUE(leitor.get() != EOF);
  const Rodada rodada = admin.Publica(Programa(versoes_.caminho(), "v2_5_0_0"));
  EXPECT_EQ(rodada.codigo, std::optional<int>(1)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida, "Aguardando as estações que estão copiando o Calvorina.exe..."))
      << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "Publicação do Calvorina.exe: o arquivo no servidor continua em uso pelas estações. "
            "Nada foi publicado.");
  leitor.close();
  EXPECT_TRUE(NoServidor() == LeBytes(v24));
  EXPECT_TRUE(BackupsEm(fundo_).empty());
  EXPECT_FALSE(fs::exists(fundo_ / "Calvorina.exe.publicando"));
}

// On a share without hard links the previous version is kept by a copy, which on a slow share
// lasts past the deadline: that copy shows signs of life as it goes, and the publication ends
// whole.
TEST_P(PublicacaoNoCompartilhamento, CopiaLentaDaVersaoAnterior) {
  const fs::path v24 = Programa(versoes_.caminho(), "v2_4_1_0");
  const fs::path v25 = Programa(versoes_.caminho(), "v2_5_0_0");
  if (!semPublicar_.empty()) GTEST_SKIP() << semPublicar_;
  // Through the failing share, some 8 MiB at 2 MB/s: two deadlines of copy, in pieces of half a
  // second. Through SMB, a deadline that a loaded machine's pieces meet.
  const Administrador admin(servidor_, share_.falha ? 2 : 5);
  ASSERT_EQ(admin.Publica(v24).codigo, std::optional<int>(0));
  if (share_.falha) share_.falha->Ordena("limita-sem-ligacao 2000000 0");
  const Rodada rodada = admin.Publica(v25);
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(NoServidor() == LeBytes(v25));
  const auto backups = BackupsEm(fundo_);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(LeBytes(backups.front()) == LeBytes(v24));
  EXPECT_FALSE(fs::exists(fundo_ / "Calvorina.exe.publicando"));
}

INSTANTIATE_TEST_SUITE_P(Compartilhamentos, PublicacaoNoCompartilhamento,
                         testing::Values("falha", "smb"),
                         [](const testing::TestParamInfo<const char*>& caso) {
                           return std::string(caso.param);
                         });

// What the failing share does to a publication's copy: damages it as it is written or read back,
// or stops in the middle of it.
struct Caso {
  const char* nome;
  std::string ordem;
  int codigo;
  std::string texto;
};

std::ostream& operator<<(std::ostream& saida, const Caso& caso) { return saida << caso.nome; }

class CopiaDaPublicacao : public testing::TestWithParam<Caso> {
 protected:
  void SetUp() override {
    if (const auto motivo = SemProgramasDeVersao(); !motivo.empty()) GTEST_SKIP() << motivo;
    if (const auto ausente = Compartilhamento::Ausente()) GTEST_SKIP() << *ausente;
    share_.emplace();
  }
  std::optional<Compartilhamento> share_;
  const DiretorioTemporario versoes_;
};

TEST_P(CopiaDaPublicacao, NadaEPublicadoEAProximaPublica) {
  const Caso& caso = GetParam();
  const auto [servidor, fundo] = share_->NovoDiretorio();
  const fs::path v24 = Programa(versoes_.caminho(), "v2_4_1_0");
  const fs::path v25 = Programa(versoes_.caminho(), "v2_5_0_0");
  const Administrador admin(servidor, 2);
  ASSERT_EQ(admin.Publica(v24).codigo, std::optional<int>(0));
  const std::string digesto = LeBytes(fundo / "Calvorina.exe.sha256");

  share_->Ordena(caso.ordem);
  auto publicando = std::async(std::launch::async, [&] { return admin.Publica(v25); });
  {
    // A process whose call the share keeps cannot end: the share answers again once the
    // publication has written its closing line.
    const Liberacao liberacao{*share_};
    EXPECT_TRUE(Espera([&] { return admin.Inst().Log().size() == 2; }, 60s));
  }
  const Rodada rodada = publicando.get();
  EXPECT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
  EXPECT_EQ(Linhas(rodada.saida).back(), caso.texto);
  EXPECT_TRUE(LeBytes(fundo / "Calvorina.exe") == LeBytes(v24));
  EXPECT_EQ(LeBytes(fundo / "Calvorina.exe.sha256"), digesto);
  EXPECT_TRUE(BackupsEm(fundo).empty());

  // The next publication, with the share answering, publishes and leaves nothing of this one.
  const Rodada proxima = admin.Publica(v25);
  ASSERT_EQ(proxima.codigo, std::optional<int>(0)) << proxima.saida;
  EXPECT_TRUE(LeBytes(fundo / "Calvorina.exe") == LeBytes(v25));
  EXPECT_FALSE(fs::exists(fundo / "Calvorina.exe.publicando"));
  EXPECT_EQ(BackupsEm(fundo).size(), 1u);
}

const std::string kNaoConfere =
    "Publicação do Calvorina.exe: a cópia no servidor não confere com o original. Nada foi "
    "publicado.";

INSTANTIATE_TEST_SUITE_P(
    Compartilhamento, CopiaDaPublicacao,
    testing::Values(Caso{"danificada_ao_gravar", "vira-escrita 5000000", 1, kNaoConfere},
                    Caso{"danificada_ao_conferir", "vira 5000000", 1, kNaoConfere},
                    Caso{"servidor_para_no_meio", "trava-escrita 3000000", 1,
                         "Publicação do Calvorina.exe: o servidor parou de responder durante a "
                         "cópia. Nada foi publicado."}),
    [](const testing::TestParamInfo<Caso>& caso) { return std::string(caso.param.nome); });

}  // namespace
