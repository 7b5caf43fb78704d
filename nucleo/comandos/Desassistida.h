#pragma once

// Unattended runs, from the command line: the saved parameters, the exit code, the log, and the
// program started once it is in place. The windows and the silent face share all of it.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "nucleo/atualizacao/Atualizacao.h"
#include "nucleo/comandos/LinhaDeComando.h"
#include "nucleo/relatorio/Log.h"

namespace nucleo {

// What a start shows before, or instead of, any window: the usage text, or a refused command line.
// `silencioso` says that /silencioso was among the arguments: then no box may appear.
enum class Aviso { Ajuda, Erro };
using Avisa = std::function<void(Aviso aviso, std::u16string_view texto, bool silencioso)>;

// Every start begins here, before anything else: the repair of a run cut short (for the saved
// parameters, and written to the log), then the command line. `codigo` is the exit code when the
// program ends without a window (help, a refused command line, a silent run); otherwise the face
// opens its window with `opcoes`, and shows `reparo` there. Where there is no display (`haTela`
// false), a command runs as with /silencioso, and no command at all is refused.
struct Partida {
  Opcoes opcoes;
  std::optional<std::u16string> reparo;
  std::optional<int> codigo;
};
Partida Comeca(std::span<const std::u16string> argumentos, const Avisa& avisa, bool haTela = true);

// How the window of /atualizar ends its run: with the program's exit code; after a success it
// closes by itself kFechaAposSucesso later, after a failure it stays open on `erro`, which the
// application's error box shows.
struct FimNaJanela {
  int codigo = kSaidaNadaFeito;
  std::optional<std::u16string> erro;
  // "Sair" or the close box was pressed during the run: the program ends now.
  bool sair = false;
  // A publication's closing text, for a box of its own: the window closes once it is read.
  std::optional<std::u16string> aviso;
};
inline constexpr std::chrono::milliseconds kFechaAposSucesso{2000};

// The run of /atualizar in a window, through `vista`: the run (skipped when the program is
// current), then the program started when asked to and a whole one is in place, and the log line.
// The closing text, when it is not the run's last one, is shown too.
FimNaJanela AtualizaNaJanela(Atualizacao& atualizacao, VistaAtualizacao& vista,
                             const Parametros& parametros, const Opcoes& opcoes);

}  // namespace nucleo
