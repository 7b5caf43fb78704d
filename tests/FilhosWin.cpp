/*
 * Starts the tests' child processes through IniciaProcesso and follows them by their process
 * handles. Roda lends the child its environment by changing this process's own for the length of
 * the start, then reads the output on a second thread while the first waits for the end.
 */
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "Filhos.h"
#include "ProcessoWin.h"
#include "plataforma/Plataforma.h"

Filho::Filho(const std::filesystem::path& programa, std::optional<unsigned> /*usuario*/,
             const char* /*argv0*/) {
  // The quotes keep a path with spaces together as a single argument.
  std::wstring linha = L"\"" + programa.wstring() + L"\"";
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  PROCESS_INFORMATION info{};
  IniciaProcesso(programa, linha, {}, inicio, info);
  // Only the process handle is kept; while it is open, Windows does not give the id to another
  // process.
  CloseHandle(info.hThread);
  alca_ = reinterpret_cast<std::intptr_t>(info.hProcess);
  id_ = info.dwProcessId;
}

Filho::~Filho() {
  const auto alca = reinterpret_cast<HANDLE>(alca_);
  if (!coletado_) {
    TerminateProcess(alca, 1);
    // TerminateProcess returns before the process is gone, so the wait lets it finish first, for
    // ten seconds at most.
    WaitForSingleObject(alca, 10000);
  }
  CloseHandle(alca);
}

bool Filho::Terminou(std::chrono::milliseconds limite) {
  if (!coletado_) {
    // Nothing is reaped here as on POSIX: the flag only remembers the end, and the handle stays
    // open until the destructor.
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

Rodada Roda(const std::filesystem::path& programa, const std::vector<std::u16string>& argumentos,
            const std::vector<Variavel>& ambiente, std::chrono::milliseconds limite,
            std::optional<unsigned> /*usuario*/, const std::filesystem::path& onde) {
  std::vector<std::u16string> todos{plataforma::TextoDeCaminho(programa)};
  todos.insert(todos.end(), argumentos.begin(), argumentos.end());
  const std::u16string texto = plataforma::LinhaDeComando(todos);
  std::wstring linha(texto.begin(), texto.end());

  SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
  HANDLE leitura = nullptr;
  HANDLE escrita = nullptr;
  if (!CreatePipe(&leitura, &escrita, &herdavel, 0)) throw std::runtime_error("CreatePipe");
  // The pipe was made inheritable for the sake of its write end; the read end is taken out so that
  // the child does not hold it too.
  SetHandleInformation(leitura, HANDLE_FLAG_INHERIT, 0);
  // The child takes this environment; ours is put back once it has started.
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> anteriores;
  for (const auto& [nome, valor] : ambiente) {
    const std::wstring n(nome.begin(), nome.end());
    wchar_t antigo[32768];
    const DWORD tamanho = GetEnvironmentVariableW(n.c_str(), antigo, 32768);
    // A length of 0 is noted as no value, and restaura then removes the variable.
    anteriores.emplace_back(n, tamanho > 0 ? std::optional<std::wstring>(antigo) : std::nullopt);
    const auto v = plataforma::DeUtf8(valor);
    SetEnvironmentVariableW(n.c_str(),
                            valor.empty() ? nullptr : std::wstring(v.begin(), v.end()).c_str());
  }
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  inicio.dwFlags = STARTF_USESTDHANDLES;
  inicio.hStdOutput = escrita;
  inicio.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  inicio.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION info{};
  // Needed on both ways out. Closing our copy of the write end matters as much as the environment:
  // while it is open, the reader would never see the end of the output.
  const auto restaura = [&] {
    for (const auto& [nome, valor] : anteriores) {
      SetEnvironmentVariableW(nome.c_str(), valor ? valor->c_str() : nullptr);
    }
    CloseHandle(escrita);
  };
  try {
    IniciaProcesso(programa, linha, onde.empty() ? programa.parent_path() : onde, inicio, info,
                   TRUE);
  } catch (...) {
    restaura();
    CloseHandle(leitura);
    throw;
  }
  restaura();
  CloseHandle(info.hThread);
  Rodada rodada;
  // Read while the wait below goes on: a child that fills the pipe would otherwise block on its
  // write and never end.
  std::thread leitor([&] {
    char bloco[4096];
    DWORD lidos = 0;
    while (ReadFile(leitura, bloco, sizeof bloco, &lidos, nullptr) && lidos > 0) {
      rodada.saida.append(bloco, lidos);
    }
  });
  if (WaitForSingleObject(info.hProcess, static_cast<DWORD>(limite.count())) == WAIT_OBJECT_0) {
    DWORD codigo = 0;
    GetExitCodeProcess(info.hProcess, &codigo);
    rodada.codigo = static_cast<int>(codigo);
  } else {
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, 10000);
  }
  CloseHandle(info.hProcess);
  // The thread appends to rodada.saida, so it must be done before rodada is returned and before
  // the handle it reads from is closed.
  leitor.join();
  CloseHandle(leitura);
  return rodada;
}
