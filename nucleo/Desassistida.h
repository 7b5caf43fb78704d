#pragma once

// Unattended runs, from the command line: the saved parameters, the exit code, the log, and the
// program started once it is in place. The windows and the silent face share all of it.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "Atualizacao.h"
#include "LinhaDeComando.h"
#include "Plataforma.h"

namespace nucleo {

// The saved parameters as an unattended run takes them: the file name as the file field would give
// it, or the refusal of a name no file can have.
Resultado<Parametros> ParametrosSalvos();

// The run's ending as an exit code.
int CodigoDeSaida(Desfecho desfecho);

// After an unattended run: starts the program when asked to and a whole one is in place, and
// writes the log line. Answers the exit code and the closing text.
struct Encerramento {
  int codigo = kSaidaNadaFeito;
  std::u16string texto;
};
Encerramento ConcluiDesassistida(const Opcoes& opcoes, const Parametros& parametros,
                                 const Conclusao& conclusao);

// "Atualizador.log", beside the settings file.
inline constexpr std::u16string_view kArquivoLog = u"Atualizador.log";
// Past this size the log is moved to "Atualizador.log.1" before a line is added.
inline constexpr std::uint64_t kLimiteLog = std::uint64_t{1} << 20;

// One line of the log: date and time, machine, user, exit code and closing text, tab-separated.
std::string LinhaDoLog(const plataforma::DataHora& quando, std::u16string_view maquina,
                       std::u16string_view usuario, int codigo, std::u16string_view texto);
// Adds a line to `log` (rotating it first when it has grown too big). A log that cannot be written
// changes nothing else.
void Registra(const std::filesystem::path& log, int codigo, std::u16string_view texto);
// The same, for the log beside the settings file.
void RegistraNoLog(int codigo, std::u16string_view texto);

// The repair of a run cut short, done first at every start, for the saved parameters: its text,
// also written to the log, or nothing.
std::optional<std::u16string> ReparaAoIniciar();

// What a start shows before, or instead of, any window: the usage text, or a refused command line.
// `silencioso` says that /silencioso was among the arguments: then no box may appear.
enum class Aviso { Ajuda, Erro };
using Avisa = std::function<void(Aviso aviso, std::u16string_view texto, bool silencioso)>;

// Every start begins here, before anything else: the repair of a run cut short, then the command
// line. `codigo` is the exit code when the program ends without a window (help, a refused command
// line, a silent run); otherwise the face opens its window with `opcoes`, and shows `reparo` there.
struct Partida {
  Opcoes opcoes;
  std::optional<std::u16string> reparo;
  std::optional<int> codigo;
};
Partida Comeca(std::span<const std::u16string> argumentos, const Avisa& avisa);

// The whole silent run of `opcoes`: no window, the texts on the standard output. Answers the exit
// code.
int AtualizaSemJanela(const Opcoes& opcoes);

}  // namespace nucleo
