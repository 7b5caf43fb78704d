// Processes of another user: a POSIX matter, where the tests can start one as root.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "Filhos.h"
#include "Temporario.h"
#include "nucleo/atualizacao/Instancias.h"

namespace {

using namespace std::chrono_literals;
using nucleo::AchaProcessos;
using nucleo::ApagaProcessos;

// A process the caller may not end is found all the same, left running, and does not stop the
// walk: root's instance comes first, the one of the caller's own user after it.
TEST(Processos, OutroUsuarioEAchadoMasNaoEncerrado) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to start an instance as another user";
  constexpr unsigned kNobody = 65534;
  DiretorioTemporario dir;
  const auto programa = CopiaAuxiliar(dir.caminho(), "CalvorinaDono.exe");
  Filho doRoot(programa);
  Filho doNobody(programa, kNobody);

  const auto achados = IdsCom(u"CalvorinaDono.exe");
  EXPECT_TRUE(Contem(achados, doRoot.Id()));
  EXPECT_TRUE(Contem(achados, doNobody.Id()));

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const bool achou = AchaProcessos(u"CalvorinaDono.exe");
    const auto encerrados = ApagaProcessos(u"CalvorinaDono.exe");
    ::_exit(achou && encerrados.size() == 1 ? 0 : 1);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0);
  EXPECT_TRUE(doNobody.Terminou(10s));
  EXPECT_FALSE(doRoot.Terminou(100ms));
}

// A Windows program under Wine runs the Wine loader, and its argv[0] is its Windows path: its
// image name is the Windows file name, found behind the name the kernel cut at 15 characters.
// The file that runs shares those 15 characters and ends otherwise, as the loader does, so that
// only argv[0] can give the Windows name.
TEST(Processos, ProgramaDoWindowsCasaPeloNomeDoWindows) {
  DiretorioTemporario dir;
  const auto programa = CopiaAuxiliar(dir.caminho(), "CalvorinaAtualizador-carregador");
  Filho filho(programa, std::nullopt, "C:\\Sistema\\CalvorinaAtualizador.exe");
  EXPECT_TRUE(Contem(IdsCom(u"CalvorinaAtualizador.exe"), filho.Id()));
  EXPECT_FALSE(AchaProcessos(u"C:\\Sistema\\CalvorinaAtualizador.exe"));
  EXPECT_EQ(ApagaProcessos(u"CalvorinaAtualizador.exe").size(), 1u);
  EXPECT_TRUE(filho.Terminou(10s));
}

// Kernel threads run no program file: none of them is ever the managed program.
TEST(Processos, ThreadDoKernelNuncaCasa) {
  std::ifstream comm("/proc/2/comm");
  std::string nome;
  std::getline(comm, nome);
  if (nome != "kthreadd") GTEST_SKIP() << "the kernel's threads are not visible here";
  EXPECT_FALSE(AchaProcessos(u"kthreadd"));
}

}  // namespace
