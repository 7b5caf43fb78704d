// Signed publications through the real program: a workstation whose settings hold the
// administrator's public key installs only what that key signed, whatever else anyone who writes
// the share puts there, never an older signed publication than the one it has, never one past its
// validity; going back on purpose is a new signed publication; the key pair of /chave.

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Filhos.h"
#include "Instalacao.h"
#include "Sistema.h"
#include "Temporario.h"
#include "Versoes.h"
#include "nucleo/comum/Datas.h"
#include "nucleo/diretorio/Backups.h"
#include "nucleo/servidor/PublicacaoAssinada.h"
#include "nucleo/servidor/VersoesNoServidor.h"
#include "plataforma/Assinatura.h"
#include "plataforma/Plataforma.h"
#include "plataforma/Resumo.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef _WIN32
// Whether the file's own access list is protected from its directory's and grants the current
// user alone.
bool SoODonoAcessa(const fs::path& arquivo) {
  PACL lista = nullptr;
  PSECURITY_DESCRIPTOR descritor = nullptr;
  if (GetNamedSecurityInfoW(arquivo.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &lista, nullptr, &descritor) != ERROR_SUCCESS) {
    return false;
  }
  bool so = false;
  SECURITY_DESCRIPTOR_CONTROL controle = 0;
  DWORD revisao = 0;
  ACL_SIZE_INFORMATION tamanho{};
  void* entrada = nullptr;
  HANDLE ficha = nullptr;
  if (lista != nullptr && GetSecurityDescriptorControl(descritor, &controle, &revisao) &&
      (controle & SE_DACL_PROTECTED) &&
      GetAclInformation(lista, &tamanho, sizeof tamanho, AclSizeInformation) &&
      tamanho.AceCount == 1 && GetAce(lista, 0, &entrada) &&
      OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &ficha)) {
    unsigned char dados[256];
    DWORD n = 0;
    const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entrada);
    so = ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
         GetTokenInformation(ficha, TokenUser, dados, sizeof dados, &n) &&
         EqualSid(reinterpret_cast<TOKEN_USER*>(dados)->User.Sid,
                  const_cast<DWORD*>(&ace->SidStart));
    CloseHandle(ficha);
  }
  LocalFree(descritor);
  return so;
}
#endif

// The settings line of /chave's output.
std::string LinhaDaChave(const std::string& saida) {
  for (const auto& linha : Linhas(saida)) {
    if (linha.starts_with("Chave=")) return linha;
  }
  return {};
}

// An installation whose workstation holds the administrator's key, made by the real program.
class Assinada : public testing::Test {
 protected:
  void SetUp() override {
    privada_ = inst_.Raiz() / "admin.pem";
    const Rodada chave =
        inst_.Roda({u"/chave", plataforma::TextoDeCaminho(privada_), u"/silencioso"});
    ASSERT_EQ(chave.codigo, std::optional<int>(0)) << chave.saida;
    linhaDaChave_ = LinhaDaChave(chave.saida);
    ASSERT_FALSE(linhaDaChave_.empty()) << chave.saida;
    Configura("Calvorina.exe");
  }
  // The settings, with the key.
  void Configura(const std::string& arquivo, const std::string& chave = {}) const {
    inst_.Configura(arquivo);
    const std::string ini = LeBytes(inst_.Raiz() / "Dorvantel.ini");
    EscreveBytes(inst_.Raiz() / "Dorvantel.ini",
                 ini + (chave.empty() ? linhaDaChave_ : chave) + "\r\n");
  }
  // A program of its own: the helper that writes down how it was started, with `marca` after it.
  fs::path Programa(const std::string& marca) const { return inst_.ProgramaMarcado(marca); }
  Rodada Publica(const fs::path& arquivo, const fs::path& chave,
                 std::vector<std::u16string> mais = {}) const {
    mais.insert(mais.begin(), {u"/assinar", plataforma::TextoDeCaminho(chave), u"/forcar"});
    return inst_.Publica(arquivo, std::move(mais));
  }
  // A workstation's run that starts the program afterwards, from a local copy that is not current.
  Rodada Estacao() const { return inst_.Estacao(Local()); }
  bool Iniciou() const { return inst_.Iniciou(); }
  fs::path Local() const { return inst_.Local() / "Calvorina.exe"; }
  fs::path NoServidor(const std::string& nome) const { return inst_.Servidor() / nome; }
  fs::path Eco() const { return inst_.Eco(); }

  const Instalacao inst_;
  fs::path privada_;
  std::string linhaDaChave_;
};

