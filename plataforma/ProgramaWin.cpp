// The program among others on Windows: its own path, its output streams, the names of the machine
// and the user, starting another program, and ending at once.

#include <windows.h>

#include <string>
#include <vector>

#include "plataforma/Interno.h"
#include "plataforma/Programa.h"
#include "plataforma/Texto.h"
#include "plataforma/Win.h"

namespace plataforma {

using namespace win;

namespace {

// GetModuleFileNameW may answer with the long-path prefix; the program works with plain paths.
std::wstring SemPrefixoLongo(std::wstring caminho) {
  if (caminho.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + caminho.substr(8);
  if (caminho.starts_with(L"\\\\?\\")) return caminho.substr(4);
  return caminho;
}

void EscreveLinha(DWORD qual, std::u16string_view linha) {
  // A program without a console has these only when its caller redirected them.
  const HANDLE saida = GetStdHandle(qual);
  if (saida == nullptr || saida == INVALID_HANDLE_VALUE) return;
  DWORD modo = 0;
  DWORD escritos = 0;
  if (GetConsoleMode(saida, &modo)) {
    const std::wstring texto = W(linha) + L"\r\n";
    WriteConsoleW(saida, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    return;
  }
  const std::string bytes = ParaUtf8(linha) + "\r\n";
  WriteFile(saida, bytes.data(), static_cast<DWORD>(bytes.size()), &escritos, nullptr);
}

}  // namespace

Resultado<std::filesystem::path> CaminhoExecutavel() {
  constexpr DWORD kMaximo = 32768;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return UltimoErro();
    // A path that fills the buffer may have been cut: try again with more room.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(SemPrefixoLongo(std::move(buffer)));
    }
    if (buffer.size() >= kMaximo) return ErroDoSistema(ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(std::min<std::size_t>(buffer.size() * 2, kMaximo));
  }
}

void EscreveNaSaida(std::u16string_view linha) { EscreveLinha(STD_OUTPUT_HANDLE, linha); }

void EscreveLinhasNaSaida(std::string_view linhas) {
  // Each line ends as a line of EscreveNaSaida does.
  std::string bytes;
  bytes.reserve(linhas.size() + linhas.size() / 32);
  for (const char c : linhas) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  const HANDLE saida = GetStdHandle(STD_OUTPUT_HANDLE);
  if (saida == nullptr || saida == INVALID_HANDLE_VALUE) return;
  DWORD modo = 0;
  DWORD escritos = 0;
  if (GetConsoleMode(saida, &modo)) {
    const std::wstring texto = W(DeUtf8(bytes));
    WriteConsoleW(saida, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    return;
  }
  WriteFile(saida, bytes.data(), static_cast<DWORD>(bytes.size()), &escritos, nullptr);
}

void EscreveNoErro(std::u16string_view linha) { EscreveLinha(STD_ERROR_HANDLE, linha); }

bool HaTela() { return true; }

std::u16string NomeDaMaquina() {
  wchar_t nome[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD tamanho = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(nome, &tamanho)) return u"?";
  return U(std::wstring_view(nome, tamanho));
}

std::u16string NomeDoUsuario() {
  wchar_t nome[257] = {};
  DWORD tamanho = 257;
  if (!GetUserNameW(nome, &tamanho) || tamanho == 0) return u"?";
  // The size counts the terminating null.
  return U(std::wstring_view(nome, tamanho - 1));
}

namespace interno {

Resultado<void> IniciaUmaVez(const std::filesystem::path& programa,
                             std::span<const std::u16string> argumentos,
                             const std::filesystem::path& diretorio) {
  std::vector<std::u16string> todos{TextoDeCaminho(programa)};
  todos.insert(todos.end(), argumentos.begin(), argumentos.end());
  std::wstring linha = W(LinhaDeComando(todos));
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  PROCESS_INFORMATION info{};
  // No handle of ours is inherited: not the lock, not a redirected output.
  if (!CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      diretorio.c_str(), &inicio, &info)) {
    return UltimoErro();
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

bool FalhaPassageira(const Erro& erro) {
  switch (erro.codigo) {
    // A scanner or the copy's writer still has the file open.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // The system short of memory or handles, or a new process that ended before it began.
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_INTERNAL_ERROR:
      return true;
    default:
      return false;
  }
}

void TerminaJa(int codigo) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(codigo));
  ExitProcess(static_cast<UINT>(codigo));
}

}  // namespace interno

}  // namespace plataforma
