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

// "Atualizador.log", beside the settings file: one line per unattended run, tab-separated (date and
// time, machine, user, exit code, closing text). A log that cannot be written changes nothing else.
inline constexpr std::u16string_view kArquivoLog = u"Atualizador.log";
// Past this size the log is moved to "Atualizador.log.1" before a line is added.
inline constexpr std::uint64_t kLimiteLog = std::uint64_t{1} << 20;

// What a start shows before, or instead of, any window: the usage text, or a refused command line.
// `silencioso` says that /silencioso was among the arguments: then no box may appear.
enum class Aviso { Ajuda, Erro };
using Avisa = std::function<void(Aviso aviso, std::u16string_view texto, bool silencioso)>;

// Every start begins here, before anything else: the repair of a run cut short (for the saved
// parameters, and written to the log), then the command line. `codigo` is the exit code when the
// program ends without a window (help, a refused command line, a silent run); otherwise the face
// opens its window with `opcoes`, and shows `reparo` there.
struct Partida {
  Opcoes opcoes;
  std::optional<std::u16string> reparo;
  std::optional<int> codigo;
};
Partida Comeca(std::span<const std::u16string> argumentos, const Avisa& avisa);

// How an unattended run ended: its exit code and closing text.
struct Encerramento {
  int codigo = kSaidaNadaFeito;
  std::u16string texto;
};
// The run of /atualizar in a window, through `vista`: the run (skipped when the program is
// current), then the program started when asked to and a whole one is in place, and the log line.
// The closing text, when it is not the run's last one, is shown too.
Encerramento AtualizaNaJanela(Atualizacao& atualizacao, VistaAtualizacao& vista,
                              const Parametros& parametros, const Opcoes& opcoes);

}  // namespace nucleo
