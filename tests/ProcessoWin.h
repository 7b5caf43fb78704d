#pragma once

// Starting a test's child process on Windows.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

// CreateProcessW for a program the test has just copied. A file just written may be held for a
// moment (by the system's image loader, a scanner, or Wine's server while it lets the copy go): a
// start refused for that is tried again for a few seconds. So is Wine's internal error, which now
// and then a start of a fresh copy meets in a long run and the next try does not. A start that
// fails for good throws an error naming the program and the system's error number.
inline void IniciaProcesso(const std::filesystem::path& programa, std::wstring& linha,
                           const std::filesystem::path& diretorio, STARTUPINFOW& inicio,
                           PROCESS_INFORMATION& info, BOOL herda = FALSE) {
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    if (CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, herda, 0, nullptr,
                       diretorio.empty() ? nullptr : diretorio.c_str(), &inicio, &info)) {
      return;
    }
    const DWORD erro = GetLastError();
    const bool passageiro = erro == ERROR_SHARING_VIOLATION || erro == ERROR_ACCESS_DENIED ||
                            erro == ERROR_LOCK_VIOLATION || erro == ERROR_INTERNAL_ERROR;
    if (!passageiro || std::chrono::steady_clock::now() >= prazo) {
      throw std::runtime_error("CreateProcessW " + programa.string() + ": error " +
                               std::to_string(erro));
    }
    // Said, so that a start that needed it shows in the test's output.
    std::fprintf(stderr, "CreateProcessW %s: error %lu, trying again\n", programa.string().c_str(),
                 erro);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