// What anyone who writes the share may put there, against a workstation that holds the key and
// has the newest signed publication: each is refused with its text, the program in place stays,
// and the program still starts.
TEST_F(Assinada, EscritorDoCompartilhamentoNaoInstalaNada) {
  const std::string F = "Calvorina.exe";
  const fs::path p0 = Programa("zero");
  const fs::path p1 = Programa("um");
  const fs::path atacante = Programa("atacante");
  const fs::path mesmoTamanho = Programa("mu");
  // Another key, of the one who writes the share.
  const fs::path outra = inst_.Raiz() / "outra.pem";
  ASSERT_EQ(inst_.Roda({u"/chave", plataforma::TextoDeCaminho(outra), u"/silencioso"}).codigo,
            std::optional<int>(0));

  // Statements to put back later: an older one of this program, another program's, another key's.
  ASSERT_EQ(Publica(p0, privada_).codigo, std::optional<int>(0));
  const std::string declaracao0 = LeBytes(NoServidor(F + ".assinatura"));
  Configura("Outro.exe");
  ASSERT_EQ(Publica(atacante, privada_).codigo, std::optional<int>(0));
  const std::string deOutro = LeBytes(NoServidor("Outro.exe.assinatura"));
  Configura("Calvorina.exe");
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Publica(atacante, outra).codigo, std::optional<int>(0));
  const std::string deOutraChave = LeBytes(NoServidor(F + ".assinatura"));

  // The administrator's newest, installed.
  std::this_thread::sleep_for(1100ms);
  Rodada rodada = Publica(p1, privada_);
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  const std::string declaracao1 = LeBytes(NoServidor(F + ".assinatura"));
  rodada = Estacao();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  ASSERT_TRUE(LeBytes(Local()) == LeBytes(p1));
  const auto lida0 = nucleo::LeDeclaracao(declaracao0);
  const auto lida1 = nucleo::LeDeclaracao(declaracao1);
  ASSERT_TRUE(lida0 && lida1);

  const std::string semAssinatura =
      "A publicação do Calvorina.exe no servidor não tem a assinatura da chave das "
      "configurações. Nada foi feito.";
  // One character changed where the statement still reads well: the number's last digit.
  std::string umCaractere = declaracao1;
  const std::size_t fimDoNumero = umCaractere.find('\n', umCaractere.find("numero: ")) - 1;
  umCaractere[fimDoNumero] =
      umCaractere[fimDoNumero] == '9' ? '8' : static_cast<char>(umCaractere[fimDoNumero] + 1);
  // Signed by the administrator's key, of the writer's program, in a format this updater does not
  // know.
  auto outroFormato = lida1->declaracao;
  outroFormato.sha256 = plataforma::Sha256DoArquivo(atacante).valor();
  outroFormato.tamanho = fs::file_size(atacante);
  outroFormato.numero += 10;
  std::string corpoDeOutroFormato = nucleo::CorpoDaDeclaracao(outroFormato);
  corpoDeOutroFormato.replace(corpoDeOutroFormato.find("formato: 1\n"), 11, "formato: 2\n");
  const std::string deOutroFormato = nucleo::TextoDaDeclaracao(
      corpoDeOutroFormato, plataforma::Assina(LeBytes(privada_), corpoDeOutroFormato).valor());
  struct Caso {
    const char* nome;
    fs::path programa;
    // The statement left on the server; nothing for none.
    std::optional<std::string> declaracao;
    int codigo;
    std::string texto;
  };
  const Caso casos[] = {
      // Of the signed size, so that only the digest tells it; a larger one is never read past
      // that size.
      {"programa_com_resumo_proprio", mesmoTamanho, declaracao1, 1,
       "O Calvorina.exe copiado não confere com a publicação assinada (SHA-256). A versão "
       "anterior foi mantida."},
      {"programa_maior_com_resumo_proprio", atacante, declaracao1, 1,
       "Falha ao copiar o Calvorina.exe: o arquivo do servidor passa de " +
           std::to_string(fs::file_size(p1)) +
           " bytes, o tamanho publicado. A versão anterior foi mantida."},
      {"sem_a_declaracao", atacante, std::nullopt, 2,
       "O Calvorina.exe no servidor não tem publicação assinada. Nada foi feito."},
      {"assinado_com_outra_chave", atacante, deOutraChave, 2, semAssinatura},
      {"anterior_posta_de_volta", p0, declaracao0, 2,
       "A publicação do Calvorina.exe no servidor (número " +
           std::to_string(lida0->declaracao.numero) + ") é anterior à já instalada (número " +
           std::to_string(lida1->declaracao.numero) + "). Nada foi feito."},
      {"declaracao_de_outro_programa", atacante, deOutro, 2,
       "A publicação assinada no servidor é do Outro.exe, não do Calvorina.exe. Nada foi feito."},
      {"um_caractere_mudado", p1, umCaractere, 2, semAssinatura},
      {"formato_desconhecido", atacante, deOutroFormato, 2, semAssinatura},
      // Valid but for its size: the signature's encoding may have spaces between its groups.
      {"grande_demais", p1,
       declaracao1.substr(0, declaracao1.size() - 1) + std::string(9000, ' ') + "\n", 2,
       semAssinatura},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // The writer's files: the program, its digest, the statement.
    fs::remove(NoServidor(F));
    fs::copy_file(caso.programa, NoServidor(F));
    EscreveBytes(NoServidor(F + ".sha256"),
                 plataforma::Sha256DoArquivo(caso.programa).valor() + "  " + F + "\n");
    fs::remove(NoServidor(F + ".assinatura"));
    if (caso.declaracao) EscreveBytes(NoServidor(F + ".assinatura"), *caso.declaracao);
    rodada = Estacao();
    EXPECT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida, caso.texto)) << rodada.saida;
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(p1)) << "the program in place changed";
    EXPECT_TRUE(Iniciou()) << "the program in place was not started";
  }
}

// A copy that does not match the signed publication, on a workstation with no program yet: the run
// keeps nothing, and the fleet's report counts it in the writer's alarm.
TEST_F(Assinada, CopiaQueNaoConfereSemProgramaEntraNoAlarme) {
  const fs::path p1 = Programa("um");
  const fs::path mesmoTamanho = Programa("mu");
  ASSERT_EQ(Publica(p1, privada_).codigo, std::optional<int>(0));
  fs::remove(NoServidor("Calvorina.exe"));
  fs::copy_file(mesmoTamanho, NoServidor("Calvorina.exe"));
  fs::remove(Local());
  const Rodada rodada = inst_.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(1)) << rodada.saida;
  ASSERT_FALSE(Linhas(rodada.saida).empty());
  EXPECT_EQ(Linhas(rodada.saida).back(),
            "O Calvorina.exe copiado não confere com a publicação assinada (SHA-256)");
  EXPECT_FALSE(fs::exists(Local()));
  const Rodada relatorio = inst_.Roda({u"/relatorio"});
  ASSERT_EQ(relatorio.codigo, std::optional<int>(0)) << relatorio.saida;
  const auto linhas = Linhas(relatorio.saida);
  ASSERT_GE(linhas.size(), 2u) << relatorio.saida;
  EXPECT_TRUE(linhas[1].starts_with("1 recusa por assinatura, de 1 estação; a última em ") &&
              linhas[1].ends_with(Linhas(rodada.saida).back()))
      << relatorio.saida;
}

