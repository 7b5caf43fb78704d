// A stand-in for the managed program that a launcher starts: it writes its working directory and
// its arguments, one per line in UTF-8, to the file that ATUALIZADOR_ECO names, and ends.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

std::string Utf8(const std::filesystem::path& caminho) {
  const std::u8string texto = caminho.u8string();
  return {reinterpret_cast<const char*>(texto.data()), texto.size()};
}

// The arguments as the program itself reads them: on Windows through CommandLineToArgvW, as a
// program of that system does.
std::vector<std::string> Argumentos(int argc, char** argv) {
  std::vector<std::string> argumentos;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  wchar_t** lista = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; i < n; ++i) argumentos.push_back(Utf8(lista[i]));
  LocalFree(lista);
#else
  for (int i = 1; i < argc; ++i) argumentos.emplace_back(argv[i]);
#endif
  return argumentos;
}

}  // namespace

int main(int argc, char** argv) {
  const char* destino = std::getenv("ATUALIZADOR_ECO");
  if (destino == nullptr) return 1;
  const std::filesystem::path final(destino);
  std::filesystem::path temporario = final;
  temporario += ".tmp";
  {
    std::ofstream saida(temporario, std::ios::binary);
    saida << Utf8(std::filesystem::current_path()) << '\n';
    for (const auto& argumento : Argumentos(argc, argv)) saida << argumento << '\n';
  }
  // Whole or not at all, for whoever waits for it.
  std::filesystem::rename(temporario, final);
  return 0;
}
