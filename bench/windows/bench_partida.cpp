// How long Atualizador.exe takes from its start to its window on the screen, against the barest
// window of its kind (janela_nua.exe), alternating, taken at their medians. It runs where the
// programs run: on Windows, or under Wine on a display (bench/windows/partida_wine.sh). The last
// line reads "startup ratio: X" (ours over the bare window's).
//
// bench_partida [ATUALIZADOR.EXE [JANELA_NUA.EXE]]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr int kRodadas = 21;

struct Busca {
  DWORD processo;
  HWND achada = nullptr;
};

HWND JanelaVisivel(DWORD processo) {
  Busca busca{processo};
  EnumWindows(
      [](HWND janela, LPARAM dados) {
        auto& b = *reinterpret_cast<Busca*>(dados);
        DWORD dono = 0;
        GetWindowThreadProcessId(janela, &dono);
        if (dono != b.processo || !IsWindowVisible(janela)) return TRUE;
        b.achada = janela;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&busca));
  return busca.achada;
}

// Milliseconds from the start of `programa` to its first visible window; negative on failure.
double Partida(const fs::path& programa) {
  std::wstring linha = L"\"" + programa.wstring() + L"\"";
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  PROCESS_INFORMATION info{};
  const auto t0 = Relogio::now();
  if (!CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      programa.parent_path().c_str(), &inicio, &info)) {
    return -1;
  }
  HWND janela = nullptr;
  while ((janela = JanelaVisivel(info.dwProcessId)) == nullptr &&
         Relogio::now() - t0 < std::chrono::seconds(30)) {
    Sleep(1);
  }
  const auto t1 = Relogio::now();
  if (janela != nullptr) PostMessageW(janela, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(info.hProcess, 1);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return janela != nullptr ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1;
}

double Mediana(std::vector<double> tempos) {
  std::sort(tempos.begin(), tempos.end());
  return tempos[tempos.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t proprio[MAX_PATH];
  GetModuleFileNameW(nullptr, proprio, MAX_PATH);
  const fs::path aqui = fs::path(proprio).parent_path();
  const fs::path nosso =
      argc > 1 ? fs::path(argv[1]) : aqui.parent_path().parent_path() / L"Atualizador.exe";
  const fs::path nua = argc > 2 ? fs::path(argv[2]) : aqui / L"janela_nua.exe";
  std::vector<double> nossos;
  std::vector<double> nuas;
  // The first round warms the caches for both and is not counted.
  for (int r = -1; r < kRodadas; ++r) {
    const double a = Partida(nosso);
    const double b = Partida(nua);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a program did not show its window\n");
      return 1;
    }
    if (r < 0) continue;
    nossos.push_back(a);
    nuas.push_back(b);
  }
  std::printf("runs: %d\n", kRodadas);
  std::printf("Atualizador.exe median: %.1f ms\n", Mediana(nossos));
  std::printf("bare window median: %.1f ms\n", Mediana(nuas));
  std::printf("startup ratio: %.2f\n", Mediana(nossos) / Mediana(nuas));
  return 0;
}