// Going back on purpose is a publication the administrator signs again, with a higher number:
// the workstation installs the older program. A publication past its validity is refused, one
// within it installed; a key in the settings that cannot be read refuses every run, a current one
// too.
TEST_F(Assinada, VoltaValidadeEChaveIlegivel) {
  const fs::path p0 = Programa("zero");
  const fs::path p1 = Programa("um");
  ASSERT_EQ(Publica(p0, privada_).codigo, std::optional<int>(0));
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Publica(p1, privada_).codigo, std::optional<int>(0));
  Rodada instalou = Estacao();
  ASSERT_EQ(instalou.codigo, std::optional<int>(0)) << instalou.saida;
  ASSERT_TRUE(LeBytes(Local()) == LeBytes(p1));

  Rodada rodada =
      inst_.Roda({u"/voltar", u"/assinar", plataforma::TextoDeCaminho(privada_), u"/silencioso"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  rodada = Estacao();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(p0)) << rodada.saida;

  // A statement made valid until yesterday, signed by the key: refused, saying when it ended.
  const std::string F = "Calvorina.exe";
  const auto agora = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const std::string publicada = LeBytes(NoServidor(F + ".assinatura"));
  auto vencida = nucleo::LeDeclaracao(publicada).value().declaracao;
  vencida.sha256 = plataforma::Sha256DoArquivo(p1).valor();
  vencida.tamanho = fs::file_size(p1);
  vencida.numero += 10;
  vencida.validade = agora - 86400;
  const std::string corpo = nucleo::CorpoDaDeclaracao(vencida);
  const auto assinatura = plataforma::Assina(LeBytes(privada_), corpo);
  ASSERT_TRUE(assinatura);
  fs::remove(NoServidor(F));
  fs::copy_file(p1, NoServidor(F));
  EscreveBytes(NoServidor(F + ".assinatura"), nucleo::TextoDaDeclaracao(corpo, assinatura.valor()));
  rodada = Estacao();
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  const std::string venceu = "A publicação do Calvorina.exe no servidor venceu em ";
  ASSERT_FALSE(Linhas(rodada.saida).empty());
  EXPECT_TRUE(Linhas(rodada.saida).back().starts_with(venceu)) << rodada.saida;
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(p0));

  // A new version published within a validity of 30 days, to the second, and installed.
  std::this_thread::sleep_for(1100ms);
  const fs::path p2 = Programa("dois");
  const auto antes = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  rodada = Publica(p2, privada_, {u"/validade", u"30"});
  const auto depois = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  ASSERT_FALSE(Linhas(rodada.saida).empty());
  bool dataCerta = false;
  for (auto quando = antes; quando <= depois; ++quando) {
    const std::string ate =
        ", válida até " +
        plataforma::ParaUtf8(nucleo::DataDoArquivo((quando + 30 * 86400) * 1'000'000'000));
    dataCerta = dataCerta || Linhas(rodada.saida).back().find(ate) != std::string::npos;
  }
  EXPECT_TRUE(dataCerta) << rodada.saida;
  rodada = Estacao();
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(p2));

  // A publication without the key leaves no statement of the file before it: the workstation
  // refuses it for want of one, never for another file's.
  std::this_thread::sleep_for(1100ms);
  rodada = inst_.Roda({u"/publicar", plataforma::TextoDeCaminho(p0), u"/forcar", u"/silencioso"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_FALSE(fs::exists(NoServidor(F + ".assinatura")));
  rodada = Estacao();
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida,
                     "O Calvorina.exe no servidor não tem publicação assinada. Nada foi feito."))
      << rodada.saida;
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(p2));

  // A key that cannot be read, and one that decodes but is of another curve (P-384): every run
  // refused, never one without the check, and the program in place still started.
  const std::pair<const char*, const char*> chaves[] = {
      {"nada disso", "A chave das configurações (Chave) não pôde ser lida: "},
      {"MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAEzGkhDUXjJp6B+yb0+HuRAL2SfLQSPh6vKla+"
       "qWDMu0fGdP4sUQbDWaXhInyu"
       "uanHE044uyE2TQmNJfLiVIw2Hb8WefGZRyiH6OF6mM2Jkwa1YG0F9HeUcTCIlkF5yIrT",
       "A chave das configurações (Chave) não pôde ser lida: não é uma chave ECDSA P-256"},
  };
  for (const auto& [chave, recusa] : chaves) {
    Configura("Calvorina.exe", std::string("Chave=") + chave);
    for (const bool atual : {true, false}) {
      SCOPED_TRACE(std::string(chave).substr(0, 10) + (atual ? ", current" : ", not current"));
      fs::remove(Eco());
      if (atual) {
        // The server's own bytes and time: current by every other measure.
        fs::remove(Local());
        fs::copy_file(NoServidor(F), Local());
        fs::last_write_time(Local(), fs::last_write_time(NoServidor(F)));
        rodada = inst_.Executa();
      } else {
        rodada = Estacao();
      }
      EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
      ASSERT_FALSE(Linhas(rodada.saida).empty());
      EXPECT_TRUE(Linhas(rodada.saida).back().starts_with(recusa)) << rodada.saida;
      EXPECT_TRUE(LeBytes(Local()) == LeBytes(p0));
      EXPECT_TRUE(Iniciou()) << "the program in place was not started";
    }
  }
}

// The key pair: the private key its owner's alone, never written over, read by openssl (where
// its command line is installed, it also makes a key that publishes, and verifies a statement as
// the README says).
TEST_F(Assinada, ParDeChavesEOpenssl) {
  const std::string antes = LeBytes(privada_);
  const Rodada denovo =
      inst_.Roda({u"/chave", plataforma::TextoDeCaminho(privada_), u"/silencioso"});
  // Refused (its text on the standard error), the key as it was.
  EXPECT_EQ(denovo.codigo, std::optional<int>(2));
  EXPECT_EQ(LeBytes(privada_), antes);
  EXPECT_EQ(LeBytes(fs::path(privada_.string() + ".pub")), linhaDaChave_ + "\n");
#ifdef _WIN32
  // Wine keeps no access list of a file's own: it answers one made from the file's mode. Real
  // Windows keeps the one the program set.
  if (!EmWine()) {
    EXPECT_TRUE(SoODonoAcessa(privada_)) << "others may read the private key";
  }
#else
  EXPECT_EQ(fs::status(privada_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  if (EmWindows() || !fs::exists("/usr/bin/openssl")) {
    GTEST_SKIP() << "the openssl command line is not here";
  }
  const auto sh = [&](const std::string& comando) {
    return Roda("/bin/sh", {u"-c", plataforma::DeUtf8(comando)}, {}, 60s);
  };
  const std::string raiz = inst_.Raiz().string();
  // openssl reads the key /chave made.
  Rodada r = sh("openssl pkey -in '" + privada_.string() + "' -pubout -outform DER | base64 -w0");
  EXPECT_EQ("Chave=" + r.saida, linhaDaChave_);
  // A key openssl made signs a publication; the README's commands verify its statement.
  r = sh("cd '" + raiz +
         "' && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out openssl.pem "
         "&& openssl pkey -in openssl.pem -pubout -outform DER | base64 -w0");
  ASSERT_EQ(r.codigo, std::optional<int>(0));
  Configura("Calvorina.exe", "Chave=" + r.saida);
  const fs::path programa = Programa("um");
  ASSERT_EQ(Publica(programa, inst_.Raiz() / "openssl.pem").codigo, std::optional<int>(0));
  ASSERT_EQ(Estacao().codigo, std::optional<int>(0));
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(programa));
  r = sh("cd '" + inst_.Servidor().string() + "' && head -n -1 Calvorina.exe.assinatura > '" +
         raiz + "/corpo' && tail -n 1 Calvorina.exe.assinatura | cut -d' ' -f2 | base64 -d > '" +
         raiz + "/assinatura.der' && openssl pkey -in '" + raiz + "/openssl.pem' -pubout -out '" +
         raiz + "/chave.pem' && openssl dgst -sha256 -verify '" + raiz +
         "/chave.pem' -signature '" + raiz + "/assinatura.der' '" + raiz + "/corpo'");
  EXPECT_EQ(r.codigo, std::optional<int>(0)) << r.saida;
  EXPECT_EQ(Linhas(r.saida).back(), "Verified OK");

  // A statement written and signed by the shell and openssl alone, of a new program, valid until
  // yesterday: refused as expired, saying when, and the program in place kept.
  const fs::path novo = Programa("dois");
  const std::string servidor = inst_.Servidor().string();
  r = sh("cd '" + servidor + "' && a=Calvorina.exe.assinatura && n=$(sed -n 's/^numero: //p' $a)" +
         " && { head -n 3 $a; echo \"tamanho: $(stat -c %s '" + novo.string() + "')\";" +
         " echo \"sha256: $(sha256sum '" + novo.string() + "' | cut -d' ' -f1)\";" +
         " grep '^versao: ' $a; grep '^publicada: ' $a; echo \"numero: $((n + 10))\";" +
         " echo \"validade: $(date -u -d yesterday +%Y-%m-%dT%H:%M:%SZ)\"; } > '" + raiz +
         "/vencida' && openssl dgst -sha256 -sign '" + raiz + "/openssl.pem' -out '" + raiz +
         "/vencida.der' '" + raiz + "/vencida' && { cat '" + raiz + "/vencida';" +
         " echo \"assinatura: $(base64 -w0 '" + raiz + "/vencida.der')\"; } > $a.nova" +
         " && rm Calvorina.exe && cp '" + novo.string() + "' Calvorina.exe && mv $a.nova $a");
  ASSERT_EQ(r.codigo, std::optional<int>(0)) << r.saida;
  const Rodada vencida = Estacao();
  EXPECT_EQ(vencida.codigo, std::optional<int>(2)) << vencida.saida;
  ASSERT_FALSE(Linhas(vencida.saida).empty());
  EXPECT_TRUE(Linhas(vencida.saida)
                  .back()
                  .starts_with("A publicação do Calvorina.exe no servidor venceu em "))
      << vencida.saida;
  EXPECT_TRUE(Linhas(vencida.saida).back().ends_with(". Nada foi feito.")) << vencida.saida;
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(programa));
  EXPECT_TRUE(Iniciou());
}

