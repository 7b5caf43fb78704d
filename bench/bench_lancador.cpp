// The updater as a launcher: starting a program through "Atualizador /atualizar /silencioso
// /executar" when the program is already current, against starting the program directly. Each
// start is timed from the spawn until the program has ended and closed the standard output it
// inherited; the two are alternated, and their medians compared: "overhead: N ms". Run through
// tests/compartilhamento.sh, it then puts the server directory on the tests' share with 50 ms
// added to every call, and times a current start there against `stat` of the server file through
// the same share (the least any check can cost), alternating: "share calls: N" (the calls one
// current start makes on the share) and "share ratio: X" (its median over stat's).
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
#include <optional>
#include <string>
#include <vector>

#include "Medida.h"

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr int kRodadas = 41;

constexpr int kRodadasNoCompartilhamento = 11;
constexpr int kLatencia = 50;

struct NoCompartilhamento {
  long chamadas = 0;
  double nosso = 0;
  double stat = 0;
};

long LeChamadas(const fs::path& base) {
  ::usleep(300000);
  std::ifstream arquivo(base / "controle.chamadas");
  long n = 0;
  arquivo >> n;
  return n;
}

// The same start with the server directory on the tests' share, slowed down as a VPN is.
std::optional<NoCompartilhamento> ViaCompartilhamento(const fs::path& dir, const fs::path& vazio,
                                                      bool& certo) {
  const char* variavel = std::getenv("ATUALIZADOR_COMPARTILHAMENTO");
  if (variavel == nullptr) return std::nullopt;
  const fs::path base(variavel);
  const fs::path fundo = base / "fundo" / "bench-lancador";
  const fs::path servidor = base / "ponto" / "bench-lancador";
  const fs::path local = dir / "local";
  fs::create_directories(fundo);
  fs::copy_file(vazio, fundo / "Calvorina.exe", fs::copy_options::overwrite_existing);
  fs::last_write_time(local / "Calvorina.exe", fs::last_write_time(fundo / "Calvorina.exe"));
  std::ofstream(dir / "Dorvantel.ini")
      << "[Parametro]\nServidor=" << servidor.string() << "\nLocal=" << local.string() << "\n";
  const auto ordena = [&](const std::string& ordem) {
    std::ofstream(base / "controle.novo") << ordem << "\n";
    fs::rename(base / "controle.novo", base / "controle");
  };
  const std::vector<std::string> lancado{(dir / "Atualizador").string(), "/atualizar",
                                         "/silencioso", "/executar"};
  const std::vector<std::string> olhada{"/usr/bin/stat", (servidor / "Calvorina.exe").string()};
  NoCompartilhamento medido;
  ordena("conta " + std::to_string(kLatencia));
  fs::remove(base / "controle.chamadas");
  certo = Mede(lancado) >= 0 && certo;
  medido.chamadas = LeChamadas(base);
  std::vector<double> nossos;
  std::vector<double> stats;
  for (int r = 0; r < kRodadasNoCompartilhamento; ++r) {
    const double l = Mede(lancado);
    const double s = Mede(olhada);
    certo = certo && l >= 0 && s >= 0;
    nossos.push_back(l);
    stats.push_back(s);
  }
  ordena("passa");
  fs::remove_all(fundo);
  medido.nosso = Mediana(nossos);
  medido.stat = Mediana(stats);
  return medido;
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
  const auto compartilhado = ViaCompartilhamento(dir, aqui / "vazio", certo);
  // Every run found the program current: nothing was copied, no backup was made.
  std::size_t entradas = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator(local)) ++entradas;
  certo = certo && entradas == 1;
  fs::remove_all(dir);

  std::printf("runs: %d\n", kRodadas);
  std::printf("direct start median: %.2f ms\n", Mediana(diretos));
  std::printf("through the updater median: %.2f ms\n", Mediana(lancados));
  std::printf("overhead: %.1f ms\n", Mediana(lancados) - Mediana(diretos));
  if (compartilhado) {
    std::printf("share (%d ms a call), runs: %d\n", kLatencia, kRodadasNoCompartilhamento);
    std::printf("current start on the share median: %.1f ms\n", compartilhado->nosso);
    std::printf("stat of the server file median: %.1f ms\n", compartilhado->stat);
    std::printf("share calls: %ld\n", compartilhado->chamadas);
    std::printf("share ratio: %.2f\n", compartilhado->nosso / compartilhado->stat);
  } else {
    std::printf("share: not measured (run through tests/compartilhamento.sh)\n");
  }
  return certo ? EXIT_SUCCESS : EXIT_FAILURE;
}
