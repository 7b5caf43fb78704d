#pragma once

// "Atualizador.log", beside the settings file: one line per unattended run, tab-separated (date and
// time, machine, user, exit code, closing text, the version in place after the run, the server's
// version, and the word that says how it ended: Causas.h). A log that cannot be written changes
// nothing else.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/comum/Datas.h"
#include "plataforma/Relogio.h"

namespace nucleo {

inline constexpr std::u16string_view kArquivoLog = u"Atualizador.log";
// Past this size the log is moved to "Atualizador.log.1" before a line is added.
inline constexpr std::uint64_t kLimiteLog = std::uint64_t{1} << 20;
// The longest closing text a line keeps, in bytes: a longer one is cut, so that every line stays
// well within what the fleet's report reads (kLinhaMaxima).
inline constexpr std::size_t kTextoMaximoNoLog = 8 * 1024;

// One line of the log, its line break included.
std::string LinhaDoLog(const plataforma::DataHora& quando, std::u16string_view maquina,
                       std::u16string_view usuario, int codigo, std::u16string_view texto,
                       std::u16string_view versao = {}, std::u16string_view versaoServidor = {},
                       std::string_view causa = {});

// Adds a line for this moment, machine and user to `log`, rotating it first when it has grown too
// big. Nothing when it was written (or there is no log); otherwise the text that says it was not,
// naming the log ("O log não pôde ser gravado em …: reason").
std::optional<std::u16string> AcrescentaAoLog(const std::filesystem::path& log, int codigo,
                                              std::u16string_view texto,
                                              std::u16string_view versao = {},
                                              std::u16string_view versaoServidor = {},
                                              std::string_view causa = {});

// The same, to the log beside the settings file.
std::optional<std::u16string> AnotaNoLog(int codigo, std::u16string_view texto,
                                         std::u16string_view versao = {},
                                         std::u16string_view versaoServidor = {},
                                         std::string_view causa = {});

// The log beside the settings file, or in the directory the settings' Log= names (a relative one
// from the settings' directory); empty when the executable's path cannot be had.
std::filesystem::path CaminhoDoLog();

}  // namespace nucleo
