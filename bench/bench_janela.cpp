// How long the updater's window takes from the program's start until it is mapped on the display,
// and how much memory the program holds then, against the barest Qt window of its kind
// (janela_nua_qt), alternating, taken at their medians. It runs on a display (bench/janela.sh
// starts a private Xvfb for it). The last lines read "startup ratio: X" and "memory ratio: Y"
// (ours over the bare window's).
//
// bench_janela [ATUALIZADOR [JANELA_NUA_QT]]
//
// Build it without the sanitizers for a figure worth recording: the "bench" preset does.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr int kRodadas = 21;

struct Partida {
  double ms = -1;
  long kib = 0;
};

// The program's resident memory now, in KiB.
long Residente(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string linha; std::getline(status, linha);) {
    if (linha.rfind("VmRSS:", 0) == 0) return std::atol(linha.c_str() + 6);
  }
  return 0;
}

// Starts `programa` in its own directory and waits until a window of the display's is mapped
// (nothing else runs on the private display); then ends it.
Partida Mede(xcb_connection_t* x, const fs::path& programa) {
  Partida p;
  const std::string caminho = programa.string();
  std::vector<char*> argv{const_cast<char*>(caminho.c_str()), nullptr};
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addchdir_np(&acoes, programa.parent_path().c_str());
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto t0 = Relogio::now();
  const int r = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return p;
  pollfd espera{xcb_get_file_descriptor(x), POLLIN, 0};
  bool mapeada = false;
  while (!mapeada && Relogio::now() - t0 < std::chrono::seconds(30)) {
    xcb_generic_event_t* evento = xcb_poll_for_event(x);
    if (evento == nullptr) {
      ::poll(&espera, 1, 100);
      continue;
    }
    mapeada = (evento->response_type & 0x7F) == XCB_MAP_NOTIFY;
    free(evento);
  }
  if (mapeada) {
    p.ms = std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
    p.kib = Residente(pid);
  }
  ::kill(pid, SIGTERM);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  // What the window's end mapped and unmapped, before the next start.
  xcb_flush(x);
  while (xcb_generic_event_t* evento = xcb_poll_for_event(x)) free(evento);
  return p;
}

template <class T>
T Mediana(std::vector<T> valores) {
  std::sort(valores.begin(), valores.end());
  return valores[valores.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path aqui = fs::canonical("/proc/self/exe").parent_path();
  const fs::path atualizador = argc > 1 ? fs::path(argv[1]) : aqui.parent_path() / "Atualizador";
  const fs::path nua = argc > 2 ? fs::path(argv[2]) : aqui / "janela_nua_qt";
  // The updater in a directory of its own, with settings that name directories that exist: the
  // window opens on them as a workstation's would.
  const fs::path dir = fs::temp_directory_path() / ("bench-janela-" + std::to_string(::getpid()));
  fs::create_directories(dir / "servidor");
  fs::create_directories(dir / "local");
  fs::copy_file(atualizador, dir / "Atualizador");
  std::ofstream(dir / "Dorvantel.ini")
      << "[Parametro]\nServidor=" << (dir / "servidor").string()
      << "\nLocal=" << (dir / "local").string() << "\nArquivo=Calvorina.exe\n";
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "no display: run it through bench/janela.sh\n");
    return 1;
  }
  const xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const std::uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, tela->root, XCB_CW_EVENT_MASK, &mascara);
  xcb_flush(x);
  std::vector<double> nossos, nuas;
  std::vector<long> memNossa, memNua;
  bool certo = true;
  // The first round warms the caches for both and is not counted.
  for (int r = -1; r < kRodadas && certo; ++r) {
    const Partida a = Mede(x, dir / "Atualizador");
    const Partida b = Mede(x, nua);
    certo = a.ms >= 0 && b.ms >= 0;
    if (r < 0) continue;
    nossos.push_back(a.ms);
    nuas.push_back(b.ms);
    memNossa.push_back(a.kib);
    memNua.push_back(b.kib);
  }
  xcb_disconnect(x);
  fs::remove_all(dir);
  if (!certo) {
    std::fprintf(stderr, "a program did not show its window\n");
    return 1;
  }
  std::printf("runs: %d\n", kRodadas);
  std::printf("Atualizador median: %.1f ms, %.1f MiB\n", Mediana(nossos),
              static_cast<double>(Mediana(memNossa)) / 1024);
  std::printf("bare window median: %.1f ms, %.1f MiB\n", Mediana(nuas),
              static_cast<double>(Mediana(memNua)) / 1024);
  std::printf("startup ratio: %.2f\n", Mediana(nossos) / Mediana(nuas));
  std::printf("memory ratio: %.2f\n",
              static_cast<double>(Mediana(memNossa)) / static_cast<double>(Mediana(memNua)));
  return 0;
}
