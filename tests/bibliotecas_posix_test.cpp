// The real program on a machine without libcurl, or without libcrypto: each library is loaded by
// the first call that needs it (a web request; a digest or a signature), never at start, so a
// server directory is served as ever and what needs the missing one is refused in words that name
// it. The machine is made to lack it for real: the program runs in a mount
// namespace of its own where an empty file stands over the library the loader would find.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Instalacao.h"

namespace {

namespace fs = std::filesystem;

// Where the loader finds the library `arquivo` on this machine; empty when it finds none.
fs::path OndeEsta(const char* arquivo) {
  void* biblioteca = dlopen(arquivo, RTLD_LAZY | RTLD_LOCAL);
  if (biblioteca == nullptr) return {};
  link_map* mapa = nullptr;
  fs::path caminho;
  if (dlinfo(biblioteca, RTLD_DI_LINKMAP, &mapa) == 0 && mapa != nullptr) caminho = mapa->l_name;
  dlclose(biblioteca);
  return caminho;
}

struct SemBiblioteca {
  const char* nome;
  // The library that is missing.
  const char* arquivo;
  // The server as the settings name it; empty: the installation's own directory.
  std::string servidor;
  // A line more of the settings.
  std::string mais;
  // Published with its digest (by /publicar, before the library goes).
  bool publicada;
  int codigo;
  std::string ultima;
};

TEST(Bibliotecas, SemALibcurlOuALibcryptoSoOQueAsUsaEhRecusado) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare")) {
    GTEST_SKIP() << "só o root põe um arquivo vazio sobre a biblioteca";
  }
  // A P-256 public key: a workstation that has one checks the signed statement, with libcrypto.
  const std::string chave =
      "Chave=MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE+DCVy7wrBL2VAJ+QWvjdrkST8Wcm2owkKUPfX5kFFd1xeys6"
      "Ng5mLKK/jSVokE7FM0bPYfPtVVFVbtRxQJlY2Q==";
  const SemBiblioteca casos[] = {
      {"sem_libcurl_diretorio", "libcurl.so.4", "", "", false, 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!"},
      {"sem_libcurl_web", "libcurl.so.4", "https://127.0.0.1:9/sistema", "", false, 2,
       "Não foi possível ler o Calvorina.exe no servidor: a biblioteca libcurl (libcurl.so.4) "
       "não está instalada nesta máquina"},
      {"sem_libcrypto_diretorio", "libcrypto.so.3", "", "", false, 0,
       "Arquivo Calvorina.exe Atualizado com sucesso!"},
      // The copy cannot be proven whole against its digest: it is undone.
      {"sem_libcrypto_com_resumo", "libcrypto.so.3", "", "", true, 1,
       "Falha ao copiar o Calvorina.exe: a biblioteca libcrypto (libcrypto.so.3) não está "
       "instalada nesta máquina"},
      {"sem_libcrypto_assinada", "libcrypto.so.3", "", chave, false, 2,
       "A chave das configurações (Chave) não pôde ser lida: a biblioteca libcrypto "
       "(libcrypto.so.3) não está instalada nesta máquina."},
  };
  for (const SemBiblioteca& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const fs::path biblioteca = OndeEsta(caso.arquivo);
    if (biblioteca.empty()) GTEST_SKIP() << "não há " << caso.arquivo << " nesta máquina";
    const Instalacao inst;
    EscreveBytes(inst.Servidor() / "Calvorina.exe", "nova");
    if (caso.publicada) {
      const Rodada publicou = inst.Publica(inst.ProgramaMarcado("nova"), {u"/forcar"});
      ASSERT_EQ(publicou.codigo, 0) << publicou.saida;
    }
    const std::string servida = LeBytes(inst.Servidor() / "Calvorina.exe");
    if (!caso.servidor.empty()) inst.Configura("Calvorina.exe", 0, {}, caso.servidor, 2);
    if (!caso.mais.empty()) {
      EscreveBytes(inst.Raiz() / "Dorvantel.ini",
                   LeBytes(inst.Raiz() / "Dorvantel.ini") + caso.mais + "\r\n");
    }
    const std::vector<std::u16string> argumentos{
        u"-m",
        u"sh",
        u"-c",
        u"mount --bind /dev/null \"$1\" || exit 90; shift; exec \"$@\"",
        u"sh",
        plataforma::DeUtf8(biblioteca.string()),
        plataforma::DeUtf8(inst.Programa().string()),
        u"/atualizar",
        u"/silencioso"};
    const Rodada r = Roda("/usr/bin/unshare", argumentos, {}, std::chrono::seconds(60));
    if (r.codigo == 90) GTEST_SKIP() << "a biblioteca não pôde ser coberta: " << r.saida;
    ASSERT_EQ(r.codigo, caso.codigo) << r.saida;
    const auto linhas = LinhasDaCorrida(r.saida);
    ASSERT_FALSE(linhas.empty()) << r.saida;
    EXPECT_EQ(linhas.back(), caso.ultima) << r.saida;
    EXPECT_EQ(LeBytes(inst.Local() / "Calvorina.exe") == servida, caso.codigo == 0);
  }
}

}  // namespace
