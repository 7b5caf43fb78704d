#pragma once

// What the POSIX halves of the platform layer share among themselves.

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Alca.h"
#include "Resultado.h"

namespace plataforma::posix {

Erro ErroDoSistema(int codigo);
inline Erro UltimoErro() { return ErroDoSistema(errno); }

// The descriptor a handle holds, as the system calls take it.
inline int Fd(const Alca& alca) { return static_cast<int>(alca.get()); }

// Writes all of `dados`, across short writes and interruptions.
bool EscreveTudo(int fd, std::string_view dados);

// Reads a whole file, at `caminho` relative to the directory `diretorio` (or AT_FDCWD); nothing
// when it cannot be opened or read, with errno saying why.
std::optional<std::string> LeTudo(int diretorio, const char* caminho);

// Forces the directory entry of `arquivo` out to the disk.
Resultado<void> DescarregaDiretorio(const std::filesystem::path& arquivo);

}  // namespace plataforma::posix
