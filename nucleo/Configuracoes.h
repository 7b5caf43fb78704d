#pragma once

// The settings file "Dorvantel.ini" beside the executable, holding the three update parameters.

#include <filesystem>
#include <string>

#include "Resultado.h"

namespace nucleo {

inline constexpr std::u16string_view kArquivoConfiguracoes = u"Dorvantel.ini";
inline constexpr std::u16string_view kSecao = u"Parametro";
inline constexpr std::u16string_view kChaveServidor = u"Servidor";
inline constexpr std::u16string_view kChaveLocal = u"Local";
inline constexpr std::u16string_view kChaveArquivo = u"Arquivo";
inline constexpr std::u16string_view kArquivoPadrao = u"Calvorina.exe";

struct Parametros {
  std::u16string Servidor;
  std::u16string Local;
  std::u16string Arquivo;
};

// "Dorvantel.ini" in the directory of the running executable; the working directory plays no part.
Resultado<std::filesystem::path> CaminhoConfiguracoes();

// The parameters stored in `arquivo`; what is missing takes its default.
Parametros LeParametros(const std::filesystem::path& arquivo);

// Writes "Servidor", "Local" and "Arquivo" in that order and stops at the first write the system
// refuses, with the message "Unable to write to <full path>". Keys written before it stay written.
Resultado<void> GravaParametros(const std::filesystem::path& arquivo, const Parametros& parametros);

// The same two, for the settings file beside the running executable.
Parametros LeConfiguracoes();
Resultado<void> GravaConfiguracoes(const Parametros& parametros);

}  // namespace nucleo