// A run cut short at each point after the copy began never leaves the record of the number
// installed ahead of the program in place: the record says the new publication only once the new
// program is there.
TEST_F(Assinada, RegistroNuncaAFrenteDoPrograma) {
  const std::string F = "Calvorina.exe";
  const auto numero = [&] {
    return nucleo::LeDeclaracao(LeBytes(NoServidor(F + ".assinatura"))).value().declaracao.numero;
  };
  // The record names the number it trusts last: " N" at the end of its line.
  const auto registra = [&](std::uint64_t n) {
    return LeBytes(inst_.Local() / (F + ".assinada")).ends_with(" " + std::to_string(n) + "\n");
  };
  for (const char* ponto : {"copiando", "descarregado", "instalado"}) {
    SCOPED_TRACE(ponto);
    if (std::string_view(ponto) == "copiando" && EmWindows()) continue;  // no progress under Wine
    for (const auto& item : fs::directory_iterator(inst_.Servidor())) fs::remove(item.path());
    for (const auto& item : fs::directory_iterator(inst_.Local())) fs::remove(item.path());
    // Several pieces of the copy, so that it can be cut midway.
    const fs::path p0 = Programa("zero");
    const fs::path p1 = inst_.Raiz() / "grande.exe";
    EscreveBytes(p1, LeBytes(p0) + std::string(40 << 20, 'g'));
    ASSERT_EQ(Publica(p0, privada_).codigo, std::optional<int>(0));
    ASSERT_EQ(Estacao().codigo, std::optional<int>(0));
    const auto n0 = numero();
    ASSERT_TRUE(registra(n0));
    std::this_thread::sleep_for(1100ms);
    ASSERT_EQ(Publica(p1, privada_).codigo, std::optional<int>(0));
    const auto n1 = numero();
    ASSERT_GT(n1, n0);
    fs::last_write_time(Local(), fs::file_time_type::clock::now() - 24h);
    const Rodada cortada =
        inst_.Roda({u"/atualizar", u"/silencioso"}, {{"ATUALIZADOR_PONTO_DE_FALHA", ponto}});
    ASSERT_EQ(cortada.codigo, std::optional<int>(99)) << "the run was not cut off";
    // As the cut left it, before any other run: the record names the new number only once the new
    // program stands in place, and the old one until then.
    const bool instalado = LeBytes(Local()) == LeBytes(p1);
    EXPECT_EQ(instalado, std::string_view(ponto) == "instalado");
    EXPECT_TRUE(registra(n0) || registra(n1)) << LeBytes(inst_.Local() / (F + ".assinada"));
    if (!instalado) {
      EXPECT_TRUE(registra(n0)) << "the record is ahead of the program";
    }
    // The next start repairs what it left, then installs the new version with its record, and
    // leaves no mark of a run under way.
    ASSERT_EQ(inst_.Roda({u"/atualizar", u"/silencioso"}).codigo, std::optional<int>(0));
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(p1));
    EXPECT_TRUE(registra(n1));
    EXPECT_FALSE(fs::exists(inst_.Local() / (F + ".em-andamento")));
  }
}

// The umask this process passes on to the program it runs.
unsigned MascaraDoProcesso() {
#ifdef _WIN32
  return 0;
#else
  const std::string status = LeBytes("/proc/self/status");
  const auto onde = status.find("\nUmask:");
  return onde == std::string::npos
             ? 022U
             : static_cast<unsigned>(std::stoul(status.substr(onde + 7), nullptr, 8));
#endif
}

// A statement of this installation's key for `programa`, dated `publicada` (seconds since 1970)
// and numbered as that time, signed outside the program's own publication.
std::string DeclaracaoDatada(const fs::path& programa, const fs::path& privada,
                             const std::u16string& F, std::int64_t publicada,
                             std::optional<std::int64_t> validade = std::nullopt,
                             std::optional<std::uint64_t> numero = std::nullopt) {
  nucleo::Declaracao d{F,
                       static_cast<std::uint64_t>(fs::file_size(programa)),
                       plataforma::Sha256DoArquivo(programa).valor(),
                       std::nullopt,
                       publicada,
                       numero.value_or(static_cast<std::uint64_t>(publicada)),
                       validade};
  const std::string corpo = nucleo::CorpoDaDeclaracao(d);
  return nucleo::TextoDaDeclaracao(corpo, plataforma::Assina(LeBytes(privada), corpo).valor());
}

// The number of a publication: one more than the statement it replaces where the clock reads less
// than that one's number (a clock set back since), and the clock's second again under another key,
// whose numbers are its own.
TEST_F(Assinada, NumeroDaPublicacao) {
  const std::u16string F = u"Calvorina.exe";
  const auto agora = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const auto numero = [&] {
    return nucleo::LeDeclaracao(LeBytes(NoServidor("Calvorina.exe.assinatura")))
        .value()
        .declaracao.numero;
  };
  const fs::path p0 = Programa("zero");
  ASSERT_EQ(Publica(p0, privada_).codigo, std::optional<int>(0));
  // The statement in place numbered ten days ahead of the clock, as one made before the clock
  // was set back.
  const std::uint64_t adiante = static_cast<std::uint64_t>(agora()) + 10 * 86400;
  EscreveBytes(NoServidor("Calvorina.exe.assinatura"),
               DeclaracaoDatada(p0, privada_, F, agora(), std::nullopt, adiante));
  Rodada rodada = Publica(Programa("um"), privada_);
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_EQ(numero(), adiante + 1);
  // Another key's publication over it: numbered by the clock.
  const fs::path outra = inst_.Raiz() / "outra.pem";
  ASSERT_EQ(inst_.Roda({u"/chave", plataforma::TextoDeCaminho(outra), u"/silencioso"}).codigo,
            std::optional<int>(0));
  const auto antes = static_cast<std::uint64_t>(agora());
  rodada = Publica(Programa("dois"), outra);
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_GE(numero(), antes);
  EXPECT_LE(numero(), static_cast<std::uint64_t>(agora()));
}

