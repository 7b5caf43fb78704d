// How long one AchaProcessos call takes over about 2,000 live processes, against `pgrep -x` for the
// same name over the same processes. Both are repeated and taken at their median. The last line is
// "ratio: X", our time over pgrep's.
//
// Build it without the sanitizers for a figure worth recording: the "bench" preset does.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nucleo/atualizacao/Instancias.h"

extern char** environ;

namespace {

using Relogio = std::chrono::steady_clock;

constexpr int kProcessos = 2000;
constexpr int kRepeticoes = 21;
const char* const kNome = "Calvorina.exe";

pid_t Inicia(const std::string& programa, const std::vector<std::string>& argumentos,
             bool semSaida) {
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  if (semSaida) posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int erro = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  return erro == 0 ? pid : -1;
}

std::string Comm(pid_t pid) {
  std::ifstream arquivo("/proc/" + std::to_string(pid) + "/comm");
  std::string nome;
  std::getline(arquivo, nome);
  return nome;
}

double Mediana(std::vector<double> tempos) {
  std::sort(tempos.begin(), tempos.end());
  return tempos[tempos.size() / 2];
}

}  // namespace

int main() {
  const auto dir =
      std::filesystem::temp_directory_path() / ("bench-processos-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A real program under the managed program's name: coreutils' sleep, waiting forever.
  const auto programa = (dir / kNome).string();
  std::filesystem::copy_file("/bin/sleep", programa);

  std::vector<pid_t> filhos;
  for (int i = 0; i < kProcessos; ++i) {
    const pid_t pid = Inicia(programa, {programa, "infinity"}, false);
    if (pid < 0) {
      std::fprintf(stderr, "could only start %d processes\n", i);
      break;
    }
    filhos.push_back(pid);
  }
  // Every child must be running the program, not still the copy of this one.
  for (const pid_t pid : filhos) {
    while (Comm(pid) != kNome) ::usleep(1000);
  }

  bool achou = true;
  std::vector<double> nossos;
  std::vector<double> dopgrep;
  for (int r = 0; r < kRepeticoes; ++r) {
    const auto t0 = Relogio::now();
    achou = nucleo::AchaProcessos(u"Calvorina.exe") && achou;
    const auto t1 = Relogio::now();
    const pid_t pgrep = Inicia("/usr/bin/pgrep", {"pgrep", "-x", kNome}, true);
    int estado = 0;
    ::waitpid(pgrep, &estado, 0);
    const auto t2 = Relogio::now();
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
      std::fprintf(stderr, "pgrep did not find the processes\n");
      achou = false;
    }
    nossos.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    dopgrep.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }

  for (const pid_t pid : filhos) ::kill(pid, SIGKILL);
  for (const pid_t pid : filhos) ::waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(dir);

  const double nosso = Mediana(nossos);
  const double deles = Mediana(dopgrep);
  std::printf("processes: %zu, runs: %d\n", filhos.size(), kRepeticoes);
  std::printf("AchaProcessos median: %.3f ms\n", nosso);
  std::printf("pgrep -x median: %.3f ms\n", deles);
  std::printf("ratio: %.3f\n", nosso / deles);
  return achou ? EXIT_SUCCESS : EXIT_FAILURE;
}
