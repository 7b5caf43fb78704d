// A stand-in for the managed program that a launcher starts: it writes its working directory and
// its arguments, one per line in UTF-8, to the file that ATUALIZADOR_ECO names, and ends. On POSIX
// it also writes what it holds of its caller's (where its descriptors 0 to 2 lead, its ignored and
// blocked signals) to the file that ATUALIZADOR_ECO_HERANCA names, and stays for
// ATUALIZADOR_ECO_FICA seconds, as a program in use does.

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
#else
#include <unistd.h>

#include <chrono>
#include <thread>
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

#ifndef _WIN32
// "fd0=/dev/null", ..., "SigIgn=...", "SigBlk=..." (the masks as /proc shows them), one per line.
std::string Heranca() {
  std::string texto;
  for (int fd = 0; fd <= 2; ++fd) {
    std::error_code ec;
    const auto alvo =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
    texto += "fd" + std::to_string(fd) + "=" + (ec ? std::string("fechado") : alvo) + "\n";
  }
  std::ifstream estado("/proc/self/status");
  for (std::string linha; std::getline(estado, linha);) {
    if (linha.starts_with("SigIgn:") || linha.starts_with("SigBlk:")) {
      const auto valor = linha.substr(linha.find_first_not_of(" \t", 7));
      texto += linha.substr(0, 6) + "=" + valor + "\n";
    }
  }
  return texto;
}
#endif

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
#ifndef _WIN32
  if (const char* heranca = std::getenv("ATUALIZADOR_ECO_HERANCA")) {
    std::ofstream(std::string(heranca) + ".tmp", std::ios::binary) << Heranca();
    std::filesystem::rename(std::string(heranca) + ".tmp", heranca);
  }
#endif
  // Whole or not at all, for whoever waits for it.
  std::filesystem::rename(temporario, final);
#ifndef _WIN32
  if (const char* fica = std::getenv("ATUALIZADOR_ECO_FICA")) {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(fica)));
  }
#endif
  return 0;
}
