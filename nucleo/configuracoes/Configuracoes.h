#pragma once

// The settings file "Dorvantel.ini" beside the executable, holding the three update parameters.

#include <filesystem>
#include <string>

#include "plataforma/Resultado.h"

namespace nucleo {

inline constexpr std::u16string_view kArquivoConfiguracoes = u"Dorvantel.ini";
inline constexpr std::u16string_view kSecao = u"Parametro";
inline constexpr std::u16string_view kChaveServidor = u"Servidor";
inline constexpr std::u16string_view kChaveLocal = u"Local";
inline constexpr std::u16string_view kChaveArquivo = u"Arquivo";
inline constexpr std::u16string_view kArquivoPadrao = u"Calvorina.exe";
// How many backups of the program a successful run keeps; absent, empty or 0 keeps them all.
inline constexpr std::u16string_view kChaveBackups = u"Backups";
// How many seconds the run waits for the server to answer a call; a copy that gets no byte for six
// times as long is given up. A whole number from 1 to 600; anything else takes the default.
inline constexpr std::u16string_view kChavePrazo = u"Prazo";
inline constexpr int kPrazoPadrao = 10;
// The administrator's public key (base64 of its SubjectPublicKeyInfo): with it, a run installs only
// a publication signed by that key.
inline constexpr std::u16string_view kChaveChave = u"Chave";
// The directory of the log, when it is not beside the settings.
inline constexpr std::u16string_view kChaveLog = u"Log";
inline constexpr int kPrazoMaximo = 600;

struct Parametros {
  std::u16string Servidor;
  std::u16string Local;
  std::u16string Arquivo;
  // 0 keeps every backup.
  int Backups = 0;
  int Prazo = kPrazoPadrao;
  // Empty: publications are not checked for a signature.
  std::u16string Chave = {};
};

// "Dorvantel.ini" in the directory of the running executable; the working directory plays no part.
Resultado<std::filesystem::path> CaminhoConfiguracoes();

// The parameters stored in `arquivo`; what is missing takes its default. A "Backups" value that is
// not a whole number from 0 up keeps every backup, as its absence does; a "Prazo" out of its range
// takes the default.
Parametros LeParametros(const std::filesystem::path& arquivo);

// Writes "Servidor", "Local" and "Arquivo" in that order (never "Backups" nor "Prazo", which stay
// as they are) and stops at the first write the system refuses, with the message "Unable to write
// to <full path>". Keys written before it stay written.
Resultado<void> GravaParametros(const std::filesystem::path& arquivo, const Parametros& parametros);

// The same two, for the settings file beside the running executable.
Parametros LeConfiguracoes();
Resultado<void> GravaConfiguracoes(const Parametros& parametros);

// What "Salvar" stores, beside the running executable: the two directory fields as they stand,
// and only the name part of the file field's file name (the field itself keeps showing it whole).
Resultado<void> SalvaCampos(std::u16string servidor, std::u16string local,
                            std::u16string_view nomeDoCampo);

}  // namespace nucleo