// Signing the file in place again, with a validity: its statement is renewed, under a number
// after the one it replaces, and nothing else on the server changes (no copy, no backup, the
// file, its digest and every other file as they were, to their times); a workstation that has
// that file keeps it.
TEST_F(Assinada, RenovacaoNoLugarNaoMexeEmMaisNada) {
  const fs::path p0 = Programa("zero");
  const fs::path p1 = Programa("um");
  ASSERT_EQ(Publica(p0, privada_).codigo, std::optional<int>(0));
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Publica(p1, privada_).codigo, std::optional<int>(0));
  Rodada rodada = Estacao();
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  ASSERT_TRUE(LeBytes(Local()) == LeBytes(p1));
  const std::string assinatura = "Calvorina.exe.assinatura";
  const auto anterior = nucleo::LeDeclaracao(LeBytes(NoServidor(assinatura))).value().declaracao;
  const auto retrato = [&] {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> arquivos;
    for (const auto& item : fs::directory_iterator(inst_.Servidor())) {
      const std::string nome = item.path().filename().string();
      if (nome != assinatura) arquivos[nome] = {LeBytes(item.path()), fs::last_write_time(item)};
    }
    return arquivos;
  };
  const auto antes = retrato();
  const auto backupsLocais = BackupsEm(inst_.Local()).size();

  std::this_thread::sleep_for(1100ms);
  rodada = Publica(p1, privada_, {u"/validade", u"30"});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  ASSERT_FALSE(Linhas(rodada.saida).empty());
  const std::string ultima = Linhas(rodada.saida).back();
  EXPECT_TRUE(ultima.starts_with(
      "Publicação do Calvorina.exe: o Calvorina.exe publicado já é este arquivo; assinatura"))
      << rodada.saida;
  EXPECT_TRUE(ultima.ends_with(" renovada.")) << rodada.saida;
  EXPECT_TRUE(retrato() == antes) << "a renewal changed more than the statement";
  const auto renovada = nucleo::LeDeclaracao(LeBytes(NoServidor(assinatura))).value().declaracao;
  EXPECT_GT(renovada.numero, anterior.numero);
  EXPECT_EQ(renovada.sha256, anterior.sha256);
  EXPECT_EQ(renovada.tamanho, anterior.tamanho);
  ASSERT_TRUE(renovada.validade.has_value());
  EXPECT_FALSE(anterior.validade.has_value());

  // The workstation takes the renewed statement, and the program it has stays.
  rodada = inst_.Roda({u"/atualizar", u"/silencioso"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(p1));
  EXPECT_EQ(BackupsEm(inst_.Local()).size(), backupsLocais) << rodada.saida;
}

