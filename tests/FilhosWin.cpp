#include <windows.h>

#include <stdexcept>
#include <string>

#include "Filhos.h"

Filho::Filho(const std::filesystem::path& programa, std::optional<unsigned> /*usuario*/,
             const char* /*argv0*/) {
  std::wstring linha = L"\"" + programa.wstring() + L"\"";
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &inicio, &info)) {
    throw std::runtime_error("CreateProcessW");
  }
  CloseHandle(info.hThread);
  alca_ = reinterpret_cast<std::intptr_t>(info.hProcess);
  id_ = info.dwProcessId;
}

Filho::~Filho() {
  const auto alca = reinterpret_cast<HANDLE>(alca_);
  if (!coletado_) {
    TerminateProcess(alca, 1);
    WaitForSingleObject(alca, 10000);
  }
  CloseHandle(alca);
}

bool Filho::Terminou(std::chrono::milliseconds limite) {
  if (!coletado_) {
    coletado_ = WaitForSingleObject(reinterpret_cast<HANDLE>(alca_),
                                    static_cast<DWORD>(limite.count())) == WAIT_OBJECT_0;
  }
  return coletado_;
}

std::size_t DescritoresAbertos() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

std::filesystem::path CopiaAuxiliar(const std::filesystem::path& diretorio,
                                    const std::filesystem::path& nome) {
  const auto destino = diretorio / nome;
  std::filesystem::copy_file(CaminhoDoAuxiliar(), destino);
  return destino;
}
