// Paths on Windows: wide text as it stands, the current drive's root.

#include <windows.h>

#include "plataforma/Texto.h"
#include "plataforma/Win.h"

namespace plataforma {

using namespace win;

// Converts between the program's text and native wide paths, and completes paths through the
// system, against the current directory and drive.
std::filesystem::path CaminhoDeTexto(std::u16string_view texto) {
  return std::filesystem::path(W(texto));
}

std::u16string TextoDeCaminho(const std::filesystem::path& caminho) { return U(caminho.native()); }

std::filesystem::path CaminhoCompleto(const std::filesystem::path& caminho) {
  const DWORD n = GetFullPathNameW(caminho.c_str(), 0, nullptr, nullptr);
  if (n == 0) return caminho;
  // The first call counts the terminating null, the second does not: 5, then 4 for C:\a. A second
  // result of `n` or more did not fit.
  std::wstring completo(n, L'\0');
  const DWORD escritos = GetFullPathNameW(caminho.c_str(), n, completo.data(), nullptr);
  if (escritos == 0 || escritos >= n) return caminho;
  completo.resize(escritos);
  return completo;
}

std::filesystem::path RaizAtual() { return L"\\"; }

}  // namespace plataforma