// What a writer of the share does at the edges of a signed publication, against a workstation that
// has the newest one: a file far larger than the size signed, a link, a pipe, a signed program made
// writable by all, a statement dated years ahead. Each refused or mended, the program in place kept
// and started, and none of it waits for the run's deadlines to run out.
TEST_F(Assinada, EscritorNasBordas) {
  const std::string F = "Calvorina.exe";
  const fs::path p1 = Programa("um");
  const fs::path p2 = Programa("dois");
  ASSERT_EQ(Publica(p1, privada_).codigo, std::optional<int>(0));
  ASSERT_EQ(Estacao().codigo, std::optional<int>(0));
  ASSERT_TRUE(LeBytes(Local()) == LeBytes(p1));
  const std::string declaracao1 = LeBytes(NoServidor(F + ".assinatura"));
  const std::string tamanho1 = std::to_string(fs::file_size(p1));
  // 2040-01-01, with its number.
  constexpr std::int64_t k2040 = 2208988800;
  const std::string futuro = DeclaracaoDatada(p2, privada_, u"Calvorina.exe", k2040);
  const std::string comum =
      "Não foi possível ler o Calvorina.exe no servidor: o arquivo do "
      "servidor não é um arquivo comum";
  const std::string ligacao =
      "Não foi possível ler o Calvorina.exe no servidor: o arquivo do "
      "servidor é um link, que não é seguido";
  struct Caso {
    const char* nome;
    // Puts the writer's files on the server; false where this system cannot make them.
    std::function<bool()> prepara;
    int codigo;
    std::string texto;
    // What is in place afterwards.
    fs::path instalado;
  };
  const auto programa = [&](const fs::path& qual, const std::string& declaracao) {
    fs::remove(NoServidor(F));
    fs::copy_file(qual, NoServidor(F));
    EscreveBytes(NoServidor(F + ".assinatura"), declaracao);
  };
  const std::vector<Caso> casos{
      {"esparso_maior_que_o_assinado",
       [&] {
         programa(p1, declaracao1);
         fs::resize_file(NoServidor(F), std::uintmax_t{1} << 30);
         return true;
       },
       1,
       "Falha ao copiar o Calvorina.exe: o arquivo do servidor passa de " + tamanho1 +
           " bytes, o tamanho publicado. A versão anterior foi mantida.",
       p1},
      {"link_para_dev_zero",
       [&] {
         if (EmWindows()) return false;
         fs::remove(NoServidor(F));
         fs::create_symlink("/dev/zero", NoServidor(F));
         return true;
       },
       2, ligacao, p1},
      {"fila_com_o_nome",
       [&] {
         if (EmWindows()) return false;
         fs::remove(NoServidor(F));
         return std::system(("mkfifo '" + NoServidor(F).string() + "'").c_str()) == 0;
       },
       2, comum, p1},
      {"link_para_o_programa",
       [&] {
         if (EmWindows()) return false;
         fs::remove(NoServidor(F));
         fs::copy_file(p1, inst_.Raiz() / "alvo.exe", fs::copy_options::overwrite_existing);
         fs::create_symlink(inst_.Raiz() / "alvo.exe", NoServidor(F));
         return true;
       },
       2, ligacao, p1},
      {"datada_no_futuro",
       [&] {
         programa(p2, futuro);
         return true;
       },
       2,
       "A publicação do Calvorina.exe no servidor é datada de " +
           plataforma::ParaUtf8(nucleo::DataDoArquivo(k2040 * 1'000'000'000)) +
           ", no futuro; o relógio de quem publicou ou desta estação está errado. Nada foi feito.",
       p1},
      // The writer cannot publish, but can change the rights of what was published.
      {"gravavel_por_todos",
       [&] {
         if (EmWindows()) return false;
         fs::remove(NoServidor(F));
         fs::remove(NoServidor(F + ".assinatura"));
         std::this_thread::sleep_for(1100ms);
         if (Publica(p2, privada_).codigo != 0) return false;
         fs::permissions(NoServidor(F), fs::perms(0777));
         return true;
       },
       0, "Arquivo Calvorina.exe Atualizado com sucesso!", p2},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (!caso.prepara()) continue;
    const auto inicio = std::chrono::steady_clock::now();
    const Rodada rodada = Estacao();
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(rodada.codigo, std::optional<int>(caso.codigo)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida, caso.texto)) << rodada.saida;
    EXPECT_TRUE(LeBytes(Local()) == LeBytes(caso.instalado)) << "the program in place is wrong";
    EXPECT_TRUE(Iniciou()) << "the program in place was not started";
    EXPECT_LT(duracao, 30s) << "the run waited for its deadlines";
    EXPECT_TRUE(BackupsEm(inst_.Local()).size() <= 1);
    if (!EmWindows()) {
      // The workstation's rights, never the share's.
      EXPECT_EQ(static_cast<unsigned>(fs::status(Local()).permissions() & fs::perms::mask),
                0755 & ~MascaraDoProcesso());
    }
    for (const auto& backup : BackupsEm(inst_.Local())) fs::remove(backup);
  }

  // Publishing signed over the statement of a clock years ahead is refused, so that the number is
  // not carried on by mistake; /forcar carries it on. A file of no program's name needs no
  // /forcar to be published.
  Configura("Notas.txt");
  const fs::path notas = inst_.Raiz() / "Notas.txt";
  EscreveBytes(notas, "notas da versão");
  EscreveBytes(NoServidor("Notas.txt"), "notas antigas");
  EscreveBytes(NoServidor("Notas.txt.assinatura"),
               DeclaracaoDatada(NoServidor("Notas.txt"), privada_, u"Notas.txt", k2040));
  const std::vector<std::u16string> publica{u"/publicar", plataforma::TextoDeCaminho(notas),
                                            u"/assinar", plataforma::TextoDeCaminho(privada_),
                                            u"/silencioso"};
  Rodada rodada = inst_.Roda(publica);
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida,
                     "Publicação do Notas.txt: a publicação em vigor é datada de " +
                         plataforma::ParaUtf8(nucleo::DataDoArquivo(k2040 * 1'000'000'000)) +
                         " (número 2208988800), no futuro: o relógio de quem a assinou estava "
                         "errado, e as estações a recusam. Para assinar assim mesmo, continuando "
                         "a numeração dela, use /forcar. Nada foi feito."))
      << rodada.saida;
  EXPECT_EQ(LeBytes(NoServidor("Notas.txt")), "notas antigas");
  auto comForca = publica;
  comForca.push_back(u"/forcar");
  rodada = inst_.Roda(comForca);
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  const auto lida = nucleo::LeDeclaracao(LeBytes(NoServidor("Notas.txt.assinatura")));
  ASSERT_TRUE(lida);
  EXPECT_EQ(lida->declaracao.numero, 2208988801U);
}

std::int64_t Agora() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The local directory's record of what was installed under each key fails closed: a record that
// cannot be read refuses every signed run, a current one too; each key keeps its own highest
// number; a record that cannot be written is said; a current start past the installed
// publication's validity reads the statement again.
TEST_F(Assinada, RegistroDaAssinada) {
  const std::string F = "Calvorina.exe";
  const fs::path registro = inst_.Local() / (F + ".assinada");
  const fs::path p0 = Programa("zero");
  const fs::path p1 = Programa("um");
  const fs::path p2 = Programa("dois");
  ASSERT_EQ(Publica(p0, privada_).codigo, std::optional<int>(0));
  const std::string declaracao0 = LeBytes(NoServidor(F + ".assinatura"));
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Publica(p1, privada_).codigo, std::optional<int>(0));
  ASSERT_EQ(Estacao().codigo, std::optional<int>(0));
  const std::string chave = linhaDaChave_.substr(std::string("Chave=").size());
  const std::string bom = LeBytes(registro);
  ASSERT_TRUE(bom.starts_with(chave + " ")) << bom;
  const std::string ilegivel = "O registro das publicações assinadas instaladas, " +
                               plataforma::ParaUtf8(plataforma::TextoDeCaminho(registro)) +
                               ", não pôde ser lido: ele não tem o formato que o Atualizador "
                               "grava. Para aceitar outra vez a "
                               "publicação do servidor, apague esse arquivo. Nada foi feito.";
  for (const std::string& estragado :
       {std::string("lixo\n"), chave + " 99999999999999999999\n", bom + "sem fim de linha"}) {
    SCOPED_TRACE(estragado);
    EscreveBytes(registro, estragado);
    // A current start and one that would copy: both refused.
    for (const bool atual : {true, false}) {
      const Rodada rodada = atual ? inst_.Executa() : Estacao();
      EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
      EXPECT_TRUE(Contem(rodada.saida, ilegivel)) << rodada.saida;
      EXPECT_TRUE(LeBytes(Local()) == LeBytes(p1));
      EXPECT_TRUE(Iniciou());
    }
  }
  fs::remove(registro);
  ASSERT_EQ(Estacao().codigo, std::optional<int>(0));

  // Another key, installed, and back to the first: its older publication stays refused.
  const fs::path outra = inst_.Raiz() / "outra.pem";
  const Rodada gerada = inst_.Roda({u"/chave", plataforma::TextoDeCaminho(outra), u"/silencioso"});
  ASSERT_EQ(gerada.codigo, std::optional<int>(0));
  Configura("Calvorina.exe", LinhaDaChave(gerada.saida));
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Publica(p2, outra).codigo, std::optional<int>(0));
  ASSERT_EQ(Estacao().codigo, std::optional<int>(0));
  ASSERT_TRUE(LeBytes(Local()) == LeBytes(p2));
  Configura("Calvorina.exe");
  fs::remove(NoServidor(F));
  fs::copy_file(p0, NoServidor(F));
  EscreveBytes(NoServidor(F + ".assinatura"), declaracao0);
  Rodada rodada = Estacao();
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_NE(rodada.saida.find(
                "A publicação do Calvorina.exe no servidor (número " +
                std::to_string(nucleo::LeDeclaracao(declaracao0).value().declaracao.numero) +
                ") é anterior à já instalada (número "),
            std::string::npos)
      << rodada.saida;
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(p2));

  // A record that cannot be written: the update stands, and says it.
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Publica(p1, privada_).codigo, std::optional<int>(0));
  fs::path novo = registro;
  novo += ".novo";
  fs::create_directory(novo);
  rodada = Estacao();
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(LeBytes(Local()) == LeBytes(p1));
  const auto linhas = Linhas(rodada.saida);
  ASSERT_FALSE(linhas.empty());
  EXPECT_TRUE(linhas.back().starts_with(
      "Arquivo Calvorina.exe Atualizado com sucesso! Não foi possível gravar o registro da "
      "publicação assinada instalada em " +
      plataforma::ParaUtf8(plataforma::TextoDeCaminho(registro)) + ": "))
      << rodada.saida;
  fs::remove(novo);

  // A publication valid for a few seconds, installed; a current start past its end reads the
  // statement again: refused while it is the expired one, current once it is renewed.
  const std::int64_t agora = Agora();
  fs::remove(NoServidor(F));
  fs::copy_file(p2, NoServidor(F));
  EscreveBytes(NoServidor(F + ".assinatura"),
               DeclaracaoDatada(p2, privada_, u"Calvorina.exe", agora, agora + 3,
                                static_cast<std::uint64_t>(agora) + 1000));
  ASSERT_EQ(Estacao().codigo, std::optional<int>(0));
  ASSERT_TRUE(LeBytes(Local()) == LeBytes(p2));
  std::this_thread::sleep_for(4s);
  rodada = inst_.Executa();
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida,
                     "A publicação do Calvorina.exe no servidor venceu em " +
                         plataforma::ParaUtf8(nucleo::DataDoArquivo((agora + 3) * 1'000'000'000)) +
                         ". Nada foi feito."))
      << rodada.saida;
  EXPECT_TRUE(Iniciou());
  EscreveBytes(NoServidor(F + ".assinatura"),
               DeclaracaoDatada(p2, privada_, u"Calvorina.exe", agora, agora + 86400,
                                static_cast<std::uint64_t>(agora) + 1000));
  rodada = inst_.Executa();
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida, "O Calvorina.exe já está atualizado.")) << rodada.saida;
  EXPECT_NE(LeBytes(registro).find(" " + std::to_string(agora + 86400) + "\n"), std::string::npos)
      << LeBytes(registro);
}

