// The real program on a machine without libcurl: the library is loaded by the first web request,
// never at start, so a server directory is served as ever and a web address is refused in words
// that name what is missing. The machine is made to lack it for real: the program runs in a mount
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

// Where the loader finds libcurl on this machine; empty when it finds none.
fs::path OndeALibcurlEsta() {
  void* biblioteca = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
  if (biblioteca == nullptr) return {};
  link_map* mapa = nullptr;
  fs::path caminho;
  if (dlinfo(biblioteca, RTLD_DI_LINKMAP, &mapa) == 0 && mapa != nullptr) caminho = mapa->l_name;
  dlclose(biblioteca);
  return caminho;
}

struct SemBiblioteca {
  const char* nome;
  // The server as the settings name it; empty: the installation's own directory.
  std::string servidor;
  int codigo;
  std::string ultima;
};

TEST(Bibliotecas, SemLibcurlSoAWebEhRecusada) {
  const fs::path libcurl = OndeALibcurlEsta();
  if (libcurl.empty()) GTEST_SKIP() << "não há libcurl nesta máquina";
  if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare")) {
    GTEST_SKIP() << "só o root põe um arquivo vazio sobre a biblioteca";
  }
  const SemBiblioteca casos[] = {
      {"diretorio", "", 0, "Arquivo Calvorina.exe Atualizado com sucesso!"},
      {"web", "https://127.0.0.1:9/sistema", 2,
       "Não foi possível ler o Calvorina.exe no servidor: a biblioteca libcurl (libcurl.so.4) "
       "não está instalada nesta máquina"},
  };
  for (const SemBiblioteca& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const Instalacao inst;
    EscreveBytes(inst.Servidor() / "Calvorina.exe", "nova");
    if (!caso.servidor.empty()) inst.Configura("Calvorina.exe", 0, {}, caso.servidor, 2);
    const std::vector<std::u16string> argumentos{
        u"-m",
        u"sh",
        u"-c",
        u"mount --bind /dev/null \"$1\" || exit 90; shift; exec \"$@\"",
        u"sh",
        plataforma::DeUtf8(libcurl.string()),
        plataforma::DeUtf8(inst.Programa().string()),
        u"/atualizar",
        u"/silencioso"};
    const Rodada r = Roda("/usr/bin/unshare", argumentos, {}, std::chrono::seconds(60));
    if (r.codigo == 90) GTEST_SKIP() << "a biblioteca não pôde ser coberta: " << r.saida;
    ASSERT_EQ(r.codigo, caso.codigo) << r.saida;
    const auto linhas = LinhasDaCorrida(r.saida);
    ASSERT_FALSE(linhas.empty()) << r.saida;
    EXPECT_EQ(linhas.back(), caso.ultima) << r.saida;
    EXPECT_EQ(LeBytes(inst.Local() / "Calvorina.exe") == "nova", caso.codigo == 0);
  }
}

}  // namespace
