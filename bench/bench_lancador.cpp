// The updater as a launcher: starting a program through "Atualizador /atualizar /silencioso
// /executar" when the program is already current, against starting the program directly. Each
// start is timed from the spawn until the program has ended and closed the standard output it
// inherited; the two are alternated, and their medians compared. The last line reads
// "overhead: N ms".
//
// Build it without the sanitizers for a figure worth recording: the "bench" preset does.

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

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr int kRodadas = 41;

// Runs `argv` and answers how long it took until its standard output closed and it ended, or a
// negative time when it failed.
double Mede(const std::vector<std::string>& argumentos) {
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int canal[2];
  if (::pipe(canal) != 0) return -1;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, canal[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&acoes, canal[0]);
  const auto inicio = Relogio::now();
  pid_t pid = -1;
  const int r = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(canal[1]);
  if (r != 0) return -1;
  char bloco[4096];
  while (::read(canal[0], bloco, sizeof bloco) > 0) {
  }
  ::close(canal[0]);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  const auto fim = Relogio::now();
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return -1;
  return std::chrono::duration<double, std::milli>(fim - inicio).count();
}

double Mediana(std::vector<double> tempos) {
  std::sort(tempos.begin(), tempos.end());
  return tempos[tempos.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path aqui = fs::canonical("/proc/self/exe").parent_path();
  const fs::path atualizador = argc > 1 ? fs::path(argv[1]) : aqui.parent_path() / "Atualizador";
  const fs::path dir = fs::temp_directory_path() / ("bench-lancador-" + std::to_string(::getpid()));
  const fs::path servidor = dir / "servidor";
  const fs::path local = dir / "local";
  fs::create_directories(servidor);
  fs::create_directories(local);
  fs::copy_file(atualizador, dir / "Atualizador");
  fs::copy_file(aqui / "vazio", servidor / "Calvorina.exe");
  fs::copy_file(aqui / "vazio", local / "Calvorina.exe");
  fs::last_write_time(local / "Calvorina.exe", fs::last_write_time(servidor / "Calvorina.exe"));
  std::ofstream(dir / "Dorvantel.ini")
      << "[Parametro]\nServidor=" << servidor.string() << "\nLocal=" << local.string() << "\n";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");

  const std::vector<std::string> direto{(local / "Calvorina.exe").string()};
  const std::vector<std::string> lancado{(dir / "Atualizador").string(), "/atualizar",
                                         "/silencioso", "/executar"};
  std::vector<double> diretos;
  std::vector<double> lancados;
  bool certo = true;
  // The first round warms the caches for both and is not counted.
  for (int r = -1; r < kRodadas; ++r) {
    const double d = Mede(direto);
    const double l = Mede(lancado);
    certo = certo && d >= 0 && l >= 0;
    if (r < 0) continue;
    diretos.push_back(d);
    lancados.push_back(l);
  }
  // Every run found the program current: nothing was copied, no backup was made.
  std::size_t entradas = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator(local)) ++entradas;
  certo = certo && entradas == 1;
  fs::remove_all(dir);

  std::printf("runs: %d\n", kRodadas);
  std::printf("direct start median: %.2f ms\n", Mediana(diretos));
  std::printf("through the updater median: %.2f ms\n", Mediana(lancados));
  std::printf("overhead: %.1f ms\n", Mediana(lancados) - Mediana(diretos));
  return certo ? EXIT_SUCCESS : EXIT_FAILURE;
}