// The key rolled out to a workstation that has a program installed before it: a current start
// takes it only when a signed statement names that very copy (and records it, copying nothing);
// a program that nobody signed is refused as one that is not current would be.
TEST_F(Assinada, ChaveNovaConfereOProgramaEmUso) {
  const std::string F = "Calvorina.exe";
  const fs::path p0 = Programa("zero");
  const fs::path registro = inst_.Local() / (F + ".assinada");
  // Installed without the key: the writer's program, current.
  inst_.Configura("Calvorina.exe");
  fs::copy_file(p0, NoServidor(F));
  ASSERT_EQ(Estacao().codigo, std::optional<int>(0));
  ASSERT_EQ(inst_.Executa().codigo, std::optional<int>(0));
  Configura("Calvorina.exe");
  Rodada rodada = inst_.Executa();
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida,
                     "O Calvorina.exe no servidor não tem publicação assinada. Nada foi feito."))
      << rodada.saida;
  EXPECT_TRUE(Iniciou());
  EXPECT_FALSE(fs::exists(registro));

  // The administrator signs the file in place: the copy is current, recorded, and nothing copied.
  ASSERT_EQ(Publica(NoServidor(F), privada_).codigo, std::optional<int>(0));
  rodada = inst_.Executa();
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida, "O Calvorina.exe já está atualizado.")) << rodada.saida;
  EXPECT_TRUE(fs::exists(registro));
  EXPECT_TRUE(BackupsEm(inst_.Local()).empty());
  // Recorded: the next current start needs no statement.
  fs::remove(NoServidor(F + ".assinatura"));
  rodada = inst_.Executa();
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
}

// The administrator's publication never breaks the signed fleet by accident: an unsigned one over a
// signed one only with /forcar; a writer's file in place never blocks the administrator's version
// as "older", and the closing text says what was there; a private key that others may read, one
// protected by a passphrase, or one in the server directory is refused before anything is done.
TEST_F(Assinada, PublicacaoNaoQuebraAFrotaSemQuerer) {
  if (const auto motivo = SemProgramasDeVersao(); !motivo.empty()) GTEST_SKIP() << motivo;
  const std::string F = "Calvorina.exe";
  const auto publica = [&](const fs::path& arquivo, std::vector<std::u16string> mais) {
    std::vector<std::u16string> argumentos{u"/publicar", plataforma::TextoDeCaminho(arquivo),
                                           u"/silencioso"};
    argumentos.insert(argumentos.end(), mais.begin(), mais.end());
    return inst_.Roda(argumentos);
  };
  const std::u16string chave = plataforma::TextoDeCaminho(privada_);
  const fs::path v24 = ProgramaDeVersao("v2_4_1_0");
  const fs::path v25 = ProgramaDeVersao("v2_5_0_0");
  Rodada rodada = publica(v24, {u"/assinar", chave});
  ASSERT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;

  // A writer's newer version in place, beside the administrator's statement.
  fs::remove(NoServidor(F));
  fs::copy_file(v25, NoServidor(F));
  std::this_thread::sleep_for(1100ms);
  rodada = publica(v24, {u"/assinar", chave});
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_NE(rodada.saida.find(" (o Calvorina.exe no servidor não tinha a assinatura desta chave)."),
            std::string::npos)
      << rodada.saida;
  EXPECT_TRUE(LeBytes(NoServidor(F)) == LeBytes(v24));

  // Unsigned over signed.
  const auto numero =
      nucleo::LeDeclaracao(LeBytes(NoServidor(F + ".assinatura"))).value().declaracao.numero;
  rodada = publica(v25, {});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida,
                     "Publicação do Calvorina.exe: a publicação em vigor é assinada (número " +
                         std::to_string(numero) +
                         "); publique com /assinar CHAVE, ou use /forcar para publicar sem "
                         "assinatura (as estações com Chave= vão recusá-la). Nada foi feito."))
      << rodada.saida;
  EXPECT_TRUE(LeBytes(NoServidor(F)) == LeBytes(v24));
  rodada = publica(v25, {u"/forcar"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(LeBytes(NoServidor(F)) == LeBytes(v25));
  EXPECT_FALSE(fs::exists(NoServidor(F + ".assinatura")));

  // Keys that are refused, each before anything is touched.
  struct Chave {
    const char* nome;
    fs::path arquivo;
    std::function<bool()> prepara;
    std::string motivo;
  };
  const fs::path aberta = inst_.Raiz() / "aberta.pem";
  const fs::path comSenha = inst_.Raiz() / "senha.pem";
  const fs::path noServidor = NoServidor("admin.pem");
  const auto texto = [](const fs::path& arquivo) {
    return plataforma::ParaUtf8(plataforma::TextoDeCaminho(arquivo));
  };
  const std::vector<Chave> chaves{
      // On Windows a copy takes its directory's inherited access list, which grants more than
      // the owner: the key's own list does not come with it.
      {"lida_por_outros", aberta,
       [&] {
         fs::copy_file(privada_, aberta);
         if (!EmWindows()) fs::permissions(aberta, fs::perms(0644));
         return true;
       },
       "a chave " + texto(aberta) + " pode ser lida por outros usuários (" +
           (EmWindows() ? "a lista de acesso dela dá acesso a mais que o dono" : "modo 0644") +
           "); deixe-a só para o dono (no Linux, chmod 600 " + texto(aberta) +
           "). Nada foi feito."},
      {"protegida_por_senha", comSenha,
       [&] {
         EscreveBytes(comSenha,
                      "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIB\n-----END ENCRYPTED PRIVATE "
                      "KEY-----\n");
         return true;
       },
       "a chave " + texto(comSenha) +
           " é protegida por senha, e o Atualizador não pede senhas; guarde uma cópia dela sem "
           "senha, só para o dono, fora do compartilhamento (openssl pkey -in " +
           texto(comSenha) + " -out NOVA.pem). Nada foi feito."},
      {"no_diretorio_do_servidor", noServidor,
       [&] {
         fs::copy_file(privada_, noServidor);
         return true;
       },
       "a chave " + texto(noServidor) +
           " está no diretório do servidor, onde quem grava o compartilhamento pode lê-la; "
           "guarde-a fora dele, só na máquina do administrador. Nada foi feito."},
  };
  for (const Chave& c : chaves) {
    SCOPED_TRACE(c.nome);
    if (!c.prepara()) continue;
    rodada = publica(v24, {u"/assinar", plataforma::TextoDeCaminho(c.arquivo), u"/forcar"});
    EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
    EXPECT_TRUE(Contem(rodada.saida, "Publicação do Calvorina.exe: " + c.motivo)) << rodada.saida;
    EXPECT_TRUE(LeBytes(NoServidor(F)) == LeBytes(v25)) << "the published file changed";
  }
}

// Going back signed signs only bytes that the key signed when they were published: a writer's file
// planted among the backups (newer, by its file time) is passed over for the newest backup this key
// signed, and refused when it is named; a genuine backup whose bytes and digest line a writer
// rewrote is refused; /versoes says which file carries the key's statement.
TEST_F(Assinada, VoltarSoAssinaOQueAChaveAssinou) {
  const std::string F = "Calvorina.exe";
  const fs::path p0 = Programa("zero");
  const fs::path p1 = Programa("um");
  const fs::path atacante = Programa("atacante");
  ASSERT_EQ(Publica(p0, privada_).codigo, std::optional<int>(0));
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Publica(p1, privada_).codigo, std::optional<int>(0));
  const auto backups = BackupsEm(inst_.Servidor());
  ASSERT_EQ(backups.size(), 1U);
  const fs::path genuino = backups.front();
  ASSERT_TRUE(fs::exists(genuino.string() + ".assinatura"))
      << "the backup's statement was not kept";

  // The writer's program under a backup name, newer by its time, with no digest line.
  plataforma::DataHora amanha = plataforma::AgoraLocal();
  amanha.ano += 1;
  const fs::path plantado = inst_.Servidor() / plataforma::CaminhoDeTexto(
                                                   nucleo::NomeBackup(u"Calvorina.exe", amanha, 1));
  fs::copy_file(atacante, plantado);
  fs::last_write_time(plantado, fs::file_time_type::clock::now() + 1h);

  const std::vector<std::u16string> versoes{u"/versoes", u"/silencioso"};
  Rodada rodada = inst_.Roda(versoes);
  const auto linhaDe = [&](const fs::path& arquivo) {
    for (const auto& linha : Linhas(rodada.saida)) {
      if (linha.ends_with("  " + arquivo.filename().string())) return linha;
    }
    return std::string();
  };
  EXPECT_NE(linhaDe(NoServidor(F)).find(", assinada, número "), std::string::npos) << rodada.saida;
  EXPECT_NE(linhaDe(genuino).find(", assinada, número "), std::string::npos) << rodada.saida;
  EXPECT_NE(linhaDe(plantado).find(", sem assinatura"), std::string::npos) << rodada.saida;

  const std::vector<std::u16string> volta{u"/voltar", u"/assinar",
                                          plataforma::TextoDeCaminho(privada_), u"/silencioso"};
  // Named, the planted one is refused.
  rodada = inst_.Roda({u"/publicar", plataforma::TextoDeCaminho(plantado), u"/assinar",
                       plataforma::TextoDeCaminho(privada_), u"/silencioso"});
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_TRUE(Contem(rodada.saida, "Publicação do Calvorina.exe: o backup " +
                                       plantado.filename().string() +
                                       " não tem a assinatura desta chave; ele não foi publicado "
                                       "de novo. Nada foi feito."))
      << rodada.saida;
  EXPECT_TRUE(LeBytes(NoServidor(F)) == LeBytes(p1));
  // Unnamed, going back takes what the key signed, however new the planted one looks.
  rodada = inst_.Roda(volta);
  EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
  EXPECT_TRUE(LeBytes(NoServidor(F)) == LeBytes(p0)) << "going back signed the planted file";

  // A genuine backup, its bytes and its digest line rewritten: refused.
  fs::remove(plantado);
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(Publica(p1, privada_).codigo, std::optional<int>(0));
  for (const auto& backup : BackupsEm(inst_.Servidor())) {
    fs::remove(backup);
    fs::copy_file(atacante, backup);
  }
  std::string linhas;
  for (const auto& backup : BackupsEm(inst_.Servidor())) {
    linhas +=
        plataforma::Sha256DoArquivo(backup).valor() + "  " + backup.filename().string() + "\n";
  }
  EscreveBytes(NoServidor(F + ".backups.sha256"), linhas);
  rodada = inst_.Roda(volta);
  EXPECT_EQ(rodada.codigo, std::optional<int>(2)) << rodada.saida;
  EXPECT_NE(rodada.saida.find(" não tem a assinatura desta chave; ele não foi publicado de novo. "
                              "Nada foi feito."),
            std::string::npos)
      << rodada.saida;
  EXPECT_TRUE(LeBytes(NoServidor(F)) == LeBytes(p1));
  rodada = inst_.Roda(versoes);
  for (const auto& backup : BackupsEm(inst_.Servidor())) {
    EXPECT_NE(linhaDe(backup).find(", assinatura não confere"), std::string::npos) << rodada.saida;
  }
}

