#pragma once

// The update run: closes the running program, moves the local copy aside under a timestamped
// backup name and copies the server's file in, narrating each stage to a view.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Configuracoes.h"
#include "Plataforma.h"
#include "Resultado.h"

namespace nucleo {

// What the run needs of the face that shows it: a window, or anything else that can show a
// position from 0 to 10 and a line of text.
class VistaAtualizacao {
 public:
  virtual ~VistaAtualizacao() = default;
  virtual void PosicionaBarra(int posicao) = 0;
  virtual void MostraTexto(std::u16string_view texto) = 0;
  // The copy's progress, as a status line with its percentage; a face that keeps only the stages
  // may let it pass.
  virtual void MostraPercentual(std::u16string_view texto) { MostraTexto(texto); }
  // Lets the face handle whatever is pending (repainting, input) and returns at once.
  virtual void Bombeia() = 0;
  // While the run's work goes on in another thread: blocks until something arrives for the face
  // (input, a repaint, a request of a screen reader) or Desperta is called, handles it, and
  // answers true. A face that cannot wait so answers false at once, and is pumped every few
  // milliseconds instead.
  virtual bool Espera() { return false; }
  // Ends a wait of Espera, or the next one if none is in progress. Called from the run's worker
  // thread, when its work is done and at each new percentage of the copy.
  virtual void Desperta() {}
  // A run begins (true) or has ended (false), for a face that shows it is busy.
  virtual void MarcaAndamento(bool /*emAndamento*/) {}
};

// The name a copy of `arquivo` gets while it is on its way in, in the local directory.
std::u16string NomeTemporario(std::u16string_view arquivo);
// The record a run keeps in the local directory while the program is away from its place, so that
// the next start can put it back if the run is cut short.
std::u16string NomeRegistro(std::u16string_view arquivo);
// The lock file that keeps two runs out of one local directory.
inline constexpr std::u16string_view kNomeTrava = u"Atualizador.trava";

// The backup name of `arquivo` for the moment `quando`: `arquivo` without its last four
// characters, "_", the date and time as "DDMMYYYY HHMMSS", then " (n)" from the second on, and
// ".exe".
std::u16string NomeBackup(std::u16string_view arquivo, const plataforma::DataHora& quando,
                          int vez = 1);

// Where a backup name of `arquivo` stands among the others: the date and time in its name (as
// YYYYMMDDhhmmss) and its number (1 without " (n)").
struct OrdemBackup {
  std::uint64_t quando = 0;
  int vez = 1;
  auto operator<=>(const OrdemBackup&) const = default;
};
// The order of `nome` when it is exactly a backup name of `arquivo`, nothing otherwise.
std::optional<OrdemBackup> LeNomeBackup(std::u16string_view arquivo, std::u16string_view nome);

enum class Desfecho {
  Atualizado,
  // The local copy was the server's already; nothing was done.
  JaAtualizado,
  // Refused before anything was touched.
  Recusado,
  // Failed after its checks had passed; the previous version was kept where there was one.
  Falhou,
};

// How a run ended, with its last status line.
struct [[nodiscard]] Conclusao {
  Desfecho desfecho = Desfecho::Recusado;
  std::u16string texto;

  explicit operator bool() const {
    return desfecho == Desfecho::Atualizado || desfecho == Desfecho::JaAtualizado;
  }
  // The failure as an error, for the faces that raise it.
  Erro erro() const { return Erro{texto}; }
};

// How a face wants the run made.
struct Modo {
  // The one-second pause at the start, for whoever watches the window.
  bool pausa = true;
  // An unattended run leaves a local copy alone when it already has the server file's size and
  // time, and so never ends the program for nothing.
  bool pulaSeAtualizado = false;
  // How long a run waits for another one on the same local directory.
  std::chrono::milliseconds esperaOutra = std::chrono::seconds(60);
};

// One run at a time: the face keeps one of these and starts every run through it.
class Atualizacao {
 public:
  bool EmAndamento() const { return emAndamento_; }

  // The whole run, with `parametros.Arquivo` being the bare file name. The parameters are taken
  // once and checked before anything is touched. A failure shows its text as the last status line
  // and comes back with that same text; the local directory then holds what it held before.
  // While a run is in progress, another call does nothing and is refused.
  Conclusao Executa(const Parametros& parametros, VistaAtualizacao& vista, const Modo& modo = {});

  // The program is asked to end: true when it may end now. During a run the run is let finish
  // (or roll back) first: the answer is false, and SaidaPendente says so once the run is over.
  bool PedeSaida();
  // True, once, when the end was asked for during the last run.
  bool SaidaPendente();

 private:
  bool emAndamento_ = false;
  bool saidaPendente_ = false;
};

// The local copy of the program the parameters name, or nothing when they name none (an empty file
// name or directory, a name that holds a path).
std::optional<std::filesystem::path> CopiaLocal(const Parametros& parametros);

// Puts the program back in place where a run on these parameters was cut short (a power cut, a
// killed process) and tells what it did; nothing when there was nothing to repair, or when a run
// in progress holds the directory (that run repairs it itself).
std::optional<std::u16string> ReparaInterrompida(const Parametros& parametros);

}  // namespace nucleo
