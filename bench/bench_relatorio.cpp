// The fleet's report over a large shared log: a 100 MiB log of 40,000 workstations, read by
// "Atualizador /relatorio" against awk doing the same job (the newest line of each workstation),
// alternating, at their medians. The last lines read "ratio: X" (ours over awk's: below 1 is
// faster) and "resident: N MiB" (the report's peak resident memory, which grows with the number
// of workstations, not with the log's size).
//
// Then three logs that someone who writes the share could write, each against the same awk: one
// sound line and then one line of 200 MiB without a line break; 500,000 made-up workstations with
// 200-byte names; 500,000 workstations whose names are as long as a machine's may be (63 bytes).
// Each prints "<case>: ours X s Y MiB, awk X s Y MiB".
//
// Build it without the sanitizers for a figure worth recording: the "bench" preset does.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr std::uintmax_t kTamanho = std::uintmax_t{100} << 20;
constexpr int kEstacoes = 40000;
constexpr int kRodadas = 5;

// Runs the command with its output to /dev/null; answers its time in seconds, negative on failure,
// and its peak resident memory in KiB.
double Mede(const std::vector<std::string>& argumentos, long& residente) {
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto inicio = Relogio::now();
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return -1;
  int estado = 0;
  rusage uso{};
  ::wait4(pid, &estado, 0, &uso);
  const auto fim = Relogio::now();
  residente = uso.ru_maxrss;
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return -1;
  return std::chrono::duration<double>(fim - inicio).count();
}

double Mediana(std::vector<double> tempos) {
  std::sort(tempos.begin(), tempos.end());
  return tempos[tempos.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path aqui = fs::canonical("/proc/self/exe").parent_path();
  const fs::path atualizador = argc > 1 ? fs::path(argv[1]) : aqui.parent_path() / "Atualizador";
  const fs::path dir =
      fs::temp_directory_path() / ("bench-relatorio-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(atualizador, dir / "Atualizador");
  const fs::path log = dir / "Atualizador.log";
  {
    // Runs of every kind, spread over a month, from workstations in no particular order.
    std::ofstream saida(log, std::ios::binary);
    std::uintmax_t escrito = 0;
    unsigned semente = 12345;
    const char* textos[] = {"Arquivo Calvorina.exe Atualizado com sucesso!",
                            "O Calvorina.exe já está atualizado (versão 2.5.0.0).",
                            "Falha ao copiar o Calvorina.exe: No space left on device. A versão "
                            "anterior foi mantida.",
                            "O servidor não respondeu em 10 s: \\\\servidor\\Sistema"};
    const int codigos[] = {0, 0, 1, 2};
    for (long linha = 0; escrito < kTamanho; ++linha) {
      semente = semente * 1103515245 + 12345;
      const int estacao = static_cast<int>((semente >> 8) % kEstacoes);
      const int tipo = static_cast<int>((semente >> 4) % 4);
      char texto[512];
      const int n = std::snprintf(
          texto, sizeof texto,
          "2026-11-%02ld %02ld:%02ld:%02ld\tESTACAO-%05d\tusuario%d\t%d\t%s\t%s\t%s\n",
          1 + (linha / 100000) % 28, (linha / 3600) % 24, (linha / 60) % 60, linha % 60, estacao,
          estacao % 977, codigos[tipo], textos[tipo], tipo == 3 ? "2.4.1.0" : "2.5.0.0",
          tipo >= 2 ? "" : "2.5.0.0");
      saida.write(texto, n);
      escrito += static_cast<std::uintmax_t>(n);
    }
  }
  std::ofstream(dir / "Dorvantel.ini") << "[Parametro]\nServidor=/\nLocal=/\n";

  const std::vector<std::string> nosso{(dir / "Atualizador").string(), "/relatorio",
                                       (dir / "frota.html").string()};
  const std::vector<std::string> awk{"awk", "-F\t", "{u[$2]=$0} END {for (k in u) print u[k]}",
                                     log.string()};
  std::vector<double> nossos;
  std::vector<double> deles;
  long residente = 0;
  long maior = 0;
  long residenteAwk = 0;
  bool certo = true;
  // The first round warms the caches for both and is not counted.
  for (int r = -1; r < kRodadas; ++r) {
    const double n = Mede(nosso, residente);
    const double a = Mede(awk, residenteAwk);
    certo = certo && n >= 0 && a >= 0;
    maior = std::max(maior, residente);
    if (r < 0) continue;
    nossos.push_back(n);
    deles.push_back(a);
    std::printf("run %d: ours %.3f s, awk %.3f s\n", r + 1, n, a);
    std::fflush(stdout);
  }
  certo = certo && fs::file_size(dir / "frota.html") > 0;
  std::printf("log: %ju MiB, %d workstations, runs: %d\n", kTamanho >> 20, kEstacoes, kRodadas);
  std::printf("report median: %.3f s\n", Mediana(nossos));
  std::printf("awk median: %.3f s\n", Mediana(deles));
  std::printf("ratio: %.3f\n", Mediana(nossos) / Mediana(deles));
  std::printf("resident: %.1f MiB (awk: %.1f MiB)\n", static_cast<double>(maior) / 1024,
              static_cast<double>(residenteAwk) / 1024);
  std::fflush(stdout);

  const auto hostil = [&](const char* nome, const std::function<void(std::ofstream&)>& escreve) {
    {
      std::ofstream saida(log, std::ios::binary | std::ios::trunc);
      escreve(saida);
    }
    std::vector<double> n, a;
    long rn = 0, ra = 0, mn = 0, ma = 0;
    // awk once: on the long line it takes minutes.
    for (int r = 0; r < 3; ++r) {
      n.push_back(Mede(nosso, rn));
      if (r == 0) a.push_back(Mede(awk, ra));
      mn = std::max(mn, rn);
      ma = std::max(ma, ra);
    }
    certo = certo && *std::min_element(n.begin(), n.end()) >= 0;
    std::printf("%s: ours %.3f s %.1f MiB, awk %.3f s %.1f MiB\n", nome, Mediana(n),
                static_cast<double>(mn) / 1024, Mediana(a), static_cast<double>(ma) / 1024);
    std::fflush(stdout);
  };
  const std::string sufixo =
      "\tusuario\t0\tArquivo Calvorina.exe Atualizado com sucesso!\t2.5.0.0\t2.5.0.0\n";
  hostil("one line of 200 MiB", [&](std::ofstream& saida) {
    saida << "2026-11-01 08:00:00\tESTACAO-00001" << sufixo;
    const std::string bloco(1 << 20, 'x');
    for (int i = 0; i < 200; ++i) saida << bloco;
  });
  const auto muitas = [&](std::size_t tamanho) {
    return [&, tamanho](std::ofstream& saida) {
      for (int i = 0; i < 500000; ++i) {
        char numero[16];
        std::snprintf(numero, sizeof numero, "%07d", i);
        std::string nome(tamanho - 7, 'E');
        saida << "2026-11-01 08:00:00\t" << nome << numero << sufixo;
      }
    };
  };
  hostil("500000 workstations of 200-byte names", muitas(200));
  hostil("500000 workstations of 63-byte names", muitas(63));
  fs::remove_all(dir);
  return certo ? EXIT_SUCCESS : EXIT_FAILURE;
}
