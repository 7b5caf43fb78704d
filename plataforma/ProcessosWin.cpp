// Processes on Windows: a Toolhelp snapshot, OpenProcess and TerminateProcess.

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "plataforma/Processos.h"
#include "plataforma/Win.h"

namespace plataforma {

using namespace win;

Resultado<std::vector<EntradaProcesso>> ListaProcessos() {
  const Alca instantaneo = AlcaDe(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!instantaneo.Valida()) return UltimoErro();
  std::vector<EntradaProcesso> processos;
  PROCESSENTRY32W registro{};
  // The size of the record of this very build: 568 bytes on 64 bits.
  registro.dwSize = sizeof registro;
  for (BOOL ha = Process32FirstW(H(instantaneo), &registro); ha;
       ha = Process32NextW(H(instantaneo), &registro)) {
    const std::size_t tamanho =
        std::find(std::begin(registro.szExeFile), std::end(registro.szExeFile), L'\0') -
        std::begin(registro.szExeFile);
    processos.push_back(
        {registro.th32ProcessID, U(std::wstring_view(registro.szExeFile, tamanho)), 0});
  }
  return processos;
}

namespace {

// The file name of the image the process runs, without its directory; nothing when it cannot be
// told.
std::optional<std::u16string> NomeDaImagem(HANDLE processo) {
  std::wstring caminho(32768, L'\0');
  DWORD tamanho = static_cast<DWORD>(caminho.size());
  if (!QueryFullProcessImageNameW(processo, 0, caminho.data(), &tamanho)) return std::nullopt;
  caminho.resize(tamanho);
  const auto barra = caminho.find_last_of(L"\\/");
  return U(barra == std::wstring::npos ? caminho : caminho.substr(barra + 1));
}

}  // namespace

std::optional<Processo> Processo::Abre(const EntradaProcesso& entrada) {
  Alca processo = AlcaDe(OpenProcess(
      PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entrada.id));
  if (!processo.Valida()) return std::nullopt;
  // The id may have passed to another process since the list was taken: the opened process must
  // still run the image the list named, or it is not the one to end.
  if (NomeDaImagem(H(processo)) != entrada.nome) return std::nullopt;
  return Processo(std::move(processo), entrada.id);
}

bool Processo::Termina() { return TerminateProcess(H(alca_), 0) != FALSE; }

std::vector<std::uint32_t> EsperaTermino(std::span<const Processo> processos,
                                         std::chrono::milliseconds limite) {
  const ULONGLONG prazo = GetTickCount64() + static_cast<ULONGLONG>(limite.count());
  for (std::size_t inicio = 0; inicio < processos.size(); inicio += MAXIMUM_WAIT_OBJECTS) {
    const std::size_t n = std::min<std::size_t>(MAXIMUM_WAIT_OBJECTS, processos.size() - inicio);
    HANDLE alcas[MAXIMUM_WAIT_OBJECTS];
    for (std::size_t i = 0; i < n; ++i) alcas[i] = H(processos[inicio + i].alca_);
    const ULONGLONG agora = GetTickCount64();
    const DWORD resta = agora >= prazo ? 0 : static_cast<DWORD>(prazo - agora);
    WaitForMultipleObjects(static_cast<DWORD>(n), alcas, TRUE, resta);
  }
  std::vector<std::uint32_t> restantes;
  for (const Processo& p : processos) {
    if (WaitForSingleObject(H(p.alca_), 0) != WAIT_OBJECT_0) restantes.push_back(p.Id());
  }
  return restantes;
}

}  // namespace plataforma