// A statement that the program wrote on Linux (libcrypto) and one it wrote under Wine (BCrypt),
// each with its key, for one small file: both systems verify both.
TEST(AssinadaEmOutroSistema, VerificaAsDuasPublicacoes) {
  const std::string programa = "programa de teste\n";
  struct Caso {
    const char* nome;
    std::string chave;
    std::string declaracao;
  };
  const Caso casos[] = {
      {"escrita_no_linux",
       "Chave=MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEqih7hWfpe6Q5mDwdSSC+8Zp1teI2mB9UMKl1p+"
       "2yOP0cAslJJbprj1EMjq4c2SiytwtwiDK8yFaK4jk2hU5mqA==",
       "Atualizador publicação assinada\n"
       "formato: 1\n"
       "arquivo: Calvorina.exe\n"
       "tamanho: 18\n"
       "sha256: 954a26c7e00507ae114eb3fbc82bebd698f6e4eef33cb42f1f72195768075295\n"
       "publicada: 2026-12-17T20:35:37Z\n"
       "numero: 1797539737\n"
       "assinatura: "
       "MEQCIEnBd7RX74OW6cF9HmSabwPIQnfPptREKVeo8zoNlsDAAiA/"
       "UVxItdGbtDiZhxeRbscNPFTC07pApmQi7Yj0TJpNlw==\n"},
      {"escrita_sob_o_wine",
       "Chave=MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEitYsDRCLFVqWkjYE2m+"
       "ztJW0XC6Ovoe5NOlHBYOdIEPelgkXej0NOQDw4TpNIfpkvHyof0APOGt4OjlZfkbvZQ==",
       "Atualizador publicação assinada\n"
       "formato: 1\n"
       "arquivo: Calvorina.exe\n"
       "tamanho: 18\n"
       "sha256: 954a26c7e00507ae114eb3fbc82bebd698f6e4eef33cb42f1f72195768075295\n"
       "publicada: 2026-12-17T20:35:44Z\n"
       "numero: 1797539744\n"
       "assinatura: "
       "MEQCIAcpus5MHDTtlIXaQL6i9F/aIMrq6WksnlGby/"
       "TlHc0sAiAMT33AUKtu91UOHBYJWwU4T6bJDe8FAlt6ry8J6a1VlQ==\n"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Instalacao inst;
    inst.Configura("Calvorina.exe");
    EscreveBytes(inst.Raiz() / "Dorvantel.ini",
                 LeBytes(inst.Raiz() / "Dorvantel.ini") + caso.chave + "\r\n");
    EscreveBytes(inst.Servidor() / "Calvorina.exe", programa);
    EscreveBytes(inst.Servidor() / "Calvorina.exe.assinatura", caso.declaracao);
    const Rodada rodada = inst.Roda({u"/atualizar", u"/silencioso"});
    EXPECT_EQ(rodada.codigo, std::optional<int>(0)) << rodada.saida;
    EXPECT_EQ(LeBytes(inst.Local() / "Calvorina.exe"), programa);
  }
}

}  // namespace
