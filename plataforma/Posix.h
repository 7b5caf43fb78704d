#pragma once

// What the POSIX halves of the platform layer share among themselves.

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/Alca.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Resultado.h"

namespace plataforma::posix {

Erro ErroDoSistema(int codigo);
inline Erro UltimoErro() { return ErroDoSistema(errno); }

// The descriptor a handle holds, as the system calls take it.
inline int Fd(const Alca& alca) { return static_cast<int>(alca.get()); }

// A file's size and time as stat tells them.
inline EstadoArquivo Estado(const struct stat& info) {
  return EstadoArquivo{
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Writes all of `dados`, across short writes and interruptions.
bool EscreveTudo(int fd, std::string_view dados);

// Reads a whole file, at `caminho` relative to the directory `diretorio` (or AT_FDCWD); nothing
// when it cannot be opened or read, with errno saying why.
std::optional<std::string> LeTudo(int diretorio, const char* caminho);

// A call of a library loaded at run time: `funcao` takes the symbol `nome`, and `todas` stays
// true only while every one was found.
template <class F>
void AchaNaBiblioteca(void* biblioteca, const char* nome, F& funcao, bool& todas) {
  funcao = reinterpret_cast<F>(dlsym(biblioteca, nome));
  todas = todas && funcao != nullptr;
}

// Forces the directory entry of `arquivo` out to the disk.
Resultado<void> DescarregaDiretorio(const std::filesystem::path& arquivo);

}  // namespace plataforma::posix
