#pragma once

// The copy of the server's file into the local directory, off the face's thread, on a server that
// may stop answering: it says how far it has got and, once no byte has come for a while, for how
// long the server has been silent; it is given up when that lasts too long.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "nucleo/comum/Vista.h"
#include "plataforma/Arquivos.h"
#include "plataforma/Copia.h"
#include "plataforma/Resultado.h"

namespace nucleo {

// A copy that gets no byte for this long says so.
inline constexpr std::chrono::seconds kAvisoParada{5};
// A copy is given up after this many deadlines without a byte.
inline constexpr int kPrazosDaCopia = 6;
// Less than this many bytes is no sign of life: a server that trickles a few bytes a second is as
// silent as one that sends nothing, and is given up as one.
inline constexpr std::uint64_t kSinalMinimo = 16 * 1024;

struct CopiaPedida {
  std::filesystem::path origem;
  std::filesystem::path destino;
  // The file's name, and the status line of the copy, which the percentage follows.
  std::u16string F;
  std::u16string copiando;
  // How long each call on the server may take.
  std::chrono::seconds prazo;
  // The copy, where it is not a file's (a download): to `destino`, telling its progress and
  // asking now and then whether it was given up; its failures are whole texts, with no full stop.
  using Baixa = std::function<Resultado<plataforma::OrigemLida>(
      const std::filesystem::path& destino, const plataforma::ProgressoCopia& progresso,
      const std::function<bool()>& desistiu)>;
  Baixa baixa;
  // What the copy may not do: read past what was published, read the server's file through a link.
  plataforma::LimiteDaCopia limite;
};

// Copies `origem` to `destino` (which must not exist; a leftover of a run cut short is removed
// first), shows "<copiando> NN%" as it goes and, after kAvisoParada without a byte, "<copiando>
// NN% (o servidor não responde há N s)", once through MostraTexto and then counting through
// MostraPercentual. Answers the state of the file it copied, as it stood when it was opened and
// when it was read whole (through that file where the system can tell it: a file put in the name's
// place by a rename after the caller looked at it is another than the one looked at, whole; on a
// mount that tells a file's state only by its name, as smbnetfs, the end state is the name's), or
// the copy's failure, with its text, or nothing when the server stopped answering for
// kPrazosDaCopia deadlines during the copy (for one, in the calls around it): the call that does
// not return is left to end alone, owning all it uses.
std::optional<Resultado<plataforma::OrigemLida>> CopiaDoServidor(VistaAtualizacao& vista,
                                                                 const CopiaPedida& pedido);

// Whether the file was written while it was read (or, on such a mount, replaced).
inline bool MudouDuranteACopia(const plataforma::OrigemLida& lida) {
  return lida.aoFim.tamanho != lida.aoAbrir.tamanho ||
         lida.aoFim.modificado != lida.aoAbrir.modificado;
}

}  // namespace nucleo
